/*
 * Drives a component through its life cycle: awake, enable, start, updates, disable and destroy.
 * Flags record which callbacks have run, so that each OnDisable answers an earlier OnEnable and
 * Awake and Start are not repeated. Changes to the enabled and resting state are also passed to
 * the shared ComponentList.
 */
#include "platform/engine/Component.h"

#include "platform/engine/ComponentList.h"
#include "platform/engine/Debug.h"
#include "platform/engine/SceneObject.h"

namespace Platform {
namespace {
// name() returns a reference, so the empty name must outlive the call.
const std::string kNoName;
}

// Only the enabled flag is taken over: the copy has its own shared ownership and none of the
// original's life cycle state.
Component::Component(const Component& other)
    : std::enable_shared_from_this<Component>(), m_bEnabled(other.m_bEnabled) {}

// Listed components are unlisted by their object before they go; this covers what dies with the
// process or in an owner that never entered a life cycle.
Component::~Component() { ComponentList::Instance().Forget(this); }

Transform* Component::transform() const { return m_pObject ? m_pObject->transform() : nullptr; }
const std::string& Component::name() const { return m_pObject ? m_pObject->name() : kNoName; }

bool Component::isActiveAndEnabled() const { return Live(); }

void Component::SetEnabled(bool bEnabled) {
    if (m_bEnabled == bEnabled) return;
    m_bEnabled = bEnabled;
    ComponentList::Instance().SetFlag(this, ComponentList::kEnabled, bEnabled);
    if (m_bDestroyed || !m_pObject || !m_pObject->IsInScene() || !m_pObject->activeInHierarchy()) return;
    // Before Awake nothing is called here; CallAwakeAndEnable reads the flag later.
    if (bEnabled && m_bAwoken && !m_bEnableCalled) {
        // Set before the callback, so that an OnEnable that disables the component still gets its
        // OnDisable.
        m_bEnableCalled = true;
        OnEnable();
    } else if (!bEnabled && m_bEnableCalled) {
        m_bEnableCalled = false;
        OnDisable();
    }
}

void Component::SetUpdateResting(bool bResting) {
    if (m_bResting == bResting) return;
    m_bResting = bResting;
    ComponentList::Instance().SetFlag(this, ComponentList::kResting, bResting);
}

void Component::SetLateResting() {
    if (m_bLateResting) return;
    m_bLateResting = true;
    ComponentList::Instance().SetFlag(this, ComponentList::kLateResting, true);
}

uint64_t Component::StartRoutine(Routine routine) {
    // A refused start returns 0, and the routine never runs.
    if (m_bDestroyed || !m_pObject || !m_pObject->IsInScene() || !m_pObject->activeInHierarchy()) {
        Debug::LogError("StartRoutine refused: the host object is not active");
        return 0;
    }
    auto pKeep = shared_from_this();  // the first step may destroy the host
    ComponentList::Instance().SetFlag(this, ComponentList::kRoutines, true);
    return m_routines.Start(std::move(routine));
}

void Component::CallAwakeAndEnable() {
    if (m_bDestroyed) return;
    if (!m_bAwoken) {
        m_bAwoken = true;
        Awake();
    }
    // Checked again because Awake may have disabled or destroyed the component.
    if (m_bEnabled && !m_bEnableCalled && !m_bDestroyed) {
        m_bEnableCalled = true;
        OnEnable();
    }
}

void Component::CallDisable() {
    // Routines stop even if OnEnable was never called. The enabled flag stays as it is, so
    // CallAwakeAndEnable can enable the component again.
    m_routines.StopAll();
    if (m_bEnableCalled) {
        m_bEnableCalled = false;
        OnDisable();
    }
}

void Component::CallDestroy() {
    if (m_bDestroyed) return;
    CallDisable();
    // Set after OnDisable but before OnDestroy, so a nested CallDestroy from OnDestroy returns at
    // once.
    m_bDestroyed = true;
    SceneObject::NoteStructureChange();
    SceneObject::UnlistComponent(this);
    if (m_bAwoken) OnDestroy();
    m_routines.StopAll();  // OnDestroy may have started one
    // Cleared last, so OnDestroy can still reach its object.
    m_pObject = nullptr;
}

void Component::CallStartIfNeeded() {
    if (m_bStarted || m_bDestroyed) return;
    m_bStarted = true;
    Start();
}

void Component::CallUpdate() {
    if (!Live()) return;
    if (!m_bStarted) {
        CallStartIfNeeded();
        if (!Live()) return;  // Start may disable or destroy it
    }
    Update();
}

void Component::CallLateUpdate() {
    // Without a Start there is no LateUpdate, even for a live component.
    if (m_bStarted && Live()) LateUpdate();
}

}  // namespace Platform
