/*
 * Maps a battle message id to the shared send wrapper that carries it, and lists those ids
 * separately for callers that need the whole set. The switch and the list are written by hand and
 * nothing here ties them together, so a new message needs an entry in both.
 */
#include "battle/GameBattleSocketSenderFactory.h"

#include "messages/BattleMsg.h"
#include "messages/MsgAction.h"
#include "messages/MsgLoginBSRate.h"
#include "messages/MsgLoginGS.h"
#include "messages/MsgPing.h"
#include "messages/MsgPlayerHoldRequest.h"
#include "messages/MsgPlayerMoveByDirection.h"
#include "messages/MsgSimClientApplyIns.h"
#include "messages/MsgSkillActive.h"
#include "messages/MsgTalk.h"
#include "messages/MsgUserSkill.h"
#include "messages/MsgUserToken.h"

namespace NetDriver {

// Nothing is allocated per call: two requests for one id get the same wrapper, so what the first
// caller put in it is not kept apart from the second's.
ISenderPtr GameBattleSocketSenderFactory::_GetSender(int msgID) {
    using namespace GameMsg;
    switch (msgID) {
        case BattleMsg::_MSG_ACTION: return MsgActionSend::Instance();
        case BattleMsg::_MSG_SKILLACTIVE: return MsgSkillActiveSend::Instance();
        case BattleMsg::_MSG_PLAYERMOVE_BY_DIRECTION: return ProtoBuf::MsgPlayerMoveByDirectionSend::Instance();
        case BattleMsg::_MSG_PLAYER_HOLD: return ProtoBuf::MsgPlayerHoldRequestSend::Instance();
        case BattleMsg::_MSG_PING: return MsgPingSend::Instance();
        case BattleMsg::_MSG_LOGIN_GS: return MsgLoginGSSend::Instance();
        case BattleMsg::_MSG_USERTOKEN: return MsgUserTokenSend::Instance();
        case BattleMsg::_MSG_USER_SKILL: return MsgUserSkillSend::Instance();
        case BattleMsg::_MSG_LOGIN_BS: return MsgLoginBSRateSend::Instance();
        case BattleMsg::_MSG_TALK: return MsgTalkSend::Instance();
        case BattleMsg::_MSG_SIM_CLIENT_APPLY_INS: return MsgSimClientApplyInsSend::Instance();
        default: return nullptr;
    }
}

// Built on the first call and kept until the program exits, so callers may hold the reference.
const std::vector<int>& GameBattleSocketSenderFactory::SenderIds() {
    static const std::vector<int> s_ids = {1010, 10021, 10028, 10029, 11000, 20001, 20004, 20005, 20010, 23048, 24000};
    return s_ids;
}

}  // namespace NetDriver
