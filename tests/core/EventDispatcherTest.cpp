/*
 * Exercises the event dispatcher, which keeps a chain of listeners per event id and calls them in
 * the order they were added. Probes write each call into one journal, so a test compares the
 * journal to see who ran, in what order and with which arguments, while the captured log shows
 * what was reported. The first listener fixes the argument and result types of a chain until it is
 * emptied. The dispatch forms differ in how they treat errors: the one-argument form passes them
 * to the sender, the others log them.
 */
#include "core/EventDispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/EventDefine.h"
#include "support/LogCapture.h"

namespace {

using Engine::Act;
using Engine::EventDefine;
using Engine::EventDispatcher;
using Engine::Fn;
using Platform::ILogSink;

// A subscriber that writes what happened into a shared journal.
struct Probe {
    // Borrowed from the fixture, which outlives the probes made in a test.
    std::vector<std::string>* pJournal = nullptr;
    std::string strName;
    bool bThrow = false;
    int nLast1 = 0, nLast2 = 0;

    void OnNone() {
        // The name is written before the throw, so the journal shows that a failing listener was
        // reached.
        pJournal->push_back(strName);
        if (bThrow) throw std::runtime_error(strName + " failed");
    }
    void OnOther() { pJournal->push_back(strName + ":other"); }
    void OnInt(int n) {
        pJournal->push_back(strName + ":" + std::to_string(n));
        if (bThrow) throw std::runtime_error(strName + " failed");
    }
    void OnTwo(int a, int b) {
        nLast1 = a;
        nLast2 = b;
        pJournal->push_back(strName + ":" + std::to_string(a) + "," + std::to_string(b));
    }
    void OnLongs(int64_t a, int64_t b) { pJournal->push_back(strName + ":" + std::to_string(a) + "/" + std::to_string(b)); }
    // The length of the name serves as a result that differs between probes: a gives 1 and bb
    // gives 2.
    int Value() const { return static_cast<int>(strName.size()); }
    int Twice(int n) {
        if (bThrow) throw std::runtime_error("no value");
        return 2 * n;
    }
};

class EventDispatcherTest : public ::testing::Test {
protected:
    // The probe is returned by value. Listeners must be bound to the test's own variable, whose
    // address stays the same for as long as the dispatcher may call it.
    Probe Make(const char* strName) { return Probe{&m_journal, strName}; }
    EventDispatcher m_disp;
    std::vector<std::string> m_journal;
    TestSupport::LogCapture m_log;
};

TEST_F(EventDispatcherTest, CallsChainInOrderWithArguments) {
    Probe a = Make("a"), b = Make("b");
    m_disp.Regist(EventDefine::STR_NEW_VERSION_CHECK_UPDATE, Act<int, int>::Bind(&a, &Probe::OnTwo));
    m_disp.Regist(EventDefine::STR_NEW_VERSION_CHECK_UPDATE, Act<int, int>::Bind(&b, &Probe::OnTwo));
    m_disp.Regist(EventDefine::STR_NEW_VERSION_POINT_DOWN_SYNC, Act<int64_t, int64_t>::Bind(&a, &Probe::OnLongs));
    m_disp.DispatchEvent(EventDefine::STR_NEW_VERSION_CHECK_UPDATE, 12, 3456);
    // The types are spelled out because they must match the registered int64_t pair exactly, and
    // the literals alone might deduce another 64-bit type. The values do not fit in 32 bits, so a
    // narrowing on the way would show.
    m_disp.DispatchEvent<int64_t, int64_t>(EventDefine::STR_NEW_VERSION_POINT_DOWN_SYNC, 5000000000LL, 9000000000LL);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a:12,3456", "b:12,3456", "a:5000000000/9000000000"}));
    EXPECT_EQ(m_log.Count(), 0u);
}

// An id without a chain is no error in any form; the value form answers 0.
TEST_F(EventDispatcherTest, UnknownIdDoesNothingAndLogsNothing) {
    m_disp.DispatchEvent(999);
    m_disp.DispatchEvent(999, 1, 2);
    m_disp.DispatchEvent<int>(999, 1);
    EXPECT_EQ(m_disp.DispatchEventFn<int>(999), 0);
    EXPECT_EQ(m_log.Count(), 0u);
}

TEST_F(EventDispatcherTest, RemovalUsesIdentityAndEmptiedChainCanBeRefilled) {
    Probe a = Make("a"), b = Make("b");
    const int evt = EventDefine::STR_NEW_VERSION_CHECK_NONE;
    m_disp.Regist(evt, Act<>::Bind(&a, &Probe::OnNone));
    m_disp.Regist(evt, Act<>::Bind(&b, &Probe::OnNone));
    m_disp.Regist(evt, Act<>::Bind(&a, &Probe::OnNone));  // twice added, twice called
    m_disp.DispatchEvent(evt);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a", "b", "a"}));

    // Not in the chain: other method, other target, null -- nothing changes.
    m_disp.UnRegist(evt, Act<>::Bind(&a, &Probe::OnOther));
    Probe c = Make("c");
    m_disp.UnRegist(evt, Act<>::Bind(&c, &Probe::OnNone));
    m_disp.UnRegist(evt, Act<>());
    // Removing a listener of another kind is ignored quietly, whereas adding one throws.
    m_disp.UnRegist(evt, Act<int>::Bind(&a, &Probe::OnInt));
    EXPECT_EQ(m_disp.ListenerCount(evt), 3u);

    // A fresh listener for the same target and method is equal; the last occurrence goes.
    m_journal.clear();
    // The chain is a, b, a. Taking out the last a leaves a, b; taking out the first would leave b,
    // a.
    m_disp.UnRegist(evt, Act<>::Bind(&a, &Probe::OnNone));
    m_disp.DispatchEvent(evt);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a", "b"}));

    m_disp.UnRegist(evt, Act<>::Bind(&a, &Probe::OnNone));
    m_disp.UnRegist(evt, Act<>::Bind(&b, &Probe::OnNone));
    m_journal.clear();
    m_disp.DispatchEvent(evt);
    EXPECT_TRUE(m_journal.empty());
    EXPECT_EQ(m_log.Count(), 0u);

    // The emptied chain takes a listener of any kind again.
    m_disp.Regist(evt, Act<int>::Bind(&b, &Probe::OnInt));
    m_disp.DispatchEvent<int>(evt, 7);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"b:7"}));
}

