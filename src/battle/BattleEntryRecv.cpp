// The battle login as the client sees it, from the token answer to the match start: 20004,
// 20001, 20010 and 20011. Each handler acts on its message when it comes and checks no order;
// the order is the battle server's.
#include "actors/Player.h"
#include "util/ConstDefine.h"
#include "util/EngineLogger.h"
#include "messages/BattleMsg.h"
#include "messages/MsgLoginBSRate.h"
#include "messages/MsgLoginGS.h"
#include "messages/MsgNotifyInsBaseInfo.h"
#include "messages/MsgUserToken.h"
#include "net/BattleConnection.h"
#include "net/NetSystem.h"
#include "core/Notices.h"
#include "world/BattleGameMode.h"
#include "world/BattleSummary.h"
#include "world/GamePlayerState.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace GameMsg {

namespace {


// Null stands for any missing link: no world, no net system or no battle connection. Callers treat
// them alike and drop the message.
NetDriver::BattleConnection* CurrentBattle() {
    Engine::World* pWorld = Engine::World::Instance();
    return pWorld != nullptr && pWorld->GetNetSystem() != nullptr ? pWorld->GetNetSystem()->GetBattleConnection() : nullptr;
}

BattleGameMode* CurrentBattleMode() {
    Engine::World* pWorld = Engine::World::Instance();
    return pWorld != nullptr ? pWorld->GetBattleGameMode() : nullptr;
}

void ApplyRoster(const MsgLoginBSRate& msg) {
    // Progress is reported before the checks, so the loading display moves even when the roster
    // cannot be applied.
    Engine::Notices().UpdateMatchLoadingProgress("ActionAllUserDone", 0);
    Engine::World* pWorld = Engine::World::Instance();
    NetDriver::BattleConnection* pConn = CurrentBattle();
    if (pWorld == nullptr || pConn == nullptr) return;
    // Emptied first so that a repeated roster records its models afresh instead of adding to the
    // earlier list.
    pWorld->ClearPreLoadModel();
    for (const MsgLoginBSRate::USERINFO& user : msg.Camp) {
        // The roster lists everybody in the server's order: only the game-server login's
        // ACTION_BEGIN names the local player, never the place in this list.
        Engine::Player* pPlayer = pConn->CreateActorChannel<Engine::Player>(user.Iduser, false);
        // A null channel ends the whole roster, not just this entry. The return also skips the
        // replies sent at the end, so the server gets no load report, while players already set up
        // stay.
        if (pPlayer == nullptr) {
            MLOG_ERROR_FMT("[Battle] roster entry {0} names a participant that is not a player: roster stopped", user.Iduser);
            return;
        }
        // The integer division drops the last two digits: an id of 1203 is passed on with 12
        // beside it. A missing user name becomes an empty string.
        auto* pState = pPlayer->Init<Engine::GamePlayerState>(user.Petid, user.Petid / 100, user.PetSkin, user.CampType,
                                                               user.UserName.value_or(std::string()));
        if (pState == nullptr) {
            MLOG_ERROR_FMT("[Battle] roster entry {0} has a player state of another kind: roster stopped", user.Iduser);
            return;
        }
        // Needs the state returned by Init, and must come before the facade ids are read for the
        // preload record.
        pState->InitHero(user.Heroid, user.Heroid / 100, user.HeroSkin);
        pWorld->RecordPreLoadModelWithPlayer(pState->GetFacadeID(), pState->GetHeroFacadeID());
    }
    // The local player is known only once a game-server login has claimed it. Without one the
    // terrain keeps its face and no reply is sent.
    auto* pLocal = dynamic_cast<Engine::Player*>(pConn->GetLocalPlayer());
    if (pLocal == nullptr || pLocal->GetPlayerState() == nullptr) return;
    if (Engine::Terrain* pTerrain = pWorld->GetTerrain()) {
        // Has to follow the loop, because the camp comes from the player state filled in there.
        // The identity case is set explicitly, which undoes a mirrored face set earlier.
        const bool bMirrored = pWorld->IsActorEyesNeedRot(pLocal->GetPlayerState()->Camp());
        pTerrain->SetFace(bMirrored ? Engine::ConstDefine::revertQuat : Platform::Quaternion::identity);
    }
    MsgLoginBSRateRecv::OnPreLoadModelDone();
}

void StartBattle(const MsgLoginBSRate& msg) {
    Engine::Notices().UpdateMatchLoadingProgress("ActionBattleStart", 0);
    Engine::BattleSummary::Instance().OnBattleStarted();
    Engine::Notices().MatchLoaded();
    if (BattleGameMode* pMode = CurrentBattleMode()) {
        // The begin time is set before StartMatch so that the match starts with it. Without a
        // battle mode only the notices and the summary take effect.
        pMode->SetMathBeginTime(static_cast<int>(msg.BattleTime));
        pMode->StartMatch();
    }
}

}  // namespace

