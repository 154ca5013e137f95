// Listeners bound to an object's method: what they call, how they compare, and that making,
// copying, calling them and arming timers on them leaves the heap alone (an actor arms one
// each time it shows or goes, many per frame in a fight); and the report's joined names.
#include <gtest/gtest.h>

#include <string>

#include "core/EventDispatcher.h"
#include "core/RunReport.h"
#include "core/TimerManager.h"
#include "util/alloc/AllocationCount.h"

namespace {

using Engine::Act;
using Engine::Fn;
using Engine::TimerManager;

struct Base {
    virtual ~Base() = default;
    virtual void Hit() { strLast = "base"; }
    std::string strLast;
};
struct Other {
    virtual ~Other() = default;
    int nOther = 0;
    void Bump() { ++nOther; }
};
// The method of a second base needs the object's address moved: the call must land on it.
struct Derived : Base, Other {
    void Hit() override { strLast = "derived"; }
    int Twice(int n) const { return 2 * n + nOther; }
};

TEST(BoundListener, CallsTheMethodOfTheObjectItWasMadeFor) {
    Derived d;
    Base& b = d;
    const Act<> hit = Act<>::Bind(&b, &Base::Hit);
    hit();
    EXPECT_EQ(d.strLast, "derived") << "a virtual method goes to the override";

    Other& o = d;
    const Act<> bump = Act<>::Bind(&o, &Other::Bump);
    bump();
    bump();
    EXPECT_EQ(d.nOther, 2);

    const Derived& cd = d;
    const Fn<int, int> twice = Fn<int, int>::Bind(&cd, &Derived::Twice);
    EXPECT_EQ(twice(5), 12);

    // Copies call the same, and listeners made apart for the same object and method are equal.
    const Act<> copy = hit;
    d.strLast.clear();
    copy();
    EXPECT_EQ(d.strLast, "derived");
    EXPECT_TRUE(copy == Act<>::Bind(&b, &Base::Hit));
    Derived d2;
    EXPECT_FALSE(copy == Act<>::Bind(static_cast<Base*>(&d2), &Base::Hit));
    EXPECT_FALSE(Act<>::Bind(&o, &Other::Bump) == Act<>::Bind(&b, &Base::Hit));
    EXPECT_TRUE(static_cast<bool>(hit));
    EXPECT_FALSE(static_cast<bool>(Act<>::Bind(static_cast<Base*>(nullptr), &Base::Hit)));
}

TEST(BoundListener, TimersOnAnObjectsMethodAllocateNothingOnceTheirListsHaveGrown) {
    Derived d;
    TimerManager timers;
    Engine::TimerOwner owner;
    const auto Round = [&] {
        for (int i = 0; i < 8; ++i) timers.SetTimer(0.01f * static_cast<float>(i), Act<>::Bind(static_cast<Other*>(&d), &Other::Bump), owner.Token());
        timers.Tick(1.f);
    };
    Round();  // the timer list, its index and the due list grow here
    const int nBefore = d.nOther;
    const uint64_t nAllocs = Util::AllocationCount::ThisThread();
    for (int i = 0; i < 20; ++i) Round();
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nAllocs, 0u);
    EXPECT_EQ(d.nOther - nBefore, 160) << "every armed timer fires once";
    EXPECT_EQ(timers.Count(), 0u);

    // Cleared by identity from a listener made anew, as a reused actor does.
    timers.SetTimer(5.f, Act<>::Bind(static_cast<Other*>(&d), &Other::Bump));
    EXPECT_TRUE(timers.ClearTimer(Act<>::Bind(static_cast<Other*>(&d), &Other::Bump)));
    timers.Tick(10.f);
    EXPECT_EQ(d.nOther - nBefore, 160);
}

// Names joined for the run's report (per hit, per cast) are the names Count would get from the
// joined string, and a name met before is counted without the heap.
TEST(RunReportJoinedNames, CountUnderTheJoinedNameWithoutTheHeap) {
    Engine::RunReport& report = Engine::RunReport::Instance();
    report.Reset();
    report.CountJoined({"damage dealt by skill ", 82001301}, 250);
    report.CountJoined({"damage dealt by skill ", 82001301}, 50);
    report.CountJoined({"sound skin variant ", -7});
    report.CountJoined({"aimed cast ", "double line"});
    const std::string strLong(200, 'x');
    report.CountJoined({"long ", strLong});
    EXPECT_EQ(report.Counted("damage dealt by skill 82001301"), 300);
    EXPECT_EQ(report.Counted("sound skin variant -7"), 1);
    EXPECT_EQ(report.Counted("aimed cast double line"), 1);
    EXPECT_EQ(report.Counted("long " + strLong), 1);
    const uint64_t nAllocs = Util::AllocationCount::ThisThread();
    for (int i = 0; i < 10; ++i) report.CountJoined({"damage dealt by skill ", 82001301}, 1);
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nAllocs, 0u) << "a name counted before is found without the heap";
    EXPECT_EQ(report.Counted("damage dealt by skill 82001301"), 310);
    report.Reset();
}

}  // namespace
