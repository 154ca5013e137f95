#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace Config { class ConfigSoundUnit; }
namespace Platform {
class AudioClip;
class AudioSource;
class Component;
class SceneObject;
}  // namespace Platform

namespace Engine {

class AssetBundleInfo;

// One pooled effect source: its own scene object under the sound manager's host, the row it
// plays now, and the bundle its clip came from. Owned by the sound manager; callers hold a
// SoundEffectHandle. Main thread only.
class SoundEffect {
public:
    Platform::AudioSource* audioSource() const;  // null once its scene object is gone
    Platform::SceneObject* gameObject() const;   // likewise

    std::string strName;                                 // the row's file name at creation; names the object
    std::weak_ptr<Platform::Component> wpAudioSource;    // the scene owns the source
    std::shared_ptr<const Config::ConfigSoundUnit> cfgSound;  // the row it plays now
    bool bLoop = false;
    std::shared_ptr<AssetBundleInfo> uiAssetbundle;      // holds one count on the bundle; null until loaded
    std::shared_ptr<Platform::AudioClip> audioClip;
    // Game-time seconds: start + clip length (+ LOOP_EXTRA_TIME looping), or the stop time.
    // A double: a float at 1e9 s has a step of 64 s, which would swallow the clip length.
    double fTimeOut = 0;
    bool bDestroy = false;                               // stopped by StopEffect or a kill limit
    uint32_t nPlay = 0;                                  // grows each time the effect is handed out
    int32_t nNameKey = -1;                               // the manager's number for strName, given at creation
    // Made ahead of need beside a copy its sound needed: it loads with that copy and then waits,
    // never played, until a play of its sound finds no idle copy. Never handed out while set.
    bool bPrepared = false;
};

// What PlayEffect gives: the effect plus the play it was given for. It reads as null once that
// play is over for good (the effect was destroyed, or handed out again for another sound), so a
// caller that keeps it too long can never stop somebody else's sound.
class SoundEffectHandle {
public:
    SoundEffectHandle() = default;
    explicit SoundEffectHandle(const std::shared_ptr<SoundEffect>& pEffect)
        : m_wpEffect(pEffect), m_nPlay(pEffect ? pEffect->nPlay : 0) {}

    SoundEffect* Get() const {
        auto p = m_wpEffect.lock();
        return p && p->nPlay == m_nPlay ? p.get() : nullptr;
    }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsLoop() const {
        const SoundEffect* p = Get();
        return p && p->bLoop;
    }
    void Reset() { *this = SoundEffectHandle(); }

private:
    std::weak_ptr<SoundEffect> m_wpEffect;
    uint32_t m_nPlay = 0;
};

}  // namespace Engine
