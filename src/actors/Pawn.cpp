/*
 * Ties a pooled body to its controller, its model and the things attached to it. SetSceneObject
 * points the animator and render wrappers at the new model and rebinds the bone sockets, which are
 * keyed by name hash and outlive a model, so an actor attached before its bone exists is parented
 * when a model brings it. Possession also caches the player state that target searches read. The
 * controller and effects are held as handles, which read null once their actor is recycled.
 * BeginPlay enters the world's pawn list and Destroyed leaves it.
 */
#include "actors/Pawn.h"

#include <algorithm>
#include <cctype>

#include "actors/AnimatorComponent.h"
#include "actors/Controller.h"
#include "actors/FxActor.h"
#include "actors/PawnRenderComponent.h"
#include "actors/Player.h"
#include "actors/PlayerState.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "world/World.h"

namespace Engine {

Pawn::Pawn() = default;
Pawn::~Pawn() = default;

int Pawn::ModelLoadType() const {
    const std::string& strName = GetName();
    static constexpr char kEffect[] = "effect";
    bool bEffect = strName.size() >= 6;
    // Compares the first six characters without regard to case: "Effect_hit" gives 0, while
    // "effec" fails the length test and gives 1. The unsigned char cast matters because tolower is
    // undefined for negative values other than EOF.
    for (size_t i = 0; bEffect && i < 6; ++i)
        bEffect = std::tolower(static_cast<unsigned char>(strName[i])) == kEffect[i];
    return bEffect ? 0 : 1;  // MODEL_LOAD_TYPE_NONE : MODEL_LOAD_TYPE_CHARACTER
}

void Pawn::BeginPlay() {
    GameActor::BeginPlay();
    m_bIsDead = false;
    if (World* pWorld = GetWorld()) pWorld->AddPawn(this);
}

void Pawn::Destroyed() {
    m_attachFx.clear();
    // Leave the world's pawn list (and our controller) while we are still this life: once
    // GameActor::Destroyed has recycled us, the controller's handle to us reads null and could
    // no longer tell that it holds us.
    if (World* pWorld = GetWorld()) pWorld->RemovePawn(this);
    GameActor::Destroyed();
    // A controller that no longer holds us (it possessed another pawn) never unpossesses us;
    // a pooled pawn must not keep pointing at it or at its channel's state.
    if (m_controller || m_pStat != nullptr) {
        m_controller = ActorHandle();
        m_pStat = nullptr;
    }
}

void Pawn::Dispose() {
    if (m_pRenderComp) {
        // Writes the initial tint back to the material, so it comes before the base class disposes
        // of the actor.
        m_pRenderComp->Dispose();
        m_pRenderComp.reset();
    }
    GameActor::Dispose();
}

void Pawn::SetSceneObject(Platform::SceneObject* pObject) {
    GameActor::SetSceneObject(pObject);
    if (pObject == nullptr) return;
    if (auto* pAnimator = pObject->GetComponent<Platform::Animator>()) {
        // The wrapper is kept and pointed at the new animator, so a pointer got from GetAnimComp
        // survives a change of model.
        if (m_pAnimComp) {
            m_pAnimComp->SetAnimator(pAnimator);
        } else {
            m_pAnimComp = std::make_unique<AnimatorComponent>(pAnimator);
        }
    }
    if (auto* pRenderer = pObject->GetComponentInChildren<Platform::Renderer>(true)) {
        if (m_pRenderComp) {
            m_pRenderComp->SetRenderer(pRenderer);
        } else {
            m_pRenderComp = std::make_unique<PawnRenderComponent>(pRenderer);
        }
    }
    BindSockets(pObject);
}

void Pawn::PossessByCtrl(Controller* pController) {
    m_controller = ActorHandle(pController);
    // Cleared first, so a controller without a player leaves no state behind from an earlier one;
    // CanBeSearchEnemy then answers false.
    m_pStat = nullptr;
    if (pController != nullptr && pController->GetPlayer() != nullptr) m_pStat = pController->GetPlayer()->GetPlayerState();
}

void Pawn::UnPossessByCtrl() {
    m_controller = ActorHandle();
    m_pStat = nullptr;
}

void Pawn::TakeDead(float /*fTimeLeft*/) {
    m_bIsDead = true;
    LockRot(false);
}

void Pawn::TakeAlive() {
    m_bIsDead = false;
    if (m_pAnimComp) m_pAnimComp->SimulateAnimator();
}

void Pawn::SetVelocity(float fVelocity, float fVX, float fVY) {
    if (m_pAnimComp) m_pAnimComp->SetVelocity(fVelocity, fVX, fVY);
}

void Pawn::AnimatorTrigger(const std::string& strAnim, const std::string& /*strAnimDriver*/) {
    if (m_pAnimComp && !strAnim.empty()) m_pAnimComp->Trigger(strAnim);
}

void Pawn::LockRot(bool bLock) {
    m_bLockRot = bLock;
    if (!bLock) return;
    // Without a controller the lock still takes hold, at the rotation stored last.
    if (Controller* pController = GetController()) m_lockRotRotation = pController->Rotation();
}

void Pawn::LockRot(bool bLock, const Platform::Quaternion& skillRot) {
    m_bLockRot = bLock;
    if (bLock) m_lockRotRotation = skillRot;
}

bool Pawn::CanBeSearchEnemy() {
    return m_pStat != nullptr && m_pStat->CanBeAttack() && m_pStat->Health() > 0 && !Recycled() &&
           GetPawnRenderType() != RenderType::HIDE;
}

void Pawn::RecordAttachFxActor(FxActor* pFx) {
    if (pFx == nullptr) return;
    m_attachFx.push_back(ActorHandle(pFx));
}

void Pawn::UnRecordAttachFxActor(FxActor* pFx) {
    for (size_t i = 0; i < m_attachFx.size(); ++i) {
        // The effect must still be live here: once recycled, its handle reads null and no longer
        // matches pFx. One entry goes per call, so an effect recorded twice has to be unrecorded
        // twice.
        if (m_attachFx[i].Get() == pFx) {
            m_attachFx.erase_at(i);
            return;
        }
    }
}

void Pawn::SetActiveWithAttachFxActor(bool bValue) {
    for (size_t i = 0; i < m_attachFx.size(); ++i)
        if (auto* pFx = m_attachFx[i].GetAs<FxActor>()) pFx->SetActive(bValue);  // null: recycled since
}

void Pawn::RenderHitSequence() {
    if (m_pRenderComp) m_pRenderComp->TriggerHitSequence();
}

void Pawn::RenderShakeEffect(const Platform::Vector3& dir) {
    if (m_pRenderComp) m_pRenderComp->TriggerShakeEffect(dir);
}

void Pawn::RenderHitRed(float fTime) {
    // The component ignores this while an earlier red tint runs, so repeated hits do not prolong
    // it.
    if (m_pRenderComp) m_pRenderComp->TriggerHitRed(fTime);
}

void Pawn::SetRenderType(RenderType eType) {
    if (m_pRenderComp) m_pRenderComp->SetRenderType(eType);
}

void Pawn::UpdateRotFromController() {
    if (Controller* pController = GetController()) m_lockRotRotation = pController->Rotation();
}

// -- bone sockets --

void Pawn::BindSockets(Platform::SceneObject* pObject) {
    if (!m_pBoneSockets) m_pBoneSockets = std::make_unique<std::unordered_map<int32_t, BoneSocket>>();
    // A new model: bones of the old one must not be reused (they may be gone, or belong to a
    // model another actor now shows); sockets it lacks wait again for a model that has them.
    for (auto& [nKey, socket] : *m_pBoneSockets) socket.SetTransform(nullptr);
    Platform::Transform* pRoot = pObject->transform();
    // Looks at the root's direct children alone; a deeper dummy_ node gets no socket.
    for (int i = 0; i < pRoot->childCount(); ++i) {
        Platform::Transform* pChild = pRoot->GetChild(i);
        if (pChild == nullptr || pChild->name().find("dummy_") == std::string::npos) continue;
        const int32_t nKey = Util::FName::HashOf(pChild->name());
        auto it = m_pBoneSockets->find(nKey);
        // A key seen for the first time has no actors waiting. An existing one may hold actors
        // bound before this model came, and they are parented to the new bone below.
        if (it == m_pBoneSockets->end()) {
            (*m_pBoneSockets)[nKey].SetTransform(pChild);
            continue;
        }
        it->second.SetTransform(pChild);
        for (GameActor* pActor : it->second.BoundActors()) AttachToBone(it->second, pActor);
    }
}

const BoneSocket* Pawn::FindSocket(const Util::FName& dummy) const {
    if (!m_pBoneSockets) return nullptr;
    auto it = m_pBoneSockets->find(dummy.GetHashCode());
    // The pointer outlives later insertions, since unordered_map does not move its elements on a
    // rehash and no socket is erased here.
    return it == m_pBoneSockets->end() ? nullptr : &it->second;
}

Platform::Vector3 Pawn::DummyPos(const std::string& strDummy) const {
    if (m_pBoneSockets) {
        auto it = m_pBoneSockets->find(Util::FName::HashOf(strDummy));
        if (it != m_pBoneSockets->end()) {
            if (Platform::Transform* pTran = it->second.GetTransform()) return pTran->position();
        }
    }
    return m_position;
}

void Pawn::AttachToDummy(const Util::FName& dummy, GameActor* pActor) {
    if (pActor == nullptr) return;
    if (!m_pBoneSockets) m_pBoneSockets = std::make_unique<std::unordered_map<int32_t, BoneSocket>>();
    // An unknown bone gets an empty socket; AttachToBone then does nothing and the binding waits
    // for BindSockets.
    BoneSocket& socket = (*m_pBoneSockets)[dummy.GetHashCode()];
    socket.Bind(pActor);
    AttachToBone(socket, pActor);
    pActor->SetParent(this, dummy);
}

void Pawn::UnAttachToDummy(const Util::FName& dummy, GameActor* pActor) {
    if (!m_pBoneSockets) return;
    auto it = m_pBoneSockets->find(dummy.GetHashCode());
    // Stops later models from re-parenting the actor; its transform is not detached from the bone
    // here.
    if (it != m_pBoneSockets->end() && it->second.HasBindList()) it->second.UnBind(pActor);
}

void Pawn::AttachToBone(BoneSocket& bone, GameActor* pActor) {
    Platform::Transform* pBone = bone.GetTransform();
    Platform::SceneObject* pObject = pActor ? pActor->gameObj() : nullptr;
    if (pBone == nullptr || pObject == nullptr) return;
    pObject->transform()->SetParent(pBone, false);
    // Set after parenting because local values are relative to the parent; the local scale is left
    // as it is.
    pObject->transform()->SetLocalPosition(Platform::Vector3::zero);
    pObject->transform()->SetLocalRotation(Platform::Quaternion::identity);
}

}  // namespace Engine
