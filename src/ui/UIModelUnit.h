#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector3.h"

namespace Platform {
class Component;
class Material;
class SceneObject;
class Transform;
}  // namespace Platform
namespace Engine { class AnimatorComponent; }

namespace Morvane::UI {

// One pooled model object of the interface previews: the unit's own copy of a model, the pose
// it was spawned with, its animator wrapper and the material whose colour and stencil it
// changes. Units are listed by UIModel until its Cleanup and recycled by class and model name.
// The unit refers to its object weakly: a scene load or a destroyed parent reads as no object.
// Main thread only.
class UIModelUnit : public std::enable_shared_from_this<UIModelUnit> {
public:
    using Step = std::function<void()>;

    explicit UIModelUnit(std::string strModelName);
    virtual ~UIModelUnit();
    UIModelUnit(const UIModelUnit&) = delete;
    UIModelUnit& operator=(const UIModelUnit&) = delete;

    // -- virtual, in slot order --
    // Takes the unit out of the pool with a new pose; loads the model when it has no object yet.
    virtual void Init(const Platform::Vector3& vPosition, const Platform::Quaternion& qRotation, bool bBattleModel);
    // The unit's own copy of the model arrived (the unit owns it through the scene from now on).
    virtual void SetGameObject(Platform::SceneObject* pGo);
    virtual void InitGameObject();
    // Back to the pool: detached, inactive, stencil given back, waiting steps dropped.
    virtual void Destroyed();

    // Runs the step now when the object is there or the load already ended without one;
    // otherwise once the load ends.
    void OnLoaded(Step step);
    void PlayAnimation(const std::string& strAnimName);
    void SetColor(float fValue, float fAlpha);
    void InitColor();
    void InitMaterial();
    void Clear();  // destroys the object

    // The load for the unit's latest number ended (with or without an object): run the steps.
    void RunLoaded();

    Platform::SceneObject* gameObj() const;        // null while loading, or once destroyed
    Platform::Material* GetMaterial() const;       // null until InitMaterial found one
    const std::string& Name() const { return strName; }
    bool Recycled() const { return recycled; }
    bool BattleModel() const { return battleModel; }

    std::string strName;                              // model name (the actor row's Model path)
    std::weak_ptr<Platform::SceneObject> go;          // the unit's copy, owned by the scene
    Platform::Vector3 position;                       // world pose given at spawn
    Platform::Quaternion rotation;
    std::unique_ptr<Engine::AnimatorComponent> animComp;  // when the model has an animator
    bool recycled = false;                            // back in the pool (or released)
    bool battleModel = true;
    std::weak_ptr<Platform::Component> material;      // the renderer whose own material instance we change
    bool bSetColor = false;                           // a colour was applied; reset on reuse
    int stencil = 0;                                  // stencil id in use, 0 = none
    int asyncLoadIndex = 0;                           // number of the unit's latest load
    std::vector<Step> goLoaded;                       // steps waiting for the object
    bool bLoading = false;                            // a load of the latest number is outstanding
};

// A creature of the previews: finds (and keeps) the seat its rider sits on.
class UIModelMorvane : public UIModelUnit {
public:
    using UIModelUnit::UIModelUnit;
    // "dummy_seat01" below the object, else "dummy_foot_0"; cached once found.
    Platform::Transform* GetSeat();
    std::weak_ptr<Platform::SceneObject> seat;  // the seat bone's object, part of our model
};

// A hero of the previews: may sit on a creature unit.
class UIModelHero : public UIModelUnit {
public:
    using UIModelUnit::UIModelUnit;
    // Remembers the creature; when both have objects, the hero sits on its seat.
    void StartDriving(const std::shared_ptr<UIModelMorvane>& vehicle);
    std::weak_ptr<UIModelMorvane> DrivenVehicle;
};

}  // namespace Morvane::UI
