/*
 * Colours a ring actor's material while keeping trips to it rare. A request equal to the
 * remembered colour returns at once; otherwise the material is looked up in the model and written
 * only if it differs. A request that finds no material is parked, and SetSceneObject replays it. A
 * new model or the end of the actor's life drops the remembered colour and tells the owner.
 */
#include "actors/PlayerIndicator.h"

#include "actors/PlayerPawn.h"
#include "core/RunReport.h"
#include "util/ConstDefine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"

namespace Engine {

Platform::Material* PlayerIndicator::GetMaterial() const {
    return (m_pMaterial != nullptr && !m_wpMaterial.expired()) ? m_pMaterial : nullptr;
}

void PlayerIndicator::SetColor(int nameID, const Platform::Color& color) {
    if (m_bColorKnown && m_nKnownNameID == nameID && m_knownColor == color) return;
    // The cached material may have died with its renderer, so it is looked up again. Without a
    // model the search is simply retried at the next request.
    if (GetMaterial() == nullptr && !m_bNoRenderer) {
        m_pMaterial = nullptr;
        m_wpMaterial.reset();
        if (Platform::SceneObject* pObject = gameObj()) {
            if (auto* pRenderer = pObject->GetComponentInChildren<Platform::Renderer>(true)) {
                m_pMaterial = pRenderer->material();
                m_wpMaterial = pRenderer->sharedMaterial();
            } else {
                m_bNoRenderer = true;
            }
        }
    }
    Platform::Material* pMaterial = GetMaterial();
    if (pMaterial == nullptr) {
        colorInit = color;
        nameIDInit = nameID;
        bInitColor = true;
        return;
    }
    if (pMaterial->GetColor(nameID) != color) {
        pMaterial->SetColor(nameID, color);
        RunReport::Instance().Count("player indicator colour changed");
    }
    // Remembered even when the material already had this colour, so the next equal request skips
    // the comparison too.
    m_bColorKnown = true;
    m_nKnownNameID = nameID;
    m_knownColor = color;
}

void PlayerIndicator::SetTintColor(const Platform::Color& color) { SetColor(ConstDefine::TINT_COLOR_ID, color); }

void PlayerIndicator::SetOnlyColor(const Platform::Color& color) { SetColor(ConstDefine::COLOR_ID, color); }

Platform::Color PlayerIndicator::ColorFor(PlayerCamp camp, RenderType renderType) {
    // Hiding comes before the camp. Any camp other than me and teamate gets the enemy colours.
    if (renderType == RenderType::HIDE) return ConstDefine::COLOR_HIDE;
    const bool bTransparent = renderType == RenderType::TRANSPARENT;
    switch (camp) {
        case PlayerCamp::me:
            return bTransparent ? ConstDefine::COLOR_INDICATOR_SELF_TRANSPARENT : ConstDefine::COLOR_INDICATOR_SELF;
        case PlayerCamp::teamate:
            return bTransparent ? ConstDefine::COLOR_INDICATOR_TEAMATED_TRANSPARENT : ConstDefine::COLOR_INDICATOR_TEAMATED;
        default:
            return bTransparent ? ConstDefine::COLOR_INDICATOR_ENEMY_TRANSPARENT : ConstDefine::COLOR_INDICATOR_ENEMY;
    }
}

bool PlayerIndicator::SetColorWithPlayerIndicator(PlayerCamp camp, RenderType renderType) {
    SetTintColor(ColorFor(camp, renderType));
    return m_bColorKnown;
}

void PlayerIndicator::ForgetKnownColor() {
    m_bColorKnown = false;
    if (auto* pPawn = m_colorOwner.GetAs<PlayerPawn>()) pPawn->OnIndicatorColorForgotten();
}

void PlayerIndicator::SetSceneObject(Platform::SceneObject* pObject) {
    GameActor::SetSceneObject(pObject);
    // A new model has its own material: the one cached from the old model is not it.
    m_pMaterial = nullptr;
    m_wpMaterial.reset();
    m_bNoRenderer = false;
    // Has to come before the replay below: with the old colour still remembered, SetColor would
    // return early and leave the new material unpainted.
    ForgetKnownColor();
    if (bInitColor) {
        // Cleared first because SetColor sets it again if this model has no material either.
        bInitColor = false;
        SetColor(nameIDInit, colorInit);
    }
}

void PlayerIndicator::Destroyed() {
    bInitColor = false;  // a colour waiting in this life is not the next owner's
    // The owner is told before its handle is cleared; in the other order the notification would
    // reach nobody.
    ForgetKnownColor();
    m_colorOwner = ActorHandle();
    GameActor::Destroyed();
}

}  // namespace Engine
