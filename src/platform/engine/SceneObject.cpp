/*
 * Keeps a tree of objects owned from a list of scene roots, runs component callbacks when activity
 * or membership changes, and keeps ComponentList in the order of a depth-first walk. Children are
 * owned by their parent's transform, so a move means one owner gives up a shared pointer and
 * another takes it. A move has a fixed order: entries leave the list while the old parents are
 * still linked, the links change, cached hierarchy answers are dropped, entries return, and
 * callbacks run last. Deferred destroys wait in two queues until ProcessDestroyQueue drains them.
 */
#include "platform/engine/SceneObject.h"

#include <algorithm>

#include "platform/engine/ComponentList.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Renderer.h"

namespace Platform {
namespace {

struct SceneState {
    // The order counts: the walk follows it, so it decides where a root's components stand in
    // ComponentList.
    std::vector<std::shared_ptr<SceneObject>> lstRoots;
    // Weak, so that waiting in the queue keeps nothing alive; an entry whose object died by
    // another route no longer locks and is skipped.
    std::vector<std::weak_ptr<SceneObject>> lstDestroyObjects;
    std::vector<std::weak_ptr<Component>> lstDestroyComponents;
};

uint64_t g_nStructureVersion = 1;

SceneState& Scene() {
    static SceneState s_scene;
    return s_scene;
}

// Hands the scene's ownership to the caller and closes the gap, so the other roots keep their
// order. Null when the object is not a root. If the caller drops the result and holds no other
// reference, the object dies there.
std::shared_ptr<SceneObject> TakeRoot(SceneObject* pObject) {
    auto& lst = Scene().lstRoots;
    auto it = std::find_if(lst.begin(), lst.end(), [&](const auto& p) { return p.get() == pObject; });
    if (it == lst.end()) return nullptr;
    auto p = std::move(*it);
    lst.erase(it);
    return p;
}

size_t CountSubtree(const SceneObject& o) {
    size_t n = 1;
    const Transform* t = o.transform();
    for (int i = 0; i < t->childCount(); ++i) n += CountSubtree(*t->GetChild(i)->gameObject());
    return n;
}

}  // namespace

uint64_t SceneObject::StructureVersion() { return g_nStructureVersion; }
// Some callers note a change before they know it will happen, such as a SetParent that is then
// refused. A needless step only makes a reader of the version rebuild its list; a missed one would
// leave that list stale.
void SceneObject::NoteStructureChange() { ++g_nStructureVersion; }
void SceneObject::NoteHierarchyChange(const SceneObject* pSubtree) {
    if (pSubtree == nullptr) {
        ++s_nHierarchyVersion;
        return;
    }
    // Stamp 0 is never the current version: the subtree is worked out again when next asked.
    pSubtree->m_nHierarchyStamp = 0;
    // The stamps below must go stale too: RefreshHierarchy trusts an object's own current stamp
    // and does not look at its parents then.
    for (const auto& pChild : pSubtree->m_transform.m_lstChildren) NoteHierarchyChange(pChild.get());
}

// Recursion brings the ancestors up to date first, then combines their answer with this object's
// own flags. The ancestors keep what was worked out, so a sibling asked next stops at the shared
// parent.
void SceneObject::RefreshHierarchy() const {
    if (m_nHierarchyStamp == s_nHierarchyVersion) return;
    const SceneObject* pParent = m_transform.m_pParent ? m_transform.m_pParent->m_pObject : nullptr;
    if (pParent != nullptr) {
        pParent->RefreshHierarchy();
        m_bActiveInHierarchy = m_bActiveSelf && pParent->m_bActiveInHierarchy;
        // A child takes this from its parent alone. Its own m_bDestroyed is not looked at, which
        // is why CollectActivity tests that flag as well.
        m_bInScene = pParent->m_bInScene;
    } else {
        m_bActiveInHierarchy = m_bActiveSelf;
        m_bInScene = m_bSceneRoot && !m_bDestroyed;
    }
    m_nHierarchyStamp = s_nHierarchyVersion;
}

uint64_t SceneObject::s_nHierarchyVersion = 1;

SceneObject::SceneObject(Token, const std::string& strName) : m_strName(strName) {}
SceneObject::SceneObject(Token, std::string&& strName) : m_strName(std::move(strName)) {}

SceneObject::~SceneObject() {
    // Templates and objects dropped at exit die without a life cycle; detach what is left so a
    // weak component handle held elsewhere never sees a dangling owner.
    for (auto& p : m_lstComponents) {
        ComponentList::Instance().Remove(p.get());
        p->m_pObject = nullptr;
    }
}

// Nothing has to be listed or told here: the object has no components yet, and its stamp of 0
// makes the first activity query work out its place.
SceneObject* SceneObject::Create(const std::string& strName, Transform* pParent) {
    NoteStructureChange();
    auto p = std::make_shared<SceneObject>(Token{}, strName);
    SceneObject* pRaw = p.get();
    if (pParent) {
        // Directly under the parent, which may also be part of a template being built.
        p->m_transform.m_pParent = pParent;
        pParent->AppendChild(std::move(p));
    } else {
        p->m_bSceneRoot = true;
        Scene().lstRoots.push_back(std::move(p));
    }
    return pRaw;
}

SceneObject* SceneObject::CreatePersistentHost(const std::string& strName) {
    SceneObject* p = Create(strName);
    // Hidden keeps it out of Find by name or path; persistent makes LoadScene pass over it.
    // DestroyAll still takes it.
    p->m_bHidden = true;
    p->m_bPersistent = true;
    return p;
}

std::shared_ptr<SceneObject> SceneObject::CreateTemplate(const std::string& strName) {
    return std::make_shared<SceneObject>(Token{}, strName);
}

bool SceneObject::IsInScene() const {
    RefreshHierarchy();
    return m_bInScene;
}

// Only the topmost object's flag counts. A child moved out to become a root does not take the old
// root's mark along, and a marked root placed under an unmarked one no longer survives a load.
bool SceneObject::IsPersistent() const {
    const SceneObject* p = this;
    while (p->m_transform.m_pParent) p = p->m_transform.m_pParent->m_pObject;
    return p->m_bPersistent;
}

bool SceneObject::activeInHierarchy() const {
    RefreshHierarchy();
    return m_bActiveInHierarchy;
}

namespace {
// Scratch lists of the activity walks, reused so that showing and hiding objects in a running
// game allocates nothing once they have grown; one set per nesting level, since a component's
// callback may change activity again while a walk is under way. Main thread only.
struct ActivityLists {
    std::vector<std::pair<SceneObject*, bool>> before;
    std::vector<std::shared_ptr<SceneObject>> keep;
    std::vector<std::shared_ptr<Component>> comps;
};
// Held by pointer so that growth of the outer vector in a nested walk does not move the lists an
// outer walk is still using.
std::vector<std::unique_ptr<ActivityLists>> g_lstActivity;
size_t g_nActivityDepth = 0;

// Scopes must end in reverse order of their start, as locals do. A SetActive at depth 0 fills that
// level's before list, and its NotifyActivity works at depth 1; a callback that calls SetActive
// again gets levels 2 and 3, so the outer lists stay untouched.
class ActivityScope {
public:
    ActivityScope() {
        if (g_lstActivity.size() <= g_nActivityDepth) g_lstActivity.push_back(std::make_unique<ActivityLists>());
        m_pLists = g_lstActivity[g_nActivityDepth++].get();
        m_pLists->before.clear();
    }
    ~ActivityScope() {
        m_pLists->before.clear();
        m_pLists->keep.clear();
        m_pLists->comps.clear();
        // The level is given back last: dropping the references above may run destructors, and a
        // walk started from one of them must take a deeper set.
        --g_nActivityDepth;
    }
    ActivityScope(const ActivityScope&) = delete;
    ActivityScope& operator=(const ActivityScope&) = delete;
    ActivityLists& Lists() { return *m_pLists; }

private:
    ActivityLists* m_pLists;
};
}  // namespace

// Has to run before the change, since NotifyActivity compares these answers with new ones. Every
// object of the subtree is recorded, parents first, including those already inactive, because they
// may be the ones that become active. The list holds raw pointers.
void SceneObject::CollectActivity(std::vector<std::pair<SceneObject*, bool>>& lstOut) {
    lstOut.emplace_back(this, activeInHierarchy() && IsInScene() && !m_bDestroyed);
    for (auto& pChild : m_transform.m_lstChildren) pChild->CollectActivity(lstOut);
}

void SceneObject::NotifyActivity(const std::vector<std::pair<SceneObject*, bool>>& lstBefore) {
    ActivityScope scope;
    // Hold every object: a callback may destroy any of them at once.
    std::vector<std::shared_ptr<SceneObject>>& lstKeep = scope.Lists().keep;
    for (const auto& [p, b] : lstBefore) lstKeep.push_back(p->shared_from_this());
    std::vector<std::shared_ptr<Component>>& lstComps = scope.Lists().comps;
    // The list's flags first, before any callback runs: a frame's walk must not pass over a
    // component that has just become active.
    for (const auto& [p, bWas] : lstBefore) {
        if (p->m_bDestroyed) continue;
        const bool bNow = p->activeInHierarchy() && p->IsInScene();
        if (bNow == bWas) continue;
        for (const auto& pComp : p->m_lstComponents) ComponentList::Instance().SetFlag(pComp.get(), ComponentList::kObjectActive, bNow);
    }
    for (const auto& [p, bWas] : lstBefore) {
        if (p->m_bDestroyed) continue;
        // Asked again instead of kept from the first pass, because a callback earlier in this loop
        // may have changed it. If a parent's callback hides a child that was inactive before, the
        // child now reads false against false and is skipped.
        const bool bNow = p->activeInHierarchy() && p->IsInScene();
        if (bNow == bWas) continue;
        lstComps.assign(p->m_lstComponents.begin(), p->m_lstComponents.end());  // a callback may add or remove
        for (const auto& pComp : lstComps) {
            if (pComp->m_bDestroyed) continue;
            if (bNow) pComp->CallAwakeAndEnable(); else pComp->CallDisable();
        }
    }
}

void SceneObject::SetActive(bool bActive) {
    // Compares the object's own flag, not its effective activity. Under an inactive parent the
    // flag still changes, but every before and after answer is false, so no callback runs.
    if (m_bActiveSelf == bActive) return;
    ActivityScope scope;
    std::vector<std::pair<SceneObject*, bool>>& lstBefore = scope.Lists().before;
    CollectActivity(lstBefore);
    m_bActiveSelf = bActive;
    NoteHierarchyChange(this);
    NotifyActivity(lstBefore);
}

// The owner is set and the component stored and listed before its first callback, so that callback
// already finds it on the object. On a template only the storing happens; Instantiate starts the
// copies later.
Component* SceneObject::AttachComponent(std::shared_ptr<Component> pComponent) {
    NoteStructureChange();
    if (!pComponent || m_bDestroyed) return nullptr;
    Component* pRaw = pComponent.get();
    pRaw->m_pObject = this;
    m_lstComponents.push_back(std::move(pComponent));
    if (IsInScene()) ListComponent(pRaw);
    if (IsInScene() && activeInHierarchy()) {
        // The first callback may remove the component from this object, which could drop the last
        // other reference while it is still running.
        auto pKeep = pRaw->shared_from_this();
        pRaw->CallAwakeAndEnable();
    }
    return pRaw;
}

// Only drops the object's reference. Callbacks and the removal from ComponentList must come first,
// as ProcessDestroyQueue does them; a component that is not found changes nothing.
void SceneObject::RemoveComponent(Component* pComponent) {
    NoteStructureChange();
    m_lstComponents.erase(std::remove_if(m_lstComponents.begin(), m_lstComponents.end(),
                                         [&](const auto& p) { return p.get() == pComponent; }),
                          m_lstComponents.end());
}

// False means the visitor asked to stop, and it passes up through all levels. A skipped subtree
// returns true so that its siblings are still visited. Skipping below an inactive object loses
// nothing, since its descendants cannot be active in the hierarchy.
bool SceneObject::VisitSubtree(bool bIncludeInactive, const std::function<bool(const SceneObject&)>& fnVisit) const {
    if (m_bDestroyed || (!bIncludeInactive && !activeInHierarchy())) return true;
    if (!fnVisit(*this)) return false;
    for (const auto& pChild : m_transform.m_lstChildren)
        if (!pChild->VisitSubtree(bIncludeInactive, fnVisit)) return false;
    return true;
}

// -- hierarchy (Transform members that need the scene) --

void Transform::ApplyParent(Transform* pParent) {
    m_pParent = pParent;
    NoteMoved();
    SceneObject::NoteHierarchyChange(m_pObject);
}

bool Transform::SetParent(Transform* pParent, bool bWorldPositionStays) {
    SceneObject::NoteStructureChange();
    if (pParent == m_pParent) return true;
    if (pParent && pParent->IsChildOf(this)) return false;  // would make a cycle
    const bool bInScene = m_pObject->IsInScene();
    // A part of a template cannot move into the scene this way, nor a scene object into a
    // template: crossing over would need a life cycle started or ended, which only Instantiate and
    // the destroy calls do.
    if (pParent && pParent->m_pObject->IsInScene() != bInScene) return false;
    if (!pParent && !bInScene) return false;                 // a template part has no scene to go to

    // Read while the old parent is still linked, as these values are worked out through it.
    const Vector3 worldPos = position();
    const Quaternion worldRot = rotation();
    const Vector3 worldScale = lossyScale();
    ActivityScope scope;
    std::vector<std::pair<SceneObject*, bool>>& lstBefore = scope.Lists().before;
    m_pObject->CollectActivity(lstBefore);

    // The counts are taken off the ancestors reached through m_pParent, so this must come before
    // the link changes. With 2 entries here and 5 under the old parent, that parent goes to 3, and
    // ListSubtree later adds 2 to the new one.
    if (bInScene) m_pObject->UnlistSubtree();
    // Holds the object alive between its two owners. Null means the expected owner did not have
    // it; the entries are then put back and nothing has moved.
    std::shared_ptr<SceneObject> pSelf = m_pParent ? m_pParent->TakeChild(this) : TakeRoot(m_pObject);
    if (!pSelf) {
        if (bInScene) m_pObject->ListSubtree();
        return false;
    }
    pSelf->m_bSceneRoot = false;
    if (pParent) {
        m_pParent = pParent;
        pParent->AppendChild(pSelf);
    } else {
        pSelf->m_bSceneRoot = true;
        Scene().lstRoots.push_back(pSelf);
    }
    if (bWorldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        const Vector3 parentScale = m_pParent ? m_pParent->lossyScale() : Vector3::one;
        // World scale 6 under a parent scale of 2 gives a local 3. A parent axis of 0 gives 0
        // instead of a division by zero.
        auto div = [](float a, float b) { return b != 0.f ? a / b : 0.f; };
        m_localScale = Vector3(div(worldScale.x, parentScale.x), div(worldScale.y, parentScale.y),
                               div(worldScale.z, parentScale.z));
    }
    NoteMoved();  // the new parent, and the scale set above
    SceneObject::NoteHierarchyChange(m_pObject);
    // The entries are back at their new place before callbacks run, since a callback may itself
    // add, move or destroy parts of this subtree.
    if (bInScene) m_pObject->ListSubtree();
    SceneObject::NotifyActivity(lstBefore);
    return true;
}

void Transform::DetachChildren() {
    // A copy, because each successful SetParent takes an entry out of m_lstChildren. In a template
    // SetParent refuses a null parent, so the children stay where they are.
    const auto lst = m_lstChildren;
    for (const auto& p : lst) p->transform()->SetParent(nullptr, true);
}

// -- scene operations --

std::shared_ptr<SceneObject> SceneObject::CloneTree(const SceneObject& original, std::string_view strSuffix) {
    // Every container of the copy is sized once, to what the original holds: a first spawn in
    // the middle of a fight makes the object, its name and one list of each, nothing regrown.
    std::string strName;
    strName.reserve(original.m_strName.size() + strSuffix.size());
    strName.append(original.m_strName).append(strSuffix);
    auto pCopy = std::make_shared<SceneObject>(Token{}, std::move(strName));
    pCopy->m_lstComponents.reserve(original.m_lstComponents.size());
    pCopy->m_transform.m_lstChildren.reserve(original.m_transform.m_lstChildren.size());
    pCopy->m_bActiveSelf = original.m_bActiveSelf;
    pCopy->m_nLayer = original.m_nLayer;
    pCopy->m_bHidden = original.m_bHidden;
    pCopy->m_transform.m_localPosition = original.m_transform.m_localPosition;
    pCopy->m_transform.m_localRotation = original.m_transform.m_localRotation;
    pCopy->m_transform.m_localScale = original.m_transform.m_localScale;
    for (const auto& pComp : original.m_lstComponents) {
        if (pComp->m_bDestroyed) continue;
        auto pClone = pComp->Clone();
        if (!pClone) {
            Debug::LogWarning(std::string("Instantiate: component ") + pComp->TypeName() + " of " +
                              original.m_strName + " cannot be copied and is left out");
            continue;
        }
        pClone->m_pObject = pCopy.get();
        pCopy->m_lstComponents.push_back(std::move(pClone));
    }
    for (const auto& pChild : original.m_transform.m_lstChildren) {
        if (pChild->m_bDestroyed) continue;
        auto pChildCopy = CloneTree(*pChild);
        pChildCopy->m_transform.m_pParent = &pCopy->m_transform;
        pCopy->m_transform.AppendChild(std::move(pChildCopy));
    }
    return pCopy;
}

SceneObject* SceneObject::Instantiate(const SceneObject& original, Transform* pParent) {
    NoteStructureChange();
    if (pParent && !pParent->m_pObject->IsInScene()) {
        Debug::LogError("Instantiate: the parent is not in the scene");
        return nullptr;
    }
    std::shared_ptr<SceneObject> pCopy;
    if (original.m_pReserved && !original.m_pReserved->empty()) {
        // Taken from the back so that no other entry shifts. With 3 copies reserved, three calls
        // use them up and the fourth clones the tree.
        pCopy = std::move(original.m_pReserved->back());
        original.m_pReserved->pop_back();
    } else {
        pCopy = CloneTree(original, "(Clone)");
    }
    SceneObject* pRaw = pCopy.get();
    ActivityScope scope;
    std::vector<std::pair<SceneObject*, bool>>& lstBefore = scope.Lists().before;
    pCopy->CollectActivity(lstBefore);  // all inactive: not in the scene yet
    if (pParent) {
        pCopy->m_transform.m_pParent = pParent;
        pParent->AppendChild(std::move(pCopy));
    } else {
        // Set from the original's present world values, also for a copy reserved earlier. The
        // scale stays local, so a scaled parent of the original does not carry over to the new
        // root.
        pCopy->m_transform.m_localPosition = original.m_transform.position();
        pCopy->m_transform.m_localRotation = original.m_transform.rotation();
        pCopy->m_bSceneRoot = true;
        Scene().lstRoots.push_back(std::move(pCopy));
    }
    // CollectActivity has just cached "not in the scene" for the whole copy. Without this,
    // NotifyActivity would read the same answers as before and start nothing.
    NoteHierarchyChange(pRaw);  // the copy was asked about before it had a place
    pRaw->ListSubtree();
    NotifyActivity(lstBefore);
    return pRaw;
}

// Adds to what is left: 2 unused copies and a request for 3 give 5. The copies are owned by the
// original and go with it if they are never taken.
void SceneObject::ReserveClones(const SceneObject& original, size_t nCopies) {
    if (nCopies == 0) return;
    if (!original.m_pReserved) original.m_pReserved = std::make_unique<std::vector<std::shared_ptr<SceneObject>>>();
    original.m_pReserved->reserve(original.m_pReserved->size() + nCopies);
    for (size_t i = 0; i < nCopies; ++i) {
        std::shared_ptr<SceneObject> pCopy = CloneTree(original, "(Clone)");
        ReadyRendererInstances(*pCopy);
        original.m_pReserved->push_back(std::move(pCopy));
    }
}

// A copy taken mid-fight gets its tint or fade: its renderers' first instances are made with it.
void SceneObject::ReadyRendererInstances(SceneObject& object) {
    for (const auto& pComp : object.m_lstComponents)
        if (auto* pRenderer = dynamic_cast<Renderer*>(pComp.get())) pRenderer->ReadyInstance();
    for (const auto& pChild : object.m_transform.m_lstChildren) ReadyRendererInstances(*pChild);
}

size_t SceneObject::ReservedClones(const SceneObject& original) {
    return original.m_pReserved ? original.m_pReserved->size() : 0;
}

// Only the pending mark is set, on this object alone. It and its children stay in the tree and the
// list, and keep running, until the queue is drained. A second call finds the mark and queues
// nothing.
void SceneObject::Destroy(SceneObject* pObject) {
    if (!pObject || pObject->IsDestroyed()) return;
    pObject->m_bDestroyPending = true;
    Scene().lstDestroyObjects.push_back(pObject->weak_from_this());
}

void SceneObject::Destroy(Component* pComponent) {
    if (!pComponent || pComponent->m_bDestroyed) return;
    // No mark is set here, so the component still reads as live until the drain and may be queued
    // twice; the drain skips entries that are gone or already destroyed.
    Scene().lstDestroyComponents.push_back(pComponent->weak_from_this());
}

void SceneObject::DestroyImmediate(SceneObject* pObject) {
    // Tests m_bDestroyed and not IsDestroyed(), so an object already waiting in the queue can
    // still be destroyed now. Its queue entry then does nothing.
    if (!pObject || pObject->m_bDestroyed) return;
    pObject->DestroyNow();
}

namespace {

// A copy of a child or component list to walk while the walk changes the original, in storage
// kept from earlier walks: destroying a tree every frame (a world's cleanup, actors that die)
// then allocates nothing. One pool per element type and thread; nested walks take one each.
template <typename T>
struct ScratchList {
    explicit ScratchList(const std::vector<std::shared_ptr<T>>& lstFrom) {
        auto& pool = Pool();
        if (!pool.empty()) {
            items = std::move(pool.back());
            pool.pop_back();
        }
        items.assign(lstFrom.begin(), lstFrom.end());
    }
    ~ScratchList() {
        // Emptied before it goes back to the pool, so that pooled storage keeps no object or
        // component alive.
        items.clear();
        Pool().push_back(std::move(items));
    }
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;
    static std::vector<std::vector<std::shared_ptr<T>>>& Pool() {
        thread_local std::vector<std::vector<std::shared_ptr<T>>> pool;
        return pool;
    }
    std::vector<std::shared_ptr<T>> items;
};

}  // namespace

// Goes from the bottom up: children first, then this object's components, and last the owner's
// reference. When a component's destroy callback runs, the children that existed at the start are
// already gone.
void SceneObject::DestroyNow() {
    // The parent or the root list may hold the only reference, and it is dropped near the end
    // while members are still in use.
    auto pKeep = shared_from_this();
    if (m_bDestroyed) return;
    NoteStructureChange();
    // Read before m_bDestroyed is set, since a destroyed root no longer counts as in the scene and
    // its components would then miss their destroy callbacks.
    const bool bInScene = IsInScene();
    {
        // Each child takes itself out of m_lstChildren as it is destroyed, so the loop walks a
        // copy.
        ScratchList<SceneObject> lstChildren(m_transform.m_lstChildren);
        for (const auto& pChild : lstChildren.items) pChild->DestroyNow();
    }
    m_bDestroyed = true;
    if (bInScene) UnlistSubtree();  // a child made during the children's destruction goes with it
    {
        ScratchList<Component> lstComps(m_lstComponents);
        for (const auto& pComp : lstComps.items) {
            if (bInScene) pComp->CallDestroy();
            else pComp->m_pObject = nullptr;
        }
    }
    m_lstComponents.clear();
    if (m_transform.m_pParent) m_transform.m_pParent->TakeChild(&m_transform);
    else TakeRoot(this);
    NoteHierarchyChange(this);
}

void SceneObject::DontDestroyOnLoad(SceneObject* pObject) {
    if (!pObject) return;
    SceneObject* p = pObject;
    while (p->m_transform.m_pParent) p = p->m_transform.m_pParent->m_pObject;
    p->m_bPersistent = true;
}

SceneObject* SceneObject::Find(std::string_view strNameOrPath) {
    if (strNameOrPath.empty()) return nullptr;
    const auto lstRoots = Scene().lstRoots;
    const size_t nSlash = strNameOrPath.find('/');
    // Any slash makes this a path: "A/B/C" looks for a root "A" and asks its transform for "B/C".
    // When several roots share the name, one without that path does not end the search.
    if (nSlash != std::string_view::npos) {
        const std::string_view strRoot = strNameOrPath.substr(0, nSlash);
        for (const auto& pRoot : lstRoots) {
            if (pRoot->IsDestroyed() || pRoot->m_bHidden || pRoot->m_strName != strRoot) continue;
            Transform* t = pRoot->m_transform.Find(strNameOrPath.substr(nSlash + 1));
            if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
        }
        return nullptr;
    }
    SceneObject* pFound = nullptr;
    for (const auto& pRoot : lstRoots) {
        // A hidden root closes off its whole tree. A hidden object further down is only passed
        // over itself, and its children can still be found.
        if (pRoot->m_bHidden) continue;
        pRoot->VisitSubtree(false, [&](const SceneObject& o) {
            if (!o.IsDestroyed() && !o.m_bHidden && o.m_strName == strNameOrPath) {
                pFound = const_cast<SceneObject*>(&o);
                return false;
            }
            return true;
        });
        if (pFound) break;
    }
    return pFound;
}

std::vector<SceneObject*> SceneObject::Roots() {
    std::vector<SceneObject*> lst;
    for (const auto& p : Scene().lstRoots) lst.push_back(p.get());
    return lst;
}

size_t SceneObject::LiveCount() {
    size_t n = 0;
    for (const auto& p : Scene().lstRoots) n += CountSubtree(*p);
    return n;
}

void SceneObject::LoadScene() {
    // DestroyNow changes the root list, so a copy is walked; it also keeps a root valid that
    // another root's callback has destroyed first. Roots made by callbacks during the loop are not
    // in the copy and survive it.
    const auto lstRoots = Scene().lstRoots;
    for (const auto& p : lstRoots)
        if (!p->m_bPersistent) p->DestroyNow();
}

void SceneObject::ProcessDestroyQueue() {
    // Components first, then objects; destroying may queue more for the next frame. The queues
    // swap with scratch lists that keep their storage: a steady frame with a few destroys
    // allocates nothing.
    static std::vector<std::weak_ptr<Component>> s_lstComps;
    static std::vector<std::weak_ptr<SceneObject>> s_lstObjects;
    static bool s_bDraining = false;
    if (s_bDraining) return;  // a destroy callback reaching here again: the outer call drains
    struct Draining {
        Draining() { s_bDraining = true; }
        ~Draining() {  // also when a callback throws: the next frame drains again
            s_lstComps.clear();
            s_lstObjects.clear();
            s_bDraining = false;
        }
    } draining;
    auto& lstComps = s_lstComps;
    // The scratch list must be empty here, because its content becomes the new queue. A component
    // queued by a callback from now on lands there and waits for the next call.
    lstComps.swap(Scene().lstDestroyComponents);
    for (auto& wp : lstComps) {
        auto p = wp.lock();
        if (!p || p->m_bDestroyed) continue;
        SceneObject* pOwner = p->m_pObject;
        // Outside the scene no life cycle has run, so no callback is due; the component is only
        // marked and unlisted.
        if (pOwner && pOwner->IsInScene()) p->CallDestroy();
        else {
            p->m_bDestroyed = true;
            UnlistComponent(p.get());
        }
        NoteStructureChange();
        if (pOwner) pOwner->RemoveComponent(p.get());
        p->m_pObject = nullptr;
    }
    lstComps.clear();
    auto& lstObjects = s_lstObjects;
    // Swapped only after the components are done, so an object that one of their callbacks queued
    // is still destroyed in this call. Objects queued during the loop below wait for the next.
    lstObjects.swap(Scene().lstDestroyObjects);
    for (auto& wp : lstObjects)
        if (auto p = wp.lock()) p->DestroyNow();
}

void SceneObject::CollectSubtree(const SceneObject& o, std::vector<std::shared_ptr<Component>>& lstOut) {
    if (o.m_bDestroyed) return;
    for (const auto& p : o.m_lstComponents)
        if (!p->m_bDestroyed) lstOut.push_back(p);
    for (const auto& pChild : o.m_transform.m_lstChildren) CollectSubtree(*pChild, lstOut);
}

// Appends without clearing, so the caller passes an empty list if it wants only these.
void SceneObject::CollectSceneComponents(std::vector<std::shared_ptr<Component>>& lstOut) {
    for (const auto& pRoot : Scene().lstRoots) CollectSubtree(*pRoot, lstOut);
}

void SceneObject::CollectActiveComponents(std::vector<std::shared_ptr<Component>>& lstOut) {
    // The visit only reads the tree: the roots need no copy.
    for (const auto& pRoot : Scene().lstRoots) {
        pRoot->VisitSubtree(false, [&](const SceneObject& o) {
            for (const auto& p : o.m_lstComponents)
                if (!p->m_bDestroyed) lstOut.push_back(p);
            return true;
        });
    }
}

// -- the component list --

void SceneObject::UnlistComponent(Component* pComponent) {
    // A negative node means the component is not in the list, so a second call does not lower the
    // counts twice.
    if (pComponent->m_nListNode < 0) return;
    ComponentList::Instance().Remove(pComponent);
    // The counts are reached through the owner, so this must run before m_pObject is cleared.
    if (SceneObject* pOwner = pComponent->m_pObject) {
        --pOwner->m_nListed;
        pOwner->AddListedUpward(-1);
    }
}

void SceneObject::AddListedUpward(int32_t nDelta) {
    // Starts at the parent; the object's own count is the caller's to set. The sum is signed
    // because nDelta may be negative: 5 and -2 give 3.
    for (Transform* t = m_transform.m_pParent; t != nullptr; t = t->m_pParent)
        t->m_pObject->m_nListed = static_cast<uint32_t>(static_cast<int64_t>(t->m_pObject->m_nListed) + nDelta);
}

// An object's components precede its children in the walk, so the last entry lies in the last
// child that has one, and in the object's own components only when no child has. With components A
// and B, a child holding C and a last child holding none, the answer is C.
Component* SceneObject::LastListedIn(const SceneObject& o) {
    const SceneObject* p = &o;
    while (p->m_nListed != 0) {
        const auto& lstChildren = p->m_transform.m_lstChildren;
        const SceneObject* pDeeper = nullptr;
        for (auto it = lstChildren.rbegin(); it != lstChildren.rend() && pDeeper == nullptr; ++it)
            if ((*it)->m_nListed != 0) pDeeper = it->get();
        if (pDeeper != nullptr) {
            p = pDeeper;
            continue;
        }
        for (auto it = p->m_lstComponents.rbegin(); it != p->m_lstComponents.rend(); ++it)
            if ((*it)->m_nListNode >= 0) return it->get();
        return nullptr;  // m_nListed out of step; not reached
    }
    return nullptr;
}

// Tries the nearest earlier sibling with entries, then the parent's own components, which come
// right before its first child, then repeats one level up. Null means nothing in the walk comes
// before.
Component* SceneObject::ListedBefore(const SceneObject& o) {
    const SceneObject* p = &o;
    for (;;) {
        const Transform* pParent = p->m_transform.m_pParent;
        const auto& lstSiblings = pParent ? pParent->m_lstChildren : Scene().lstRoots;
        // From the back: what is placed anew (a clone, a pooled effect) mostly goes last.
        size_t nAt = lstSiblings.size();
        while (nAt > 0 && lstSiblings[nAt - 1].get() != p) --nAt;
        // nAt is one past p's index. For p at index 2 it is 3, i starts at 2, and the body sees 1,
        // then 0. If p is not found, nAt is 0 and the loop does not run.
        for (size_t i = nAt > 0 ? nAt - 1 : 0; i-- > 0;)
            if (lstSiblings[i]->m_nListed != 0) return LastListedIn(*lstSiblings[i]);
        if (pParent == nullptr) return nullptr;
        p = pParent->m_pObject;
        for (auto it = p->m_lstComponents.rbegin(); it != p->m_lstComponents.rend(); ++it)
            if ((*it)->m_nListNode >= 0) return it->get();
    }
}

// The new entry goes behind this object's last listed component, and so ahead of entries that its
// children already have. Only when the object has none listed is the place searched for outside
// it.
void SceneObject::ListComponent(Component* pComponent) {
    if (m_bDestroyed || pComponent->m_bDestroyed || pComponent->m_nListNode >= 0) return;
    const Component* pAfter = nullptr;
    for (auto it = m_lstComponents.rbegin(); it != m_lstComponents.rend() && pAfter == nullptr; ++it)
        if (it->get() != pComponent && (*it)->m_nListNode >= 0) pAfter = it->get();
    if (pAfter == nullptr) pAfter = ListedBefore(*this);
    ComponentList::Instance().InsertAfter(pComponent, pAfter);
    ++m_nListed;
    AddListedUpward(1);
}

// The place is searched for once; LinkSubtree then moves pAfter along, so each entry goes behind
// the one just linked. The subtree must be unlisted, because entries found in place are not
// counted and m_nListed is overwritten.
void SceneObject::ListSubtree() {
    const Component* pAfter = ListedBefore(*this);
    const uint32_t n = LinkSubtree(*this, pAfter);
    AddListedUpward(static_cast<int32_t>(n));
}

void SceneObject::UnlistSubtree() {
    const uint32_t n = UnlinkSubtree(*this);
    AddListedUpward(-static_cast<int32_t>(n));
}

uint32_t SceneObject::LinkSubtree(SceneObject& o, const Component*& pAfter) {
    uint32_t n = 0;
    if (!o.m_bDestroyed) {
        for (const auto& p : o.m_lstComponents) {
            if (p->m_bDestroyed || p->m_nListNode >= 0) continue;
            ComponentList::Instance().InsertAfter(p.get(), pAfter);
            pAfter = p.get();
            ++n;
        }
        for (const auto& pChild : o.m_transform.m_lstChildren) n += LinkSubtree(*pChild, pAfter);
    }
    o.m_nListed = n;
    return n;
}

// Unlike LinkSubtree, this does not stop at destroyed objects: DestroyNow sets m_bDestroyed before
// it unlists, and its entries would otherwise stay behind.
uint32_t SceneObject::UnlinkSubtree(SceneObject& o) {
    uint32_t n = 0;
    for (const auto& p : o.m_lstComponents) {
        if (p->m_nListNode < 0) continue;
        ComponentList::Instance().Remove(p.get());
        ++n;
    }
    for (const auto& pChild : o.m_transform.m_lstChildren) n += UnlinkSubtree(*pChild);
    o.m_nListed = 0;
    return n;
}

void SceneObject::DestroyAll() {
    const auto lstRoots = Scene().lstRoots;
    for (const auto& p : lstRoots) p->DestroyNow();
    // Cleared after the loop, so that whatever the destroy callbacks queued is dropped as well.
    Scene().lstDestroyComponents.clear();
    Scene().lstDestroyObjects.clear();
}

}  // namespace Platform
