#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "actors/ActorChannel.h"
#include "actors/Controller.h"
#include "actors/PlayerState.h"
#include "world/World.h"

namespace Engine {

class Pawn;
class PlayerController;
class PlayerPawn;
class Vehicle;

// The channel of a participant with a PlayerController (GameAI derives for server-driven ones).
// Owns the participant's PlayerState; builds the pawn and the controller in the current world
// and hands them back to it at Dispose. Main thread only.
class Player : public ActorChannel {
public:
    explicit Player(uint32_t uniqueID);
    Player* AsPlayer() override { return this; }
    ~Player() override;

    void Dispose() override;  // pawn, then controller, back to the world
    // The registered actor class of the controller to spawn; kept, since it also names the
    // controller in the world's pool.
    virtual const std::string& GetControllerType() const {
        static const std::string strType("PlayerController");
        return strType;
    }

    // Makes the state as a new T on first use (owned here, owner = this), then initialises it
    // with the five values; a second call refills the same state. Null when the state is not a T.
    template <class T>
    T* Init(uint32_t inHero, uint32_t inHeroType, uint32_t inSkin, uint32_t inCamp, const std::string& inName);
    // First call: spawns a T from the actors row of the state's look, and the controller, and
    // binds them; later calls only move them. Null (logged) without a state.
    template <class T>
    T* InitPawn(const Platform::Vector3& initPosition, const Platform::Quaternion& initRotation);
    // Spawns the hero and seats it on the mount; the seated driver when there is one.
    PlayerPawn* InitHeroPawn(const Platform::Vector3& initPosition, const Platform::Quaternion& initRotation,
                             Vehicle* pMorvanePawn);

    template <class T>
    T* GetController() const {
        if constexpr (std::is_same_v<T, Controller>) return GetControllerBase();  // the hot case: no run-time check
        else return dynamic_cast<T*>(GetControllerBase());
    }
    Controller* GetControllerBase() const;  // null when none, or recycled since
    PlayerController* GetPlayerController() const;
    Pawn* GetPawn() const;                   // the controller's pawn
    PlayerState* GetPlayerState() const { return m_pPlayerState.get(); }
    bool IsLocalPlayer() const;
    bool TraceLog() const { return m_bTraceLog; }
    void SetTraceLog(bool bValue) { m_bTraceLog = bValue; }

private:
    // The non-template half of InitPawn: binds a freshly spawned pawn, or moves the old one.
    // pModel: the actors row's model, sharing the row's table (null without a row).
    bool PrepareInitPawn(const Platform::Vector3& pos, const Platform::Quaternion& rot,
                         std::shared_ptr<const std::string>& pModel, bool& bRow, int& nActorType);
    void AdoptPawn(Actor* pPawn, bool bRow, int nActorType);
    void FinishInitPawn(const Platform::Vector3& pos, const Platform::Quaternion& rot);
    PlayerCamp RelativeCamp() const;

    ActorHandle m_controller;                     // spawned by InitPawn (the world owns it); read every frame
    bool m_bTraceLog = false;                     // extra trace lines for this participant
    std::unique_ptr<PlayerState> m_pPlayerState;  // made by Init
};

template <class T>
T* Player::Init(uint32_t inHero, uint32_t inHeroType, uint32_t inSkin, uint32_t inCamp, const std::string& inName) {
    static_assert(std::is_base_of_v<PlayerState, T>, "Player::Init<T>: T must derive from PlayerState");
    if (!m_pPlayerState) {
        World* pWorld = World::Instance();
        m_pPlayerState = pWorld != nullptr ? pWorld->TakeSpareState<T>() : std::make_unique<T>();
        m_pPlayerState->SetOwner(this);
    }
    m_pPlayerState->Init(inHero, inHeroType, inSkin, inCamp, inName);
    return dynamic_cast<T*>(m_pPlayerState.get());
}

template <class T>
T* Player::InitPawn(const Platform::Vector3& initPosition, const Platform::Quaternion& initRotation) {
    static const std::string strNoModel;
    std::shared_ptr<const std::string> pModel;
    bool bRow = false;
    int nActorType = 0;
    if (!PrepareInitPawn(initPosition, initRotation, pModel, bRow, nActorType)) return nullptr;
    if (GetActor() == nullptr) {
        World* pWorld = World::Instance();
        if (pWorld == nullptr) return nullptr;
        AdoptPawn(pWorld->SpawnActor<T>(pModel ? *pModel : strNoModel, initPosition, initRotation), bRow, nActorType);
    }
    FinishInitPawn(initPosition, initRotation);
    return dynamic_cast<T*>(GetActor());
}

}  // namespace Engine
