/*
 * Draws interface previews off screen by sharing one disabled camera among the bound holders.
 * StartUp builds the camera with a model root and an effect root below it, and must come before
 * AddModel so that units find a parent and a design height. AddModel and RemoveModel edit the unit
 * list, then CheckModelRender switches the per-frame timer on or off to match. On each tick
 * RenderModel moves one unit at a time onto the visible layer and renders it into its own texture.
 * Dispose undoes this in an order that lets the shown objects outlive the stage.
 */
#include "ui/UIRenderTexture.h"

#include "core/RunReport.h"
#include "util/EngineLogger.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Color.h"
#include "platform/engine/RenderTexture.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/uikit/DisplayObject.h"
#include "platform/uikit/GObject.h"
#include "platform/uikit/GRoot.h"
#include "platform/uikit/Timers.h"
#include "ui/UIRenderTextureUnit.h"

namespace Morvane::UI {

namespace {
constexpr const char* kStageTemplate = "Manager/UIRenderTexture";
constexpr int kBlendOne = 1;
constexpr int kBlendOneMinusSrcAlpha = 10;

// An object counts as gone when its weak pointer has expired or when it is marked destroyed while
// something still holds it. The result isn't kept alive by this call, so use it at once and don't
// store it.
Platform::SceneObject* Live(const std::weak_ptr<Platform::SceneObject>& wp) {
    auto p = wp.lock();
    return p && !p->IsDestroyed() ? p.get() : nullptr;
}
}  // namespace

UIRenderTexture::~UIRenderTexture() {
    // A retired instance must leave no callback behind that points at it.
    Platform::UI::Timers::inst().Remove(this);
    Platform::UI::Stage::inst().RemoveResizeListener(this);
}

void UIRenderTexture::StartUp() {
    // The test is on the living stage object, not on a flag, so a stage can be built again after
    // Dispose.
    if (StageObject()) return;
    Platform::SceneObject* pStage = nullptr;
    if (auto pTemplate = Platform::Resources::Load<Platform::PrefabAsset>(kStageTemplate); pTemplate && pTemplate->root()) {
        pStage = Platform::SceneObject::Instantiate(*pTemplate->root());
    } else {
        // The headless program ships no built-in templates; the stage needs nothing but a camera.
        MLOG_WARN_FMT("UIRenderTexture: no built-in {0}, the stage gets a plain camera", kStageTemplate);
        pStage = Platform::SceneObject::Create("UIRenderTexture");
    }
    pStage->SetName("UIRenderTexture");
    Platform::SceneObject::DontDestroyOnLoad(pStage);
    m_goUIRenderTexture = pStage->Weak();

    Platform::Camera* pCamera = pStage->GetComponentInChildren<Platform::Camera>(true);
    if (!pCamera) pCamera = pStage->AddComponent<Platform::Camera>();
    m_camera = pCamera->Weak();
    pCamera->transform()->SetPosition(Platform::Vector3(0.f, 1000.f, 0.f));
    // A mask has one bit per layer: 1 << 10 is 1024. Layer 11 would be 2048, so objects parked
    // there are skipped by this camera.
    pCamera->cullingMask = 1 << RENDER_LAYER;
    pCamera->SetEnabled(false);  // draws only when the pass asks

    const float s = StageScale();
    Platform::SceneObject* pModelRoot = Platform::SceneObject::Create("ModelRoot");
    pModelRoot->transform()->SetLocalPosition(Platform::Vector3(0.f, -5.f, 100.f));
    pModelRoot->transform()->SetLocalScale(Platform::Vector3(s, s, s));
    // The false argument keeps the local position and scale set above, so they now count from the
    // camera.
    pModelRoot->transform()->SetParent(pCamera->transform(), false);
    SetLayer(pModelRoot, HIDDEN_LAYER);
    m_tfModelRoot = pModelRoot->Weak();

    Platform::SceneObject* pEffectRoot = Platform::SceneObject::Create("EffectRoot");
    pEffectRoot->transform()->SetLocalPosition(Platform::Vector3(0.f, 0.f, 10.f));
    pEffectRoot->transform()->SetLocalScale(Platform::Vector3(s, s, s));
    pEffectRoot->transform()->SetParent(pCamera->transform(), false);
    SetLayer(pEffectRoot, HIDDEN_LAYER);
    m_tfEffectRoot = pEffectRoot->Weak();

    // Unit Init divides this height by the holder's: 720 over 360 gives a scale of 2. Left at its
    // initial 0, it would shrink each new unit to nothing.
    ReadDesignResolution();
    Platform::UI::Stage::inst().AddResizeListener(this, [this] { OnStageResized(); });
}

void UIRenderTexture::OnStageResized() {
    const float s = StageScale();
    // Only the shared roots are rescaled; bound units keep the scale and texture size computed in
    // their Init.
    for (Platform::SceneObject* pRoot : {Live(m_tfModelRoot), Live(m_tfEffectRoot)})
        if (pRoot) pRoot->transform()->SetLocalScale(Platform::Vector3(s, s, s));
    ReadDesignResolution();
}

void UIRenderTexture::AddModel(const std::shared_ptr<Platform::UI::GGraph>& holder, Platform::SceneObject* goUIWrapper, bool bModel) {
    if (!holder) return;
    // Removing first keeps at most one unit per holder. If that was the last unit, the pass goes
    // off here and the check at the end turns it on again.
    RemoveModel(holder.get());
    auto pUnit = std::make_shared<UIRenderTextureUnit>();
    pUnit->Init(holder, goUIWrapper, bModel, bModel ? ModelRoot() : EffectRoot());
    m_lstUnit.push_back(std::move(pUnit));
    CheckModelRender();
}

void UIRenderTexture::RemoveModel(const Platform::UI::GGraph* holder) {
    for (auto it = m_lstUnit.begin(); it != m_lstUnit.end(); ++it) {
        // The null test matters because an expired holder also locks to null, and a null argument
        // would otherwise match it.
        if (*it && (*it)->holder.lock().get() == holder && holder != nullptr) {
            // This copy keeps the unit alive after the erase, so Destroy runs on an entry that is
            // already out of the list.
            std::shared_ptr<UIRenderTextureUnit> pUnit = *it;
            m_lstUnit.erase(it);
            pUnit->Destroy();
            break;
        }
    }
    CheckModelRender();
}

UIRenderTextureUnit* UIRenderTexture::GetModel(const Platform::UI::GGraph* holder) const {
    if (holder == nullptr) return nullptr;
    for (const auto& pUnit : m_lstUnit)
        if (pUnit && pUnit->holder.lock().get() == holder) return pUnit.get();
    return nullptr;
}

void UIRenderTexture::SetLayer(Platform::SceneObject* pObject, int nLayer) {
    if (pObject == nullptr) return;
    pObject->SetLayer(nLayer);
    Platform::Transform* pTransform = pObject->transform();
    for (int i = 0; i < pTransform->childCount(); ++i) SetLayer(pTransform->GetChild(i)->gameObject(), nLayer);
}

void UIRenderTexture::CheckModelRender() {
    const bool bHaveUnit = !m_lstUnit.empty();
    // Acts only on a change between empty and not empty. Going from 0 to 1 units registers the
    // timer; going from 1 to 2 returns here.
    if (bHaveUnit == m_bRenderLast) return;
    Platform::Camera* pCamera = StageCamera();
    if (bHaveUnit) {
        if (pCamera) pCamera->gameObject()->SetActive(true);
        Platform::UI::Timers::inst().AddUpdate(this, [this] { RenderModel(nullptr); });
    } else {
        // Both roots are children of the camera, so this deactivates them too.
        if (pCamera) pCamera->gameObject()->SetActive(false);
        Platform::UI::Timers::inst().Remove(this);
    }
    m_bRenderLast = bHaveUnit;
}

void UIRenderTexture::RenderModel(const void* /*param*/) {
    Platform::Camera* pCamera = StageCamera();
    // Walking backwards makes erasing harmless: with three units, removing index 1 shifts only
    // index 2, which has already been visited.
    for (size_t i = m_lstUnit.size(); i-- > 0;) {
        std::shared_ptr<UIRenderTextureUnit> pUnit = m_lstUnit[i];
        if (!pUnit) {
            m_lstUnit.erase(m_lstUnit.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        Platform::UI::GGraph* pHolder = pUnit->Holder();
        if (pHolder == nullptr) {
            // Disposed without RemoveModel (its window closed): the stage cleans up after it.
            pUnit->Destroy();
            m_lstUnit.erase(m_lstUnit.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Everything under both roots is hidden before this unit is raised, otherwise the unit
        // drawn before it would appear in this texture as well.
        SetLayer(Live(m_tfModelRoot), HIDDEN_LAYER);
        SetLayer(Live(m_tfEffectRoot), HIDDEN_LAYER);
        SetLayer(pUnit->Go(), RENDER_LAYER);

        if (!pUnit->bModel && !pUnit->bEditMaterial) {
            // Effects are drawn premultiplied; the toolkit's default blending would darken their edges.
            auto* pImage = dynamic_cast<Platform::UI::Image*>(pHolder->displayObject());
            // The flag is set only once a material exists, so an image without one is tried again
            // on the next frame. The factors add the source as it is and scale the background by 1
            // - alpha: half-opaque red (0.5, 0, 0) over white gives (1, 0.5, 0.5).
            if (pImage && pImage->hasMaterial()) {
                pImage->SetBlendFactors(kBlendOne, kBlendOneMinusSrcAlpha);
                pUnit->bEditMaterial = true;
            }
        }

        if (pCamera == nullptr || !pUnit->renderTexture) continue;
        pCamera->targetTexture = pUnit->renderTexture;
        // The active target is global state, so it is saved here and put back after the render for
        // whatever draws next.
        Platform::RenderTexture* pPrevious = Platform::RenderTexture::active();
        Platform::RenderTexture::SetActive(pUnit->renderTexture.get());
        Platform::GL::Clear(true, true, Platform::Color(0.f, 0.f, 0.f, 1.f));
        pCamera->Render();
        Platform::RenderTexture::SetActive(pPrevious);
        Engine::RunReport::Instance().Count("stage preview rendered");
    }
    // The loop may have dropped the last unit, in which case this removes the timer from within
    // its own callback.
    CheckModelRender();
}

void UIRenderTexture::Dispose() {
    Platform::UI::Timers::inst().Remove(this);
    Platform::UI::Stage::inst().RemoveResizeListener(this);
    std::vector<std::shared_ptr<UIRenderTextureUnit>> lstUnits;
    // The list is emptied before any unit is destroyed, so code reached from Destroy sees no
    // half-removed units.
    lstUnits.swap(m_lstUnit);
    // Units go before the stage because Destroy detaches the shown objects. Destroying the stage
    // first would take them with it.
    for (auto& pUnit : lstUnits)
        if (pUnit) pUnit->Destroy();
    // Reset by hand because the timer was removed above without CheckModelRender; a stale true
    // would keep the next binding from registering it.
    m_bRenderLast = false;
    if (Platform::SceneObject* pStage = StageObject()) Platform::SceneObject::DestroyImmediate(pStage);
    m_goUIRenderTexture.reset();
    m_camera.reset();
    m_tfModelRoot.reset();
    m_tfEffectRoot.reset();
    // Comes last, so no member is touched after the base class has disposed of the singleton.
    TSingleton::Dispose();
}

Platform::SceneObject* UIRenderTexture::StageObject() const { return Live(m_goUIRenderTexture); }

Platform::Camera* UIRenderTexture::StageCamera() const {
    auto p = m_camera.lock();
    // The cast holds because StartUp stores nothing but a Camera in m_camera.
    return p && !p->IsDestroyed() ? static_cast<Platform::Camera*>(p.get()) : nullptr;
}

Platform::Transform* UIRenderTexture::ModelRoot() const {
    Platform::SceneObject* p = Live(m_tfModelRoot);
    // Null before StartUp and after Dispose; a unit bound then gets a root without a parent.
    return p ? p->transform() : nullptr;
}

Platform::Transform* UIRenderTexture::EffectRoot() const {
    Platform::SceneObject* p = Live(m_tfEffectRoot);
    return p ? p->transform() : nullptr;
}

float UIRenderTexture::StageScale() {
    // Converts interface pixels to stage units: 0.01 units per pixel at a content scale of 2 gives
    // 0.02.
    return Platform::UI::Stage::inst().unitsPerPixel() * Platform::UI::GRoot::inst().contentScaleFactor();
}

void UIRenderTexture::ReadDesignResolution() {
    const Platform::UI::GRoot& root = Platform::UI::GRoot::inst();
    m_vDesignResolution = Platform::Vector2(static_cast<float>(root.designWidth()), static_cast<float>(root.designHeight()));
}

}  // namespace Morvane::UI
