#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"

namespace Platform {

// The scene's components in the order a walk of the scene gives them (the roots in order; per
// object its components in order, then its children depth-first), kept up to date as components
// and objects come, go and move, so that a frame never walks the tree. Inactive components stay
// listed: pools show and hide objects all the time, and that changes no membership. SceneObject
// says where an entry goes; this class only keeps the links. Main thread only.
//
// A frame (BeginFrame .. EndFrame) sees the list as it stood when the frame began, as the copy the
// frame used to take did: an entry added during the frame is passed over until the next frame; a
// component moved during the frame keeps its old place for this frame (the old entry stays as a
// ghost, the new one is passed over); a removed entry stays, its component held alive, until the
// outermost frame ends. No entry that a running walk may stand on is unlinked before then, so a
// callback may add, remove and move anything.
class ComponentList {
public:
    struct FrameMark {
        uint64_t nSerial;    // entries added at or after this serial are this frame's own
        uint64_t nOuter;     // the serial of the frame this one runs inside; 0: none
        size_t nDepth;       // 0 for the outermost frame
        // A walk visits the entries listed when its frame began: made before nSerial and not
        // taken out before it (a frame run from inside a callback sees the outer frame's moves).
    };

    // What an entry knows of its component, so that a walk passes over the idle ones (a pool's
    // hidden objects, components without routines) without reading them. A flag may be set when
    // the answer is no (the walk then asks the component itself), never clear when it is yes.
    enum Flag : uint8_t {
        kObjectActive = 1,  // its object is active in the scene
        kEnabled = 2,
        kRoutines = 4,      // it has started routines (cleared by the walk once they are over)
        kFrameCalls = 8,    // HasFrameCalls
        kLateCalls = 16,    // HasFrameCalls and HasLateUpdate
        kAll = 31,
    };

    static ComponentList& Instance();

    // -- scene (SceneObject) --
    // Lists pComp right after pAfter (null: at the head). pComp must not be listed; pAfter must be.
    void InsertAfter(Component* pComp, const Component* pAfter);
    void Remove(Component* pComp);  // no-op when not listed
    void Forget(Component* pComp);  // from the component's destructor: no handle can be taken any more
    // Sets or clears a flag on the component's entry; no-op when not listed.
    void SetFlag(const Component* pComp, Flag nFlag, bool bOn) {
        if (pComp->m_nListNode < 0) return;
        const Link& link = m_lstLinks[static_cast<size_t>(pComp->m_nListNode)];
        SetFlags(pComp->m_nListNode, bOn ? static_cast<uint8_t>(link.nFlags | nFlag) : static_cast<uint8_t>(link.nFlags & ~nFlag));
    }
    // False when no listed entry may have routines: the frame then leaves out the routine walk,
    // which in a battle finds none almost every frame.
    bool AnyRoutines() const { return m_nWithRoutines != 0; }

    // -- frame driver --
    FrameMark BeginFrame();
    void EndFrame(const FrameMark& mark);  // the outermost end drops ghosts and removed entries
    // fn(Component&) on every entry the frame began with that has all of nNeed, in order; fn
    // may change the list. fn(c) returning false clears kRoutines on c's entry.
    template <class Fn>
    void ForEach(const FrameMark& mark, uint8_t nNeed, Fn&& fn) {
        for (int32_t i = m_nHead; i >= 0; i = m_lstLinks[static_cast<size_t>(i)].nNext) {
            Component* pComp = Visited(mark, i, nNeed);
            if (pComp == nullptr) continue;
            if (!fn(*pComp) && pComp->m_nListNode == i)
                SetFlags(i, static_cast<uint8_t>(m_lstLinks[static_cast<size_t>(i)].nFlags & ~kRoutines));
        }
    }

    // As ForEach, for a need that includes kFrameCalls: over the frame's own list of the entries
    // with frame calls, so that the entries without (most of a battle's) are not even passed over.
    // The list is taken when the frame begins, and again only after an entry gained or lost
    // kFrameCalls; an entry that gains it during the frame is one being retired, whose component
    // has no frame calls of its own (or it had the flag already), so leaving it out changes nothing.
    // A need with kLateCalls walks the shorter list of the entries with a late update.
    template <class Fn>
    void ForEachWithFrameCalls(const FrameMark& mark, uint8_t nNeed, Fn&& fn) {
        const bool bLate = (nNeed & kLateCalls) != 0;
        nNeed = static_cast<uint8_t>(nNeed | kFrameCalls);
        // By position: a frame run from inside fn adds a level, and the levels' storage may move.
        for (size_t k = 0;; ++k) {
            const FrameLevel& level = m_lstFrameLevels[mark.nDepth];
            const std::vector<int32_t>& lst = bLate ? level.lstLate : level.lstNodes;
            if (k >= lst.size()) break;
            if (Component* pComp = VisitedByNode(mark, lst[k], nNeed)) fn(*pComp);
        }
    }

