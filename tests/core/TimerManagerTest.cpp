/*
 * Drives a timer manager by hand: SetTimer stores a callback with a delay, and Tick moves game
 * time forward and runs what is due. Callbacks write names to a journal, which the tests compare
 * with the expected firings, while Count and IsPending show what is left. Many tests change the
 * timer set from inside a running callback, by arming, clearing or destroying an owner, since that
 * is where the walk over the timers could skip or repeat one. Owner tokens let a timer lapse when
 * the object behind it is gone.
 */
#include "core/TimerManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace {

using Engine::Act;
using Engine::OwnerToken;
using Engine::TimerManager;
using Engine::TimerOwner;

// A receiver bound by plain pointer. It does not own the journal, and a timer bound to it does not
// keep it alive.
struct Target {
    std::vector<std::string>* pJournal = nullptr;
    std::string strName;
    void Fire() { pJournal->push_back(strName); }
    // Adds the parameter to the name, "a:5" for target a and 5, so the journal tells the two timer
    // forms apart.
    void FireWith(std::shared_ptr<int> p) { pJournal->push_back(strName + ":" + std::to_string(*p)); }
};

class TimerManagerTest : public ::testing::Test {
protected:
    // A no-argument timer that records its name and then runs fnAlso (if any).
    TimerManager::TimerId Arm(float fTime, const std::string& strName, std::function<void()> fnAlso = nullptr,
                              OwnerToken owner = {}) {
        // Every timer gets a fresh key, so no two listeners made here are equal and clearing one
        // by callback cannot hit another. The name is captured by value because the callback runs
        // long after this call has returned.
        return m_timers.SetTimer(fTime, Act<>::Keyed(this, m_nNextKey++, [this, strName, fnAlso] {
            m_journal.push_back(strName);
            if (fnAlso) fnAlso();
        }), std::move(owner));
    }
    TimerManager m_timers;
    std::vector<std::string> m_journal;
    uint64_t m_nNextKey = 1;
    TestSupport::LogCapture m_log;
};

// A timer is due only when game time is past its expiry, not equal to it. In the first row 0.5 +
// 0.5 gives exactly 1.0, so it waits for the step at index 2, which brings 1.01. firedAt holds
// step indexes.
TEST_F(TimerManagerTest, FiresOnceWhenGameTimePassesExpiry) {
    struct Case { const char* strName; float fDelay; std::vector<float> steps; std::vector<int> firedAt; };
    const Case kCases[] = {
        {"exactly at expiry is not yet due", 1.0f, {0.5f, 0.5f, 0.01f, 1.0f}, {2}},
        {"zero delay waits for a positive step", 0.0f, {0.0f, 0.0f, 0.016f, 0.016f}, {2}},
        {"time scale 0 never fires", 0.1f, {0.0f, 0.0f, 0.0f}, {}},
        {"one big step", 3.0f, {10.0f, 10.0f}, {0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        TimerManager timers;
        int nFired = 0;
        std::vector<int> firedAt;
        timers.SetTimer(c.fDelay, Act<>::Keyed(nullptr, 1, [&] { ++nFired; }));
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const int nBefore = nFired;
            timers.Tick(c.steps[i]);
            if (nFired != nBefore) firedAt.push_back(static_cast<int>(i));
        }
        EXPECT_EQ(firedAt, c.firedAt);
        // A fired timer leaves the manager; the one that never fires stays pending.
        EXPECT_EQ(timers.Count(), c.firedAt.empty() ? 1u : 0u);
    }
}

// "inner" is armed at game time 0.2 and expires at 0.2. A step of 0 leaves the time equal to the
// expiry, so it fires only once 0.01 moves past it.
TEST_F(TimerManagerTest, TimerArmedInsideATickFiresNextTickEvenWithZeroDelay) {
    Arm(0.1f, "outer", [this] { Arm(0.0f, "inner"); });
    m_timers.Tick(0.2f);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"outer"}));
    m_timers.Tick(0.0f);
    EXPECT_EQ(m_journal.size(), 1u);
    m_timers.Tick(0.01f);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"outer", "inner"}));
}

