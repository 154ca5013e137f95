#include "platform/engine/Animator.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace Platform {

int Animator::StringToHash(std::string_view strName) {
    // FNV-1a: cheap, stable across runs, good enough to key a handful of parameters.
    uint32_t nHash = 2166136261u;
    for (char c : strName) {
        nHash ^= static_cast<uint8_t>(c);
        nHash *= 16777619u;
    }
    return static_cast<int>(nHash);
}

void Animator::SetTrigger(std::string_view strName) {
    if (!IsTriggerPending(strName)) m_lstPending.emplace_back(strName);
    Record("SetTrigger", strName, 1);
}

void Animator::ResetTrigger(std::string_view strName) {
    std::erase_if(m_lstPending, [strName](const std::string& s) { return s == strName; });
    Record("ResetTrigger", strName, 0);
}

void Animator::SetBool(std::string_view strName, bool bValue) {
    m_mapBools[StringToHash(strName)] = bValue;
    Record("SetBool", strName, bValue ? 1.f : 0.f);
}

bool Animator::GetBool(std::string_view strName) const {
    if (IsTriggerPending(strName)) return true;
    auto it = m_mapBools.find(StringToHash(strName));
    return it != m_mapBools.end() && it->second;
}

bool Animator::IsTriggerPending(std::string_view strName) const {
    for (const std::string& s : m_lstPending)
        if (s == strName) return true;
    return false;
}

void Animator::SetFloat(std::string_view strName, float fValue) {
    m_mapFloats[StringToHash(strName)] = fValue;
    Record("SetFloat", strName, fValue);
}

void Animator::SetFloat(int nHash, float fValue) {
    m_mapFloats[nHash] = fValue;
    // By hash: the name is not known here. Written on the stack: this runs for every pawn each frame.
    char szName[16] = "#";
    const auto result = std::to_chars(szName + 1, szName + sizeof(szName), nHash);
    Record("SetFloat", std::string_view(szName, static_cast<size_t>(result.ptr - szName)), fValue);
}

float Animator::GetFloat(int nHash) const {
    auto it = m_mapFloats.find(nHash);
    return it == m_mapFloats.end() ? 0.f : it->second;
}

void Animator::Update(float fDeltaTime) {
    m_eLastUpdateCulling = m_eCulling;
    Record("Update", {}, fDeltaTime);
    if (m_lstPlayed.size() + m_lstPending.size() > kMaxEvents) m_lstPlayed.clear();
    for (const std::string& s : m_lstPending) m_lstPlayed.push_back(s);
    m_lstPending.clear();
}

void Animator::Record(const char* szKind, std::string_view strName, float fValue) {
    if (m_lstEvents.size() < kMaxEvents && m_nNextEvent == m_lstEvents.size()) m_lstEvents.emplace_back();
    Event& e = m_lstEvents[m_nNextEvent];
    e.strKind.assign(szKind);
    e.strName.assign(strName);
    e.fValue = fValue;
    m_nNextEvent = (m_nNextEvent + 1) % kMaxEvents;
    m_nEvents = std::min(m_nEvents + 1, kMaxEvents);
}

std::vector<Animator::Event> Animator::Events() const {
    std::vector<Event> out;
    out.reserve(m_nEvents);
    // The oldest held write sits m_nEvents slots behind the next one.
    for (size_t i = 0; i < m_nEvents; ++i) out.push_back(m_lstEvents[(m_nNextEvent + kMaxEvents - m_nEvents + i) % kMaxEvents]);
    return out;
}

}  // namespace Platform
