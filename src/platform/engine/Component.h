#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "platform/engine/Routine.h"

namespace Platform {

class SceneObject;
class Transform;

// An event a playing animation state fires at its time: the engine calls the method named
// functionName on the components of the animator's object, with the parameter values.
struct AnimationEvent {
    std::string functionName;
    float time = 0;             // seconds into the state
    int intParameter = 0;
    float floatParameter = 0;
    std::string stringParameter;
};

// A behaviour attached to a scene object. Life cycle, as the engine calls it (only for objects
// in the scene, never for prefab templates):
//   Awake      once, when the component is added to an active object or its object first
//              becomes active in the hierarchy;
//   OnEnable   after Awake and whenever it becomes enabled while active;
//   Start      once, before its first Update (the frame after it was added at the earliest);
//   Update / LateUpdate   once per frame while enabled and active;
//   OnDisable  when disabled, deactivated or destroyed while enabled;
//   OnDestroy  when destroyed, if Awake ran.
// Routines run on the component while its object is active; deactivation and destruction stop
// them. Main thread only. Owned by its scene object (shared, so weak handles can see it die).
class Component : public std::enable_shared_from_this<Component> {
public:
    Component() = default;
    Component(const Component& other);             // copies settings only: a clone starts unattached
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    SceneObject* gameObject() const { return m_pObject; }  // null once destroyed
    Transform* transform() const;
    const std::string& name() const;                       // the object's name
    bool enabled() const { return m_bEnabled; }
    void SetEnabled(bool bEnabled);
    bool isActiveAndEnabled() const;  // inline below, after SceneObject's
    bool IsDestroyed() const { return m_bDestroyed; }
    std::weak_ptr<Component> Weak() { return weak_from_this(); }

    // Runs the routine's first step now; later steps on later frames. Returns 0 (and logs) when
    // the object is not active, as the engine refuses routines on inactive objects.
    uint64_t StartRoutine(Routine routine);
    void StopRoutine(uint64_t nId) { m_routines.Stop(nId); }
    void StopAllRoutines() { m_routines.StopAll(); }
    size_t RoutineCount() const { return m_routines.Count(); }

    // A fresh copy for Instantiate; a component that returns null is left out of the copy.
    virtual std::shared_ptr<Component> Clone() const { return nullptr; }
    // The type name used in prefab records and logs.
    virtual const char* TypeName() const { return "Component"; }
    // False: the type overrides none of Start, Update and LateUpdate, so the frame may pass over
    // it without reading it (renderers and sound sources are most of a battle's components).
    // Asked once, when the component enters the scene. ComponentT works it out.
    virtual bool HasFrameCalls() const { return true; }
    // False: the type has no LateUpdate of its own, so the frame's late walk leaves it out (most
    // components with frame calls have only an Update). Asked with HasFrameCalls.
    virtual bool HasLateUpdate() const { return true; }

    // The float field an animation curve writes, by the name the clip binds ("NowAlphaValue",
    // "NowColorValue.a"); null when this type animates no field of that name.
    virtual float* AnimatedFloat(std::string_view /*strField*/) { return nullptr; }
    // An animation event of the animator on this object; types without a method of that name
    // ignore it, as the engine's message finds no receiver.
    virtual void ReceiveAnimationEvent(const AnimationEvent& /*event*/) {}

protected:
    // Leaves this component out of the frame's Update walk (true), or puts it back: for a
    // component whose Update has nothing to do until something it is told of wakes it (an
    // animator in a state with nothing due). Its other calls (LateUpdate, routines, the life
    // cycle) go on; a copy starts awake.
    void SetUpdateResting(bool bResting);
    bool UpdateResting() const { return m_bResting; }

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The base ones do nothing: a type without its own (a component made on Component itself,
    // which ComponentT cannot tell about) leaves the frame's walk of that phase at its first
    // call, as a type's calls never change.
    virtual void Update() { SetUpdateResting(true); }
    virtual void LateUpdate() { SetLateResting(); }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*bPaused*/) {}
    virtual void OnApplicationQuit() {}

private:
    friend class SceneObject;
    friend class FrameDriver;
    friend class ComponentList;
    void CallAwakeAndEnable();   // object just became active in the scene
    void CallDisable();          // object just became inactive
    void CallDestroy();
    void CallStartIfNeeded();
    void CallUpdate();
    void CallLateUpdate();
    // The same for a component the frame's list knows to be live (enabled, its object active in
    // the scene): neither it nor its object is asked again, but for a first Start.
    inline void CallUpdateLive();      // inline below, after SceneObject's
    inline void CallLateUpdateLive();
    void StepRoutines() { m_routines.Step(); }
    inline bool Live() const;  // isActiveAndEnabled, inlined where SceneObject is known
    void SetLateResting();

    SceneObject* m_pObject = nullptr;  // owner; cleared when destroyed
    bool m_bEnabled = true;
    bool m_bAwoken = false;
    bool m_bStarted = false;
    bool m_bEnableCalled = false;      // OnEnable ran without a matching OnDisable
    bool m_bDestroyed = false;
    bool m_bResting = false;           // SetUpdateResting; the list's kResting follows it
    bool m_bLateResting = false;       // its type has no LateUpdate (kLateResting)
    int32_t m_nListNode = -1;          // entry in ComponentList; -1: not listed (ComponentList's)
    RoutineSet m_routines;
};

// Base for components that Instantiate copies with their copy constructor.
template <class Derived, class Base = Component>
class ComponentT : public Base {
public:
    using Base::Base;
    std::shared_ptr<Component> Clone() const override {
        return std::make_shared<Derived>(static_cast<const Derived&>(*this));
    }
    bool HasFrameCalls() const override {
        // A class derived from Derived without ComponentT of its own may override any of them.
        if (typeid(*this) != typeid(Derived)) return true;
        // &Derived::Update names Component's own only when no class on the way declares one; a
        // name that is overloaded or hidden (Animator's Update(float)) counts as an override.
        using Call = void (Component::*)();
        constexpr bool bOwnStart = requires { requires std::is_same_v<decltype(&Derived::Start), Call>; };
        constexpr bool bOwnUpdate = requires { requires std::is_same_v<decltype(&Derived::Update), Call>; };
        constexpr bool bOwnLate = requires { requires std::is_same_v<decltype(&Derived::LateUpdate), Call>; };
        return !(bOwnStart && bOwnUpdate && bOwnLate);
    }
    bool HasLateUpdate() const override {
        if (typeid(*this) != typeid(Derived)) return true;
        using Call = void (Component::*)();
        return !requires { requires std::is_same_v<decltype(&Derived::LateUpdate), Call>; };
    }
};

}  // namespace Platform
