// What the server owns and the client shows: a participant's attributes (20002), the local
// player's skills (20005), the mode's score (10153) and the gem mode's win countdown (10154).
// None waits for a simulation frame.
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/PlayerState.h"
#include "util/EngineLogger.h"
#include "util/Formatter.h"
#include "messages/MsgBattleGemWinTimer.h"
#include "messages/MsgBattleModDataSync.h"
#include "messages/MsgUserAttrib.h"
#include "messages/MsgUserSkill.h"
#include "messages/ReceiveHandlers.h"
#include "world/BattleBountyHunterGameMode.h"
#include "world/BattleDoubleChampionGameMode.h"
#include "world/BattleGemCollectGameMode.h"
#include "world/BattleSingleChampionGameMode.h"
#include "world/RoomType.h"
#include "world/World.h"

namespace GameMsg {

namespace {

// The state of the participant's Player channel in the current world, or null.
Engine::PlayerState* CurrentStateOf(uint32_t nId) {
    Engine::World* pWorld = Engine::World::Instance();
    Engine::Player* pPlayer = pWorld != nullptr ? pWorld->GetActorChannel<Engine::Player>(nId) : nullptr;
    return pPlayer != nullptr ? pPlayer->GetPlayerState() : nullptr;
}

void ApplyUserAttrib(const MsgUserAttrib& msg) {
    Engine::World* pWorld = Engine::World::Instance();
    // GameAI derives from Player, so server-driven units are found here too; any other kind of
    // channel under the id is as good as none.
    Engine::Player* pPlayer = pWorld != nullptr ? pWorld->GetActorChannel<Engine::Player>(msg.IdUser) : nullptr;
    if (pPlayer == nullptr) {
        MLOG_ERROR_FMT("player {0} NOT exist!", msg.IdUser);
        return;
    }
    if (pPlayer->GetPlayerState() == nullptr) {
        MLOG_ERROR_FMT("[Battle] attributes of {0} dropped: its player state is not made yet", msg.IdUser);
        return;
    }
    // Each entry may notify the interface, and a script may leave the battle from there (which
    // frees the channel and its state): the state is looked up again for every entry, and the
    // rest is dropped once it is gone. The entries are the wrapper's own and stay valid.
    for (const MsgUserAttrib::Attrib& attr : msg.AttribInfo) {
        Engine::PlayerState* pState = CurrentStateOf(msg.IdUser);
        if (pState == nullptr) return;
        pWorld->Trace(msg.IdUser, [&] { return Util::Format("attribute {0} = {1}", attr.AttributeType, attr.AttributeData); });
        pState->SetAttribute(static_cast<int32_t>(attr.AttributeType), static_cast<float>(attr.AttributeData));
    }
}

void ApplyUserSkill(const MsgUserSkill& msg) {
    if (msg.Skill.empty()) return;
    Engine::World* pWorld = Engine::World::Instance();
    // Skills always go to the local player: IdUser is not consulted.
    Engine::PlayerController* pLocal = pWorld != nullptr ? pWorld->GetLocalPlayerController() : nullptr;
    if (pLocal == nullptr) return;
    if (pLocal->GetSkillHandle() == nullptr) {
        MLOG_ERROR_FMT("[Battle] skills for {0} dropped: the local controller has no skill holder", msg.IdUser);
        return;
    }
    const bool bAdd = msg.Action == MsgUserSkill::Add_Skill || msg.Action == MsgUserSkill::Learn_Skill;
    if (bAdd) {
        for (const MsgUserSkill::SkillInfo& skill : msg.Skill) pLocal->AddSkill(skill.IdSkill);
    }
    // The slots are reported whatever the action, also when nothing was added.
    pLocal->SyncSkill();
}

void ApplyBattleModDataSync(const MsgBattleModDataSync& msg) {
    Engine::World* pWorld = Engine::World::Instance();
    BattleGameMode* pMode = pWorld != nullptr ? pWorld->GetBattleGameMode() : nullptr;
    if (pMode == nullptr) return;
    // The interface takes signed numbers: an amount past 2^31 arrives negative, as it always has.
    const int nA = static_cast<int32_t>(msg.CampAAmount);
    const int nB = static_cast<int32_t>(msg.CampBAmount);
    // The room type picks the mode, the class check keeps a mode that claims another type's
    // number from being treated as that type.
    switch (static_cast<RoomType>(pMode->GetRoomType())) {
        case RoomType::BOUNTY_HUNTER:
            if (auto* p = dynamic_cast<BattleBountyHunterGameMode*>(pMode)) p->SyncBattleModData(nA, nB);
            break;
        case RoomType::GEM_COLLECT:
            if (auto* p = dynamic_cast<BattleGemCollectGameMode*>(pMode)) p->SyncBattleModData(nA, nB);
            break;
        case RoomType::SINGLE_CHAMPION:
            if (auto* p = dynamic_cast<BattleSingleChampionGameMode*>(pMode)) p->SyncBattleModData(nA, nB);
            break;
        case RoomType::DOUBLE_CHAMPION:
            if (auto* p = dynamic_cast<BattleDoubleChampionGameMode*>(pMode)) p->SyncBattleModData(nA, nB);
            break;
        default:
            break;
    }
}

void ApplyBattleGemWinTimer(const MsgBattleGemWinTimer& msg) {
    Engine::World* pWorld = Engine::World::Instance();
    auto* pMode = pWorld != nullptr ? dynamic_cast<BattleGemCollectGameMode*>(pWorld->GetGameMode()) : nullptr;
    if (pMode == nullptr) return;
    // The interface runs the countdown; the client keeps none of its own.
    switch (msg.ActType) {
        case MsgBattleGemWinTimer::ACT_START:
            pMode->StartBattleGemWinTimer(msg.Camp, msg.Time);
            break;
        case MsgBattleGemWinTimer::ACT_CANCEL:
            pMode->CancelBattleGemWinTimer(msg.Camp, msg.Time);
            break;
        default:
            break;
    }
}

}  // namespace

void MsgUserAttribRecv::Process() {
    ApplyUserAttrib(msg);
    ReceiveHandlers<MsgUserAttribRecv>::Dispatch(*this);
}

void MsgUserSkillRecv::Process() {
    ApplyUserSkill(msg);
    ReceiveHandlers<MsgUserSkillRecv>::Dispatch(*this);
}

void MsgBattleModDataSyncRecv::Process() {
    ApplyBattleModDataSync(msg);
    ReceiveHandlers<MsgBattleModDataSyncRecv>::Dispatch(*this);
}

void MsgBattleGemWinTimerRecv::Process() {
    ApplyBattleGemWinTimer(msg);
    ReceiveHandlers<MsgBattleGemWinTimerRecv>::Dispatch(*this);
}

}  // namespace GameMsg
