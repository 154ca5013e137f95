#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"

namespace Platform {

// The legacy animation player: named clips, played by name. Nothing moves here; it records
// the clips it was asked to play. Main thread only.
class Animation : public ComponentT<Animation> {
public:
    void AddClip(const std::string& strName);
    bool HasClip(std::string_view strName) const;
    // Starts the clip of that name; false (nothing played) when there is none.
    bool Play(std::string_view strName);
    bool isPlaying() const { return !m_strPlaying.empty(); }
    const std::string& playingClip() const { return m_strPlaying; }
    const std::vector<std::string>& playedClips() const { return m_lstPlayed; }  // every clip started

    const char* TypeName() const override { return "Animation"; }

private:
    std::vector<std::string> m_lstClips;
    std::string m_strPlaying;
    std::vector<std::string> m_lstPlayed;
};

}  // namespace Platform
