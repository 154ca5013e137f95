/*
 * Checks the block pool that ENet allocates from: blocks must be aligned, writable over the size
 * asked for and separate from each other, and freed ones must be reused up to a cap. IdleCount,
 * asked with a size, tells how many freed blocks wait in that size's class, and the tests compare
 * it before and after a Free. Blocks are filled with a marker byte and checked later, which
 * reveals two live blocks sharing memory. One test uses the pool from four threads, and the last
 * goes through ENet itself.
 */
#include "platform/bs/RaknetMemory.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "support/LogCapture.h"

namespace {

// max_align_t has the strictest alignment of the standard scalar types, so a block that passes can
// hold ordinary data of any of them, as one from malloc can.
bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t) == 0; }

TEST(RaknetBlockPool, ServesEverySizeAndReusesPooledBlocks) {
    struct Case {
        const char* strName;
        size_t nSize;
        bool bPooled;
    };
    // The sizes sit on both sides of the class limits: 4096 is still pooled, 4097 is not, so
    // freeing the latter must leave the idle count as it was. Zero bytes must still give a real
    // block.
    const Case kCases[] = {
        {"zero bytes", 0, true},          {"one byte", 1, true},       {"a class's exact size", 64, true},
        {"just past a class", 65, true},  {"the largest class", 4096, true}, {"just past the classes", 4097, false},
        {"a whole datagram", 70000, false},
    };
    RaknetBlockPool pool;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        void* p = pool.Allocate(c.nSize);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(Aligned(p));
        std::memset(p, 0xA5, c.nSize);  // the whole size asked for is writable (the sanitizer checks it)
        // Taken while the block is held, so the checks below are relative and do not depend on
        // idle blocks that earlier rows left in the same class.
        const size_t nIdleBefore = pool.IdleCount(c.nSize);
        pool.Free(p);
        EXPECT_EQ(pool.IdleCount(c.nSize), nIdleBefore + (c.bPooled ? 1 : 0));
        void* pAgain = pool.Allocate(c.nSize);
        ASSERT_NE(pAgain, nullptr);
        if (c.bPooled) {
            EXPECT_EQ(pAgain, p) << "a freed block of the class is handed out again";
            EXPECT_EQ(pool.IdleCount(c.nSize), nIdleBefore);
        }
        std::memset(pAgain, 0x5A, c.nSize);
        pool.Free(pAgain);
    }
}

TEST(RaknetBlockPool, BlocksHeldTogetherDoNotOverlap) {
    RaknetBlockPool pool;
    std::vector<std::pair<uint8_t*, size_t>> held;
    for (int i = 0; i < 300; ++i) {
        // Sizes run from 0 to 4995 and wrap at i = 136, which gets 32 bytes, so blocks from the
        // classes and blocks above 4096 are held side by side.
        const size_t nSize = static_cast<size_t>((i * 37) % 5000);
        auto* p = static_cast<uint8_t*>(pool.Allocate(nSize));
        ASSERT_NE(p, nullptr);
        std::memset(p, i & 0xFF, nSize);
        held.emplace_back(p, nSize);
        // Every few, give one back and take it again: a reused block must not land on a held one.
        if (i % 7 == 0) {
            pool.Free(held.front().first);
            held.erase(held.begin());
        }
    }
    for (size_t k = 0; k < held.size(); ++k) {
        const auto [p, nSize] = held[k];
        // Reading the first byte is allowed because no empty block is left: only i = 0 asks for
        // zero bytes, and that block is given back in its own round.
        const uint8_t nExpected = p[0];
        for (size_t j = 0; j < nSize; ++j) ASSERT_EQ(p[j], nExpected) << "block " << k << " was overwritten at " << j;
    }
    for (const auto& [p, nSize] : held) pool.Free(p);
}

TEST(RaknetBlockPool, KeepsAtMostItsCapIdle) {
    RaknetBlockPool pool;
    std::vector<void*> held;
    for (size_t i = 0; i < RaknetBlockPool::kMaxIdle + 20; ++i) held.push_back(pool.Allocate(100));
    for (void* p : held) pool.Free(p);
    EXPECT_EQ(pool.IdleCount(100), RaknetBlockPool::kMaxIdle);
    EXPECT_EQ(pool.IdleCount(10), 0u) << "another class is untouched";
}