    // -- tests --
    std::vector<Component*> Listed() const;  // the components listed now, in order, without ghosts
    size_t NodeCount() const { return m_nLinked; }  // linked entries, ghosts and removed included
    void Reset();  // everything unlisted at once; only between frames

private:
    // What a walk reads at every entry, apart from the rest: the walks pass over most entries,
    // and in a large battle the whole list would not stay in the cache from one walk to the next.
    struct Link {
        int32_t nNext = -1;
        uint8_t nFlags = kAll;
    };
    struct Node {
        Component* pComp = nullptr;  // null once the component died during a frame
        int32_t nPrev = -1;
        uint8_t nFlags = kAll;       // the link's, again: the frame's own lists read the node alone
        uint64_t nAdded = 0;         // the serial current when the entry was made
        uint64_t nRetired = UINT64_MAX;  // the serial current when it was taken out; MAX: listed
    };
    // The component of entry i when a walk of the frame marked so visits it for nNeed, else null;
    // read before the walk calls it, since the node storage may grow during the call.
    Component* Visited(const FrameMark& mark, int32_t i, uint8_t nNeed) const {
        if ((m_lstLinks[static_cast<size_t>(i)].nFlags & nNeed) != nNeed) return nullptr;
        const Node& node = m_lstNodes[static_cast<size_t>(i)];
        if (node.nAdded >= mark.nSerial || node.nRetired < mark.nSerial) return nullptr;
        return node.pComp;  // null once the component died during the frame
    }
    // The same answer from the node alone, for the walks over the frame's own lists of entries
    // (in a large battle the link and the node are two more lines from memory per entry).
    Component* VisitedByNode(const FrameMark& mark, int32_t i, uint8_t nNeed) const {
        const Node& node = m_lstNodes[static_cast<size_t>(i)];
        if ((node.nFlags & nNeed) != nNeed) return nullptr;
        if (node.nAdded >= mark.nSerial || node.nRetired < mark.nSerial) return nullptr;
        return node.pComp;
    }
    // Every change of a linked entry's flags goes through here, which keeps m_nWithRoutines and
    // tells the frames' lists of entries with frame calls when they are out of date.
    void SetFlags(int32_t nNode, uint8_t nFlags) {
        Link& link = m_lstLinks[static_cast<size_t>(nNode)];
        if ((link.nFlags & kRoutines) != 0) --m_nWithRoutines;
        if ((nFlags & kRoutines) != 0) ++m_nWithRoutines;
        if (((link.nFlags ^ nFlags) & (kFrameCalls | kLateCalls)) != 0) ++m_nFrameCallsVersion;
        link.nFlags = nFlags;
        m_lstNodes[static_cast<size_t>(nNode)].nFlags = nFlags;
    }
    // One per frame nesting level: the entries with kFrameCalls (and apart those with kLateCalls), in list order, as of when a
    // frame at that level last began (taken again only when m_nFrameCallsVersion moved on).
    struct FrameLevel {
        std::vector<int32_t> lstNodes;
        std::vector<int32_t> lstLate;  // those of them with kLateCalls
        uint64_t nVersion = 0;
    };
    void Retire(int32_t nNode, Component* pKeep);  // unlinks now when no walk can stand on it
    void Unlink(int32_t nNode);

    std::vector<Link> m_lstLinks;                       // links are indices: the storage may grow
    std::vector<Node> m_lstNodes;                       // beside the links, entry for entry
    std::vector<int32_t> m_lstFree;
    std::vector<int32_t> m_lstRetired;                  // unlinked when the outermost frame ends
    std::vector<std::shared_ptr<Component>> m_lstKeep;  // components of retired entries, until then
    int32_t m_nHead = -1;
    size_t m_nLinked = 0;
    size_t m_nWithRoutines = 0;  // linked entries (ghosts included) with kRoutines set
    std::vector<FrameLevel> m_lstFrameLevels;
    size_t m_nDepth = 0;                 // frames running now
    uint64_t m_nFrameCallsVersion = 1;   // grows whenever an entry gains or loses kFrameCalls
    uint64_t m_nSerial = 1;    // grows with every frame
    uint64_t m_nRunning = 0;   // serial of the innermost running frame; 0: between frames
};

}  // namespace Platform
