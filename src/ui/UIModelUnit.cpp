/*
 * Keeps one pooled preview model through its cycle of spawn, load, use and return to the pool.
 * Init stores the pose and either reuses the live object or has UIModel load one, which comes back
 * through SetGameObject; both paths end in InitGameObject. Work that needs the object goes through
 * OnLoaded and is run by RunLoaded once the load ends. Objects and renderers are held weakly, so
 * methods look them up again on each call and do nothing when they are gone.
 */
#include "ui/UIModelUnit.h"


#include "actors/AnimatorComponent.h"
#include "core/RunReport.h"
#include "util/ConstDefine.h"
#include "util/EngineLogger.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Color.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Transform.h"
#include "ui/LoadSteps.h"
#include "ui/UIModel.h"
#include "util/Utils.h"

namespace Morvane::UI {

namespace {
// The lock ends on return, so the raw pointer is for immediate use and must not be stored.
Platform::SceneObject* Live(const std::weak_ptr<Platform::SceneObject>& wp) {
    auto p = wp.lock();
    return p && !p->IsDestroyed() ? p.get() : nullptr;
}

// Blend factors of the engine (One, Zero, SrcAlpha, OneMinusSrcAlpha).
constexpr int kBlendZero = 0;
constexpr int kBlendOne = 1;
constexpr int kBlendSrcAlpha = 5;
constexpr int kBlendOneMinusSrcAlpha = 10;
constexpr float kOpaqueAlpha = 0.99f;
}  // namespace

UIModelUnit::UIModelUnit(std::string strModelName) : strName(std::move(strModelName)) {}
UIModelUnit::~UIModelUnit() = default;

void UIModelUnit::Init(const Platform::Vector3& vPosition, const Platform::Quaternion& qRotation, bool bBattleModel) {
    // Flag, pose and battle flag are set before the load starts, because a cached asset may arrive
    // inside FindGameObject and SetGameObject reads all of them.
    recycled = false;
    position = vPosition;
    rotation = qRotation;
    battleModel = bBattleModel;
    if (gameObj() == nullptr) UIModel::FindGameObject(shared_from_this());
    else InitGameObject();
    if (Platform::SceneObject* pGo = gameObj()) pGo->SetActive(true);
}

void UIModelUnit::SetGameObject(Platform::SceneObject* pGo) {
    go = pGo ? pGo->Weak() : std::weak_ptr<Platform::SceneObject>();
    if (pGo) {
        if (auto* pAnimator = pGo->GetComponent<Platform::Animator>()) {
            // An existing wrapper is pointed at the new animator instead of being replaced, so a
            // reload keeps the same animComp.
            if (animComp) animComp->SetAnimator(pAnimator);
            else animComp = std::make_unique<Engine::AnimatorComponent>(pAnimator);
        }
    }
    if (!recycled) InitGameObject();
    else if (pGo) pGo->SetActive(false);  // given back while it loaded: wait in the pool unseen
}

void UIModelUnit::InitGameObject() {
    Platform::SceneObject* pGo = gameObj();
    if (pGo == nullptr) return;
    pGo->transform()->SetPosition(position);
    pGo->transform()->SetRotation(rotation);
    // Removes the tint left by the previous use. SetColor raises bSetColor itself, so the flag is
    // cleared after the call.
    if (bSetColor) {
        SetColor(1.f, 1.f);
        bSetColor = false;
    }
    if (!battleModel) {
        InitMaterial();
        if (Platform::Material* pMaterial = GetMaterial()) {
            stencil = UIModel::SpawnStencil();
            pMaterial->SetInt("_Stencil", stencil);
        }
    }
}

void UIModelUnit::Destroyed() {
    recycled = true;
    if (Platform::SceneObject* pGo = gameObj()) {
        pGo->transform()->SetParent(nullptr);  // a root of the scene again, off any seat or stage
        pGo->SetActive(false);
    }
    // A step left here would run for the next user of this pooled unit.
    goLoaded.clear();
    if (!battleModel) {
        // Only a real id goes back: a 0 queued here would later be handed out as an id.
        if (stencil != 0) UIModel::RecycleStencil(stencil);
        stencil = 0;
    }
}

void UIModelUnit::OnLoaded(Step step) {
    if (!step) return;
    // A load that ended without an object will not end again: the step must not wait for it.
    if (gameObj() != nullptr || !bLoading) step();
    else goLoaded.push_back(std::move(step));
}

void UIModelUnit::RunLoaded() {
    // Cleared before the steps run, so a step that calls OnLoaded again is executed at once
    // instead of being queued after the load has ended.
    bLoading = false;
    RunLoadSteps(goLoaded, "UIModelUnit", strName);
}

void UIModelUnit::PlayAnimation(const std::string& strAnimName) {
    // Without an object the request is dropped, not remembered; to play on a loading model, pass
    // the call through OnLoaded.
    if (gameObj() == nullptr || !animComp) return;
    animComp->Trigger(strAnimName);
    Engine::RunReport::Instance().Count("preview animation played");
}

void UIModelUnit::SetColor(float fValue, float fAlpha) {
    InitMaterial();
    Platform::Material* pMaterial = GetMaterial();
    if (pMaterial == nullptr) return;
    // Alpha 1 replaces the background and writes depth. Alpha 0.5 mixes half model and half
    // background, with depth writing off.
    if (fAlpha >= kOpaqueAlpha) {
        pMaterial->SetInt("_SrcBlend", kBlendOne);
        pMaterial->SetInt("_DstBlend", kBlendZero);
        pMaterial->SetInt("_ZWrite", 1);
    } else {
        pMaterial->SetInt("_SrcBlend", kBlendSrcAlpha);
        pMaterial->SetInt("_DstBlend", kBlendOneMinusSrcAlpha);
        pMaterial->SetInt("_ZWrite", 0);
    }
    // A grey of brightness fValue: hue and saturation 0 give value on every channel.
    const Platform::Color color(fValue, fValue, fValue, fAlpha);
    // Only a real colour change is written and counted, so repeated calls with the same values
    // leave the report alone.
    if (!(pMaterial->GetColor(Engine::ConstDefine::COLOR_ID) == color)) {
        pMaterial->SetColor(Engine::ConstDefine::COLOR_ID, color);
        Engine::RunReport::Instance().Count(fAlpha >= kOpaqueAlpha ? "preview coloured opaque" : "preview coloured blended");
    }
    bSetColor = true;
}

void UIModelUnit::InitColor() {
    if (!bSetColor) return;
    SetColor(1.f, 1.f);
    bSetColor = false;
}

// Takes the first direct child whose renderer has a material; the root's own renderer and deeper
// levels are not searched. A live earlier find is kept.
void UIModelUnit::InitMaterial() {
    if (GetMaterial() != nullptr) return;
    Platform::SceneObject* pGo = gameObj();
    if (pGo == nullptr) return;
    Platform::Transform* pTransform = pGo->transform();
    for (int i = 0; i < pTransform->childCount(); ++i) {
        auto* pRenderer = pTransform->GetChild(i)->gameObject()->GetComponent<Platform::Renderer>();
        if (pRenderer == nullptr || pRenderer->material() == nullptr) continue;
        material = pRenderer->Weak();
        return;
    }
}

void UIModelUnit::Clear() {
    if (Platform::SceneObject* pGo = gameObj()) Platform::SceneObject::Destroy(pGo);
    // Dropped at once, so gameObj() reads null whenever the engine completes the destruction.
    go.reset();
}

Platform::SceneObject* UIModelUnit::gameObj() const { return Live(go); }

Platform::Material* UIModelUnit::GetMaterial() const {
    auto p = material.lock();
    if (!p || p->IsDestroyed()) return nullptr;
    // The downcast holds because InitMaterial stores only renderers in this field.
    return static_cast<Platform::Renderer*>(p.get())->material();
}

// -- UIModelMorvane, UIModelHero --

Platform::Transform* UIModelMorvane::GetSeat() {
    // A cached seat that was destroyed with its model reads as null, and the search runs again on
    // the current object.
    if (Platform::SceneObject* pSeat = Live(seat)) return pSeat->transform();
    Platform::SceneObject* pGo = gameObj();
    if (pGo == nullptr) return nullptr;
    Platform::Transform* pFound = Util::Utils::FindTransform(pGo->transform(), "dummy_seat01");
    if (pFound == nullptr) pFound = Util::Utils::FindTransform(pGo->transform(), "dummy_foot_0");
    if (pFound) seat = pFound->gameObject()->Weak();
    return pFound;
}

void UIModelHero::StartDriving(const std::shared_ptr<UIModelMorvane>& vehicle) {
    // Stored before the checks, so the pairing is kept even when either object is still loading;
    // seating then needs another call.
    DrivenVehicle = vehicle;
    Platform::SceneObject* pGo = gameObj();
    if (!vehicle || pGo == nullptr || vehicle->gameObj() == nullptr) return;
    Platform::Transform* pSeat = vehicle->GetSeat();
    if (pSeat == nullptr) return;  // a creature without a seat bone: the hero stays where it is
    // With false the world pose is not preserved; the local resets below then place the hero
    // exactly on the seat, replacing the pose from Init.
    pGo->transform()->SetParent(pSeat, false);
    pGo->transform()->SetLocalScale(Platform::Vector3::one);
    pGo->transform()->SetLocalPosition(Platform::Vector3::zero);
    pGo->transform()->SetLocalRotation(Platform::Quaternion::identity);
    Engine::RunReport::Instance().CountJoined({"preview hero seated on ", pSeat->gameObject()->name()});
}

}  // namespace Morvane::UI
