/*
 * Checks two lists that keep their items packed in a growing buffer: removal moves the last item
 * into the hole, so order may change, and the freed slot is reset. TPooledList refuses null and
 * matches by identity. TPooledValueList accepts its default value as an item, but RemoveAt ignores
 * a slot that holds it. Tests use buffer() to look at slots beyond size(), which the lists' own
 * indexes do not count as items.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "util/ContainerErrors.h"
#include "util/TPooledList.h"
#include "util/TPooledValueList.h"

namespace {

struct Item {
    std::string strName;
};

template <class L>
std::vector<int> Values(const L& list) {
    std::vector<int> v;
    for (int i = 0; i < list.size(); ++i) v.push_back(list[i]);
    return v;
}

// Walks with a range-for where Values uses indexes, so both ways of reading are exercised. It
// dereferences each entry and so relies on the list holding no null.
std::vector<std::string> Names(const Util::TPooledList<Item*>& list) {
    std::vector<std::string> v;
    for (Item* p : list) v.push_back(p->strName);
    return v;
}

TEST(TPooledListBase, CapacityRules) {
    struct Case { int nCapacity; int nWantCapacity; bool bBuffer; };
    // A capacity of 0 is legal and allocates no buffer; the first accepted Add does that.
    const Case kCases[] = {{0, 0, false}, {1, 1, true}, {32, 32, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nCapacity);
        Util::TPooledValueList<int> list(c.nCapacity, -1);
        EXPECT_EQ(list.Capacity(), c.nWantCapacity);
        EXPECT_EQ(list.buffer() != nullptr, c.bBuffer);
        EXPECT_EQ(list.size(), 0);
    }
    Util::TPooledList<Item*> def;
    EXPECT_EQ(def.Capacity(), 4);
    try {
        Util::TPooledList<Item*> bad(-1);
        FAIL() << "negative capacity accepted";
    } catch (const Util::ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), "capacity");
        EXPECT_STREQ(e.what(), "capacity");
    }
}

TEST(TPooledListBase, ZeroCapacityGrowsTo4ThenDoublesKeepingOrder) {
    Util::TPooledValueList<int> list(0, -1);
    // Add returns the index of the new item. The first one allocates 4 slots, and the fifth, 14,
    // finds them full and doubles them to 8.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Add(10 + i), i);
    EXPECT_EQ(list.Capacity(), 4);
    EXPECT_EQ(list.Add(14), 4);
    EXPECT_EQ(list.Capacity(), 8);
    EXPECT_EQ(Values(list), (std::vector<int>{10, 11, 12, 13, 14}));
    Util::TPooledValueList<int> one(1, 0);
    one.Add(1);
    one.Add(2);
    EXPECT_EQ(one.Capacity(), 4);  // doubling, but at least 4
}

TEST(TPooledListBase, ClearKeepsTheBufferReleaseDropsIt) {
    Util::TPooledValueList<int> list(8, -1);
    list.Add(1);
    list.Add(2);
    // Two items fit in 8 slots, so no growth is due and the pointer changes only if Clear replaces
    // the buffer.
    int* pBuffer = list.buffer();
    list.Clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.buffer(), pBuffer);
    EXPECT_EQ(list.buffer()[0], 0);  // zero value of T, not the default value
    list.Release();
    EXPECT_EQ(list.buffer(), nullptr);
    EXPECT_EQ(list.size(), 0);
    // A released list is still usable and behaves like one built with capacity 0: it grows to 4,
    // not back to its earlier 8.
    EXPECT_EQ(list.Add(5), 0);
    EXPECT_EQ(list.Capacity(), 4);
}

TEST(TPooledList, RemovalMovesTheLastItemIntoTheHole) {
    Item a{"a"}, b{"b"}, c{"c"}, d{"d"};
    // An nRemoveAt of -1 selects Remove(pRemove), and other values go to RemoveAt. That is why the
    // negative index case uses -5.
    struct Case { const char* strName; int nRemoveAt; Item* pRemove; std::vector<std::string> want; bool bRemoved; };
    // Removing a from a, b, c moves c into slot 0 and gives c, b. Removing c moves nothing, as it
    // is already last.
    const Case kCases[] = {
        {"remove first", -1, &a, {"c", "b"}, true},
        {"remove last", -1, &c, {"a", "b"}, true},
        {"remove missing", -1, &d, {"a", "b", "c"}, false},
        {"remove null", -1, nullptr, {"a", "b", "c"}, false},
        {"RemoveAt 1", 1, nullptr, {"a", "c"}, true},
        {"RemoveAt 0", 0, nullptr, {"c", "b"}, true},
        {"RemoveAt past end", 3, nullptr, {"a", "b", "c"}, false},
        {"RemoveAt negative", -5, nullptr, {"a", "b", "c"}, false},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.strName);
        Util::TPooledList<Item*> list;
        list.Add(&a);
        list.Add(&b);
        list.Add(&c);
        if (k.nRemoveAt == -1) {
            EXPECT_EQ(list.Remove(k.pRemove), k.bRemoved);
        } else {
            list.RemoveAt(k.nRemoveAt);
        }
        EXPECT_EQ(Names(list), k.want);
        // The freed slot holds null again, so nothing keeps a removed object reachable.
        if (k.bRemoved) {
            // Whichever item goes, the size drops from 3 to 2, so the vacated slot is always slot
            // 2.
            EXPECT_EQ(list.buffer()[2], nullptr);
        }
    }
}

TEST(TPooledList, NullIsRefused) {
    Util::TPooledList<Item*> list;
    EXPECT_EQ(list.Add(nullptr), -1);
    EXPECT_EQ(list.size(), 0);
    EXPECT_FALSE(list.Contains(nullptr));
    Util::TPooledList<Item*> noBuffer(0);
    EXPECT_EQ(noBuffer.Add(nullptr), -1);
    EXPECT_EQ(noBuffer.buffer(), nullptr);  // a refused add allocates nothing
}

TEST(TPooledList, MatchesByIdentityAndReleasesOwners) {
    auto p = std::make_shared<Item>(Item{"x"});
    auto same = std::make_shared<Item>(Item{"x"});
    Util::TPooledList<std::shared_ptr<Item>> list;
    list.Add(p);
    EXPECT_TRUE(list.Contains(p));
    EXPECT_FALSE(list.Contains(same));  // equal contents, another object
    // One owner is p, the other the copy in the list.
    EXPECT_EQ(p.use_count(), 2);
    EXPECT_TRUE(list.Remove(p));
    EXPECT_EQ(p.use_count(), 1);  // the list no longer owns it
}

TEST(TPooledValueList, DefaultValueMarksEmptySlots) {
    // A nRemoveAt of 0 or more selects RemoveAt; -2 selects Remove(nRemove), which searches by
    // value and can therefore take out a stored -1.
    struct Case { const char* strName; std::vector<int> items; int nRemoveAt; int nRemove; std::vector<int> want; };
    // In 3, 4, 3, 9 the first 3 sits in slot 0, so 9 moves there and the second 3 stays: 9, 4, 3.
    const Case kCases[] = {
        {"RemoveAt on a -1 slot does nothing", {5, -1, 7}, 1, 0, {5, -1, 7}},
        {"Remove(-1) removes it", {5, -1, 7}, -2, -1, {5, 7}},
        {"Remove takes the first match", {3, 4, 3, 9}, -2, 3, {9, 4, 3}},
        {"RemoveAt swaps with the last", {1, 2, 3, 4}, 0, 0, {4, 2, 3}},
        {"Remove missing", {1, 2}, -2, 8, {1, 2}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // 32 slots are more than any case fills, so the slot just past the items can be read
        // below.
        Util::TPooledValueList<int> list(32, -1);
        for (int n : c.items) list.Add(n);
        if (c.nRemoveAt >= 0) {
            list.RemoveAt(c.nRemoveAt);
        } else {
            list.Remove(c.nRemove);
        }
        EXPECT_EQ(Values(list), c.want);
        if (list.size() < static_cast<int>(c.items.size())) {
            EXPECT_EQ(list.buffer()[list.size()], -1);  // the freed slot holds the default value
        }
    }
}

TEST(TPooledValueList, ContainsByValue) {
    // Without arguments the default value is 0, so a stored 0 counts as an item for Contains and
    // size() but cannot be removed by index.
    Util::TPooledValueList<int> list;
    EXPECT_FALSE(list.Contains(0));  // empty slots are not items
    list.Add(0);
    EXPECT_TRUE(list.Contains(0));
    EXPECT_EQ(list.defaultValue(), 0);
    list.RemoveAt(0);  // holds the default value: ignored
    EXPECT_EQ(list.size(), 1);
}

}  // namespace
