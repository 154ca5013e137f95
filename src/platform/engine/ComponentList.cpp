#include "platform/engine/ComponentList.h"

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
    const SceneObject* pObject = pComp->gameObject();
    link.nFlags = 0;  // an unlinked entry counts for nothing
    SetFlags(nNode, static_cast<uint8_t>((pObject && pObject->activeInHierarchy() && pObject->IsInScene() ? kObjectActive : 0) |
                                        (pComp->enabled() ? kEnabled : 0) | (pComp->m_routines.IsIdle() ? 0 : kRoutines) |
                                        (pComp->HasFrameCalls() ? (pComp->HasLateUpdate() ? kFrameCalls | kLateCalls : kFrameCalls) : 0)));
    const int32_t nPrev = pAfter ? pAfter->m_nListNode : -1;
    const int32_t nNext = nPrev >= 0 ? m_lstLinks[static_cast<size_t>(nPrev)].nNext : m_nHead;
    node.nPrev = nPrev;
    link.nNext = nNext;
    if (nPrev >= 0) m_lstLinks[static_cast<size_t>(nPrev)].nNext = nNode;
    else m_nHead = nNode;
    if (nNext >= 0) m_lstNodes[static_cast<size_t>(nNext)].nPrev = nNode;
    pComp->m_nListNode = nNode;
    ++m_nLinked;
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
    if (m_lstFrameLevels.size() <= mark.nDepth) m_lstFrameLevels.resize(mark.nDepth + 1);
    FrameLevel& level = m_lstFrameLevels[mark.nDepth];
    if (level.nVersion != m_nFrameCallsVersion) {
        level.lstNodes.clear();
        level.lstLate.clear();
        if (level.lstNodes.capacity() == 0) {
            level.lstNodes.reserve(256);  // grows only past the most a battle had so far
            level.lstLate.reserve(256);
        }
        for (int32_t i = m_nHead; i >= 0; i = m_lstLinks[static_cast<size_t>(i)].nNext) {
            const uint8_t nFlags = m_lstLinks[static_cast<size_t>(i)].nFlags;
            if ((nFlags & kFrameCalls) != 0) level.lstNodes.push_back(i);
            if ((nFlags & (kFrameCalls | kLateCalls)) == (kFrameCalls | kLateCalls)) level.lstLate.push_back(i);
        }
        level.nVersion = m_nFrameCallsVersion;
    }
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
    m_lstFrameLevels.clear();
    ++m_nFrameCallsVersion;
}

}  // namespace Platform
