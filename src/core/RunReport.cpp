/*
 * Counts applied messages by id and named events by text in two ordered maps that share one arena.
 * Direct, joined and cached counts of an event all end in the same slot, which Slot creates at
 * zero. Reset empties everything and raises the epoch, which makes each Counter look its slot up
 * again before its next count.
 */
#include "core/RunReport.h"


namespace Engine {

RunReport::RunReport()
    : m_pArenaBuffer(std::make_unique<std::byte[]>(kArenaBytes)),
      m_arena(m_pArenaBuffer.get(), kArenaBytes),
      m_applied(&m_arena),
      m_events(&m_arena) {}

void RunReport::Counter::Resolve() {
    // The pointer stays good while other events are added, since map nodes do not move; only Reset
    // ends it.
    m_pCount = &Instance().Slot(m_strEvent);
    m_nEpoch = s_nEpoch;
}

// Only the first message of an id inserts: a battle's steady stream of hits allocates nothing.
void RunReport::OnApplied(int nMsgID) { ++m_applied[nMsgID]; }

int& RunReport::Slot(std::string_view strEvent) {
    auto it = m_events.find(strEvent);
    // The lookup works on the view itself; a name is copied, into the arena, only when new.
    if (it == m_events.end()) it = m_events.emplace(std::pmr::string(strEvent, &m_arena), 0).first;
    return it->second;
}

void RunReport::Count(std::string_view strEvent, int n) { Slot(strEvent) += n; }

void RunReport::CountJoined(std::initializer_list<NamePart> parts, int n) {
    char szName[128];
    size_t nLength = 0;
    for (const NamePart& part : parts) nLength += part.View().size();
    // Exactly 128 characters still fit, as no terminator is stored.
    if (nLength > sizeof(szName)) {
        std::string strName;  // no name of the program is that long
        for (const NamePart& part : parts) strName += part.View();
        Count(strName, n);
        return;
    }
    size_t nAt = 0;
    for (const NamePart& part : parts) nAt += part.View().copy(szName + nAt, part.View().size());
    Count(std::string_view(szName, nLength), n);
}

int RunReport::Applied(int nMsgID) const {
    auto it = m_applied.find(nMsgID);
    return it == m_applied.end() ? 0 : it->second;
}

int RunReport::Counted(std::string_view strEvent) const {
    auto it = m_events.find(strEvent);
    return it == m_events.end() ? 0 : it->second;
}

std::string RunReport::Describe() const {
    std::string str;
    for (const auto& [nId, n] : m_applied) str += "stats: applied " + std::to_string(nId) + " " + std::to_string(n) + "\n";
    for (const auto& [strName, n] : m_events) {
        str += "stats: event ";
        str += strName;
        str += " " + std::to_string(n) + "\n";
    }
    return str;
}

void RunReport::Reset() {
    m_applied.clear();
    m_events.clear();
    // Must follow both clears, because the map nodes live in this memory.
    m_arena.release();  // back to the reserved buffer: nothing lives in it now
    ++s_nEpoch;
}

}  // namespace Engine
