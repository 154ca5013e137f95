/*
 * Shows an aiming marker around the local player's pawn. The position and rotation stored here are
 * relative to the pawn; Tick turns them into a world placement each frame, while GetSkillPos and
 * GetSkillRot compute the aim from the same values. For a camp whose view is turned, both paths
 * apply the same extra rotation and must stay in step, or the marker and the aim would differ. Two
 * flags, castable and inside the cancel area, choose the colour.
 */
#include "actors/SkillIndicator.h"

#include "actors/Pawn.h"
#include "actors/PlayerController.h"
#include "util/ConstDefine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Transform.h"
#include "world/World.h"

namespace Engine {

using Platform::Quaternion;
using Platform::Vector3;

void SetIndicatorOnlyColor(FxActor& fx, const Platform::Color& color) { fx.SetOnlyColor(color); }

Pawn* SkillIndicator::LocalPawn(World* pWorld, bool& bMirrored) {
    // Cleared first, so that a caller who gets no pawn also reads an unmirrored view.
    bMirrored = false;
    if (pWorld == nullptr) return nullptr;
    PlayerController* pLocal = pWorld->GetLocalPlayerController();
    Pawn* pPawn = pLocal ? pLocal->GetPawn() : nullptr;
    if (pPawn == nullptr) return nullptr;
    bMirrored = pWorld->IsActorEyesNeedRot(pLocal->GetCamp());
    return pPawn;
}

Quaternion SkillIndicator::PlaceAroundPawn(Platform::SceneObject& object, const Vector3& pawnPos, bool bMirrored,
                                           const Vector3& localPos, const Quaternion& localRot) {
    Quaternion w = localRot;
    Vector3 offset = localPos;
    if (bMirrored) {
        w = ConstDefine::revertQuat * localRot;
        // The offset is turned by the combined rotation, its own included; in the unmirrored case
        // it is added as it stands.
        offset = w * localPos;
    }
    Vector3 target = pawnPos + offset;
    Platform::Transform* pTransform = object.transform();
    const Vector3 current = pTransform->position();
    // A small gap is closed by a fraction per call, which smooths the motion; a larger one is
    // jumped at once. With a factor of 0.25, a gap of 2 within the limit would shrink to 1.5.
    if ((target - current).sqrMagnitude() < kFollowSqrDistance) target = current + (target - current) * kFollowFactor;
    pTransform->SetPosition(target);
    pTransform->SetRotation(w);
    return w;
}

// Stores the offset without moving the scene object, which follows at the next Tick.
void SkillIndicator::SetLocation(const Vector3& pos) { m_position = pos; }

void SkillIndicator::SetRotation(const Quaternion& rot) { m_rotation = rot; }

void SkillIndicator::Tick(float /*fDeltaSeconds*/) {
    Platform::SceneObject* pObject = gameObj();
    if (pObject == nullptr) return;
    bool bMirrored = false;
    Pawn* pPawn = LocalPawn(GetWorld(), bMirrored);
    if (pPawn == nullptr) {
        EndFX();
        return;
    }
    m_qWorldRot = PlaceAroundPawn(*pObject, pPawn->Position(), bMirrored, m_position, m_rotation);
}

void SkillIndicator::SetCanCast(bool bValue) {
    if (bCanCast == bValue) return;
    bCanCast = bValue;
    SetSkillColor();
}

void SkillIndicator::MoveToCancelRect(bool bValue) {
    if (bInCancelRect == bValue) return;
    bInCancelRect = bValue;
    SetSkillColor();
}

void SkillIndicator::SetSkillColor() {
    // Either reason is enough for the blocked colour, so leaving the cancel area does not restore
    // the other while the skill cannot be cast.
    SetIndicatorOnlyColor(*this, (bInCancelRect || !bCanCast) ? ConstDefine::COLOR_INDICATOR_CANNOTCAST
                                                               : ConstDefine::COLOR_INDICATOR_CANCAST);
}

Quaternion SkillIndicator::GetSkillRot() {
    bool bMirrored = false;
    if (LocalPawn(GetWorld(), bMirrored) != nullptr && bMirrored) return ConstDefine::revertQuat * m_rotation;
    return m_rotation;
}

Vector3 SkillIndicator::GetSkillPos() {
    bool bMirrored = false;
    Pawn* pPawn = LocalPawn(GetWorld(), bMirrored);
    if (pPawn == nullptr) return m_position;
    const Vector3 offset = bMirrored ? (ConstDefine::revertQuat * m_rotation) * m_position : m_position;
    // Gives the exact spot, without the smoothing of the displayed object, which may lag behind
    // it.
    return pPawn->Position() + offset;
}

void SkillIndicator::EndFX() {
    // The flags and colour go back to castable even if the actor is already recycled; the check
    // below then keeps it from being destroyed twice.
    bCanCast = true;
    bInCancelRect = false;
    SetIndicatorOnlyColor(*this, ConstDefine::COLOR_INDICATOR_CANCAST);
    if (Recycled()) return;
    SetTick(TickType::Tick_None);
    if (World* pWorld = GetWorld()) pWorld->DestroyActor(this);
}

void SkillIndicator::SetSceneObject(Platform::SceneObject* pObject) {
    FxActor::SetSceneObject(pObject);
    // The colour is applied again because the flags may have been set before this object was
    // attached.
    SetSkillColor();
}

}  // namespace Engine
