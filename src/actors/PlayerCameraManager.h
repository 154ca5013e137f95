#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "actors/Actor.h"
#include "actors/CameraShake.h"
#include "actors/ViewInfo.h"
#include "config/ConfigUtils.h"
#include "core/CTimer.h"
#include "platform/engine/Vector2.h"
#include "util/TPooledList.h"

namespace Platform { class Camera; class Component; }

namespace Engine {

class PlayerController;

// Places the battle camera once per frame for the local player: the view target's view, the
// camera modifiers (shakes) on top, kept inside the map, then set on the main camera. Also plays
// the field-of-view curves of the camera-effect table. Owned by the local PlayerController from
// its Possess to its Dispose. Main thread only.
class PlayerCameraManager {
public:
    explicit PlayerCameraManager(PlayerController* pPC);
    virtual ~PlayerCameraManager();
    PlayerCameraManager(const PlayerCameraManager&) = delete;
    PlayerCameraManager& operator=(const PlayerCameraManager&) = delete;

    Actor* ViewTarget() const { return m_viewTarget.Get(); }  // null when none or recycled
    PlayerController* Owner() const { return PCOwner; }
    void SetViewTarget(Actor* pTarget);
    void UpdateCamera(float fDeltaSeconds);

    // Starts shake id: at once when its asset is loaded, else when bundle "configobject/{id}" is.
    void PlayCameraShake(int nId);
    void AddCameraModifier(CameraModifier* pModifier);     // the list owns it from here
    void RemoveCameraModifier(CameraModifier* pModifier);  // and deletes it
    void ChangesFieldOfView(int nKey);                     // starts curve nKey; none: the normal view
    void TakeDead(float fTimeLeft);                        // stops every shake; a running curve goes normal
    virtual void Dispose();

    // The map's corners (the terrain's LeftBottom and RightTop, World::GetMapCorners) keep the
    // point looked at CamBorder inside the map. Without a map the view is not clamped.
    static void ClampCameraPos(ViewInfo& view, const Platform::Vector2& lb, const Platform::Vector2& rt);

    // How shake assets are fetched: (id, completion with the asset or null). By default the
    // model manager's bundle "configobject/{id}"; tests give their own.
    using ShakeDone = std::function<void(std::optional<CameraShake> shake)>;
    using ShakeLoader = std::function<void(int nId, ShakeDone fnDone)>;
    void SetShakeLoader(ShakeLoader fnLoader) { m_fnShakeLoader = std::move(fnLoader); }

    // -- inspection --
    const ViewInfo& GetViewInfo() const { return viewInfo; }
    size_t ModifierCount() const { return modifierList ? static_cast<size_t>(modifierList->size()) : 0; }
    bool HasShakeAsset(int nId) const { return camShakes.count(nId) != 0; }
    bool IsFieldOfViewRunning() const { return lstFieldOfView != nullptr; }
    int FieldOfViewIndex() const { return nFieldOfViewIndex; }

private:
    Platform::Camera* MainCamera() const;  // null once it is gone
    void ModifyCamera(float fDeltaSeconds);
    void ModifyCameraWithFieldOfView();
    void CheckFieldOfView();
    void NextFieldOfView();
    void EndFieldOfView();
    void OnShakeLoaded(int nId, std::optional<CameraShake> shake);
    void LoadShakeFromBundle(int nId, ShakeDone fnDone);
    void ClearModifiers();
    // A shake modifier for this config: an idle one made plain again, or a new one.
    CameraModifier_CameraShake* NewShake(const CameraShake& config);
    void FreeModifier(CameraModifier* pModifier);  // a shake goes back to the idle ones, others are deleted

    PlayerController* PCOwner;                       // owns us
    std::weak_ptr<Platform::Component> camera;       // the world's main camera, taken at construction
    ActorHandle m_viewTarget;
    ViewInfo viewInfo;
    std::unique_ptr<Util::TPooledList<CameraModifier*>> modifierList;  // owns the modifiers; made on first add
    std::unordered_map<int, CameraShake> camShakes;  // loaded assets by id, kept for our lifetime
    std::set<int> m_setShakeLoading;                 // ids whose asset is on its way
    // Ended shakes kept for the next ones: every cast plays one or two, and a new object per play
    // was an allocation per cast. At most kIdleShakes are kept; more are deleted.
    static constexpr size_t kIdleShakes = 8;
    std::vector<std::unique_ptr<CameraModifier_CameraShake>> m_lstIdleShakes;
    std::shared_ptr<const ConfigFieldOfViewList> lstFieldOfView;  // the running curve, or null
    int nFieldOfViewIndex = 0;
    float fFieldOfViewStart = 0;
    CTimer timerFieldOfView;                         // unscaled time
    ShakeLoader m_fnShakeLoader;
    std::shared_ptr<const char> m_pAlive = std::make_shared<const char>(0);  // loads hold it weakly
};

}  // namespace Engine