// The throwing timer sits between two good ones, so "c" shows that the tick goes on after the
// exception. The failed timer is removed like a fired one and its message reaches the log.
TEST_F(TimerManagerTest, FailingCallbackIsLoggedAndOthersStillFire) {
    Arm(0.1f, "a");
    m_timers.SetTimer(0.1f, Act<>::Keyed(nullptr, 99, [] { throw std::runtime_error("boom"); }));
    Arm(0.1f, "c");
    m_timers.Tick(1.0f);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(m_timers.Count(), 0u);
    EXPECT_TRUE(m_log.Contains("TimerManager:Tick boom", static_cast<int>(Platform::ILogSink::Level::Error)));
}

TEST_F(TimerManagerTest, ClearingDuringTickNeverFiresSkipsOrRemovesTheWrongTimer) {
    // Timers t0..t4 all due in one tick; the callback of `clearer` clears `victim`. Whatever their
    // places in the list, every other due timer fires exactly once and `keep` stays pending.
    struct Case { const char* strName; int nClearerAt; int nVictimAt; };
    const Case kCases[] = {
        {"victim after clearer", 0, 3},
        {"victim before clearer", 3, 0},
        {"victim is last", 1, 4},
        {"clearer is last, victim first", 4, 0},
        {"clearer clears itself", 2, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        TimerManager timers;
        std::vector<std::string> journal;
        std::vector<TimerManager::TimerId> ids(5);
        for (int i = 0; i < 5; ++i) {
            const std::string strName = std::string("t").append(std::to_string(i));
            // ids is captured by reference because it is still being filled here; it is complete
            // by the time a callback reads it. i and strName are copied, as they end with each
            // pass of the loop.
            ids[i] = timers.SetTimer(0.5f, Act<>::Keyed(nullptr, static_cast<uint64_t>(i), [&, i, strName] {
                journal.push_back(strName);
                // With clearer 3 and victim 0 the victim has already fired, so clearing it gives
                // false. A timer clearing itself, 2 and 2, still gets true while it runs.
                if (i == c.nClearerAt) {
                    // Only a victim that has not fired yet is still there to clear.
                    EXPECT_EQ(timers.ClearTimer(ids[c.nVictimAt]), c.nVictimAt >= c.nClearerAt);
                }
            }));
        }
        bool bKeepFired = false;
        const auto nKeep = timers.SetTimer(5.0f, Act<>::Keyed(nullptr, 100, [&] { bKeepFired = true; }));

        timers.Tick(1.0f);
        std::vector<std::string> want;
        for (int i = 0; i < 5; ++i) {
            // A victim misses its turn only when it stands behind the clearer: clearer 0 and
            // victim 3 drops t3, while clearer 3 and victim 0 comes too late to stop t0.
            const bool bVictimClearedFirst = i == c.nVictimAt && c.nVictimAt != c.nClearerAt && c.nVictimAt > c.nClearerAt;
            if (!bVictimClearedFirst) want.push_back(std::string("t").append(std::to_string(i)));
        }
        EXPECT_EQ(journal, want);
        EXPECT_FALSE(bKeepFired);
        EXPECT_TRUE(timers.IsPending(nKeep));
        EXPECT_EQ(timers.Count(), 1u);
        journal.clear();
        timers.Tick(0.1f);
        EXPECT_TRUE(journal.empty()) << "a cleared or fired timer ran again";
    }
}

TEST_F(TimerManagerTest, ClearingAnEarlierPendingTimerDoesNotSkipTheOneMovedIntoItsPlace) {
    // [late, d1, d2, d3]: removing by position would move d2 into late's slot behind the walk and
    // leave it for the next tick, then remove the wrong entry for d3.
    const auto nLate = Arm(5.0f, "late");
    Arm(0.5f, "d1");
    Arm(0.5f, "d2");
    // "late" stands first in the list but is not due, so it is still pending when this clears it
    // from behind the current position.
    Arm(0.5f, "d3", [&] { EXPECT_TRUE(m_timers.ClearTimer(nLate)); });
    const auto nKeep = Arm(9.0f, "keep");
    m_timers.Tick(1.0f);
    // Sorted because this test is about which timers fire, not in which order.
    std::vector<std::string> fired = m_journal;
    std::sort(fired.begin(), fired.end());
    EXPECT_EQ(fired, (std::vector<std::string>{"d1", "d2", "d3"}));
    EXPECT_FALSE(m_timers.IsPending(nLate));
    EXPECT_TRUE(m_timers.IsPending(nKeep));
    EXPECT_EQ(m_timers.Count(), 1u);
}

// Listeners are equal by target and method, so a newly bound one finds a stored one. Of the two
// equal timers of "a" only the first goes, the one due at 1.0. The timer with a parameter is not
// matched, which leaves three.
TEST_F(TimerManagerTest, ClearByCallbackRemovesFirstNoArgumentMatchOnly) {
    Target a{&m_journal, "a"}, b{&m_journal, "b"};
    m_timers.SetTimer(1.0f, Act<>::Bind(&a, &Target::Fire));
    m_timers.SetTimer(2.0f, Act<>::Bind(&a, &Target::Fire));
    m_timers.SetTimer(1.0f, Act<>::Bind(&b, &Target::Fire));
    m_timers.SetTimer(1.0f, Act<std::shared_ptr<int>>::Bind(&a, &Target::FireWith), std::make_shared<int>(5));

    EXPECT_TRUE(m_timers.ClearTimer(Act<>::Bind(&a, &Target::Fire)));  // a fresh, equal listener
    EXPECT_FALSE(m_timers.ClearTimer(Act<>()));
    Target c{&m_journal, "c"};
    EXPECT_FALSE(m_timers.ClearTimer(Act<>::Bind(&c, &Target::Fire)));
    EXPECT_EQ(m_timers.Count(), 3u);

    // Game time 1.5 covers the two timers set for 1.0; the next tick reaches 2.5 and fires the one
    // set for 2.0.
    m_timers.Tick(1.5f);
    std::sort(m_journal.begin(), m_journal.end());
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a:5", "b"}));
    m_journal.clear();
    m_timers.Tick(1.0f);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a"}));  // the second, later timer of a survived
}

TEST_F(TimerManagerTest, CallbackClearingItselfByCallbackIsRemovedOnce) {
    Target a{&m_journal, "a"};
    Arm(0.1f, "x");
    m_timers.SetTimer(0.1f, Act<>::Keyed(&a, 1, [&] {
        m_journal.push_back("self");
        // The body here is empty on purpose: equality rests on the target and key 1, not on the
        // code inside.
        EXPECT_TRUE(m_timers.ClearTimer(Act<>::Keyed(&a, 1, [] {})));
        EXPECT_EQ(m_timers.CurExecutingTimer() != 0, true);
    }));
    Arm(0.1f, "y");
    m_timers.Tick(0.2f);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"x", "self", "y"}));
    EXPECT_EQ(m_timers.Count(), 0u);
    // The id of the running timer is set only during its callback; 0 means none is running.
    EXPECT_EQ(m_timers.CurExecutingTimer(), 0u);
}

