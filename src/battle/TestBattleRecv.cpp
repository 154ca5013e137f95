// The in-house test battle's answer, 24001: an accepted request leads, one second of game time
// later, into the normal battle login with the test token.
#include <string>

#include "util/EngineLogger.h"
#include "core/TimerManager.h"
#include "messages/BattleMsg.h"
#include "messages/MsgSimClientApplyInsRet.h"
#include "messages/MsgUserToken.h"
#include "messages/TestBattleSettings.h"
#include "net/BattleConnection.h"
#include "net/NetSystem.h"
#include "world/World.h"

namespace GameMsg {

namespace {
constexpr float kTokenDelay = 1.0f;  // game seconds from the accepted reply to the token request
}

void MsgSimClientApplyInsRetRecv::Process() {
    if (!TestBattleSettings::Get().bAllowInsideTest) {
        MLOG_ERROR("[Battle] test battle reply dropped: the in-house test battle is off");
        return;
    }
    if (!msg.Result) return;
    if (msg.UserPsId.empty()) {
        MLOG_ERROR("[Battle] test battle accepted without a user: no token request");
        return;
    }
    Engine::World* pWorld = Engine::World::Instance();
    NetDriver::BattleConnection* pConn =
        pWorld != nullptr && pWorld->GetNetSystem() != nullptr ? pWorld->GetNetSystem()->GetBattleConnection() : nullptr;
    Engine::TimerManager* pTimers = NetDriver::BattleConnection::Timers();
    if (pConn == nullptr || pTimers == nullptr) {
        MLOG_ERROR("[Battle] test battle accepted without a battle link or timers: no token request");
        return;
    }
    // The wrapper goes back to the pool after this call: the role id is copied out now. The
    // timer belongs to this link and is dropped when it goes down within the second.
    const std::string strPsUser = msg.UserPsId.back();
    pTimers->SetTimer(kTokenDelay, Engine::Act<>::Keyed(pConn, 24001, [strPsUser] { SendUserToken(strPsUser); }),
                      pConn->LinkToken());
}

void MsgSimClientApplyInsRetRecv::SendUserToken(const std::string& strPsUser) {
    Engine::World* pWorld = Engine::World::Instance();
    NetDriver::BattleConnection* pConn =
        pWorld != nullptr && pWorld->GetNetSystem() != nullptr ? pWorld->GetNetSystem()->GetBattleConnection() : nullptr;
    if (pConn == nullptr) {
        MLOG_ERROR("[Battle] test battle token: no battle link");
        return;
    }
    MsgUserToken request;
    request.Action = MsgUserToken::ACTION_REQUEST;
    request.PsUser = strPsUser;
    request.Token = TestBattleSettings::Get().strToken;
    pConn->SendMessage(BattleMsg::_MSG_USERTOKEN, request);
}

}  // namespace GameMsg
