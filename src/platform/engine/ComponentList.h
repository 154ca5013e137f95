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
//
// The frame's calls do not walk the list: each phase (Update, LateUpdate, routines) keeps its own
// array of the live entries with work in it, in list order by the entries' order labels, brought
// up to date whenever an entry's flags change (enabled, object (de)activated, listed, retired,
// unlinked). A battle's pools keep most entries idle, and a large battle's whole list would not
// stay in the cache from one frame to the next.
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
    // hidden objects, components without routines) without reading them. kObjectActive and
    // kEnabled are exact while the entry is listed (the frame's calls trust them); kRoutines may
    // be set when the answer is no (the walk then asks the component), never clear when it is yes.
    // A retired entry has them all: its component changes unseen, and the walks ask it.
    enum Flag : uint8_t {
        kObjectActive = 1,  // its object is active in the scene
        kEnabled = 2,
        kRoutines = 4,      // it has started routines (cleared by the walk once they are over)
        kFrameCalls = 8,    // HasFrameCalls
        kLateCalls = 16,    // HasFrameCalls and HasLateUpdate
        kAll = 31,
        kResting = 32,      // the component rests: the Update walk passes over it (Component::SetUpdateResting)
        kLateResting = 64,  // its LateUpdate is the base one: the late walk passes over it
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
    // The frame's calls of one phase: Run(fn) calls fn(c, bAsk) on every entry the frame began
    // with whose component has calls of that phase and is live (enabled, its object active in the
    // scene), in order, from the phase's own list of those entries, so that neither the idle
    // entries (a pool's hidden objects, renderers) nor the live ones' components and objects are
    // read to decide. fn may change anything: the walk goes on after the last entry it called,
    // and calls an entry ahead of it that became live meanwhile, as the walk of a copy of the
    // scene did. An exception from fn leaves Run; Run again goes on after that entry.
    // bAsk: the entry was taken out during the frame (its component moved or died); fn asks the
    // component itself (c then still lives: the list holds it until the frame ends).
    // The routine phase: the entries with kObjectActive and kRoutines (its fn asks the component).
    enum Phase : uint8_t { kUpdatePhase = 0, kLatePhase = 1, kRoutinePhase = 2, kPhases = 3 };
private:
    struct PhaseList;
public:
    class Walk {
    public:
        Walk(ComponentList& list, const FrameMark& mark, Phase ePhase)
            : m_list(list), m_phase(list.m_aPhases[ePhase]), m_nSerial(mark.nSerial), m_nEpoch(list.m_nLabelEpoch) {}
        template <class Fn>
        void Run(Fn&& fn);

    private:
        ComponentList& m_list;
        PhaseList& m_phase;
        uint64_t m_nSerial;      // the frame's: its own entries are passed over
        uint64_t m_nEpoch;       // the labels' when m_nLast was read
        uint64_t m_nLast = 0;    // the order of the last entry called
        int32_t m_nLastNode = -1;  // and its node, linked until the outermost frame ends; -1: none yet
    };

    // -- tests --
    std::vector<Component*> Listed() const;  // the components listed now, in order, without ghosts
    size_t NodeCount() const { return m_nLinked; }  // linked entries, ghosts and removed included
    void Reset();  // everything unlisted at once; only between frames

private:
    // The links and flags apart from the rest: walked whole only to relabel (rarely) and by tests.
    struct Link {
        int32_t nNext = -1;
        uint8_t nFlags = kAll;
    };
    struct Node {
        Component* pComp = nullptr;  // null once the component died during a frame
        int32_t nPrev = -1;
        uint8_t nCalls = 0;          // kFrameCalls, kLateCalls of the component's type, for its life
        uint8_t aSlots[kPhases] = {kGone, kGone, kGone};  // the kind of its slot in each phase; kGone: none
        uint64_t nAdded = 0;         // the serial current when the entry was made
        uint64_t nRetired = UINT64_MAX;  // the serial current when it was taken out; MAX: listed
        uint64_t nOrder = 0;         // grows along the list; spaced out again when it runs short
    };
    // Every change of a linked entry's flags goes through here, which keeps m_nWithRoutines and
    // the phases' lists of live entries.
    void SetFlags(int32_t nNode, uint8_t nFlags) {
        Link& link = m_lstLinks[static_cast<size_t>(nNode)];
        if ((link.nFlags & kRoutines) != 0) --m_nWithRoutines;
        if ((nFlags & kRoutines) != 0) ++m_nWithRoutines;
        const uint8_t nChanged = static_cast<uint8_t>(link.nFlags ^ nFlags);
        const uint8_t nEither = static_cast<uint8_t>(link.nFlags | nFlags);
        link.nFlags = nFlags;
        // Only entries with frame calls or routines have slots: most (renderers, sounds) have none.
        if ((nChanged & (kObjectActive | kEnabled | kRoutines | kResting | kLateResting)) != 0 &&
            (m_lstNodes[static_cast<size_t>(nNode)].nCalls != 0 || (nEither & kRoutines) != 0))
            Sync(nNode);
    }

    // A phase's entries to call, in list order: lstSlots sorted, with the slots of entries gone
    // idle left in place (kGone) until the next merge; entries that became live since go to
    // lstAdded, merged in when a frame begins or when it grows long. A walk reads both.
    enum SlotKind : uint8_t { kGone = 0, kLive = 1, kAsk = 2 };
    struct Slot {
        uint64_t nOrder;     // the entry's order label when the slot was made (labels keep order)
        Component* pComp;    // kLive: the component; otherwise not read
        uint64_t nAdded;     // the entry's serial: a walk passes over its own frame's entries
        int32_t nNode;
        uint8_t nKind;
    };
    struct PhaseList {
        std::vector<Slot> lstSlots;
        std::vector<Slot> lstAdded;
        std::vector<Slot> lstMerge;  // scratch of SortNewlyAdded, keeps its storage
        size_t nGone = 0;            // kGone slots in lstSlots
        size_t nAddedSorted = 0;     // lstAdded's first slots that are in order
        uint64_t nEdits = 0;         // grows whenever a slot may have changed its position
        void SortAdded() {
            if (nAddedSorted != lstAdded.size()) SortNewlyAdded();
        }
        void SortNewlyAdded();
    };
    static size_t UpperBound(const std::vector<Slot>& lst, uint64_t nOrder) {
        size_t nLo = 0, nHi = lst.size();
        while (nLo < nHi) {
            const size_t nMid = (nLo + nHi) / 2;
            if (lst[nMid].nOrder <= nOrder) nLo = nMid + 1;
            else nHi = nMid;
        }
        return nLo;
    }
    // The slot kind entry nNode wants in the phase now (linked: false as it is unlinked).
    SlotKind Wanted(int32_t nNode, Phase ePhase, bool bLinked) const;
    // Brings the entry's slots in every phase to what it wants; called on every change of its
    // flags, when it is linked, retired and unlinked.
    void Sync(int32_t nNode, bool bLinked = true);
    // The entry's slot in the phase: the one it holds (bHeld), else a gone one of it to take again.
    Slot* FindSlot(PhaseList& phase, int32_t nNode, bool bHeld);
    // lstAdded merges into lstSlots at this length: a walk reads both, a merge the whole list.
    static size_t AddedRoom(const PhaseList& phase) { return 64 + phase.lstSlots.size() / 8; }
    // Gone slots cost the walks a look each; kept, a resting entry that wakes takes its own
    // again in place (no new slot, no merge). They go once they are this many.
    static size_t GoneRoom(const PhaseList& phase) { return 16 + phase.lstSlots.size() / 4; }
    void Merge(PhaseList& phase);     // lstAdded into lstSlots, dropping kGone slots
    void Label(int32_t nNode);        // an order label between the neighbours' labels
    void Relabel();                   // every linked entry spaced out again, the slots following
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
    PhaseList m_aPhases[kPhases];    // by Phase
    uint64_t m_nLabelEpoch = 0;  // grows with every Relabel
    size_t m_nDepth = 0;         // frames running now
    uint64_t m_nSerial = 1;    // grows with every frame
    uint64_t m_nRunning = 0;   // serial of the innermost running frame; 0: between frames
};

