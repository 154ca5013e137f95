#pragma once
#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"

namespace Platform {

// An object of the scene: name, activity, layer and the persistent flag, one Transform and its
// components. Roots are owned by the scene; children by their parent's transform. An object made
// with CreateTemplate is outside the scene (a prefab template): no life cycle runs on it until
// Instantiate copies it into the scene. Main thread only.
// A raw SceneObject* is valid until the object is destroyed; code that keeps one across frames
// keeps Weak() instead.
class SceneObject : public std::enable_shared_from_this<SceneObject> {
public:
    // -- scene --
    // A new active root of the scene (or a child of pParent). The scene owns it.
    static SceneObject* Create(const std::string& strName, Transform* pParent = nullptr);
    // A hidden root that survives scene loads: the host of a manager's multi-frame loads.
    static SceneObject* CreatePersistentHost(const std::string& strName);
    // An object outside the scene, owned by the caller (prefab assets, tests).
    static std::shared_ptr<SceneObject> CreateTemplate(const std::string& strName);
    // A deep copy of the object with its children and components, placed under pParent (local
    // values kept) or as a root (at the original's world position and rotation). The copy of
    // the top object is named with "(Clone)" appended, as the engine does. Then the copy's life
    // cycle starts (Awake, OnEnable) where it is active.
    static SceneObject* Instantiate(const SceneObject& original, Transform* pParent = nullptr);
    // Makes nCopies more copies of a template ahead of time (at a load), kept with the template
    // outside the scene, not yet alive: Instantiate then takes one of them instead of copying
    // the tree in the middle of a frame, and behaves as it would otherwise. For templates that
    // stay as loaded (prefab assets): a copy reflects the template as it was when reserved. Its
    // renderers' first material instances are made ready with it (Renderer::ReadyInstance).
    static void ReserveClones(const SceneObject& original, size_t nCopies);
    static size_t ReservedClones(const SceneObject& original);  // copies not yet taken
    // Destroys at the end of the current frame (the object reads as destroyed at once).
    static void Destroy(SceneObject* pObject);
    static void Destroy(Component* pComponent);
    static void DestroyImmediate(SceneObject* pObject);
    static void DontDestroyOnLoad(SceneObject* pObject);  // marks the object's root persistent
    // The first active, visible object by name, or by path from a root ("Root/Child").
    static SceneObject* Find(std::string_view strNameOrPath);
    static std::vector<SceneObject*> Roots();
    static size_t LiveCount();  // objects in the scene, children included
    // A scene change: every root that is not persistent is destroyed now.
    static void LoadScene();

    // -- frame driver and tests --
    static void ProcessDestroyQueue();
    static void CollectActiveComponents(std::vector<std::shared_ptr<Component>>& lstOut);
    // Every live component of the scene, active or not, in walk order (roots in order; per
    // object its components, then its children depth-first). ComponentList keeps this order as
    // the scene changes; this walk stays as its reference.
    static void CollectSceneComponents(std::vector<std::shared_ptr<Component>>& lstOut);
    // Grows whenever the set or order of components CollectSceneComponents would give may have
    // changed (objects and components made, destroyed, moved), so a caller may keep the list
    // between frames. (De)activation does not count: it changes no membership.
    static uint64_t StructureVersion();
    static void NoteStructureChange();
    static void DestroyAll();  // every root, persistent ones too
    // A component that goes out of the walk (destroyed) leaves ComponentList at once.
    static void UnlistComponent(Component* pComponent);

    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return m_strName; }
    void SetName(const std::string& strName) { m_strName = strName; }
    Transform* transform() { return &m_transform; }
    const Transform* transform() const { return &m_transform; }
    bool activeSelf() const { return m_bActiveSelf; }
    bool activeInHierarchy() const;
    void SetActive(bool bActive);
    int layer() const { return m_nLayer; }
    void SetLayer(int nLayer) { m_nLayer = nLayer; }
    bool IsPersistent() const;   // the root survives LoadScene
    bool IsHidden() const { return m_bHidden; }
    void SetHidden(bool bHidden) { m_bHidden = bHidden; }
    bool IsInScene() const;  // under a scene root that is not destroyed
    // activeInHierarchy() && IsInScene(), worked out once: every component's frame call asks it.
    bool ActiveInScene() const {
        if (m_nHierarchyStamp != s_nHierarchyVersion) RefreshHierarchy();
        return m_bActiveInHierarchy && m_bInScene;
    }
    bool IsDestroyed() const { return m_bDestroyed || m_bDestroyPending; }
    std::weak_ptr<SceneObject> Weak() { return weak_from_this(); }