// Both timer forms draw from one set of ids, so an id alone is enough to clear either. A second
// clear finds nothing, and 0 never names a timer.
TEST_F(TimerManagerTest, ClearByIdAlsoRemovesParameterTimers) {
    Target a{&m_journal, "a"};
    const auto nParam = m_timers.SetTimer(1.0f, Act<std::shared_ptr<int>>::Bind(&a, &Target::FireWith), std::make_shared<int>(1));
    const auto nPlain = Arm(1.0f, "plain");
    EXPECT_NE(nParam, 0u);
    EXPECT_NE(nParam, nPlain);
    EXPECT_TRUE(m_timers.ClearTimer(nParam));
    EXPECT_FALSE(m_timers.ClearTimer(nParam));
    EXPECT_FALSE(m_timers.ClearTimer(TimerManager::TimerId{0}));
    m_timers.Tick(2.0f);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"plain"}));
}

// Refusal shows as id 0 and nothing is stored, so the final count of 1 is the int timer alone. The
// check covers raw and shared pointers alike.
TEST_F(TimerManagerTest, NullCallbackOrParameterIsRefused) {
    Target a{&m_journal, "a"};
    EXPECT_EQ(m_timers.SetTimer(1.0f, Act<>()), 0u);
    EXPECT_EQ(m_timers.SetTimer(1.0f, Act<std::shared_ptr<int>>::Bind(&a, &Target::FireWith), std::shared_ptr<int>()), 0u);
    EXPECT_EQ(m_timers.SetTimer(1.0f, Act<Target*>::Keyed(nullptr, 1, [](Target*) {}), static_cast<Target*>(nullptr)), 0u);
    // An int parameter of 0 is a value, not a null.
    EXPECT_NE(m_timers.SetTimer(1.0f, Act<int>::Keyed(nullptr, 2, [](int) {}), 0), 0u);
    EXPECT_EQ(m_timers.Count(), 1u);
}

