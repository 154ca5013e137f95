#pragma once
#include <memory>

#include "platform/engine/Component.h"

namespace Platform {

class AudioClip;

// How a 3D source fades with distance.
enum class AudioRolloffMode { Logarithmic = 0, Linear = 1, Custom = 2 };

// A sound source on a scene object. Nothing is mixed or heard here: the source records its clip,
// its settings and what it was told (plays, stops), and tests read that back. Settings are kept
// within the engine's ranges, so a row with an odd value reads as the device would use it.
// Main thread only.
class AudioSource : public ComponentT<AudioSource> {
public:
    const char* TypeName() const override { return "AudioSource"; }

    const std::shared_ptr<AudioClip>& clip() const { return m_pClip; }
    void SetClip(std::shared_ptr<AudioClip> pClip) { m_pClip = std::move(pClip); }
    bool loop() const { return m_bLoop; }
    void SetLoop(bool bLoop) { m_bLoop = bLoop; }
    float volume() const { return m_fVolume; }
    void SetVolume(float fVolume);            // 0..1
    int priority() const { return m_nPriority; }
    void SetPriority(int nPriority);          // 0 (most important) .. 256
    float pitch() const { return m_fPitch; }
    void SetPitch(float fPitch);              // -3..3
    float panStereo() const { return m_fPanStereo; }
    void SetPanStereo(float fPan);            // -1 left .. 1 right
    float reverbZoneMix() const { return m_fReverbZoneMix; }
    void SetReverbZoneMix(float fMix);        // 0..1.1
    AudioRolloffMode rolloffMode() const { return m_eRolloff; }
    void SetRolloffMode(AudioRolloffMode eMode) { m_eRolloff = eMode; }

    // Starts the clip from its beginning (again, when it already plays). Without a clip the
    // source stays silent, as on the engine.
    void Play();
    void Stop();
    // No mixer runs here: a started source reads as playing until it is stopped.
    bool isPlaying() const { return m_bPlaying; }

    // -- tests --
    int playCount() const { return m_nPlays; }  // Play calls that started a clip
    int stopCount() const { return m_nStops; }

private:
    std::shared_ptr<AudioClip> m_pClip;
    bool m_bLoop = false;
    float m_fVolume = 1.f;
    int m_nPriority = 128;
    float m_fPitch = 1.f;
    float m_fPanStereo = 0.f;
    float m_fReverbZoneMix = 1.f;
    AudioRolloffMode m_eRolloff = AudioRolloffMode::Logarithmic;
    bool m_bPlaying = false;
    int m_nPlays = 0;
    int m_nStops = 0;
};

}  // namespace Platform
