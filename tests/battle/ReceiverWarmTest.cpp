// The battle factory is made while the link is set up, with one idle receiver per id and the
// memory of a few more: the first messages of every kind, in whatever frame of a battle they come,
// find their receivers (and their messages' lists) without the heap, each receiver clean.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "battle/GameBattleSocketReceiverFactory.h"
#include "messages/BattleMsg.h"
#include "messages/MsgDamage.h"
#include "messages/MsgMasterAction.h"
#include "net/BaseStructRecv.h"
#include "util/alloc/AllocationCount.h"

using namespace NetDriver;

namespace {

TEST(ReceiverWarm, TheFirstTwoReceiversOfEveryKnownIdInFlightTakeNoHeap) {
    GameBattleSocketReceiverFactory factory;
    for (const int nId : GameBattleSocketReceiverFactory::ReceiverIds()) {
        SCOPED_TRACE(nId);
        EXPECT_EQ(factory.PooledCount(nId), 1u) << "one idle receiver made with the factory";
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        IReceiverPtr first = factory.CreateReceiver(nId);
        IReceiverPtr second = factory.CreateReceiver(nId);  // the first still waits for its frame
        EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        EXPECT_EQ(first->MsgID(), nId);
        EXPECT_EQ(second->MsgID(), nId);
        EXPECT_EQ(factory.PooledCount(nId), 0u);
        factory.RecycleReceiver(nId, std::move(first));
        factory.RecycleReceiver(nId, std::move(second));
        EXPECT_EQ(factory.PooledCount(nId), 2u);
    }
}

// A message body as the battle server sends it, behind the envelope Read sees.
struct Envelope {
    std::vector<uint8_t> packet;
    BaseStructRecv recv;
    Envelope(int nId, const std::vector<uint8_t>& body) : packet(4, 0), recv(nId) {
        packet.insert(packet.end(), body.begin(), body.end());
        recv.InitPoint(packet.data());
        recv.SetOffset(4);
        recv.SetLength(static_cast<int32_t>(body.size()));
    }
};

TEST(ReceiverWarm, AFirstReadFillsTheListsInTheRoomTheReceiverCameWith) {
    constexpr size_t kTargets = 12;  // a wide skill: more targets than a list grown step by step has room for
    GameMsg::MsgMasterAction action;
    action.FrameNum = 77;
    action.PlayerID = 5;
    action.Skill = 8100;
    GameMsg::MsgDamage damage;
    damage.FrameNum = 78;
    damage.PlayerID = 6;
    for (uint32_t i = 0; i < kTargets; ++i) {
        GameMsg::MsgMasterAction::Target t;
        t.Idtarget = 200 + i;
        action.TargetInfo.push_back(t);
        GameMsg::MsgDamage::Target d;
        d.Idtarget = 300 + i;
        d.Power = -static_cast<int32_t>(i) - 1;
        damage.TargetInfo.push_back(d);
    }
    Envelope actionIn(GameMsg::BattleMsg::_MSG_MASTERACTION, GameMsg::MsgMasterAction::SerializeToBytes(action));
    Envelope damageIn(GameMsg::BattleMsg::_MSG_DAMAGE, GameMsg::MsgDamage::SerializeToBytes(damage));

    GameBattleSocketReceiverFactory factory;
    IReceiverPtr pAction = factory.CreateReceiver(GameMsg::BattleMsg::_MSG_MASTERACTION);
    IReceiverPtr pDamage = factory.CreateReceiver(GameMsg::BattleMsg::_MSG_DAMAGE);
    ASSERT_NE(pAction, nullptr);
    ASSERT_NE(pDamage, nullptr);
    auto& actionRecv = static_cast<GameMsg::MsgMasterActionRecv&>(*pAction);
    auto& damageRecv = static_cast<GameMsg::MsgDamageRecv&>(*pDamage);
    EXPECT_TRUE(actionRecv.msg.TargetInfo.empty()) << "a warm receiver's message is clean";
    EXPECT_TRUE(damageRecv.msg.TargetInfo.empty());

    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    ASSERT_TRUE(pAction->Read(actionIn.recv));
    ASSERT_TRUE(pDamage->Read(damageIn.recv));
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "a first read grew a list";

    EXPECT_EQ(actionRecv.msg.PlayerID, 5u);
    EXPECT_EQ(actionRecv.msg.Skill, 8100u);
    EXPECT_EQ(pAction->GetFrame(), 77);
    ASSERT_EQ(actionRecv.msg.TargetInfo.size(), kTargets);
    ASSERT_EQ(damageRecv.msg.TargetInfo.size(), kTargets);
    for (uint32_t i = 0; i < kTargets; ++i) {
        EXPECT_EQ(actionRecv.msg.TargetInfo[i].Idtarget, 200 + i);
        EXPECT_EQ(damageRecv.msg.TargetInfo[i].Idtarget, 300 + i);
        EXPECT_EQ(damageRecv.msg.TargetInfo[i].Power, -static_cast<int32_t>(i) - 1);
    }
}

}  // namespace