TEST_F(TimerManagerTest, TimerOfAGoneOwnerIsDroppedUncalled) {
    auto pOwner = std::make_unique<TimerOwner>();
    Arm(1.0f, "owned", nullptr, pOwner->Token());
    Arm(1.0f, "free");
    pOwner.reset();
    m_timers.Tick(0.1f);  // not due yet, but the dead timer goes now
    EXPECT_EQ(m_timers.Count(), 1u);
    m_timers.Tick(1.0f);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"free"}));
}

// "killer" is armed first and so runs first. The victim is due in the same tick, so its owner has
// to be checked right before its own call; a single check at the start of the tick would still
// find it alive.
TEST_F(TimerManagerTest, OwnerDestroyedByAnEarlierCallbackInTheSameTick) {
    auto pVictim = std::make_unique<Target>(Target{&m_journal, "victim"});
    auto pOwner = std::make_unique<TimerOwner>();
    Arm(0.1f, "killer", [&] {
        pVictim.reset();
        pOwner.reset();
    });
    // Taken now, because pVictim is empty once "killer" has run.
    Target* pRaw = pVictim.get();
    m_timers.SetTimer(0.1f, Act<>::Bind(pRaw, &Target::Fire), pOwner->Token());
    m_timers.Tick(1.0f);  // under ASan a call on the freed target would abort here
    EXPECT_EQ(m_journal, (std::vector<std::string>{"killer"}));
    EXPECT_EQ(m_timers.Count(), 0u);
}

// Revoke ends the tokens handed out so far while the owner object lives on, and a token taken
// afterwards is valid again. This suits pooled objects, whose address does not change between
// lives.
TEST_F(TimerManagerTest, RevokeDropsTimersOfThePreviousLife) {
    TimerOwner owner;
    Arm(1.0f, "old life", nullptr, owner.Token());
    owner.Revoke();  // recycled into the pool
    Arm(1.0f, "new life", nullptr, owner.Token());
    TimerOwner copy = owner;  // a copy is another owner; it does not keep the first alive
    (void)copy;
    m_timers.Tick(2.0f);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"new life"}));
}

// The token watches the shared object without keeping it alive, so dropping the last reference is
// enough to cancel the timer.
TEST_F(TimerManagerTest, SharedPtrOwnerToken) {
    auto pObj = std::make_shared<int>(3);
    Arm(1.0f, "shared", nullptr, OwnerToken(pObj));
    pObj.reset();
    m_timers.Tick(2.0f);
    EXPECT_TRUE(m_journal.empty());
}

// One call covers timers with and without a parameter and returns how many it removed; the timer
// of another target stays.
TEST_F(TimerManagerTest, ClearTimersOfTargetRemovesBothForms) {
    Target a{&m_journal, "a"}, b{&m_journal, "b"};
    m_timers.SetTimer(1.0f, Act<>::Bind(&a, &Target::Fire));
    m_timers.SetTimer(1.0f, Act<std::shared_ptr<int>>::Bind(&a, &Target::FireWith), std::make_shared<int>(2));
    m_timers.SetTimer(1.0f, Act<>::Bind(&b, &Target::Fire));
    EXPECT_EQ(m_timers.ClearTimersOf(&a), 2u);
    m_timers.Tick(2.0f);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"b"}));
}

// A float near 86400 moves in steps of 0.0078125, about half a 0.016 frame, so rounding matters
// here. One frame must stay short of the 0.02 delay, and two, 0.032, must pass it.
TEST_F(TimerManagerTest, GameTimeKeepsFrameResolutionAfterADay) {
    m_timers.Tick(86400.0f);
    int nFired = 0;
    m_timers.SetTimer(0.02f, Act<>::Keyed(nullptr, 1, [&] { ++nFired; }));
    m_timers.Tick(0.016f);
    EXPECT_EQ(nFired, 0);
    m_timers.Tick(0.016f);
    EXPECT_EQ(nFired, 1);
}

}  // namespace
