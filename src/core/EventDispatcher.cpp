/*
 * Keeps the untyped side of event dispatch: a map from event id to a chain of shared listeners.
 * Adding and removing build a new list and swap it in, so a snapshot held by the header's dispatch
 * templates stays intact while listeners subscribe or unsubscribe. Those templates take the
 * snapshot, check the signature, then call; a failure they catch ends in the log method.
 */
#include "core/EventDispatcher.h"

#include "util/EngineLogger.h"

namespace Engine {

EventDispatcher& EventDispatcher::GameWorld() {
    static EventDispatcher s_dispatcher;
    return s_dispatcher;
}

void EventDispatcher::AddDelegate(int evt, std::shared_ptr<const DelegateBase> pListener) {
    if (!pListener || pListener->IsNull()) return;
    Chain& chain = m_dicListeners[evt];
    if (chain.pList && !chain.pList->empty()) {
        // The dispatch templates downcast with static_cast, so calling through a chain of mixed
        // signatures would be undefined behaviour.
        if (chain.kind != pListener->Kind())
            throw std::invalid_argument(Util::Format("EventDispatcher: event {0} holds listeners of another kind", evt));
        auto pNew = std::make_shared<List>(*chain.pList);
        pNew->push_back(std::move(pListener));
        chain.pList = std::move(pNew);
        return;
    }
    // An emptied chain takes the newcomer's signature, so an id can change kind once its last
    // listener is gone.
    chain.kind = pListener->Kind();
    chain.pList = std::make_shared<const List>(List{std::move(pListener)});
}

void EventDispatcher::RemoveDelegate(int evt, const DelegateBase& listener) {
    if (listener.IsNull()) return;
    auto it = m_dicListeners.find(evt);
    if (it == m_dicListeners.end() || !it->second.pList || it->second.pList->empty()) return;
    const List& old = *it->second.pList;
    // Searching from the end drops the newest duplicate: removing A from A, B, A leaves A, B.
    for (size_t i = old.size(); i-- > 0;) {
        if (old[i]->SameIdentity(listener)) {
            auto pNew = std::make_shared<List>(old);
            pNew->erase(pNew->begin() + static_cast<std::ptrdiff_t>(i));
            it->second.pList = std::move(pNew);  // an emptied chain stays as an empty entry
            return;
        }
    }
}

void EventDispatcher::ClearEventListener() { m_dicListeners.clear(); }

size_t EventDispatcher::ListenerCount(int evt) const {
    auto it = m_dicListeners.find(evt);
    return (it == m_dicListeners.end() || !it->second.pList) ? 0 : it->second.pList->size();
}

std::shared_ptr<const EventDispatcher::List> EventDispatcher::Snapshot(int evt) const {
    auto it = m_dicListeners.find(evt);
    if (it == m_dicListeners.end() || !it->second.pList || it->second.pList->empty()) return nullptr;
    return it->second.pList;
}

void EventDispatcher::CheckKind(int evt, std::type_index kind) const {
    auto it = m_dicListeners.find(evt);
    if (it != m_dicListeners.end() && it->second.kind != kind)
        throw EventCastError(Util::Format("EventDispatcher: Invalid cast, event {0} was dispatched with arguments its listeners do not take", evt));
}

void EventDispatcher::LogListenerError(int evt, const char* strMessage, size_t nAt, size_t nCount) {
    // No stack traces in this runtime: the second line says where in the chain it stopped.
    MLOG_ERROR(strMessage);
    // The index still holds the sentinel when the failure came before the loop, as from the kind
    // check.
    if (nAt == kNoListenerRan) {
        MLOG_ERROR_FMT("  at EventDispatcher.DispatchEvent({0}); no listener ran", evt);
        return;
    }
    MLOG_ERROR_FMT("  at EventDispatcher.DispatchEvent({0}) listener {1} of {2}; the rest of the chain was skipped", evt,
                   nAt + 1, nCount);
}

}  // namespace Engine
