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
    void SetLocalPosition(const Vector3& v) { m_localPosition = v; }
    const Quaternion& localRotation() const { return m_localRotation; }
    void SetLocalRotation(const Quaternion& q) { m_localRotation = q; }
    const Vector3& localScale() const { return m_localScale; }
    void SetLocalScale(const Vector3& v) { m_localScale = v; }
    Vector3 localEulerAngles() const { return m_localRotation.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& v) { m_localRotation = Quaternion::Euler(v); }

    // -- world values --
    Vector3 position() const;
    void SetPosition(const Vector3& v);
    Quaternion rotation() const;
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
    void Rotate(const Vector3& euler) { m_localRotation = m_localRotation * Quaternion::Euler(euler); }  // local space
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

private:
    friend class SceneObject;
    std::shared_ptr<SceneObject> TakeChild(Transform* pChild);  // removes from the child list
    // Every child comes in here, last: it notes where, for TakeChild.
    void AppendChild(std::shared_ptr<SceneObject> pChild);
    void ApplyParent(Transform* pParent);
    bool IsLocalIdentity() const;  // not moved, turned or scaled against its parent

    // What a world position reads at every level up, together: in a large battle each line of
    // a scene object is a trip to memory.
    Transform* m_pParent = nullptr;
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
