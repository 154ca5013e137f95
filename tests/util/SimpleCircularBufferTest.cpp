/*
 * Pins down how a growing ring behaves: first in, first out order, growth, shrinking, removal by
 * index, access outside the items and release of what it held. Several tests build their ring with
 * Wrapped, act on it, and read it back through Items, oldest first. A mistake in the index
 * arithmetic then shows up as a wrong order, even where the count is right.
 */
#include "util/SimpleCircularBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "util/ContainerErrors.h"

namespace {

using Ring = Util::SimpleCircularBuffer<std::string>;

// Reads by index instead of dequeuing, so the ring is left as it was and a test can go on using
// it.
std::vector<std::string> Items(const Ring& r) {
    std::vector<std::string> v;
    for (int i = 0; i < r.Count(); ++i) v.push_back(r[i]);
    return v;
}

// A ring whose oldest item is not in slot 0, so index arithmetic is exercised.
Ring Wrapped(int nCapacity, const std::vector<std::string>& items) {
    // With nCapacity 4, three fillers go in and out, so the first real item lands in slot 3 and
    // the second in slot 0. Passing more items than nCapacity makes the ring grow while wrapped.
    Ring r(nCapacity);
    for (int i = 0; i < nCapacity - 1; ++i) r.Enqueue("x");
    for (int i = 0; i < nCapacity - 1; ++i) r.Dequeue();
    for (const auto& s : items) r.Enqueue(s);
    return r;
}

TEST(SimpleCircularBuffer, CapacityBelowOneIsRefused) {
    for (int n : {0, -1}) {
        SCOPED_TRACE(n);
        try {
            Ring r(n);
            FAIL() << "accepted";
        } catch (const Util::ArgumentOutOfRangeException& e) {
            // The constructor and the setter share the message but report different parameter
            // names, so both paths are checked.
            EXPECT_EQ(e.ParamName(), "capacity");
            EXPECT_STREQ(e.what(), "must be positive");
        }
        Ring r(2);
        try {
            r.SetCapacity(n);
            FAIL() << "setter accepted";
        } catch (const Util::ArgumentOutOfRangeException& e) {
            EXPECT_EQ(e.ParamName(), "value");
            EXPECT_STREQ(e.what(), "must be positive");
        }
    }
}

TEST(SimpleCircularBuffer, GrowsByDoublingWithTheOldestFirst) {
    Util::SimpleCircularBuffer<int> r(128);
    // 129 items are one more than the ring holds, so it doubles exactly once, to 256. Each item
    // equals its index, which lets the two ends vouch for the order.
    for (int i = 0; i < 129; ++i) r.Enqueue(i);
    EXPECT_EQ(r.Capacity(), 256);
    EXPECT_EQ(r.Count(), 129);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[128], 128);
    // Growing from a wrapped state keeps the order too.
    Ring w = Wrapped(4, {"a", "b", "c", "d", "e"});
    EXPECT_EQ(w.Capacity(), 8);
    EXPECT_EQ(Items(w), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(SimpleCircularBuffer, RemoveAtKeepsTheOrderOfTheRest) {
    struct Case { int nIndex; std::vector<std::string> want; };
    // Index 2 is in the middle, 0 the oldest and 3 the newest. Index 4 equals the count and -1 is
    // negative; both must leave the ring untouched.
    const Case kCases[] = {
        {2, {"a", "b", "d"}}, {0, {"b", "c", "d"}}, {3, {"a", "b", "c"}},
        {4, {"a", "b", "c", "d"}}, {-1, {"a", "b", "c", "d"}},
    };
    for (const Case& c : kCases) {
        for (bool bWrapped : {false, true}) {
            SCOPED_TRACE(testing::Message() << "index " << c.nIndex << (bWrapped ? " wrapped" : ""));
            Ring r = bWrapped ? Wrapped(4, {"a", "b", "c", "d"}) : Ring(4);
            if (!bWrapped)
                for (const char* s : {"a", "b", "c", "d"}) r.Enqueue(s);
            r.RemoveAt(c.nIndex);
            EXPECT_EQ(Items(r), c.want);
        }
    }
}

TEST(SimpleCircularBuffer, ShrinkingKeepsTheOldest) {
    Ring r = Wrapped(4, {"a", "b", "c", "d"});
    // Four items do not fit in two slots: the newest, c and d, are dropped.
    r.SetCapacity(2);
    EXPECT_EQ(r.Capacity(), 2);
    EXPECT_EQ(Items(r), (std::vector<std::string>{"a", "b"}));
    r.Enqueue("e");  // full again: grows, the new item goes last
    EXPECT_EQ(Items(r), (std::vector<std::string>{"a", "b", "e"}));
    Ring same(4);
    same.Enqueue("q");
    // Setting the capacity it already has must not lose items.
    same.SetCapacity(4);
    EXPECT_EQ(Items(same), (std::vector<std::string>{"q"}));
    Ring empty(4);
    // Resizing an empty ring copies nothing, yet the next item must still be found at index 0.
    empty.SetCapacity(8);
    empty.Enqueue("z");
    EXPECT_EQ(Items(empty), (std::vector<std::string>{"z"}));
}

TEST(SimpleCircularBuffer, PeekDequeueAndExhaustion) {
    Ring r(2);
    // Starts non-empty to prove that a failed peek overwrites the output.
    std::string s = "stale";
    EXPECT_FALSE(r.TryPeek(s));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(r.TryDequeue(s));
    EXPECT_THROW(r.Dequeue(), Util::InvalidOperationException);
    r.Enqueue("a");
    r.Enqueue("b");
    EXPECT_TRUE(r.TryPeek(s));
    EXPECT_EQ(s, "a");
    EXPECT_EQ(r.Count(), 2);  // peek leaves it
    EXPECT_EQ(r.Dequeue(), "a");
    EXPECT_TRUE(r.TryDequeue(s));
    EXPECT_EQ(s, "b");
    try {
        r.Dequeue();
        FAIL();
    } catch (const Util::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "queue exhausted");
    }
}

TEST(SimpleCircularBuffer, IndexerOutsideTheItems) {
    Ring r = Wrapped(4, {"a", "b"});
    // Index 2 is below the capacity of 4 but equals the count, so the limit is the number of items
    // held, not of slots.
    EXPECT_EQ(r.Get(2), "");
    EXPECT_EQ(r.Get(-1), "");
    r.Set(2, "ignored");
    r.Set(-1, "ignored");
    r.Set(1, "B");
    EXPECT_EQ(Items(r), (std::vector<std::string>{"a", "B"}));
}

TEST(SimpleCircularBuffer, ClearForgetsItemsAndTheirOwnership) {
    Util::SimpleCircularBuffer<std::shared_ptr<int>> r(4);
    auto p = std::make_shared<int>(1);
    // Two copies in the ring bring the use count to 3. It falls back to 1 only if Clear resets the
    // slots as well as the count.
    r.Enqueue(p);
    r.Enqueue(p);
    r.Clear();
    EXPECT_EQ(r.Count(), 0);
    EXPECT_EQ(p.use_count(), 1);
    r.Enqueue(std::make_shared<int>(2));
    EXPECT_EQ(*r[0], 2);
    EXPECT_EQ(r.Capacity(), 4);
}

}  // namespace
