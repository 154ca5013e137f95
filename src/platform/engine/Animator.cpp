#include "platform/engine/Animator.h"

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
    m_lstEvents.push_back(Event{"SetTrigger", std::string(strName), 1});
}

void Animator::ResetTrigger(std::string_view strName) {
    std::erase(m_lstPending, std::string(strName));
    m_lstEvents.push_back(Event{"ResetTrigger", std::string(strName), 0});
}

void Animator::SetBool(std::string_view strName, bool bValue) {
    m_mapBools[StringToHash(strName)] = bValue;
    m_lstEvents.push_back(Event{"SetBool", std::string(strName), bValue ? 1.f : 0.f});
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
    m_lstEvents.push_back(Event{"SetFloat", std::string(strName), fValue});
}

void Animator::SetFloat(int nHash, float fValue) {
    m_mapFloats[nHash] = fValue;
    std::string strName = "#";  // by hash: the name is not known here
    strName += std::to_string(nHash);
    m_lstEvents.push_back(Event{"SetFloat", std::move(strName), fValue});
}

float Animator::GetFloat(int nHash) const {
    auto it = m_mapFloats.find(nHash);
    return it == m_mapFloats.end() ? 0.f : it->second;
}

void Animator::Update(float fDeltaTime) {
    m_eLastUpdateCulling = m_eCulling;
    m_lstEvents.push_back(Event{"Update", "", fDeltaTime});
    for (const std::string& s : m_lstPending) m_lstPlayed.push_back(s);
    m_lstPending.clear();
}

}  // namespace Platform