void MsgUserTokenRecv::Process() {
    switch (msg.Action) {
        case MsgUserToken::ACTION_FAILED:
            Engine::Notices().MatchUserTokenFail();
            break;
        case MsgUserToken::ACTION_OK:
            Engine::Notices().UpdateMatchLoadingProgress("ActionLoginBegin", 0);
            break;
        default:
            break;
    }
}

void MsgLoginGSRecv::Process() {
    // Only ACTION_BEGIN is handled; ACTION_DONE is what the client itself sends back below.
    if (msg.Action != MsgLoginGS::ACTION_BEGIN) return;
    Engine::Notices().UpdateMatchLoadingProgress("ActionStepBegin", 0);
    NetDriver::BattleConnection* pConn = CurrentBattle();
    if (pConn == nullptr) return;
    // The claim is tried only if the channel exists. With 7 already local and a login for 9, the
    // claim fails, 7 stays local, and the reply still carries 9.
    if (pConn->CreateActorChannel<Engine::Player>(msg.Iduser) != nullptr && !pConn->ClaimLocalPlayer(msg.Iduser)) {
        // Another id was made local first (a link that lost our channel): keep it, but say so.
        MLOG_ERROR_FMT("[Battle] login begins for {0} while {1} is the local player", msg.Iduser, pConn->GetLocalPlayerID());
    }
    MsgLoginGS reply;
    reply.Iduser = msg.Iduser;
    reply.Action = MsgLoginGS::ACTION_DONE;
    pConn->SendMessage(BattleMsg::_MSG_LOGIN_GS, reply);
    Engine::Notices().MatchLoadingBegin();
}

void MsgLoginBSRateRecv::Process() {
    switch (msg.Action) {
        case MsgLoginBSRate::ACTION_ALL_USER:
            ApplyRoster(msg);
            break;
        case MsgLoginBSRate::ACTION_INS_START_BAT:
            StartBattle(msg);
            break;
        default:
            break;
    }
}

void MsgLoginBSRateRecv::OnPreLoadModelDone() {
    NetDriver::BattleConnection* pConn = CurrentBattle();
    if (pConn == nullptr) return;
    Engine::ActorChannel* pLocal = pConn->GetLocalPlayer();
    if (pLocal == nullptr) return;
    // One object serves both replies: id and rate 100 stay, only the action changes. The map
    // report goes out before the final one.
    MsgLoginBSRate reply;
    reply.Iduser = pLocal->UniqueNetID();
    reply.Rate = 100;
    reply.Action = MsgLoginBSRate::ACTION_RATE_MAP_OK;
    pConn->SendMessage(BattleMsg::_MSG_LOGIN_BS, reply);
    reply.Action = MsgLoginBSRate::ACTION_RATE_DONE;
    pConn->SendMessage(BattleMsg::_MSG_LOGIN_BS, reply);
}

void MsgNotifyInsBaseInfoRecv::Process() {
    // The total time comes with this message and the begin time with the start action. Without a
    // battle mode the value is dropped, not kept for later.
    if (BattleGameMode* pMode = CurrentBattleMode()) pMode->SetMathTotalTime(static_cast<int>(msg.GameTime));
}

}  // namespace GameMsg
