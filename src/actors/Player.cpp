/*
 * Gives a participant its pawn and controller in the current world, links the two and hands the
 * controller back at disposal. The InitPawn template drives the private steps in a fixed order:
 * PrepareInitPawn checks the state and reads the config row, AdoptPawn binds the spawned pawn, and
 * FinishInitPawn moves or spawns the controller. The PlayerState has to exist first, since look
 * and camp come from it. The controller is held by handle, so it is looked up again at each use
 * and can read null.
 */
#include "actors/Player.h"

#include <string>

#include "actors/ActorClasses.h"
#include "actors/Pawn.h"
#include "actors/PlayerController.h"
#include "actors/PlayerPawn.h"
#include "actors/Vehicle.h"
#include "config/ConfigActors.h"
#include "config/ConfigDataGroup.h"
#include "core/RunReport.h"
#include "util/EngineLogger.h"
#include "world/GamePlayerState.h"

namespace Engine {

Player::Player(uint32_t uniqueID) : ActorChannel(uniqueID) {}
Player::~Player() = default;

// Set only from a spawned Controller; a live handle still names that object (a recycled one
// reads null), so the cast needs no run-time check.
Controller* Player::GetControllerBase() const { return static_cast<Controller*>(m_controller.Get()); }

PlayerController* Player::GetPlayerController() const { return GetController<PlayerController>(); }

// This is the pawn the controller possesses, not the actor bound to the channel, so it is null
// until there is a controller.
Pawn* Player::GetPawn() const {
    Controller* pController = GetControllerBase();
    return pController ? pController->GetPawn() : nullptr;
}

bool Player::IsLocalPlayer() const {
    World* pWorld = World::Instance();
    return pWorld != nullptr && UniqueNetID() == pWorld->GetLocalPlayerID();
}

void Player::Dispose() {
    ActorChannel::Dispose();
    if (Controller* pController = GetControllerBase()) {
        if (World* pWorld = pController->GetWorld()) pWorld->DestroyActor(pController);
    }
    // Cleared even when the controller has no world, so that later lookups read null.
    m_controller = ActorHandle();
}

bool Player::PrepareInitPawn(const Platform::Vector3& pos, const Platform::Quaternion& rot,
                             std::shared_ptr<const std::string>& pModel, bool& bRow, int& nActorType) {
    // A false return stops InitPawn before anything is spawned. It also lets RelativeCamp, later
    // in the same call, use the state without testing it.
    if (!m_pPlayerState) {
        MLOG_ERROR("playerstate NOT initialized!");
        return false;
    }
    // An actor still bound is only moved; InitPawn then skips its spawn, so the output values are
    // not needed.
    if (Actor* pActor = GetActor()) {
        pActor->SetTransform(pos, rot);
        return true;
    }
    const int nFacade = m_pPlayerState->GetFacadeID();
    auto pRow = ConfigDataGroup<Config::ConfigActorsUnit>::Instance()->Get(nFacade);
    bRow = pRow != nullptr;
    if (pRow) {
        // Points at Model but shares ownership of the row, so the string outlives pRow and is
        // still valid when InitPawn spawns from it.
        pModel = std::shared_ptr<const std::string>(pRow, &pRow->Model);
        nActorType = pRow->ActorType;
    } else {
        MLOG_ERROR_FMT("InitPawn Load Config {0} fail!", nFacade);
    }
    return true;
}

void Player::AdoptPawn(Actor* pPawn, bool bRow, int nActorType) {
    if (pPawn == nullptr) return;
    BindActor(pPawn);
    // Without a row nActorType is just InitPawn's starting 0, so the pawn keeps the type it has.
    if (bRow) pPawn->SetActorType(static_cast<ActorType>(nActorType));
}

// Compares ids before asking for the local controller, because the local player gets here while
// its own controller is still being set up. For the others, an equal camp gives teamate; a
// different camp, or no local state to compare with, gives enemy.
PlayerCamp Player::RelativeCamp() const {
    World* pWorld = World::Instance();
    if (pWorld == nullptr) return PlayerCamp::enemy;
    if (UniqueNetID() == pWorld->GetLocalPlayerID()) return PlayerCamp::me;
    PlayerController* pLocal = pWorld->GetLocalPlayerController();
    if (pLocal == nullptr || pLocal->GetPlayer() == nullptr || pLocal->GetPlayer()->GetPlayerState() == nullptr)
        return PlayerCamp::enemy;
    return m_pPlayerState->Camp() == pLocal->GetPlayer()->GetPlayerState()->Camp() ? PlayerCamp::teamate
                                                                                    : PlayerCamp::enemy;
}

void Player::FinishInitPawn(const Platform::Vector3& pos, const Platform::Quaternion& rot) {
    if (Controller* pController = GetControllerBase()) {
        pController->SetTransform(pos, rot);
        // Our pawn was recycled behind our back (its reference read null) and a new one was
        // spawned above: the controller that survived takes it over.
        if (pController->GetPawn() == nullptr) {
            if (auto* pPawn = dynamic_cast<Pawn*>(GetActor())) pController->Possess(pPawn);
        }
    } else if (World* pWorld = World::Instance()) {
        RegisterActorClasses();
        const std::string& strType = GetControllerType();
        auto* pNew = dynamic_cast<Controller*>(pWorld->SpawnActor(strType, strType, pos, rot));
        if (pNew != nullptr) {
            m_controller = ActorHandle(pNew);
            // AdoptPawn has already put the row's type on a new pawn, so the controller copies it
            // from there.
            if (Actor* pActor = GetActor()) pNew->SetActorType(pActor->GetActorType());
            pNew->SetPlayer(this);
            pNew->SetPlayerCamp(RelativeCamp());
            pNew->Possess(dynamic_cast<Pawn*>(GetActor()));
        }
    }
    // Looked up again because the controller may have been spawned just above; new and moved pawns
    // both get TakeAlive.
    if (Controller* pController = GetControllerBase()) {
        if (Pawn* pPawn = pController->GetPawn()) pPawn->TakeAlive();
    }
}

PlayerPawn* Player::InitHeroPawn(const Platform::Vector3& initPosition, const Platform::Quaternion& initRotation,
                                 Vehicle* pMorvanePawn) {
    auto* pState = dynamic_cast<GamePlayerState*>(m_pPlayerState.get());
    if (pState == nullptr || pMorvanePawn == nullptr) return nullptr;
    // A repeated call returns the seated driver and spawns no second hero.
    if (PlayerPawn* pDriver = pMorvanePawn->GetDriver()) return pDriver;
    static const std::string strNoModel;
    const int nFacade = pState->GetHeroFacadeID();
    auto pRow = ConfigDataGroup<Config::ConfigActorsUnit>::Instance()->Get(nFacade);
    const std::string& strModel = pRow ? pRow->Model : strNoModel;  // the row is held until the spawn is done
    if (pRow) {
        // Which participant's hero skin picked another model row, as the effects' and sounds' are counted.
        if (nFacade != static_cast<int>(pState->HeroTypeID))
            RunReport::Instance().CountJoined({"hero model skin variant ", nFacade, " for participant ", UniqueNetID()});
    } else {
        MLOG_ERROR_FMT("InitHeroPawn Load Config {0} fail!", pState->HeroTypeID);
    }
    World* pWorld = pMorvanePawn->GetWorld();
    if (pWorld == nullptr) return nullptr;
    PlayerPawn* pHero = pWorld->SpawnActor<PlayerPawn>(strModel, initPosition, initRotation);
    if (pHero != nullptr) pMorvanePawn->TryToDrive(pHero);
    return pHero;
}

}  // namespace Engine
