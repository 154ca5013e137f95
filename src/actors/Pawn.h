#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "actors/BoneSocket.h"
#include "actors/InlineList.h"
#include "actors/Controller.h"
#include "actors/GameActor.h"

namespace Config { class ConfigStatesUnit; }

namespace Engine {

class AnimatorComponent;
class Controller;
class FxActor;
class PawnRenderComponent;
class PlayerController;
class PlayerState;
class Vehicle;

// The visible body a Controller possesses. Adds the possession link, the animator wrapper, the
// render component, the bone sockets, the effects that follow it, the dead flag and the rotation
// lock. Its virtual hooks are how skills, states, messages and game modes act on a body without
// knowing its class; PlayerPawn gives them their behaviour. Owns animComp and renderComp; refers
// to its controller, state, sockets' actors and effects without owning them. Main thread only.
class Pawn : public GameActor {
public:
    Pawn();
    ~Pawn() override;

    void BeginPlay() override;
    void Destroyed() override;
    void Dispose() override;
    void SetSceneObject(Platform::SceneObject* pObject) override;
    ActorRoot RootKind() const override { return ActorRoot::Player; }
    int ModelLoadType() const override;  // effect-named pawns load as plain models

    // -- virtual hooks, in this order --
    virtual void PossessByCtrl(Controller* pController);
    virtual void UnPossessByCtrl();
    virtual Vehicle* GetVehicle() { return nullptr; }
    virtual void TakeDead(float fTimeLeft);
    virtual void TakeAlive();
    virtual void TakeHitFly(float /*fTime*/) {}
    virtual void TakeHitFlyEnd() {}
    virtual void TakeJump(float /*fTime*/, float /*fGravityValue*/) {}
    virtual void TakeJumpEnd() {}
    virtual void TakeMoveIndependent(PlayerController* /*pTarget*/, const Platform::Vector3& /*targetPos*/, float /*fTime*/) {}
    virtual void TakeMoveIndependentEnd() {}
    virtual void TakeAddState(uint32_t /*nId*/, float /*fTimeLeft*/, const Config::ConfigStatesUnit* /*pConfig*/) {}
    virtual void TakeRemoveState(uint32_t /*nId*/, const Config::ConfigStatesUnit* /*pConfig*/) {}
    virtual void SetVelocity(float fVelocity, float fVX, float fVY);
    virtual void AnimatorTrigger(const std::string& strAnim, const std::string& strAnimDriver);
    virtual RenderType GetPawnRenderType() { return RenderType::NORMAL; }
    virtual void OnGoalEnd(uint32_t /*nMoveType*/) {}
    virtual void LockRot(bool bLock);
    virtual void LockRot(bool bLock, const Platform::Quaternion& skillRot);

    // -- non-virtual --
    bool IsDead() const { return m_bIsDead; }
    void SetIsDead(bool bDead) { m_bIsDead = bDead; }
    // Null when none, or it was recycled since. Only PossessByCtrl sets the handle, from a
    // Controller, and a live handle still names that very object: no dynamic_cast. Inline: every
    // pawn asks it several times a frame.
    Controller* GetController() const { return static_cast<Controller*>(m_controller.Get()); }
    PlayerState* Stat() const { return m_pStat; }
    bool IsLockRot() const { return m_bLockRot; }
    const Platform::Quaternion& LockRotRotation() const { return m_lockRotRotation; }
    AnimatorComponent* GetAnimComp() const { return m_pAnimComp.get(); }
    PawnRenderComponent* GetRenderComp() const { return m_pRenderComp.get(); }
    // An automatic target search may pick this pawn: attackable state, health above 0, not
    // recycled and not hidden.
    bool CanBeSearchEnemy();
    void RecordAttachFxActor(FxActor* pFx);
    void UnRecordAttachFxActor(FxActor* pFx);
    void SetActiveWithAttachFxActor(bool bValue);
    size_t AttachFxActorCount() const { return m_attachFx.size(); }
    void RenderHitSequence();
    void RenderShakeEffect(const Platform::Vector3& dir);
    void RenderHitRed(float fTime);
    void SetRenderType(RenderType eType);
    void UpdateRotFromController();

    // -- bone sockets --
    // World position of the bone, or the pawn's logical position when the model lacks it.
    Platform::Vector3 DummyPos(const std::string& strDummy) const;
    // Binds the actor to the bone: parented at once when the bone is known, else when a model
    // with that bone arrives. The actor records us as its parent.
    void AttachToDummy(const Util::FName& dummy, GameActor* pActor);
    void UnAttachToDummy(const Util::FName& dummy, GameActor* pActor);
    void AttachToBone(BoneSocket& bone, GameActor* pActor);
    const BoneSocket* FindSocket(const Util::FName& dummy) const;

private:
    void BindSockets(Platform::SceneObject* pObject);

    // What every frame's tick reads, together: in a large battle each line of a pawn is a trip
    // to memory, and these fit one (GameActor's size puts them at the start of one).
    bool m_bIsDead = false;
    bool m_bLockRot = false;

protected:
    std::unique_ptr<AnimatorComponent> m_pAnimComp;      // wrapper of the model's animator
    std::unique_ptr<PawnRenderComponent> m_pRenderComp;  // drives the first renderer's material

private:
    ActorHandle m_controller;                             // the possessing controller (not owned)
    Platform::Quaternion m_lockRotRotation = Platform::Quaternion::identity;
    PlayerState* m_pStat = nullptr;                       // the channel owns it; cleared on unpossess
    std::unique_ptr<std::unordered_map<int32_t, BoneSocket>> m_pBoneSockets;  // by name hash
    // Effects attached to us: a pawn carries a few at once, held in the pawn itself so that its
    // first cast with an attached effect takes no heap.
    InlineList<ActorHandle, 4> m_attachFx;
};

}  // namespace Engine