TEST_F(EventDispatcherTest, NullListenerIsIgnored) {
    m_disp.Regist(1, Act<>());
    // A null pointer carries no object type, so the type has to be named.
    m_disp.Regist(1, Act<>::Bind<Probe>(nullptr, &Probe::OnNone));
    EXPECT_EQ(m_disp.ListenerCount(1), 0u);
    // And does not fix the chain's kind.
    Probe a = Make("a");
    m_disp.Regist(1, Act<int>::Bind(&a, &Probe::OnInt));
    EXPECT_EQ(m_disp.ListenerCount(1), 1u);
}

TEST_F(EventDispatcherTest, ChangesDuringDispatchApplyFromNextDispatch) {
    const int evt = 101;
    Probe late = Make("late"), added = Make("added");
    Probe first = Make("first");
    // The first listener unsubscribes `late` and subscribes `added`.
    m_disp.Regist(evt, Act<>::Keyed(&first, 1, [&] {
        m_journal.push_back("first");
        m_disp.UnRegist(evt, Act<>::Bind(&late, &Probe::OnNone));
        m_disp.Regist(evt, Act<>::Bind(&added, &Probe::OnNone));
    }));
    m_disp.Regist(evt, Act<>::Bind(&late, &Probe::OnNone));

    m_disp.DispatchEvent(evt);
    // The running dispatch works on the chain as it was at the start: late is still called
    // although it has been removed, and added has to wait.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"first", "late"}));

    m_journal.clear();
    m_disp.DispatchEvent(evt);  // first runs again and adds a second `added`
    EXPECT_EQ(m_journal, (std::vector<std::string>{"first", "added"}));
    // The chain now holds first and two entries of added: the second run found no late to remove
    // but added its listener again.
    EXPECT_EQ(m_disp.ListenerCount(evt), 3u);
}