template <class Fn>
void ComponentList::Walk::Run(Fn&& fn) {
    PhaseList& phase = m_phase;
    const uint64_t nSerial = m_nSerial;
    for (;;) {
        // At the start, or slots came, or the lists were merged or relabelled: find the place.
        if (m_nLastNode >= 0 && m_list.m_nLabelEpoch != m_nEpoch) m_nLast = m_list.m_lstNodes[static_cast<size_t>(m_nLastNode)].nOrder;
        m_nEpoch = m_list.m_nLabelEpoch;
        phase.SortAdded();
        const uint64_t nEdits = phase.nEdits;
        const Slot* pSlot = phase.lstSlots.data() + (m_nLastNode >= 0 ? UpperBound(phase.lstSlots, m_nLast) : 0);
        const Slot* const pSlotsEnd = phase.lstSlots.data() + phase.lstSlots.size();
        const Slot* pAdded = phase.lstAdded.data() + (m_nLastNode >= 0 ? UpperBound(phase.lstAdded, m_nLast) : 0);
        const Slot* const pAddedEnd = phase.lstAdded.data() + phase.lstAdded.size();
        // One entry: false when the lists changed under the call (the place is found again).
        // Few values live across the call: a walk of the live entries is mostly this.
        const auto visit = [&](const Slot& slot) {
            if (slot.nAdded >= nSerial || slot.nKind == kGone) return true;  // gone, or this frame's own
            m_nLast = slot.nOrder;
            m_nLastNode = slot.nNode;
            if (slot.nKind == kLive) {
                fn(*slot.pComp, false);
            } else {
                const Node& node = m_list.m_lstNodes[static_cast<size_t>(slot.nNode)];
                if (node.nRetired < nSerial || node.pComp == nullptr) return true;
                fn(*node.pComp, true);
            }
            return phase.nEdits == nEdits;
        };
        bool bChanged = false;
        // Both lists in order; then, as in most frames (nothing waits to be merged), one list alone.
        while (pAdded != pAddedEnd && !bChanged) {
            if (pSlot != pSlotsEnd && pSlot->nOrder <= pAdded->nOrder) bChanged = !visit(*pSlot++);
            else bChanged = !visit(*pAdded++);
        }
        while (pSlot != pSlotsEnd && !bChanged) bChanged = !visit(*pSlot++);
        if (!bChanged) return;
    }
}

}  // namespace Platform
