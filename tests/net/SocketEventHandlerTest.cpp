/*
 * Checks how received messages are read, queued and processed, and how idle receivers are reused,
 * all on one thread. ProcessNetMsg lets the receiver read the envelope and queues it on success;
 * OnUpdate later calls Process, which appends to the test's list. The envelope's id doubles as the
 * message's value, so the list shows both what was processed and in which order. The factory tests
 * count the receivers really made to tell a new one from a pooled one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "net/BaseStructRecv.h"
#include "net/IReceiver.h"
#include "net/NetErrors.h"
#include "net/SocketEventHandler.h"
#include "net/SocketReceiverFactory.h"
#include "support/LogCapture.h"

using NetDriver::BaseStructRecv;
using NetDriver::IReceiverPtr;

namespace {

// Reads the envelope's id as its value; Process appends it to a shared list.
class ValueReceiver : public NetDriver::IReceiver {
public:
    ValueReceiver(int nId, std::vector<int>* pOut, int nThrowOn = -1) : m_nId(nId), m_pOut(pOut), m_nThrowOn(nThrowOn) {}
    int MsgID() const override { return m_nId; }
    bool Read(BaseStructRecv& mRev) override {
        // The id picks the outcome: one equal to m_nThrowOn fails with an ordinary error, -2 fails
        // as a missing argument, and others become the value. The default m_nThrowOn is -1, so an
        // id of -1 would throw as well.
        if (mRev.IMsgID() == m_nThrowOn) throw std::runtime_error("bad body");
        if (mRev.IMsgID() == -2) throw NetDriver::MissingArgumentError("reason");
        m_nValue = mRev.IMsgID();
        return true;
    }
    void Process() override { m_pOut->push_back(m_nValue); }

private:
    int m_nId;
    std::vector<int>* m_pOut;
    int m_nThrowOn;
    int m_nValue = 0;
};

class CountingHandler : public NetDriver::SocketEventHandler {
public:
    int nEnable = 0, nDisable = 0;
    void OnEnable() override { ++nEnable; }
    void OnDisable() override { ++nDisable; }
};

class TestFactory : public NetDriver::SocketReceiverFactory {
public:
    int nMade = 0;

protected:
    IReceiverPtr _GetReceiver(int msgID) override {
        if (msgID == 999) return nullptr;
        ++nMade;
        // These receivers have no output list, so they may be created and recycled but not
        // processed: Process would write through a null pointer.
        return std::make_shared<ValueReceiver>(msgID, nullptr);
    }
};

}  // namespace

TEST(SocketEventHandler, DrainProcessesWhatWasQueuedAtItsStart) {
    NetDriver::SocketEventHandler handler;
    std::vector<int> out;
    for (int i = 1; i <= 3; ++i) {
        BaseStructRecv env(i);
        handler.ProcessNetMsg(env, std::make_shared<ValueReceiver>(7, &out));
    }
    handler.OnUpdate(0.016f);
    EXPECT_EQ(out, (std::vector<int>{1, 2, 3}));
    BaseStructRecv env(4);
    handler.ProcessNetMsg(env, std::make_shared<ValueReceiver>(7, &out));
    handler.Clear();
    handler.OnUpdate(0.016f);
    EXPECT_EQ(out, (std::vector<int>{1, 2, 3})) << "cleared entries are never processed";
}

TEST(SocketEventHandler, ReadErrorsAreLoggedAndTheMessageDropped) {
    NetDriver::SocketEventHandler handler;
    std::vector<int> out;
    TestSupport::LogCapture log;
    BaseStructRecv bad(5);
    handler.ProcessNetMsg(bad, std::make_shared<ValueReceiver>(7, &out, 5));
    EXPECT_TRUE(log.Contains("Read Error:___bad body"));
    EXPECT_FALSE(log.Contains("Receiver is:____"));
    BaseStructRecv missing(-2);
    handler.ProcessNetMsg(missing, std::make_shared<ValueReceiver>(7, &out));
    EXPECT_TRUE(log.Contains("Receiver is:____")) << "a missing required key also names the receiver";
    BaseStructRecv unknown(6);
    handler.ProcessNetMsg(unknown, nullptr);
    // One count covers all three messages: the two whose Read threw and the one that came with a
    // null receiver. The update after it shows that none of them reaches Process by another way.
    EXPECT_EQ(handler.QueuedCount(), 0);
    handler.OnUpdate(0.016f);
    EXPECT_TRUE(out.empty());
}

TEST(SocketEventHandler, EnableCallsItsHooksOnlyOnAChange) {
    CountingHandler handler;
    // A new handler is already disabled, so this call changes nothing and must not reach the hook.
    // Of the three calls that follow, the repeated true is the one without a hook call.
    handler.SetEnable(false);
    EXPECT_EQ(handler.nDisable, 0);
    handler.SetEnable(true);
    handler.SetEnable(true);
    handler.SetEnable(false);
    EXPECT_EQ(handler.nEnable, 1);
    EXPECT_EQ(handler.nDisable, 1);
}

TEST(SocketReceiverFactory, KeepsAtMostTwoIdleReceiversPerId) {
    TestFactory factory;
    IReceiverPtr a = factory.CreateReceiver(3), b = factory.CreateReceiver(3), c = factory.CreateReceiver(3);
    EXPECT_EQ(factory.nMade, 3);
    factory.RecycleReceiver(3, a);
    factory.RecycleReceiver(3, b);
    factory.RecycleReceiver(3, c);
    EXPECT_EQ(factory.PooledCount(3), 2u);
    // The pool gives receivers back in the order they were recycled, a before b. Both are then
    // taken, so the next call has to make the fourth one. The variable c still owns the dropped
    // receiver, so its address cannot be reused and the comparison with it means something.
    EXPECT_EQ(factory.CreateReceiver(3), a);
    EXPECT_EQ(factory.CreateReceiver(3), b);
    EXPECT_NE(factory.CreateReceiver(3), c) << "the third was dropped, a new one is made";
    EXPECT_EQ(factory.nMade, 4);
    EXPECT_EQ(factory.CreateReceiver(999), nullptr);
    factory.RecycleReceiver(4, factory.CreateReceiver(4));
    factory.Dispose();
    EXPECT_EQ(factory.PooledCount(4), 0u);
}

TEST(SocketReceiverFactory, AbstractBaseRefuses) {
    NetDriver::SocketReceiverFactory base;
    EXPECT_THROW(base.CreateReceiver(1), NetDriver::NotImplementedError);
}
