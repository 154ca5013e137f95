#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/AnimationCurve.h"
#include "platform/engine/Component.h"

namespace Platform {

// A curve of a clip and the field it writes: a float field of a component on the same object,
// named by the component's type and the field's name ("AlphaAnimationController",
// "NowAlphaValue").
struct AnimationClipCurve {
    std::string strComponent;
    std::string strField;
    AnimationCurve curve;  // by seconds into the clip
};

// A clip: a name, a length and the curves it drives. A clip without curves only records that it
// was played.
struct AnimationClip {
    std::string strName;
    float fLength = 0;  // seconds; a clip ends (or starts again, looping) here
    bool bLoop = false;
    std::vector<AnimationClipCurve> lstCurves;
};

// The legacy animation player: named clips, played by name. Nothing moves here, but a clip's
// curves write the component fields they are bound to once per frame while it plays (the way
// effect assets animate their colour and transparency). With playAutomatically its first clip
// starts whenever the object is enabled, so a pooled effect plays again from its start. Main
// thread only.
class Animation : public ComponentT<Animation> {
public:
    Animation() = default;
    Animation(const Animation& other);  // clips and settings; the copy binds its own object's fields

    void AddClip(const std::string& strName);
    void AddClip(AnimationClip clip);  // replaces a clip of the same name
    bool HasClip(std::string_view strName) const;
    // Starts the clip of that name; false (nothing played) when there is none.
    bool Play(std::string_view strName);
    bool isPlaying() const { return !m_strPlaying.empty(); }
    const std::string& playingClip() const { return m_strPlaying; }
    const std::vector<std::string>& playedClips() const { return m_lstPlayed; }  // every clip started by Play
    float time() const { return m_fTime; }  // seconds into the playing clip
    bool playAutomatically = false;

    const char* TypeName() const override { return "Animation"; }

protected:
    void OnEnable() override;
    void Update() override;

private:
    struct Binding {
        float* pField = nullptr;         // inside the component; used only while it is alive
        Component* pComponent = nullptr;  // the field's owner, valid while wpComponent is
        const Keyframe* pKeys = nullptr;  // the curve's, in the playing clip; bound again when clips change
        int32_t nKeys = 0;
        int32_t nSegment = 0;             // where the curve found the last time (its search hint)
        std::weak_ptr<Component> wpComponent;
    };
    void StartClip(size_t nClip);
    void Bind();
    void Apply();

    // What every frame of a playing clip reads first, together: the clip's own record is read
    // only when it starts.
    int m_nPlaying = -1;               // index of the playing clip
    float m_fTime = 0;
    float m_fClipLength = 0;           // the playing clip's, while m_bBound
    bool m_bClipLoop = false;          // the playing clip's, while m_bBound
    bool m_bBound = false;             // the playing clip's curves are bound
    std::vector<Binding> m_lstBindings;  // one per curve of the playing clip
    std::vector<AnimationClip> m_lstClips;
    std::string m_strPlaying;
    std::vector<std::string> m_lstPlayed;
};

}  // namespace Platform
