/*
 * Finds the maker of a battle message's receiver in one constant table, by binary search on the
 * message id. The maker builds the receiver and reserves room in its message's list where an
 * overload exists for it. ReceiverIds is filled from the same table, so a new message needs one
 * row, placed in id order. Ids of the simulation's range are told apart by IsRtsMsg.
 */
#include "battle/GameBattleSocketReceiverFactory.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "messages/BattleMsg.h"
#include "messages/MsgAction.h"
#include "messages/MsgBattleGemWinTimer.h"
#include "messages/MsgBattleModDataSync.h"
#include "messages/MsgDamage.h"
#include "messages/MsgHero.h"
#include "messages/MsgKillEvent.h"
#include "messages/MsgLoginBSRate.h"
#include "messages/MsgLoginGS.h"
#include "messages/MsgMapObjMoveShow.h"
#include "messages/MsgMasterAction.h"
#include "messages/MsgMonster.h"
#include "messages/MsgNotifyInsBaseInfo.h"
#include "messages/MsgPing.h"
#include "messages/MsgPlayer.h"
#include "messages/MsgPvpInsEnd.h"
#include "messages/MsgServerDebugInfo.h"
#include "messages/MsgSimClientApplyInsRet.h"
#include "messages/MsgSkillCD.h"
#include "messages/MsgState.h"
#include "messages/MsgUserAttrib.h"
#include "messages/MsgUserReconnectBaseInfo.h"
#include "messages/MsgUserSkill.h"
#include "messages/MsgUserToken.h"
#include "net/ReceiverStorage.h"