TEST(RaknetBlockPool, SecondFreeIsDroppedWithALogLine) {
    RaknetBlockPool pool;
    TestSupport::LogCapture log;
    void* p = pool.Allocate(200);
    pool.Free(p);
    pool.Free(p);
    EXPECT_TRUE(log.Contains("freed twice", Platform::ILogSink::Error));
    EXPECT_EQ(pool.IdleCount(200), 1u) << "the block is listed once";
    // Had the second Free listed the block again, these two calls would both return it and two
    // owners would share the memory.
    void* pA = pool.Allocate(200);
    void* pB = pool.Allocate(200);
    EXPECT_NE(pA, pB);
    pool.Free(pA);
    pool.Free(pB);
}

// ENet allocates on the service thread and frees on the sender's, and the other way round.
TEST(RaknetBlockPool, ThreadsTakeAndFreeAcrossEachOther) {
    RaknetBlockPool pool;
    std::mutex mutex;
    std::vector<std::pair<uint8_t*, size_t>> handed;  // made by the producers, freed by the consumers
    // The threads only count failures, and the test asserts the sum once they have all been
    // joined.
    std::atomic<int> nBad{0};
    auto fill = [](uint8_t* p, size_t n, uint8_t v) { std::memset(p, v, n); };
    auto check = [&](const uint8_t* p, size_t n) {
        // Starts at the second byte, so a block of size 0 is not read at all.
        for (size_t j = 1; j < n; ++j) {
            if (p[j] != p[0]) {
                ++nBad;
                return;
            }
        }
    };
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Stays below 3000 and thus within the pooled classes, so the threads compete for
                // the same idle lists instead of passing the pool by.
                const size_t nSize = static_cast<size_t>((i * 131 + t * 17) % 3000);
                auto* p = static_cast<uint8_t*>(pool.Allocate(nSize));
                if (p == nullptr) {
                    ++nBad;
                    continue;
                }
                fill(p, nSize, static_cast<uint8_t>(t * 50 + i));
                std::pair<uint8_t*, size_t> other{nullptr, 0};
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    handed.emplace_back(p, nSize);
                    // Keeps eight blocks in circulation and takes out the oldest, which another
                    // thread may have made. Once it is off the list this thread alone owns it, so
                    // checking and freeing happen outside the lock and the pool sees calls that
                    // really overlap.
                    if (handed.size() > 8) {
                        other = handed.front();
                        handed.erase(handed.begin());
                    }
                }
                if (other.first != nullptr) {
                    check(other.first, other.second);
                    pool.Free(other.first);
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    // The blocks still in circulation are freed here; with all threads joined, the list needs no
    // lock.
    for (const auto& [p, nSize] : handed) {
        check(p, nSize);
        pool.Free(p);
    }
    EXPECT_EQ(nBad.load(), 0);
}

TEST(RaknetBlockPool, EnetRunsOnTheInstalledPool) {
    ASSERT_TRUE(Raknet_EnetMemoryInstalled());
    const uint8_t kData[] = {1, 2, 3, 4, 5, 6, 7, 8};
    ENetPacket* pPacket = enet_packet_create(kData, sizeof(kData), ENET_PACKET_FLAG_RELIABLE);
    ASSERT_NE(pPacket, nullptr);
    ASSERT_EQ(enet_packet_resize(pPacket, 3000), 0);  // moves the data into a larger block
    ASSERT_EQ(pPacket->dataLength, 3000u);
    EXPECT_EQ(std::memcmp(pPacket->data, kData, sizeof(kData)), 0);
    // Writes the grown part to its end, so a block shorter than the new length would be noticed by
    // a memory checker.
    std::memset(pPacket->data + sizeof(kData), 0, 3000 - sizeof(kData));
    enet_packet_destroy(pPacket);
}

}  // namespace
