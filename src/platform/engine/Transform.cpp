#include "platform/engine/Transform.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"

namespace Platform {

namespace {
// Exactly the identity turn: the common case the transforms pass over, not a nearness test.
bool Unturned(const Quaternion& q) { return q.x == 0.f && q.y == 0.f && q.z == 0.f && q.w == 1.f; }
}  // namespace

const std::string& Transform::name() const { return m_pObject->name(); }

// Kept as the composition up the parents gives it, not from the parent's kept position (that
// would round differently): what is saved is the walk when nothing above has changed.
Vector3 Transform::WorkOutPosition() const {
    m_worldPosition = m_pParent ? m_pParent->TransformPoint(m_localPosition) : m_localPosition;
    m_nKept |= kPositionKept;
    NoteKept();
    return m_worldPosition;
}

void Transform::SetPosition(const Vector3& v) {
    SetLocalPosition(m_pParent ? m_pParent->InverseTransformPoint(v) : v);
}

// The parent's rotation times the local one is the same product, from the root down, whether
// the parent's was kept or worked out again.
Quaternion Transform::WorkOutRotation() const {
    m_worldRotation = m_pParent ? m_pParent->rotation() * m_localRotation : m_localRotation;
    m_nKept |= kRotationKept;
    NoteKept();
    return m_worldRotation;
}

void Transform::SetRotation(const Quaternion& q) {
    if (m_pParent == nullptr) {
        SetLocalRotation(q);
        return;
    }
    const Quaternion parent = m_pParent->rotation();
    // Under an unturned parent (the world's roots are) the local rotation is the rotation itself.
    SetLocalRotation(Unturned(parent) ? q : Quaternion::Inverse(parent) * q);
}

void Transform::NoteKept() const {
    for (const Transform* p = this; p != nullptr && !(p->m_nKept & kKeepsBelow); p = p->m_pParent) p->m_nKept |= kKeepsBelow;
}

void Transform::ForgetKept() {
    m_nKept = 0;
    for (const auto& pChild : m_lstChildren) pChild->m_transform.NoteMoved();
}

Vector3 Transform::lossyScale() const {
    return m_pParent ? Vector3::Scale(m_pParent->lossyScale(), m_localScale) : m_localScale;
}

// The scene's holders (the world's roots, an actor group) are mostly neither moved, turned nor
// scaled, and every actor that moves or is read passes through one each time.
bool Transform::IsLocalIdentity() const {
    return m_localPosition.x == 0.f && m_localPosition.y == 0.f && m_localPosition.z == 0.f && Unturned(m_localRotation) &&
           m_localScale.x == 1.f && m_localScale.y == 1.f && m_localScale.z == 1.f;
}

Vector3 Transform::TransformPoint(const Vector3& v) const {
    const Vector3 local = IsLocalIdentity() ? v : m_localRotation * Vector3::Scale(m_localScale, v) + m_localPosition;
    return m_pParent ? m_pParent->TransformPoint(local) : local;
}

Vector3 Transform::InverseTransformPoint(const Vector3& v) const {
    const Vector3 inParent = m_pParent ? m_pParent->InverseTransformPoint(v) : v;
    if (IsLocalIdentity()) return inParent;
    const Vector3 r = Quaternion::Inverse(m_localRotation) * (inParent - m_localPosition);
    // A zero scale axis cannot be inverted; that axis collapses to 0 instead of infinity.
    auto inv = [](float f) { return f != 0.f ? 1.f / f : 0.f; };
    return Vector3::Scale(r, Vector3(inv(m_localScale.x), inv(m_localScale.y), inv(m_localScale.z)));
}

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
    const Vector3 dir = worldPosition - position();
    if (dir.sqrMagnitude() < 1e-12f) return;  // looking at itself has no direction
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

Transform* Transform::root() {
    Transform* p = this;
    while (p->m_pParent) p = p->m_pParent;
    return p;
}

Transform* Transform::GetChild(int nIndex) const {
    if (nIndex < 0 || nIndex >= childCount()) return nullptr;
    return m_lstChildren[static_cast<size_t>(nIndex)]->transform();
}

int Transform::GetSiblingIndex() const {
    if (!m_pParent) {
        const auto lstRoots = SceneObject::Roots();
        for (size_t i = 0; i < lstRoots.size(); ++i)
            if (lstRoots[i] == m_pObject) return static_cast<int>(i);
        return 0;
    }
    const auto& lst = m_pParent->m_lstChildren;
    for (size_t i = 0; i < lst.size(); ++i)
        if (lst[i].get() == m_pObject) return static_cast<int>(i);
    return 0;
}

void Transform::SetSiblingIndex(int nIndex) {
    if (!m_pParent) return;  // root order is not kept by this stand-in
    auto& lst = m_pParent->m_lstChildren;
    auto it = std::find_if(lst.begin(), lst.end(), [&](const auto& p) { return p.get() == m_pObject; });
    if (it == lst.end()) return;
    SceneObject::NoteStructureChange();
    const bool bInScene = m_pObject->IsInScene();
    if (bInScene) m_pObject->UnlistSubtree();
    auto pSelf = *it;
    lst.erase(it);
    const size_t nAt = nIndex < 0 ? 0 : std::min(static_cast<size_t>(nIndex), lst.size());
    m_nSiblingHint = static_cast<uint32_t>(nAt);
    lst.insert(lst.begin() + static_cast<std::ptrdiff_t>(nAt), std::move(pSelf));
    if (bInScene) m_pObject->ListSubtree();
}

void Transform::SetAsLastSibling() { SetSiblingIndex(m_pParent ? m_pParent->childCount() : 0); }

bool Transform::IsChildOf(const Transform* pParent) const {
    for (const Transform* p = this; p; p = p->m_pParent)
        if (p == pParent) return true;
    return false;
}

Transform* Transform::Find(std::string_view strPath) const {
    const Transform* pAt = this;
    while (!strPath.empty()) {
        const size_t nSlash = strPath.find('/');
        const std::string_view strPart = strPath.substr(0, nSlash);
        strPath = nSlash == std::string_view::npos ? std::string_view() : strPath.substr(nSlash + 1);
        const Transform* pNext = nullptr;
        for (const auto& pChild : pAt->m_lstChildren) {
            if (!pChild->IsDestroyed() && pChild->name() == strPart) {
                pNext = pChild->transform();
                break;
            }
        }
        if (!pNext) return nullptr;
        pAt = pNext;
    }
    return pAt == this ? nullptr : const_cast<Transform*>(pAt);
}

Transform* Transform::FindDeep(std::string_view strName) const {
    for (const auto& pChild : m_lstChildren) {
        if (pChild->IsDestroyed()) continue;
        if (pChild->name() == strName) return const_cast<Transform*>(pChild->transform());
        if (Transform* p = pChild->transform()->FindDeep(strName)) return p;
    }
    return nullptr;
}

std::shared_ptr<SceneObject> Transform::TakeChild(Transform* pChild) {
    // Outward from where the child was placed, down first: only siblings before it were taken out
    // since, unless a sibling index was set.
    const SceneObject* pObject = pChild->m_pObject;
    const size_t nSize = m_lstChildren.size();
    if (nSize == 0) return nullptr;
    const size_t nHint = std::min<size_t>(pChild->m_nSiblingHint, nSize - 1);
    size_t nAt = nSize;
    for (size_t nDown = nHint + 1, nUp = nHint + 1; nDown > 0 || nUp < nSize;) {
        if (nDown > 0 && m_lstChildren[--nDown].get() == pObject) {
            nAt = nDown;
            break;
        }
        if (nUp < nSize && m_lstChildren[nUp].get() == pObject) {
            nAt = nUp;
            break;
        }
        if (nUp < nSize) ++nUp;
    }
    if (nAt == nSize) return nullptr;
    auto p = std::move(m_lstChildren[nAt]);
    m_lstChildren.erase(m_lstChildren.begin() + static_cast<std::ptrdiff_t>(nAt));
    pChild->m_pParent = nullptr;
    pChild->NoteMoved();
    SceneObject::NoteHierarchyChange(pChild->m_pObject);
    return p;
}

void Transform::AppendChild(std::shared_ptr<SceneObject> pChild) {
    pChild->transform()->m_nSiblingHint = static_cast<uint32_t>(m_lstChildren.size());
    m_lstChildren.push_back(std::move(pChild));
}

}  // namespace Platform