TEST_F(EventDispatcherTest, ClearDuringDispatchFinishesTheRunningChain) {
    Probe b = Make("b");
    // A keyed listener may have a null target and still be called, unlike one bound to a null
    // object.
    m_disp.Regist(5, Act<>::Keyed(nullptr, 1, [&] { m_disp.ClearEventListener(); }));
    m_disp.Regist(5, Act<>::Bind(&b, &Probe::OnNone));
    m_disp.DispatchEvent(5);
    // The chain in use must stay alive until the dispatch ends, even though its entry has already
    // been cleared from the dispatcher.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"b"}));
    EXPECT_EQ(m_disp.ListenerCount(5), 0u);
}

TEST_F(EventDispatcherTest, ListenerErrorStopsChainLogsTwoLinesSenderContinues) {
    Probe a = Make("a"), b = Make("b");
    a.bThrow = true;
    m_disp.Regist(308, Act<>::Bind(&a, &Probe::OnNone));
    m_disp.Regist(308, Act<>::Bind(&b, &Probe::OnNone));
    EXPECT_NO_THROW(m_disp.DispatchEvent(308)) << "the listener's error must not reach the sender";
    // The error ends the chain, so b is not reached.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a"}));
    // The first line is the error's own text and the second names the event. The count is asserted
    // because both lines are indexed next.
    ASSERT_EQ(m_log.Count(ILogSink::Level::Error), 2u);
    EXPECT_EQ(m_log.Lines()[0].strText, "a failed");
    EXPECT_NE(m_log.Lines()[1].strText.find("308"), std::string::npos);
    // The failed dispatch left nothing half-done behind: the same chain runs whole next time.
    a.bThrow = false;
    m_disp.DispatchEvent(308);
    // The journal was not cleared, so the first a is from the failed dispatch and the a, b after
    // it from the full one.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_EQ(m_log.Count(ILogSink::Level::Error), 2u);
}

