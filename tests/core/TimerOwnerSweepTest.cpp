// The tick drops the timers of gone owners and picks the due ones in one pass: which timers fire,
// in which order, and what stays pending when owners go before, between and during ticks.
#include "core/TimerManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Engine::Act;
using Engine::OwnerToken;
using Engine::TimerManager;
using Engine::TimerOwner;

struct Armed {
    std::string strName;
    float fTime;
    int nOwner;  // index into the test's owners; -1: no owner
};

class TimerOwnerSweep : public ::testing::Test {
protected:
    void ArmAll(const std::vector<Armed>& lst) {
        for (const Armed& a : lst) {
            const OwnerToken token = a.nOwner < 0 ? OwnerToken() : owners[static_cast<size_t>(a.nOwner)]->Token();
            const std::string strName = a.strName;
            ids.push_back(pTimers->SetTimer(a.fTime, Act<>::Keyed(nullptr, nKey++, [this, strName] { lstFired.push_back(strName); }), token));
        }
    }
    std::unique_ptr<TimerManager> pTimers = std::make_unique<TimerManager>();
    std::vector<std::unique_ptr<TimerOwner>> owners;
    std::vector<TimerManager::TimerId> ids;
    std::vector<std::string> lstFired;
    uint64_t nKey = 1;
};

// The gone owners' timers leave the list as RemoveAt takes them out (the last one moves into the
// gap), and the due ones fire in the order of the list that leaves: the timer moved into a gap
// fires at its new place. Pinned as a table: the order is what callers of the list rely on.
TEST_F(TimerOwnerSweep, GoneOwnersAreDroppedAndTheRestFireInTheListsOrder) {
    struct Case {
        const char* strName;
        std::vector<Armed> lstArmed;
        std::vector<int> lstGone;           // owners gone before the tick
        std::vector<std::string> lstWant;   // fired, in order
        size_t nLeft;                       // pending after the tick
    };
    const Case kCases[] = {
        {"nobody gone", {{"a", 0.1f, 0}, {"b", 0.1f, 1}, {"c", 5.f, 0}}, {}, {"a", "b"}, 1},
        {"first gone: the last moves in front", {{"a", 0.1f, 0}, {"b", 0.1f, 1}, {"c", 0.1f, 1}, {"d", 0.1f, -1}}, {0}, {"d", "b", "c"}, 0},
        {"first and third gone", {{"a", 0.1f, 0}, {"b", 0.1f, 1}, {"c", 0.1f, 0}, {"d", 0.1f, 1}}, {0}, {"d", "b"}, 0},
        {"the moved one is gone too", {{"a", 0.1f, 0}, {"b", 0.1f, 1}, {"c", 0.1f, 0}}, {0}, {"b"}, 0},
        {"a gone owner's later timer goes without firing", {{"a", 5.f, 0}, {"b", 0.1f, 1}, {"c", 5.f, 1}}, {0}, {"b"}, 1},
        {"everybody gone", {{"a", 0.1f, 0}, {"b", 5.f, 1}}, {0, 1}, {}, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        pTimers = std::make_unique<TimerManager>();
        owners.clear();
        ids.clear();
        lstFired.clear();
        for (int i = 0; i < 2; ++i) owners.push_back(std::make_unique<TimerOwner>());
        ArmAll(c.lstArmed);
        for (int n : c.lstGone) owners[static_cast<size_t>(n)].reset();
        pTimers->Tick(0.2f);
        EXPECT_EQ(lstFired, c.lstWant);
        EXPECT_EQ(pTimers->Count(), c.nLeft);
    }
}

// A pooled owner revokes its token instead of going: the timers of the old life are dropped at
// the next tick, due or not, while those armed in the new life stay and fire.
TEST_F(TimerOwnerSweep, ARevokedTokenDropsOnlyTheOldLifesTimers) {
    owners.push_back(std::make_unique<TimerOwner>());
    ArmAll({{"old due", 0.1f, 0}, {"old later", 5.f, 0}});
    owners[0]->Revoke();
    ArmAll({{"new due", 0.1f, 0}, {"new later", 5.f, 0}});
    pTimers->Tick(0.2f);
    EXPECT_EQ(lstFired, (std::vector<std::string>{"new due"}));
    EXPECT_EQ(pTimers->Count(), 1u);
    EXPECT_FALSE(pTimers->IsPending(ids[1])) << "the old life's later timer is gone at once, not when due";
    EXPECT_TRUE(pTimers->IsPending(ids[3]));
}

// An owner that goes inside a callback of the tick: its due timers of that same tick are not
// called, and its later timers are gone at the next tick.
TEST_F(TimerOwnerSweep, AnOwnerGoneDuringTheTickIsNotCalledAfterwards) {
    owners.push_back(std::make_unique<TimerOwner>());
    owners.push_back(std::make_unique<TimerOwner>());
    ids.push_back(pTimers->SetTimer(0.1f, Act<>::Keyed(nullptr, nKey++, [this] {
        lstFired.push_back("killer");
        owners[1].reset();
    }), owners[0]->Token()));
    ArmAll({{"victim due", 0.1f, 1}, {"victim later", 5.f, 1}, {"bystander", 0.1f, -1}});
    pTimers->Tick(0.2f);
    EXPECT_EQ(lstFired, (std::vector<std::string>{"killer", "bystander"}));
    EXPECT_EQ(pTimers->Count(), 1u) << "the victim's later timer waits for the next tick's sweep";
    pTimers->Tick(0.f);
    EXPECT_EQ(pTimers->Count(), 0u);
}

}  // namespace
