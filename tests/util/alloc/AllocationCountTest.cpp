#include "util/alloc/AllocationCount.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

namespace {

// Keeps the optimiser from pairing an allocation with its free and dropping both.
inline void Escape(void* p) { asm volatile("" : : "r"(p) : "memory"); }

uint64_t CountedOnThisThread(const std::function<void()>& fn) {
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    fn();
    return Util::AllocationCount::ThisThread() - nBefore;
}

TEST(AllocationCount, EachEntryOfTheMallocFamilyCountsOnce) {
    struct Case {
        const char* szName;
        std::function<void()> fn;
        uint64_t nExpected;
    };
    const std::vector<Case> kCases = {
        {"malloc", [] { void* p = std::malloc(24); Escape(p); std::free(p); }, 1},
        {"calloc", [] { void* p = std::calloc(4, 8); Escape(p); std::free(p); }, 1},
        {"realloc of nothing", [] { void* p = std::realloc(nullptr, 40); Escape(p); std::free(p); }, 1},
        {"malloc then realloc larger", [] { void* p = std::malloc(8); Escape(p); p = std::realloc(p, 4096); Escape(p); std::free(p); }, 2},
        {"posix_memalign", [] { void* p = nullptr; if (posix_memalign(&p, 64, 100) == 0) { Escape(p); std::free(p); } }, 1},
        {"aligned_alloc", [] { void* p = std::aligned_alloc(128, 256); Escape(p); std::free(p); }, 1},
        {"memalign", [] { void* p = memalign(32, 64); Escape(p); std::free(p); }, 1},
        {"operator new", [] { int* p = new int(7); Escape(p); delete p; }, 1},
        {"operator new[]", [] { auto* p = new double[64]; Escape(p); delete[] p; }, 1},
        {"a string past its inline buffer", [] { std::string s(100, 'x'); Escape(s.data()); }, 1},
        {"a string within its inline buffer", [] { std::string s(8, 'x'); Escape(s.data()); }, 0},
        {"free alone", [] {}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        EXPECT_EQ(CountedOnThisThread(c.fn), c.nExpected);
    }
}

struct WorkerCounts {
    uint64_t nMine = 0;    // this thread, over the worker's whole life
    uint64_t nTheirs = 0;  // what the worker counted on itself
    uint64_t nAll = 0;     // every thread over the same span
};

WorkerCounts RunWorker(int nMallocs) {
    WorkerCounts counts;
    const uint64_t nAllBefore = Util::AllocationCount::AllThreads();
    const uint64_t nMineBefore = Util::AllocationCount::ThisThread();
    std::thread worker([&counts, nMallocs] {
        counts.nTheirs = CountedOnThisThread([nMallocs] {
            for (int i = 0; i < nMallocs; ++i) {
                void* p = std::malloc(64);
                Escape(p);
                std::free(p);
            }
        });
    });
    worker.join();
    counts.nMine = Util::AllocationCount::ThisThread() - nMineBefore;
    counts.nAll = Util::AllocationCount::AllThreads() - nAllBefore;
    return counts;
}

TEST(AllocationCount, AnotherThreadsAllocationsCountForAllThreadsNotForThisOne) {
    const WorkerCounts few = RunWorker(3);
    const WorkerCounts many = RunWorker(300);
    EXPECT_EQ(few.nTheirs, 3u);
    EXPECT_EQ(many.nTheirs, 300u);
    // Starting and joining a thread costs this thread a few allocations of its own (the first
    // thread of a process a few more); the worker's 300 are not among them.
    EXPECT_LT(many.nMine, 300u);
    EXPECT_GE(few.nAll, few.nMine + few.nTheirs);
    EXPECT_GE(many.nAll, many.nMine + many.nTheirs);
}

}  // namespace
