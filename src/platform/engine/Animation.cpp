#include "platform/engine/Animation.h"

#include <algorithm>

namespace Platform {

void Animation::AddClip(const std::string& strName) {
    if (!HasClip(strName)) m_lstClips.push_back(strName);
}

bool Animation::HasClip(std::string_view strName) const {
    return std::find(m_lstClips.begin(), m_lstClips.end(), strName) != m_lstClips.end();
}

bool Animation::Play(std::string_view strName) {
    if (!HasClip(strName)) return false;
    m_strPlaying = std::string(strName);
    m_lstPlayed.push_back(m_strPlaying);
    return true;
}

}  // namespace Platform