    // -- components --
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto p = std::make_shared<T>(std::forward<Args>(args)...);
        T* pRaw = p.get();
        AttachComponent(std::move(p));
        return pRaw;
    }
    Component* AttachComponent(std::shared_ptr<Component> pComponent);
    // The exact type is matched by typeid first: game code asks for its components every frame,
    // and a dynamic_cast that fails walks the whole class graph. A final T needs nothing more.
    template <class T>
    T* GetComponent() const {
        for (const auto& p : m_lstComponents) {
            const Component& c = *p;
            if (c.IsDestroyed()) continue;
            if (typeid(c) == typeid(T)) return static_cast<T*>(p.get());
            if constexpr (!std::is_final_v<T>) {
                if (auto* pT = dynamic_cast<T*>(p.get())) return pT;
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> lst;
        for (const auto& p : m_lstComponents)
            if (auto* pT = dynamic_cast<T*>(p.get()); pT && !p->IsDestroyed()) lst.push_back(pT);
        return lst;
    }
    // This object first, then its descendants depth-first; inactive ones only when asked.
    template <class T>
    T* GetComponentInChildren(bool bIncludeInactive = false) const {
        T* pFound = nullptr;
        VisitSubtree(bIncludeInactive, [&](const SceneObject& o) {
            pFound = o.GetComponent<T>();
            return pFound == nullptr;
        });
        return pFound;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool bIncludeInactive = false) const {
        std::vector<T*> lst;
        VisitSubtree(bIncludeInactive, [&](const SceneObject& o) {
            for (T* p : o.GetComponents<T>()) lst.push_back(p);
            return true;
        });
        return lst;
    }
    const std::vector<std::shared_ptr<Component>>& components() const { return m_lstComponents; }

private:
    friend class Transform;
    struct Token {};
public:
    SceneObject(Token, const std::string& strName);  // use Create / CreateTemplate
    SceneObject(Token, std::string&& strName);
private:
    // Calls fnVisit on this object and its descendants until it returns false.
    bool VisitSubtree(bool bIncludeInactive, const std::function<bool(const SceneObject&)>& fnVisit) const;
    void DestroyNow();
    void RemoveComponent(Component* pComponent);
    // activeInHierarchy and IsInScene are asked for every component several times a frame: they
    // are kept per object and worked out again, from the parent's, after any change of activity,
    // parent or scene root of the object or one above it (NoteHierarchyChange), when next asked.
    void RefreshHierarchy() const;
    static uint64_t s_nHierarchyVersion;  // objects start at stamp 0: stale until first asked
    // pSubtree: the top of what changed; only it and what lies under it are worked out again,
    // so one effect shown or hidden leaves the cached answers of every other object standing.
    // Null: anything may have changed.
    static void NoteHierarchyChange(const SceneObject* pSubtree);
    static void CollectSubtree(const SceneObject& o, std::vector<std::shared_ptr<Component>>& lstOut);
    // ComponentList follows the walk of CollectSceneComponents: these place and take out entries
    // as objects and components come, go and move, using m_nListed to step over empty subtrees.
    static Component* LastListedIn(const SceneObject& o);  // the subtree's last entry; null: none
    static Component* ListedBefore(const SceneObject& o);  // the walk's last entry before o's own
    void ListComponent(Component* pComponent);             // pComponent: the last of this object's
    void ListSubtree();    // this subtree, unlisted, is in the scene at its place now
    void UnlistSubtree();  // before the subtree moves or goes
    static uint32_t LinkSubtree(SceneObject& o, const Component*& pAfter);
    static uint32_t UnlinkSubtree(SceneObject& o);
    void AddListedUpward(int32_t nDelta);  // this object's ancestors
    // strSuffix is appended to the top copy's name (the children keep theirs).
    static std::shared_ptr<SceneObject> CloneTree(const SceneObject& original, std::string_view strSuffix = {});
    static void ReadyRendererInstances(SceneObject& object);
    // Runs OnEnable/OnDisable (and a first Awake) where activity changed in this subtree.
    void CollectActivity(std::vector<std::pair<SceneObject*, bool>>& lstOut);
    static void NotifyActivity(const std::vector<std::pair<SceneObject*, bool>>& lstBefore);

    // The state that every liveness and activity check reads comes first: in the line of the
    // shared owner's counts, which the weak handles to this object read just before.
    bool m_bActiveSelf = true;
    bool m_bHidden = false;
    bool m_bPersistent = false;     // meaningful on roots
    bool m_bSceneRoot = false;      // a root owned by the scene (not a template)
    bool m_bDestroyed = false;
    bool m_bDestroyPending = false;
    mutable bool m_bActiveInHierarchy = false;
    mutable bool m_bInScene = false;
    mutable uint64_t m_nHierarchyStamp = 0;     // the hierarchy version the two above are of; 0: never
    int m_nLayer = 0;
    uint32_t m_nListed = 0;  // ComponentList entries of this subtree (this object's and below)
    // Then the transform, whose world position the frame reads up the parents: right behind the
    // state above, so that a liveness check and a position take two lines of the object, not four.
    Transform m_transform{this};
    std::vector<std::shared_ptr<Component>> m_lstComponents;
    std::string m_strName;  // last: destroyed first, when the destructor has detached the components
    // A template's copies made ahead (ReserveClones), each a whole tree outside the scene; null
    // on every object that was never reserved for.
    mutable std::unique_ptr<std::vector<std::shared_ptr<SceneObject>>> m_pReserved;
};

inline bool Component::Live() const { return m_bEnabled && !m_bDestroyed && m_pObject && m_pObject->ActiveInScene(); }

inline void Component::CallUpdateLive() {
    assert(Live());  // the list's flags are exact: a slip here would call a disabled or dead component
    if (!m_bStarted) {
        CallUpdate();  // Start may disable or destroy it: the full checks
        return;
    }
    Update();
}

inline void Component::CallLateUpdateLive() {
    assert(Live());
    if (m_bStarted) LateUpdate();  // not started: it became live after the frame's Update passed it
}

}  // namespace Platform
