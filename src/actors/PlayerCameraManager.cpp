/*
 * Computes the local player's view each frame and writes it to the main camera. UpdateCamera lets
 * the view target fill viewInfo, runs the modifiers over it, clamps it to the map and then applies
 * it. Shake configs are loaded once per id and cached; each play turns one into a modifier, and
 * ended shakes are reused through an idle list. A field-of-view curve moves from section to
 * section on a timer and writes straight to the camera. It is driven from ModifyCamera, so curve
 * and shakes advance only while there is a view target.
 */
#include "actors/PlayerCameraManager.h"

#include <algorithm>

#include "actors/PlayerController.h"
#include "core/RunReport.h"
#include "util/ConstDefine.h"
#include "util/EngineLogger.h"
#include "platform/engine/Asset.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Transform.h"
#include "resources/ModelManager.h"
#include "util/Formatter.h"
#include "world/World.h"

namespace Engine {

PlayerCameraManager::PlayerCameraManager(PlayerController* pPC) : PCOwner(pPC) {
    // Looked up only here: a main camera that appears later is not picked up, and the view is then
    // computed without being applied.
    if (Platform::Camera* pCamera = Platform::Camera::main()) camera = pCamera->Weak();
    m_fnShakeLoader = [this](int nId, ShakeDone fnDone) { LoadShakeFromBundle(nId, std::move(fnDone)); };
    // The idle list's room now, with the local player: the first shake to end is in a battle frame.
    m_lstIdleShakes.reserve(kIdleShakes);
}

// The list holds raw pointers, so its own destruction would not free the modifiers. Shakes moved
// to the idle list here are freed with that member afterwards.
PlayerCameraManager::~PlayerCameraManager() { ClearModifiers(); }

Platform::Camera* PlayerCameraManager::MainCamera() const {
    auto p = camera.lock();
    // A camera can be marked destroyed while something still holds it, so a successful lock is not
    // enough. The result does not own the camera; fetch it again for each use.
    return (p && !p->IsDestroyed()) ? static_cast<Platform::Camera*>(p.get()) : nullptr;
}

void PlayerCameraManager::SetViewTarget(Actor* pTarget) { m_viewTarget = ActorHandle(pTarget); }

void PlayerCameraManager::UpdateCamera(float fDeltaSeconds) {
    Actor* pTarget = ViewTarget();
    if (pTarget == nullptr) return;
    pTarget->CalcCamera(fDeltaSeconds, viewInfo);
    ModifyCamera(fDeltaSeconds);
    World* pWorld = PCOwner ? PCOwner->GetWorld() : nullptr;
    Platform::Vector2 lb, rt;
    // Clamping comes after the modifiers, so a shake cannot push the view past the border.
    if (pWorld != nullptr && pWorld->GetMapCorners(lb, rt)) ClampCameraPos(viewInfo, lb, rt);
    if (Platform::Camera* pCamera = MainCamera()) {
        if (Platform::Transform* pTrans = pCamera->transform()) {
            pTrans->SetPosition(viewInfo.location);
            pTrans->SetRotation(viewInfo.rotation);
        }
    }
}

void PlayerCameraManager::ModifyCamera(float fDeltaSeconds) {
    if (modifierList) {
        // With A, B, C in the list and A finishing at slot 0, C moves there and is visited next,
        // then B at slot 1. Advancing i after a removal would skip C for this frame.
        for (int i = 0; i < modifierList->size();) {
            CameraModifier* pModifier = (*modifierList)[i];
            if (pModifier == nullptr) {
                ++i;
                continue;
            }
            pModifier->ModifyCamera(fDeltaSeconds, viewInfo);
            if (pModifier->IsFinished()) {
                RemoveCameraModifier(pModifier);  // the last one moves into slot i: visit it next
            } else {
                ++i;
            }
        }
    }
    ModifyCameraWithFieldOfView();
}

void PlayerCameraManager::ClampCameraPos(ViewInfo& view, const Platform::Vector2& lb, const Platform::Vector2& rt) {
    // The vector from the point looked at to the camera. Shifting the limits by it bounds that
    // point while clamping the camera's position. With offset.z -10, map z from 0 to 100, b.z 5
    // and b.w -5, the camera's z stays in -5 to 85, so the point looked at stays in 5 to 95. The
    // corners' y is world z; height is left alone.
    const Platform::Vector3 offset = view.rotation * Platform::Vector3::back * ConstDefine::CamDist;
    const Platform::Vector4& b = ConstDefine::CamBorder;
    auto Clamp = [](float v, float lo, float hi) {
        if (v < lo) return lo;
        if (v > hi) return hi;
        return v;
    };
    view.location.x = Clamp(view.location.x, offset.x + lb.x + b.x, offset.x + rt.x + b.y);
    view.location.z = Clamp(view.location.z, offset.z + lb.y + b.z, offset.z + rt.y + b.w);
}

void PlayerCameraManager::AddCameraModifier(CameraModifier* pModifier) {
    if (pModifier == nullptr) return;
    if (!modifierList) modifierList = std::make_unique<Util::TPooledList<CameraModifier*>>(4);
    modifierList->Add(pModifier);
}

void PlayerCameraManager::RemoveCameraModifier(CameraModifier* pModifier) {
    if (!modifierList) {
        MLOG_ERROR("Remove camera modifier in NULL list!!");
        return;
    }
    // Freed only if it was in the list, so a pointer already removed is not freed twice.
    if (modifierList->Remove(pModifier)) FreeModifier(pModifier);
}

void PlayerCameraManager::ClearModifiers() {
    if (!modifierList) return;
    for (CameraModifier* pModifier : *modifierList) FreeModifier(pModifier);
    modifierList->Clear();
}

CameraModifier_CameraShake* PlayerCameraManager::NewShake(const CameraShake& config) {
    if (m_lstIdleShakes.empty()) return new CameraModifier_CameraShake(config);
    std::unique_ptr<CameraModifier_CameraShake> pShake = std::move(m_lstIdleShakes.back());
    m_lstIdleShakes.pop_back();
    // A new life starts as a freshly made shake would: config, phases (drawn from the same
    // random source, in the same order) and times all come from the constructor.
    *pShake = CameraModifier_CameraShake(config);
    return pShake.release();
}

void PlayerCameraManager::FreeModifier(CameraModifier* pModifier) {
    auto* pShake = dynamic_cast<CameraModifier_CameraShake*>(pModifier);
    // With kIdleShakes already idle, a further shake is deleted, as is any modifier that is not a
    // shake.
    if (pShake == nullptr || m_lstIdleShakes.size() >= kIdleShakes) {
        delete pModifier;
        return;
    }
    std::unique_ptr<CameraModifier_CameraShake> pOwned(pShake);  // freed even if the list cannot grow
    m_lstIdleShakes.push_back(std::move(pOwned));
}

void PlayerCameraManager::PlayCameraShake(int nId) {
    auto it = camShakes.find(nId);
    if (it != camShakes.end()) {
        // Each play gets its own modifier, so one shake id can run several times at once.
        AddCameraModifier(NewShake(it->second));
        return;
    }
    // One load per id: a second request while it is on its way starts no second shake.
    if (!m_setShakeLoading.insert(nId).second || !m_fnShakeLoader) return;
    // The load may finish after this object is destroyed, so the callback tests this token before
    // it touches any member.
    std::weak_ptr<const char> wpAlive = m_pAlive;
    m_fnShakeLoader(nId, [this, wpAlive, nId](std::optional<CameraShake> shake) {
        if (wpAlive.expired()) return;  // the manager is gone
        OnShakeLoaded(nId, std::move(shake));
    });
}

void PlayerCameraManager::OnShakeLoaded(int nId, std::optional<CameraShake> shake) {
    m_setShakeLoading.erase(nId);
    if (!shake || camShakes.count(nId) != 0) return;  // unreadable: the next request loads again
    auto [it, bNew] = camShakes.emplace(nId, *shake);
    AddCameraModifier(NewShake(it->second));
}

void PlayerCameraManager::LoadShakeFromBundle(int nId, ShakeDone fnDone) {
    ModelManager* pModels = ModelManager::Instance();
    if (pModels == nullptr) {
        // Failure has to be reported too: OnShakeLoaded clears the loading mark, and without that
        // the id could never be requested again.
        fnDone(std::nullopt);
        return;
    }
    const std::string strBundle = Util::Format("configobject/{0}", nId);
    pModels->AsyncLoadModel(
        MODEL_LOAD_TYPE_NONE, strBundle, nId,
        [fnDone](const std::shared_ptr<ModelLoad>& pLoad, const std::shared_ptr<AssetBundleInfo>& /*pInfo*/,
                 const std::shared_ptr<Platform::Asset>& pAsset) {
            std::optional<CameraShake> shake;
            if (pLoad && pAsset) {
                if (auto* pText = dynamic_cast<const Platform::TextAsset*>(pAsset.get())) shake = CameraShake::FromJson(pText->text());
            }
            if (pLoad) {
                // Done after parsing, because the text belongs to the loaded asset. The manager is
                // fetched again since it may have gone during the load.
                if (ModelManager* pModels = ModelManager::Instance()) pModels->ClearModel(pLoad->strAssetBundle);
            }
            fnDone(std::move(shake));
        },
        "", -1, false, false, m_pAlive);
}

// -- field-of-view curves (unscaled clock) --

void PlayerCameraManager::ChangesFieldOfView(int nKey) {
    auto pCurve = ConfigUtils::GetFieldOfViewList(nKey);
    if (!pCurve) {
        // An unknown key also stops a curve that is already running.
        EndFieldOfView();
        return;
    }
    lstFieldOfView = std::move(pCurve);
    nFieldOfViewIndex = 0;
    RunReport::Instance().CountJoined({"camera field of view curve ", nKey});
    CheckFieldOfView();
}

void PlayerCameraManager::CheckFieldOfView() {
    if (!lstFieldOfView || nFieldOfViewIndex < 0 || static_cast<size_t>(nFieldOfViewIndex) >= lstFieldOfView->size()) {
        EndFieldOfView();
        return;
    }
    Platform::Camera* pCamera = MainCamera();
    // Starting from the camera's present value lets a new curve take over from a running one
    // without a jump.
    fFieldOfViewStart = pCamera ? pCamera->fieldOfView : ConstDefine::CamFieldOfView;
    timerFieldOfView.Startup((*lstFieldOfView)[static_cast<size_t>(nFieldOfViewIndex)].fTime, true);
}

void PlayerCameraManager::ModifyCameraWithFieldOfView() {
    if (!lstFieldOfView) return;
    if (!timerFieldOfView.IsActive() || timerFieldOfView.TimeOver()) {
        NextFieldOfView();
        return;
    }
    const ConfigFieldOfViewSection& section = (*lstFieldOfView)[static_cast<size_t>(nFieldOfViewIndex)];
    // Linear from the section's start to its target: from 60 towards 40 with a quarter of the time
    // passed gives 60 + (40 - 60) * 0.25 = 55.
    if (Platform::Camera* pCamera = MainCamera())
        pCamera->fieldOfView = fFieldOfViewStart + (section.fFieldOfView - fFieldOfViewStart) * timerFieldOfView.GetPassPrecent();
}

void PlayerCameraManager::NextFieldOfView() {
    if (lstFieldOfView && static_cast<size_t>(nFieldOfViewIndex) < lstFieldOfView->size()) {
        // The last interpolated frame falls short of the target, so the exact value is set here.
        // This must precede CheckFieldOfView, which reads it back as the next section's start.
        // After the last section the index equals the size and the curve ends.
        if (Platform::Camera* pCamera = MainCamera())
            pCamera->fieldOfView = (*lstFieldOfView)[static_cast<size_t>(nFieldOfViewIndex)].fFieldOfView;
        RunReport::Instance().Count("camera field of view section reached");
    }
    ++nFieldOfViewIndex;
    CheckFieldOfView();
}

void PlayerCameraManager::EndFieldOfView() {
    lstFieldOfView.reset();
    nFieldOfViewIndex = 0;
    fFieldOfViewStart = 0;
    timerFieldOfView.Clear();
    if (Platform::Camera* pCamera = MainCamera()) pCamera->fieldOfView = ConstDefine::CamFieldOfView;
}

void PlayerCameraManager::TakeDead(float /*fTimeLeft*/) {
    ClearModifiers();
    // Replaces the running curve with the one that leads back to normal; with no curve running the
    // camera is left as it is.
    if (lstFieldOfView) ChangesFieldOfView(ConstDefine::CamFieldOfViewEffectNormal);
}

void PlayerCameraManager::Dispose() {
    // Must come before the list is dropped, which would leak the modifiers, and before the idle
    // list is cleared, since it adds ended shakes to that list.
    ClearModifiers();
    if (modifierList) {
        modifierList->Release();
        modifierList.reset();
    }
    camShakes.clear();
    m_setShakeLoading.clear();
    m_lstIdleShakes.clear();
}

}  // namespace Engine
