#include "platform/engine/ComponentList.h"

#include <algorithm>
#include <iterator>

#include "platform/engine/SceneObject.h"

namespace Platform {

ComponentList& ComponentList::Instance() {
    // Never destroyed: components that outlive the scene at exit still unlist themselves.
    static ComponentList* s_pList = new ComponentList();
    return *s_pList;
}

void ComponentList::InsertAfter(Component* pComp, const Component* pAfter) {
    int32_t nNode;
    if (!m_lstFree.empty()) {
        nNode = m_lstFree.back();
        m_lstFree.pop_back();
    } else {
        nNode = static_cast<int32_t>(m_lstNodes.size());
        m_lstNodes.emplace_back();
        m_lstLinks.emplace_back();
    }
    Node& node = m_lstNodes[static_cast<size_t>(nNode)];
    Link& link = m_lstLinks[static_cast<size_t>(nNode)];
    node.pComp = pComp;
    node.nAdded = m_nSerial;
    node.nCalls = static_cast<uint8_t>(pComp->HasFrameCalls() ? (pComp->HasLateUpdate() ? kFrameCalls | kLateCalls : kFrameCalls) : 0);
    const int32_t nPrev = pAfter ? pAfter->m_nListNode : -1;
    const int32_t nNext = nPrev >= 0 ? m_lstLinks[static_cast<size_t>(nPrev)].nNext : m_nHead;
    node.nPrev = nPrev;
    link.nNext = nNext;
    if (nPrev >= 0) m_lstLinks[static_cast<size_t>(nPrev)].nNext = nNode;
    else m_nHead = nNode;
    if (nNext >= 0) m_lstNodes[static_cast<size_t>(nNext)].nPrev = nNode;
    pComp->m_nListNode = nNode;
    ++m_nLinked;
    Label(nNode);  // before the flags: the slots are placed by the label
    const SceneObject* pObject = pComp->gameObject();
    link.nFlags = 0;  // an unlinked entry counts for nothing
    SetFlags(nNode, static_cast<uint8_t>((pObject && pObject->activeInHierarchy() && pObject->IsInScene() ? kObjectActive : 0) |
                                        (pComp->enabled() ? kEnabled : 0) | (pComp->m_routines.IsIdle() ? 0 : kRoutines) |
                                        (pComp->m_bResting ? kResting : 0) | (pComp->m_bLateResting ? kLateResting : 0) | node.nCalls));
}

void ComponentList::Remove(Component* pComp) {
    const int32_t nNode = pComp->m_nListNode;
    if (nNode < 0) return;
    pComp->m_nListNode = -1;
    Retire(nNode, pComp);
}

void ComponentList::Forget(Component* pComp) {
    const int32_t nNode = pComp->m_nListNode;
    if (nNode < 0) return;
    pComp->m_nListNode = -1;
    m_lstNodes[static_cast<size_t>(nNode)].pComp = nullptr;
    Retire(nNode, nullptr);
}

void ComponentList::Retire(int32_t nNode, Component* pKeep) {
    // An entry made at or after the innermost running frame began is passed over by every walk
    // under way, so none stands on it.
    if (m_nRunning == 0 || m_lstNodes[static_cast<size_t>(nNode)].nAdded >= m_nRunning) {
        Unlink(nNode);
        return;
    }
    m_lstNodes[static_cast<size_t>(nNode)].nRetired = m_nSerial;
    SetFlags(nNode, kAll);  // its component changes unseen now: the walk asks it
    Sync(nNode);
    if (m_lstRetired.capacity() == 0) {
        // Room for a frame that retires a whole effect or two at once: the lists keep their
        // storage, and would otherwise grow a step at a time in mid-battle.
        constexpr size_t kRoom = 256;
        m_lstRetired.reserve(kRoom);
        m_lstKeep.reserve(kRoom);
    }
    m_lstRetired.push_back(nNode);
    if (pKeep != nullptr) {
        // The walk calls into this entry later in the frame; its owner may let go of it first.
        if (auto p = pKeep->weak_from_this().lock()) m_lstKeep.push_back(std::move(p));
        else m_lstNodes[static_cast<size_t>(nNode)].pComp = nullptr;
    }
}

void ComponentList::Unlink(int32_t nNode) {
    Node& node = m_lstNodes[static_cast<size_t>(nNode)];
    Link& link = m_lstLinks[static_cast<size_t>(nNode)];
    SetFlags(nNode, 0);
    Sync(nNode, false);  // after the flags, which sync a retired entry as still linked
    if (node.nPrev >= 0) m_lstLinks[static_cast<size_t>(node.nPrev)].nNext = link.nNext;
    else m_nHead = link.nNext;
    if (link.nNext >= 0) m_lstNodes[static_cast<size_t>(link.nNext)].nPrev = node.nPrev;
    node = Node{};
    link = Link{};
    m_lstFree.push_back(nNode);
    --m_nLinked;
}

ComponentList::FrameMark ComponentList::BeginFrame() {
    const FrameMark mark{++m_nSerial, m_nRunning, m_nDepth};
    m_nRunning = mark.nSerial;
    ++m_nDepth;
    // The walks read one list when nothing waits in the other, and a slot is found by halving.
    // Gone slots alone cost the walks a look each: they go once they are many.
    for (PhaseList& phase : m_aPhases)
        if (!phase.lstAdded.empty() || phase.nGone > GoneRoom(phase)) Merge(phase);
    return mark;
}

void ComponentList::EndFrame(const FrameMark& mark) {
    m_nRunning = mark.nOuter;
    m_nDepth = mark.nDepth;
    if (m_nRunning != 0) return;  // the outer frame's walks may still stand on retired entries
    for (const int32_t nNode : m_lstRetired) Unlink(nNode);
    m_lstRetired.clear();
    // Let go after unlinking: a destructor may list or unlist again. The storage is kept.
    std::vector<std::shared_ptr<Component>> lstKeep;
    lstKeep.swap(m_lstKeep);
    lstKeep.clear();
    if (m_lstKeep.empty()) lstKeep.swap(m_lstKeep);
}

std::vector<Component*> ComponentList::Listed() const {
    std::vector<Component*> lst;
    for (int32_t i = m_nHead; i >= 0; i = m_lstLinks[static_cast<size_t>(i)].nNext) {
        Component* p = m_lstNodes[static_cast<size_t>(i)].pComp;
        if (p != nullptr && p->m_nListNode == i) lst.push_back(p);
    }
    return lst;
}

void ComponentList::Reset() {
    for (int32_t i = m_nHead; i >= 0; i = m_lstLinks[static_cast<size_t>(i)].nNext)
        if (Component* p = m_lstNodes[static_cast<size_t>(i)].pComp; p != nullptr && p->m_nListNode == i) p->m_nListNode = -1;
    m_lstNodes.clear();
    m_lstLinks.clear();
    m_lstFree.clear();
    m_lstRetired.clear();
    m_lstKeep.clear();
    m_nHead = -1;
    m_nLinked = 0;
    m_nWithRoutines = 0;
    m_nRunning = 0;
    m_nDepth = 0;
    for (PhaseList& phase : m_aPhases) {
        phase.lstSlots.clear();
        phase.lstAdded.clear();
        phase.nGone = 0;
        phase.nAddedSorted = 0;
        ++phase.nEdits;
    }
}

// -- the phases' lists --

ComponentList::SlotKind ComponentList::Wanted(int32_t nNode, Phase ePhase, bool bLinked) const {
    const Node& node = m_lstNodes[static_cast<size_t>(nNode)];
    const uint8_t nType = ePhase == kUpdatePhase ? kFrameCalls : ePhase == kLatePhase ? kLateCalls : 0;
    if (!bLinked || (node.nCalls & nType) != nType) return kGone;
    // A retired entry stays where the running walks expect it, and they ask its component.
    if (node.nRetired != UINT64_MAX) return kAsk;
    const uint8_t nLive = ePhase == kRoutinePhase ? kObjectActive | kRoutines : kObjectActive | kEnabled;
    const uint8_t nFlags = m_lstLinks[static_cast<size_t>(nNode)].nFlags;
    if ((nFlags & (ePhase == kUpdatePhase ? kResting : ePhase == kLatePhase ? kLateResting : 0)) != 0) return kGone;
    return (nFlags & nLive) == nLive ? kLive : kGone;
}

void ComponentList::Sync(int32_t nNode, bool bLinked) {
    const uint8_t* aHeld = m_lstNodes[static_cast<size_t>(nNode)].aSlots;
    if (!bLinked && aHeld[kUpdatePhase] == kGone && aHeld[kLatePhase] == kGone && aHeld[kRoutinePhase] == kGone) return;
    for (const Phase ePhase : {kUpdatePhase, kLatePhase, kRoutinePhase}) {
        Node& node = m_lstNodes[static_cast<size_t>(nNode)];
        const SlotKind eWant = Wanted(nNode, ePhase, bLinked);
        if (node.aSlots[ePhase] == eWant) continue;
        PhaseList& phase = m_aPhases[ePhase];
        Slot* pSlot = FindSlot(phase, nNode, node.aSlots[ePhase] != kGone);
        if (pSlot == nullptr) {
            // No slot, nor a gone one of this entry to take again: a new one, merged in later.
            if (phase.lstAdded.size() >= AddedRoom(phase)) Merge(phase);
            phase.lstAdded.push_back(Slot{node.nOrder, node.pComp, node.nAdded, nNode, static_cast<uint8_t>(eWant)});
            ++phase.nEdits;
        } else {
            const bool bInSlots = pSlot >= phase.lstSlots.data() && pSlot < phase.lstSlots.data() + phase.lstSlots.size();
            if (bInSlots && pSlot->nKind == kGone) --phase.nGone;
            if (bInSlots && eWant == kGone) ++phase.nGone;
            // A slot taken again keeps its place: the entry's label has not changed since.
            pSlot->nKind = static_cast<uint8_t>(eWant);
            pSlot->pComp = eWant == kLive ? node.pComp : nullptr;
            pSlot->nAdded = node.nAdded;
        }
        node.aSlots[ePhase] = static_cast<uint8_t>(eWant);
    }
}

ComponentList::Slot* ComponentList::FindSlot(PhaseList& phase, int32_t nNode, bool bHeld) {
    const Node& node = m_lstNodes[static_cast<size_t>(nNode)];
    // A slot keeps its entry and label: one of this entry with its label now is its place. In
    // lstSlots an entry has one slot at most (a gone one is taken again before a new is made).
    for (size_t i = UpperBound(phase.lstSlots, node.nOrder); i > 0 && phase.lstSlots[i - 1].nOrder == node.nOrder;) {
        Slot& slot = phase.lstSlots[--i];
        if (slot.nNode == nNode) return bHeld == (slot.nKind != kGone) ? &slot : nullptr;
    }
    // A slot it holds may wait in lstAdded (its gone ones there are not looked for: a new slot
    // costs less than the search, and the merge drops them). Sorted first, then the newest.
    if (!bHeld) return nullptr;
    std::vector<Slot>& lstAdded = phase.lstAdded;
    const auto itSorted = lstAdded.begin() + static_cast<std::ptrdiff_t>(phase.nAddedSorted);
    auto it = std::lower_bound(lstAdded.begin(), itSorted, node.nOrder, [](const Slot& slot, uint64_t n) { return slot.nOrder < n; });
    for (; it != itSorted && it->nOrder == node.nOrder; ++it)
        if (it->nNode == nNode && it->nKind != kGone) return &*it;
    for (it = itSorted; it != lstAdded.end(); ++it)
        if (it->nNode == nNode && it->nOrder == node.nOrder && it->nKind != kGone) return &*it;
    return nullptr;  // not reached: a held slot is in one of the two
}

void ComponentList::PhaseList::SortNewlyAdded() {
    // The slots added since the last sort are few: sort them alone and merge them with the rest.
    const auto itNew = lstAdded.begin() + static_cast<std::ptrdiff_t>(nAddedSorted);
    const auto byOrder = [](const Slot& a, const Slot& b) { return a.nOrder < b.nOrder; };
    std::sort(itNew, lstAdded.end(), byOrder);
    if (itNew != lstAdded.begin() && (itNew - 1)->nOrder > itNew->nOrder) {
        lstMerge.clear();
        if (lstMerge.capacity() < lstAdded.size()) lstMerge.reserve(2 * lstAdded.size());
        std::merge(lstAdded.begin(), itNew, itNew, lstAdded.end(), std::back_inserter(lstMerge), byOrder);
        std::copy(lstMerge.begin(), lstMerge.end(), lstAdded.begin());
        lstMerge.clear();
    }
    nAddedSorted = lstAdded.size();
    ++nEdits;
}

void ComponentList::Merge(PhaseList& phase) {
    // In place, from the back: the slots before the first one added stay where they are (new
    // objects mostly go last), and the walks' list has no second copy to keep in the cache.
    phase.SortAdded();
    std::vector<Slot>& lstSlots = phase.lstSlots;
    std::vector<Slot>& lstAdded = phase.lstAdded;
    const auto isGone = [](const Slot& slot) { return slot.nKind == kGone; };
    const bool bDropGone = phase.nGone > GoneRoom(phase);
    if (bDropGone) std::erase_if(lstSlots, isGone);
    std::erase_if(lstAdded, isGone);
    size_t i = lstSlots.size();
    size_t j = lstAdded.size();
    if (j != 0) {
        if (lstSlots.capacity() < i + j) lstSlots.reserve(std::max<size_t>(256, 2 * (i + j)));  // grows only past the most so far
        lstSlots.resize(i + j);
        for (size_t k = i + j; j > 0;) {
            if (i > 0 && lstSlots[i - 1].nOrder > lstAdded[j - 1].nOrder) lstSlots[--k] = lstSlots[--i];
            else lstSlots[--k] = lstAdded[--j];
        }
    }
    lstAdded.clear();
    phase.nAddedSorted = 0;
    if (lstAdded.capacity() < AddedRoom(phase)) lstAdded.reserve(2 * AddedRoom(phase));
    if (bDropGone) phase.nGone = 0;
    ++phase.nEdits;
}

// Labels leave room for what comes later: the tail grows by a wide step, an entry between two
// takes a short step past the one before, so that a subtree listed in the middle (a copy, an
// effect moved under a pawn) fits between its neighbours without a relabel.
namespace {
constexpr uint64_t kTailStep = uint64_t{1} << 32;
constexpr uint64_t kInnerStep = uint64_t{1} << 20;
}  // namespace

void ComponentList::Label(int32_t nNode) {
    Node& node = m_lstNodes[static_cast<size_t>(nNode)];
    const int32_t nNext = m_lstLinks[static_cast<size_t>(nNode)].nNext;
    const uint64_t nBefore = node.nPrev >= 0 ? m_lstNodes[static_cast<size_t>(node.nPrev)].nOrder : 0;
    if (nNext < 0) {
        if (nBefore <= UINT64_MAX - kTailStep) {
            node.nOrder = nBefore + kTailStep;
            return;
        }
    } else {
        const uint64_t nAfter = m_lstNodes[static_cast<size_t>(nNext)].nOrder;
        if (nAfter > nBefore + 1) {
            node.nOrder = nBefore + std::min((nAfter - nBefore) / 2, kInnerStep);
            return;
        }
    }
    Relabel();
}

void ComponentList::Relabel() {
    uint64_t nOrder = 0;
    for (int32_t i = m_nHead; i >= 0; i = m_lstLinks[static_cast<size_t>(i)].nNext) m_lstNodes[static_cast<size_t>(i)].nOrder = nOrder += kTailStep;
    ++m_nLabelEpoch;
    for (PhaseList& phase : m_aPhases) {
        // The slots of linked entries take their new labels (the order is kept); gone ones go.
        for (std::vector<Slot>* pList : {&phase.lstSlots, &phase.lstAdded}) {
            std::erase_if(*pList, [](const Slot& slot) { return slot.nKind == kGone; });
            for (Slot& slot : *pList) slot.nOrder = m_lstNodes[static_cast<size_t>(slot.nNode)].nOrder;
        }
        phase.nGone = 0;
        phase.nAddedSorted = 0;
        phase.SortAdded();
        ++phase.nEdits;
    }
}

}  // namespace Platform