namespace NetDriver {

namespace {

using Maker = IReceiverPtr (*)();

// A new message's lists get the room such a message usually needs when its receiver is made (the
// pools' first receivers are made with the link), so that its first read fills them in place
// rather than growing them step by step. A kept message already has its room.
constexpr size_t kListRoom = 16;

template <class List>
void Room(List& lst) {
    // Tests capacity, not size: an emptied list that once grew to 40 entries keeps that storage
    // and is left alone, while a new one gets room for 16 and still has size 0.
    if (lst.capacity() == 0) lst.reserve(kListRoom);
}
// The fallback for messages without an overload below. A message whose list has none still works,
// but its list grows step by step on the first read.
template <class Msg>
void MakeListRoom(Msg&) {}
// For these types the plain overload wins over the template. It has to stand above Make: one
// declared after it would not be found there, and the empty fallback would be chosen without an
// error.
void MakeListRoom(GameMsg::MsgMasterAction& m) { Room(m.TargetInfo); }
void MakeListRoom(GameMsg::MsgDamage& m) { Room(m.TargetInfo); }
void MakeListRoom(GameMsg::MsgState& m) { Room(m.StateContent); }
void MakeListRoom(GameMsg::MsgUserAttrib& m) { Room(m.AttribInfo); }
void MakeListRoom(GameMsg::MsgSkillCD& m) { Room(m.SkillInfo); }
void MakeListRoom(GameMsg::MsgUserSkill& m) { Room(m.Skill); }
void MakeListRoom(GameMsg::MsgKillEvent& m) { Room(m.IdAssistUser); }

// In the memory of a receiver dropped beyond its pool, with its message, where they wait.
template <class T>
IReceiverPtr Make() {
    // Kept as the concrete type, because the type of p->msg picks the overload; the return
    // converts it to the interface pointer.
    std::shared_ptr<ReusingReceiver<T>> p = MakeReceiver<ReusingReceiver<T>>();
    MakeListRoom(p->msg);
    return p;
}

// Sorted by id for the lookup.
constexpr std::pair<int, Maker> kReceivers[] = {
    {GameMsg::BattleMsg::_MSG_ACTION, &Make<GameMsg::MsgActionRecv>},
    {GameMsg::BattleMsg::_MSG_MONSTER, &Make<GameMsg::MsgMonsterRecv>},
    {GameMsg::BattleMsg::_MSG_PLAYER, &Make<GameMsg::MsgPlayerRecv>},
    {GameMsg::BattleMsg::_MSG_DAMAGE, &Make<GameMsg::MsgDamageRecv>},
    {GameMsg::BattleMsg::_MSG_STATE, &Make<GameMsg::MsgStateRecv>},
    {GameMsg::BattleMsg::_MSG_MASTERACTION, &Make<GameMsg::MsgMasterActionRecv>},
    {GameMsg::BattleMsg::_MSG_HERO, &Make<GameMsg::MsgHeroRecv>},
    {GameMsg::BattleMsg::_MSG_SKILLCD, &Make<GameMsg::MsgSkillCDRecv>},
    {GameMsg::BattleMsg::_MSG_BATTLE_INFO_SYNC, &Make<GameMsg::MsgBattleModDataSyncRecv>},
    {GameMsg::BattleMsg::_MSG_BATTLE_GEM_WIN_TIMER, &Make<GameMsg::MsgBattleGemWinTimerRecv>},
    {GameMsg::BattleMsg::_MSG_MAP_OBJ_MOVE_SHOW, &Make<GameMsg::MsgMapObjMoveShowRecv>},
    {GameMsg::BattleMsg::_MSG_PING, &Make<GameMsg::MsgPingRecv>},
    {GameMsg::BattleMsg::_MSG_LOGIN_GS, &Make<GameMsg::MsgLoginGSRecv>},
    {GameMsg::BattleMsg::_MSG_USERATTRIB, &Make<GameMsg::MsgUserAttribRecv>},
    {GameMsg::BattleMsg::_MSG_USERTOKEN, &Make<GameMsg::MsgUserTokenRecv>},
    {GameMsg::BattleMsg::_MSG_USER_SKILL, &Make<GameMsg::MsgUserSkillRecv>},
    {GameMsg::BattleMsg::_MSG_USER_RECONNECT_BASE_INFO, &Make<GameMsg::MsgUserReconnectBaseInfoRecv>},
    {GameMsg::BattleMsg::_MSG_LOGIN_BS, &Make<GameMsg::MsgLoginBSRateRecv>},
    {GameMsg::BattleMsg::_MSG_NOTIFY_INS_BASE_INFO, &Make<GameMsg::MsgNotifyInsBaseInfoRecv>},
    {GameMsg::BattleMsg::_MSG_KILL_EVENT, &Make<GameMsg::MsgKillEventRecv>},
    {GameMsg::BattleMsg::_MSG_PVP_INS_END, &Make<GameMsg::MsgPvpInsEndRecv>},
    {GameMsg::BattleMsg::_MSG_SIMCLIENT_APPLY_RET, &Make<GameMsg::MsgSimClientApplyInsRetRecv>},
    {GameMsg::BattleMsg::_MSG_SERVER_DEBUG_INFO, &Make<GameMsg::MsgServerDebugInfoRecv>},
};

}  // namespace

// These ids need no row in the table, as the event handler asks this before it creates a receiver.
bool GameBattleSocketReceiverFactory::IsRtsMsg(int msgID) const { return GameMsg::BattleMsg::IsRtsRange(msgID); }

IReceiverPtr GameBattleSocketReceiverFactory::_GetReceiver(int msgID) {
    const auto* pEnd = std::end(kReceivers);
    const auto* it = std::lower_bound(std::begin(kReceivers), pEnd, msgID, [](const auto& e, int id) { return e.first < id; });
    // The search stops at the first id not below msgID: 10010 lands on the row of 10012, differs,
    // and gives null. An id past the last row gives pEnd, which must be tested before it is
    // dereferenced.
    if (it == pEnd || it->first != msgID) return nullptr;
    return it->second();
}

const std::vector<int>& GameBattleSocketReceiverFactory::ReceiverIds() {
    // Built once, on the first call, in the table's ascending order; the returned reference stays
    // valid for later calls.
    static const std::vector<int> s_ids = [] {
        std::vector<int> ids;
        for (const auto& e : kReceivers) ids.push_back(e.first);
        return ids;
    }();
    return s_ids;
}

}  // namespace NetDriver
