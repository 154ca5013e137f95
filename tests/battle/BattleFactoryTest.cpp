/*
 * Checks which message ids the battle link's two factories know and how they hand out objects.
 * Receivers are made per call and can be returned to a small pool, while a sender is one shared
 * instance per id. The id sets are written out again here, so adding or removing a message means
 * changing the matching set in this test too.
 */
#include <gtest/gtest.h>

#include <set>

#include "messages/BattleMsg.h"
#include "messages/MsgAction.h"
#include "battle/GameBattleSocketReceiverFactory.h"
#include "battle/GameBattleSocketSenderFactory.h"

using namespace NetDriver;

namespace {
// Opens the protected lookups so each can be asked directly.
class OpenReceiverFactory : public GameBattleSocketReceiverFactory {
public:
    using GameBattleSocketReceiverFactory::_GetReceiver;
};
}  // namespace

// Compares whole sets, so an extra id fails just like a missing one, then checks that each wrapper
// reports the id it was asked for.
TEST(GameBattleSocketReceiverFactory, KnowsExactlyTheCatalogueIds) {
    const std::set<int> kExpected = {1010,  10001, 10002, 10008, 10009, 10012, 10026, 10149, 10153, 10154, 10155, 11000,
                                     20001, 20002, 20004, 20005, 20006, 20010, 20011, 20101, 20201, 24001, 24003};
    OpenReceiverFactory factory;
    EXPECT_EQ(std::set<int>(GameBattleSocketReceiverFactory::ReceiverIds().begin(), GameBattleSocketReceiverFactory::ReceiverIds().end()),
              kExpected);
    for (int id : kExpected) {
        SCOPED_TRACE(id);
        IReceiverPtr r = factory.CreateReceiver(id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->MsgID(), id);
    }
    // Range markers, gaps, client-to-server ids and the simulation range produce nothing.
    for (int id : {0, 1000, 10000, 20000, 10010, 10011, 20003, 24002, 10021, 10028, 10029, 23048, 24000, 10030, 10099, 10100, 65535}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(factory.CreateReceiver(id), nullptr);
    }
}

// Tests both sides of each border: 10030 is the first id inside and 10100 the first one outside
// again.
TEST(GameBattleSocketReceiverFactory, SimulationRangeIsHalfOpen) {
    GameBattleSocketReceiverFactory factory;
    struct Case { int id; bool bRts; };
    const Case kCases[] = {{10029, false}, {10030, true}, {10065, true}, {10099, true}, {10100, false}, {11000, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(factory.IsRtsMsg(c.id), c.bRts);
    }
}

TEST(GameBattleSocketReceiverFactory, EachCallMakesAWrapperWithItsOwnMessage) {
    OpenReceiverFactory factory;
    IReceiverPtr a = factory._GetReceiver(1010);
    IReceiverPtr b = factory._GetReceiver(1010);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Two wrappers could still share one message, so the addresses of the messages are compared as
    // well. The cast relies on 1010 producing a MsgActionRecv.
    EXPECT_NE(&static_cast<GameMsg::MsgActionRecv&>(*a).msg, &static_cast<GameMsg::MsgActionRecv&>(*b).msg);
}

// r1 to r3 stay alive to the end, so the raw pointers remain valid and a new receiver cannot
// happen to get r3's address.
TEST(GameBattleSocketReceiverFactory, PoolKeepsAtMostTwoPerId) {
    GameBattleSocketReceiverFactory factory;
    IReceiverPtr r1 = factory.CreateReceiver(1010), r2 = factory.CreateReceiver(1010), r3 = factory.CreateReceiver(1010);
    factory.RecycleReceiver(1010, r1);
    factory.RecycleReceiver(1010, r2);
    factory.RecycleReceiver(1010, r3);
    EXPECT_EQ(factory.PooledCount(1010), 2u);
    // A set, because the order in which the pool returns its two receivers does not matter.
    std::set<IReceiver*> got = {factory.CreateReceiver(1010).get(), factory.CreateReceiver(1010).get()};
    EXPECT_EQ(got, (std::set<IReceiver*>{r1.get(), r2.get()}));
    IReceiverPtr fresh = factory.CreateReceiver(1010);
    EXPECT_NE(fresh.get(), r3.get());
}

// Asking twice must give the same object, so callers share one sender per id. The refused ids
// include some that have a receiver only, such as 20011.
TEST(GameBattleSocketSenderFactory, OneInstancePerIdAndNothingElse) {
    const std::set<int> kExpected = {1010, 10021, 10028, 10029, 11000, 20001, 20004, 20005, 20010, 23048, 24000};
    GameBattleSocketSenderFactory factory;
    EXPECT_EQ(std::set<int>(GameBattleSocketSenderFactory::SenderIds().begin(), GameBattleSocketSenderFactory::SenderIds().end()), kExpected);
    for (int id : kExpected) {
        SCOPED_TRACE(id);
        ISenderPtr s = factory.CreateSender(id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->MsgID(), id);
        EXPECT_EQ(s, factory.CreateSender(id));
        EXPECT_EQ(s->GetPackageMode(), PacketReliability::RELIABLE_ORDERED);
    }
    for (int id : {1000, 10000, 20002, 20003, 20006, 20011, 20101, 20201, 24001, 24003, 10040, 10008}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(factory.CreateSender(id), nullptr);
    }
}
