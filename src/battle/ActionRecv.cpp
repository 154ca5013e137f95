// The general battle notice (1010) and the server's debug text (24003).
#include "actors/Controller.h"
#include "actors/Player.h"
#include "actors/PlayerPawn.h"
#include "messages/MsgAction.h"
#include "messages/MsgServerDebugInfo.h"
#include "messages/ReceiveHandlers.h"
#include "core/Notices.h"
#include "util/Converter.h"
#include "world/World.h"

namespace GameMsg {

namespace {

void ApplyAction(const MsgAction& msg) {
    if (msg.Action == MsgAction::actionWillReborn) {
        Engine::World* pWorld = Engine::World::Instance();
        // Channel, controller and pawn are looked up afresh: an id the battle no longer has, or
        // whose actors went back to the pool, finds nothing and shows no marker.
        Engine::Player* pPlayer = pWorld != nullptr ? pWorld->GetActorChannel<Engine::Player>(msg.IdUser) : nullptr;
        Engine::Controller* pController = pPlayer != nullptr ? pPlayer->GetController<Engine::Controller>() : nullptr;
        if (auto* pPawn = pController != nullptr ? dynamic_cast<Engine::PlayerPawn*>(pController->GetPawn()) : nullptr) {
            pPawn->WillAliveTip(Util::Converter::Vector3FromServer(msg.PosX, msg.PosY, msg.PosZ));
        }
    }
    // Every action reaches the scripts, listed or not, with or without a marker shown.
    Engine::Notices().ServerAction(static_cast<int32_t>(msg.Action), msg.IdUser, msg.DwData, msg.DwData2);
}

}  // namespace

void MsgActionRecv::Process() {
    ApplyAction(msg);
    ReceiveHandlers<MsgActionRecv>::Dispatch(*this);
}

// Decoded and kept until the next Read clears it; nothing in the client shows it.
void MsgServerDebugInfoRecv::Process() { ReceiveHandlers<MsgServerDebugInfoRecv>::Dispatch(*this); }

}  // namespace GameMsg
