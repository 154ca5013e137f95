/*
 * Single-threaded checks of a bounded queue that refuses an item when full instead of growing or
 * overwriting. A failed dequeue resets its output. Use counts of shared pointers show whether
 * slots let go of their items once these are taken or cleared.
 */
#include "util/ThreadSafeQueue_SPSC.h"

#include <gtest/gtest.h>

#include <memory>
#include "util/ContainerErrors.h"

namespace {

using Util::ThreadSafeQueue_SPSC;

TEST(ThreadSafeQueue_SPSC, FullQueueRefusesUntilOneIsTaken) {
    ThreadSafeQueue_SPSC<int> q(512);
    // All 512 places must be usable; none is given up to tell a full queue from an empty one.
    for (int i = 0; i < 512; ++i) ASSERT_TRUE(q.TryEnqueue(i)) << i;
    EXPECT_FALSE(q.TryEnqueue(512));
    EXPECT_EQ(q.Count(), 512);
    int n = -1;
    ASSERT_TRUE(q.TryDequeue(n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(q.TryEnqueue(512));
    EXPECT_FALSE(q.TryEnqueue(513));
}

TEST(ThreadSafeQueue_SPSC, KeepsOrderAcrossTheWrap) {
    // Round one adds 0, 1, 2 and takes 0, 1; each later round adds two and takes two. One item
    // stays behind each time while the positions move around the ring. After ten rounds 21 went in
    // and 20 came out, leaving one for the final drain.
    ThreadSafeQueue_SPSC<int> q(3);
    int nNext = 0, nWant = 0;
    for (int round = 0; round < 10; ++round) {
        while (q.TryEnqueue(nNext)) ++nNext;
        int n = -1;
        for (int k = 0; k < 2 && q.TryDequeue(n); ++k) EXPECT_EQ(n, nWant++);
    }
    int n = -1;
    while (q.TryDequeue(n)) EXPECT_EQ(n, nWant++);
    EXPECT_EQ(nWant, nNext);
}

TEST(ThreadSafeQueue_SPSC, EmptyDequeueGivesNull) {
    ThreadSafeQueue_SPSC<std::shared_ptr<int>> q(2);
    // Starts non-null to prove that the failed call resets it.
    auto p = std::make_shared<int>(1);
    EXPECT_FALSE(q.TryDequeue(p));
    EXPECT_EQ(p, nullptr);
}

TEST(ThreadSafeQueue_SPSC, DequeueAndClearReleaseTheSlots) {
    ThreadSafeQueue_SPSC<std::shared_ptr<int>> q(4);
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    q.TryEnqueue(a);
    q.TryEnqueue(b);
    std::shared_ptr<int> out;
    q.TryDequeue(out);
    // The output still owns a; without this reset its count would be 2.
    out.reset();
    EXPECT_EQ(a.use_count(), 1);  // the taken slot holds nothing
    EXPECT_EQ(b.use_count(), 2);
    q.Clear();
    EXPECT_EQ(b.use_count(), 1);
    EXPECT_EQ(q.Count(), 0);
    EXPECT_FALSE(q.TryDequeue(out));
}

TEST(ThreadSafeQueue_SPSC, ClearAfterWrapResetsTheRing) {
    ThreadSafeQueue_SPSC<std::shared_ptr<int>> q(3);
    std::shared_ptr<int> items[5];
    for (auto& p : items) p = std::make_shared<int>(0);
    std::shared_ptr<int> out;
    // Two items in and out move the next write to slot 2, so the later pair straddles the end of
    // the ring and Clear has to release both sides.
    q.TryEnqueue(items[0]);
    q.TryEnqueue(items[1]);
    q.TryDequeue(out);
    q.TryDequeue(out);
    q.TryEnqueue(items[2]);
    q.TryEnqueue(items[3]);  // wraps to slot 0
    out.reset();
    q.Clear();
    for (auto& p : items) EXPECT_EQ(p.use_count(), 1);
    EXPECT_TRUE(q.TryEnqueue(items[4]));
    ASSERT_TRUE(q.TryDequeue(out));
    // Getting this very item back shows that reading and writing still agree on the position after
    // Clear.
    EXPECT_EQ(out, items[4]);
}

TEST(ThreadSafeQueue_SPSC, CapacityBelowOneIsRefused) {
    EXPECT_THROW(ThreadSafeQueue_SPSC<int>(0), Util::ArgumentOutOfRangeException);
    EXPECT_THROW(ThreadSafeQueue_SPSC<int>(-3), Util::ArgumentOutOfRangeException);
    EXPECT_EQ(ThreadSafeQueue_SPSC<int>(1).Capacity(), 1);
}

}  // namespace