// The types of a dispatch must equal those of the chain; nothing is converted. An int64_t pair
// therefore does not reach a listener for two ints, and asking for a result from a chain without
// results gives 0.
TEST_F(EventDispatcherTest, KindMismatchOnDispatchRunsNothingAndLogsTwoLines) {
    Probe a = Make("a");
    m_disp.Regist(306, Act<int, int>::Bind(&a, &Probe::OnTwo));
    struct Case { const char* strName; std::function<void()> fnDispatch; };
    const Case kCases[] = {
        {"no arguments", [&] { m_disp.DispatchEvent(306); }},
        {"int64 pair", [&] { m_disp.DispatchEvent<int64_t, int64_t>(306, 1, 2); }},
        {"value form", [&] { EXPECT_EQ((m_disp.DispatchEventFn<int, int, int>(306, 1, 2)), 0); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Cleared for each case so that the two expected lines belong to this dispatch alone.
        m_log.Clear();
        c.fnDispatch();
        EXPECT_TRUE(m_journal.empty());
        EXPECT_EQ(m_log.Count(ILogSink::Level::Error), 2u);
    }
}

// With exactly one argument and no result, neither a listener's exception nor a type mismatch is
// caught or logged. A sender using this form must be ready for both, and listeners after the
// failing one are skipped.
TEST_F(EventDispatcherTest, OneArgumentFormLetsErrorsReachTheSender) {
    Probe a = Make("a"), b = Make("b");
    a.bThrow = true;
    m_disp.Regist(312, Act<int>::Bind(&a, &Probe::OnInt));
    m_disp.Regist(312, Act<int>::Bind(&b, &Probe::OnInt));
    EXPECT_THROW(m_disp.DispatchEvent<int>(312, -3), std::runtime_error);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a:-3"}));

    m_disp.Regist(313, Act<>::Bind(&b, &Probe::OnNone));
    EXPECT_THROW(m_disp.DispatchEvent<int>(313, 1), Engine::EventCastError);
    EXPECT_EQ(m_log.Count(), 0u);
}

TEST_F(EventDispatcherTest, RegisteringAnotherKindThrowsAndKeepsChain) {
    Probe a = Make("a");
    m_disp.Regist(306, Act<>::Bind(&a, &Probe::OnNone));
    EXPECT_THROW(m_disp.Regist(306, Act<int, int>::Bind(&a, &Probe::OnTwo)), std::invalid_argument);
    // A result type alone makes another kind, even though neither listener takes arguments.
    EXPECT_THROW(m_disp.RegistFn(306, Fn<int>::Bind(&a, &Probe::Value)), std::invalid_argument);
    EXPECT_EQ(m_disp.ListenerCount(306), 1u);
    m_disp.DispatchEvent(306);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a"}));
}

// All listeners of a value chain run and the last result wins, so the order of adding decides the
// answer. A throwing listener gives 0 and two log lines, and 0 can therefore also mean failure.
TEST_F(EventDispatcherTest, ValueFormsReturnLastResultOrZero) {
    Probe a = Make("a"), bb = Make("bb");
    m_disp.RegistFn(1, Fn<int>::Bind(&a, &Probe::Value));
    m_disp.RegistFn(1, Fn<int>::Bind(&bb, &Probe::Value));
    EXPECT_EQ(m_disp.DispatchEventFn<int>(1), 2);

    Probe t = Make("t");
    m_disp.RegistFn(2, Fn<int, int>::Bind(&t, &Probe::Twice));
    EXPECT_EQ((m_disp.DispatchEventFn<int, int>(2, 21)), 42);
    t.bThrow = true;
    EXPECT_EQ((m_disp.DispatchEventFn<int, int>(2, 21)), 0);
    EXPECT_EQ(m_log.Count(ILogSink::Level::Error), 2u);

    m_disp.UnRegistFn(1, Fn<int>::Bind(&bb, &Probe::Value));
    // With bb gone, a is last in the chain and its 1 becomes the answer.
    EXPECT_EQ(m_disp.DispatchEventFn<int>(1), 1);
}

TEST_F(EventDispatcherTest, WeakListenerOfAGoneObjectIsNotCalled) {
    auto pObj = std::make_shared<Probe>(Make("weak"));
    m_disp.Regist(7, Act<int>::BindWeak(pObj, &Probe::OnInt));
    m_disp.DispatchEvent<int>(7, 1);
    // Identity is the same as a plain Bind of the object, so unsubscribe works either way.
    EXPECT_EQ(m_disp.ListenerCount(7), 1u);
    // The listener does not keep the object alive, so this destroys it. The next dispatch skips
    // the listener, and the journal keeps its single entry.
    pObj.reset();
    m_disp.DispatchEvent<int>(7, 2);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"weak:1"}));
}

// Equality is what removal relies on. Bound listeners compare object and method, free ones the
// function pointer, and keyed ones just the address and number: two separate lambdas under the
// same key count as equal.
TEST_F(EventDispatcherTest, IdentityTable) {
    Probe a = Make("a"), b = Make("b");
    struct Case { const char* strName; Act<> x, y; bool bEqual; };
    static void (*const kFree1)() = [] {};
    static void (*const kFree2)() = [] {};
    const Case kCases[] = {
        {"same target and method", Act<>::Bind(&a, &Probe::OnNone), Act<>::Bind(&a, &Probe::OnNone), true},
        {"other method", Act<>::Bind(&a, &Probe::OnNone), Act<>::Bind(&a, &Probe::OnOther), false},
        {"other target", Act<>::Bind(&a, &Probe::OnNone), Act<>::Bind(&b, &Probe::OnNone), false},
        {"same free function", Act<>::Static(kFree1), Act<>::Static(kFree1), true},
        {"other free function", Act<>::Static(kFree1), Act<>::Static(kFree2), false},
        {"same key", Act<>::Keyed(&a, 3, [] {}), Act<>::Keyed(&a, 3, [] {}), true},
        {"other key", Act<>::Keyed(&a, 3, [] {}), Act<>::Keyed(&a, 4, [] {}), false},
        {"null and bound", Act<>(), Act<>::Bind(&a, &Probe::OnNone), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(c.x == c.y, c.bEqual);
    }
}

}  // namespace
