#include "config/Int32List.h"

#include <gtest/gtest.h>

#include <numeric>
#include <utility>
#include <vector>

namespace {

using Config::Int32List;

std::vector<int32_t> Iota(int n, int32_t nFirst = 1) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), nFirst);
    return v;
}

// Lengths on both sides of the inline storage: each must keep its values through growth,
// copies and moves, whether the list lives in the row or on the heap.
TEST(Int32List, ValuesSurviveGrowthCopiesAndMovesAtEveryLength) {
    for (int n : {0, 1, 3, 4, 5, 8, 9, 100}) {
        SCOPED_TRACE(n);
        const std::vector<int32_t> expect = Iota(n, -2);
        Int32List list;
        for (int32_t v : expect) list.push_back(v);
        EXPECT_EQ(list, expect);
        EXPECT_GE(list.capacity(), list.size());

        Int32List copy(list);
        EXPECT_EQ(copy, expect);
        copy.push_back(7);  // the copy owns its storage: the original does not see this
        EXPECT_EQ(list, expect);

        Int32List moved(std::move(copy));
        std::vector<int32_t> withSeven = expect;
        withSeven.push_back(7);
        EXPECT_EQ(moved, withSeven);
        EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty and usable
        copy.push_back(1);
        EXPECT_EQ(copy, std::vector<int32_t>{1});

        Int32List assigned{42};
        assigned = list;
        EXPECT_EQ(assigned, expect);
        assigned = std::move(moved);
        EXPECT_EQ(assigned, withSeven);
    }
}

// A row merged with itself appends its own list: the source must be read before the storage
// it lies in is replaced, also when the append crosses from inline storage to the heap.
TEST(Int32List, AppendingItselfAcrossTheInlineLimitKeepsBothHalves) {
    for (int n : {1, 2, 3, 4, 6}) {
        SCOPED_TRACE(n);
        Int32List list(Iota(n));
        list.append(list.begin(), list.end());
        std::vector<int32_t> expect = Iota(n);
        const std::vector<int32_t> again = expect;
        expect.insert(expect.end(), again.begin(), again.end());
        EXPECT_EQ(list, expect);
    }
}

TEST(Int32List, ClearKeepsTheStorageForTheNextParse) {
    Int32List list(Iota(20));
    const int32_t* pBefore = list.data();
    const size_t nCapacity = list.capacity();
    list.clear();
    EXPECT_TRUE(list.empty());
    for (int32_t v : Iota(20, 5)) list.push_back(v);
    EXPECT_EQ(list.data(), pBefore);
    EXPECT_EQ(list.capacity(), nCapacity);
    EXPECT_EQ(list, Iota(20, 5));
}

TEST(Int32List, EqualityComparesValuesNotStorage) {
    Int32List inlineList{1, 2, 3};
    Int32List heapList(Iota(10));
    while (heapList.size() > 3) heapList.pop_back();
    EXPECT_EQ(inlineList, heapList);
    heapList.back() = 4;
    EXPECT_FALSE(inlineList == heapList);
    EXPECT_FALSE(Int32List{} == Int32List{0});
}

}  // namespace
