#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector3.h"

namespace Platform {

class SceneObject;

// Position, rotation and scale of a scene object, local to its parent, with the world values
// composed through the parents. The transform owns its children's objects (in sibling order);
// a root is owned by the scene (or, for a prefab template, by its asset). Main thread only.
class Transform {
public:
    explicit Transform(SceneObject* pObject) : m_pObject(pObject) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    SceneObject* gameObject() const { return m_pObject; }
    const std::string& name() const;

    // -- local values --
    const Vector3& localPosition() const { return m_localPosition; }
    void SetLocalPosition(const Vector3& v) {
        m_localPosition = v;
        NoteMoved();
    }
    const Quaternion& localRotation() const { return m_localRotation; }
    void SetLocalRotation(const Quaternion& q) {
        m_localRotation = q;
        NoteMoved();
    }
    const Vector3& localScale() const { return m_localScale; }
    void SetLocalScale(const Vector3& v) {
        m_localScale = v;
        NoteMoved();
    }
    Vector3 localEulerAngles() const { return m_localRotation.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& v) { SetLocalRotation(Quaternion::Euler(v)); }

    // -- world values --
    // position() and rotation() keep what they last worked out until this transform or one
    // above it changes: the same values, bit for bit, as composing up the parents each time.
    Vector3 position() const { return (m_nKept & kPositionKept) ? m_worldPosition : WorkOutPosition(); }
    void SetPosition(const Vector3& v);
    Quaternion rotation() const { return (m_nKept & kRotationKept) ? m_worldRotation : WorkOutRotation(); }
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(const Vector3& v) { SetRotation(Quaternion::Euler(v)); }
    Vector3 lossyScale() const;  // product of the scales up the chain (exact without rotated parents)
    Vector3 forward() const { return rotation() * Vector3::forward; }
    Vector3 right() const { return rotation() * Vector3::right; }
    Vector3 up() const { return rotation() * Vector3::up; }

    Vector3 TransformPoint(const Vector3& v) const;         // local point -> world
    Vector3 InverseTransformPoint(const Vector3& v) const;  // world point -> local
    Vector3 TransformDirection(const Vector3& v) const { return rotation() * v; }
    Vector3 InverseTransformDirection(const Vector3& v) const { return Quaternion::Inverse(rotation()) * v; }
    void Translate(const Vector3& v) { SetPosition(position() + v); }  // world space
    void Rotate(const Vector3& euler) { SetLocalRotation(m_localRotation * Quaternion::Euler(euler)); }  // local space
    void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vector3::up);

    // -- hierarchy --
    Transform* parent() const { return m_pParent; }
    Transform* root();
    // bWorldPositionStays true keeps the world values (the local values change); false keeps
    // the local values. nullptr makes the object a root of the scene it belongs to. A parent
    // inside this object's own subtree is refused (false).
    bool SetParent(Transform* pParent, bool bWorldPositionStays = true);
    int childCount() const { return static_cast<int>(m_lstChildren.size()); }
    Transform* GetChild(int nIndex) const;  // null when out of range
    int GetSiblingIndex() const;
    void SetSiblingIndex(int nIndex);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform* pParent) const;  // true also for the transform itself
    // A descendant by path of names ("Body/Head"), one level per segment, first match in order.
    Transform* Find(std::string_view strPath) const;
    // The first descendant of that name, depth-first in child order (not this transform).
    Transform* FindDeep(std::string_view strName) const;
    void DetachChildren();
    // Room for nMore children beyond the ones it has, so that parenting up to that many later
    // does not grow the child list in the frame it happens.
    void ReserveChildren(size_t nMore) { m_lstChildren.reserve(m_lstChildren.size() + nMore); }

private:
    friend class SceneObject;
    std::shared_ptr<SceneObject> TakeChild(Transform* pChild);  // removes from the child list
    // Every child comes in here, last: it notes where, for TakeChild.
    void AppendChild(std::shared_ptr<SceneObject> pChild);
    void ApplyParent(Transform* pParent);
    bool IsLocalIdentity() const;  // not moved, turned or scaled against its parent
    // The local values or the parent changed: the kept world values of this transform and all
    // below it are stale. Only a subtree that holds one is walked, so a frame that moves what
    // nobody read since costs a flag test.
    void NoteMoved() {
        if (m_nKept & kKeepsBelow) ForgetKept();
    }
    void ForgetKept();
    Vector3 WorkOutPosition() const;     // composes, keeps and returns position()
    Quaternion WorkOutRotation() const;  // the same for rotation()
    void NoteKept() const;  // marks the way up as holding a kept value, up to where it already is

    // What a world position reads, together: the kept values first, then what composing them
    // reads at every level up. In a large battle each line of a scene object is a trip to memory.
    static constexpr uint8_t kPositionKept = 1;  // m_worldPosition is current
    static constexpr uint8_t kRotationKept = 2;  // m_worldRotation is current
    // This transform or one below it may keep a value: cleared only with every kept value below.
    // Set on a transform, it is set on every one above it.
    static constexpr uint8_t kKeepsBelow = 4;
    Transform* m_pParent = nullptr;
    mutable uint8_t m_nKept = 0;            // the k... bits above
    mutable Vector3 m_worldPosition;         // position() as last worked out
    mutable Quaternion m_worldRotation;      // rotation() as last worked out
    Vector3 m_localPosition;
    Quaternion m_localRotation;
    Vector3 m_localScale = Vector3::one;
    SceneObject* m_pObject;                            // owner; lives as long as this transform
    // Where this transform was placed among its siblings: it has moved down by as many as were
    // taken out before it since, and mostly not far (a pool's root holds thousands of effects,
    // and TakeChild would otherwise read the list from its start at every reparenting).
    uint32_t m_nSiblingHint = 0;
    std::vector<std::shared_ptr<SceneObject>> m_lstChildren;  // owned, in sibling order
};

}  // namespace Platform
