// The in-place callable the load completions use: what std::function would do, without a block
// for a target of a few handles, and with copies, moves and ends that keep each target's life right.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/InlineFunction.h"
#include "util/alloc/AllocationCount.h"

using Platform::InlineFunction;

namespace {

using Counter = InlineFunction<int(int)>;

// A target as large as a load step's completion: a weak handle, a counter and a shared handle.
struct StepLike {
    std::weak_ptr<int> wpOwner;
    uint64_t nGeneration = 0;
    std::shared_ptr<int> pGroup;
    int operator()(int n) const { return (wpOwner.expired() ? -1000 : 0) + *pGroup * n + static_cast<int>(nGeneration); }
};

TEST(InlineFunction, ATargetOfAFewHandlesStaysInPlaceAndAllocatesNothing) {
    auto pOwner = std::make_shared<int>(1);
    auto pGroup = std::make_shared<int>(3);
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    Counter f = StepLike{pOwner, 5, pGroup};
    Counter g = f;             // copy
    Counter h = std::move(g);  // move
    Counter k;
    k = h;                     // copy assignment
    const int nResult = f(2) + h(2) + k(2);
    const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
    EXPECT_EQ(nAllocs, 0u) << "a target of three handles took a block";
    EXPECT_TRUE(f.InPlace());
    EXPECT_EQ(nResult, 3 * (3 * 2 + 5));
    EXPECT_EQ(pGroup.use_count(), 4) << "each live callable holds the target's handle once";
    EXPECT_FALSE(g) << "a moved-from callable keeps no target";
    pOwner.reset();
    EXPECT_EQ(f(1), -1000 + 3 + 5) << "the target's weak handle is the one given, not a copy that outlives it";
}

TEST(InlineFunction, CopiesKeepTheirStatesApartInPlaceAndOnTheHeap) {
    // A counting target small enough to stay in place, and one too large that goes to the heap:
    // either way a copy counts on its own.
    struct Small {
        int n = 0;
        int operator()(int nStep) { return n += nStep; }
    };
    struct Large {
        std::array<char, 200> pad{};
        int n = 0;
        int operator()(int nStep) { return n += nStep; }
    };
    Counter small = Small{};
    Counter large = Large{};
    EXPECT_TRUE(small.InPlace());
    EXPECT_FALSE(large.InPlace());
    for (Counter* pF : {&small, &large}) {
        Counter& f = *pF;
        EXPECT_EQ(f(1), 1);
        Counter copy = f;
        EXPECT_EQ(copy(10), 11);
        EXPECT_EQ(f(1), 2) << "the original counted on from where it was, not from the copy";
        Counter moved = std::move(copy);
        EXPECT_EQ(moved(100), 111) << "a move keeps the target's state";
        f = moved;
        EXPECT_EQ(f(1), 112);
        EXPECT_EQ(moved(1), 112) << "an assigned copy is a copy, not a share";
    }
}

TEST(InlineFunction, TargetsEndExactlyOnceWhateverTheirPath) {
    // The target's captured handle counts its holders: after each step the count shows that no
    // copy was lost (a leak) or ended twice (a double end shows as a count below one, or ASan).
    auto pLife = std::make_shared<int>(7);
    struct Large {
        std::shared_ptr<int> p;
        std::array<char, 100> pad{};
        int operator()(int n) const { return *p + n; }
    };
    for (bool bLarge : {false, true}) {
        SCOPED_TRACE(bLarge ? "on the heap" : "in place");
        {
            Counter f = bLarge ? Counter(Large{pLife}) : Counter([pLife](int n) { return *pLife + n; });
            EXPECT_EQ(pLife.use_count(), 2);
            Counter g = f;
            EXPECT_EQ(pLife.use_count(), 3);
            g = nullptr;
            EXPECT_EQ(pLife.use_count(), 2);
            EXPECT_FALSE(g);
            g = std::move(f);
            EXPECT_EQ(pLife.use_count(), 2);
            EXPECT_EQ(g(1), 8);
            Counter& self = g;
            g = self;  // self-assignment keeps the target
            EXPECT_EQ(g(2), 9);
            g = std::move(self);  // self-move keeps it too
            EXPECT_EQ(g(3), 10);
            EXPECT_EQ(pLife.use_count(), 2);
        }
        EXPECT_EQ(pLife.use_count(), 1) << "a target outlived its callables";
    }
}

TEST(InlineFunction, EmptyFormsAreEmptyAndCallingOneThrows) {
    int (*pNull)(int) = nullptr;
    std::function<int(int)> fnEmpty;
    const Counter lstEmpty[] = {Counter(), Counter(nullptr), Counter(pNull), Counter(fnEmpty)};
    for (const auto& f : lstEmpty) {
        EXPECT_FALSE(f);
        EXPECT_THROW(f(1), std::bad_function_call);
    }
    // A full std::function and a plain function are targets like any other.
    Counter fromStd = std::function<int(int)>([](int n) { return n * 2; });
    Counter fromPointer = +[](int n) { return n * 3; };
    EXPECT_EQ(fromStd(4), 8);
    EXPECT_EQ(fromPointer(4), 12);
}

TEST(InlineFunction, ArgumentsReachTheTargetAsDeclared) {
    // References stay references (the completions take their handles by const reference and must
    // see the caller's objects), and a thrown error comes out of the call.
    InlineFunction<void(std::string&, const std::shared_ptr<int>&)> f = [](std::string& s, const std::shared_ptr<int>& p) {
        s += std::to_string(p.use_count());
    };
    std::string s = "held ";
    auto p = std::make_shared<int>(0);
    f(s, p);
    EXPECT_EQ(s, "held 1") << "the handle was copied on its way to the target";
    InlineFunction<void()> fnThrow = [] { throw std::runtime_error("load failed"); };
    EXPECT_THROW(fnThrow(), std::runtime_error);
}

}  // namespace
