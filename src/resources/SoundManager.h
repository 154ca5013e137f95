#pragma once
#include <algorithm>
#include <any>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/CTimer.h"
#include "resources/SoundEffect.h"

namespace Config { class ConfigSoundUnit; }
namespace Platform {
class Asset;
class AudioSource;
class Component;
}  // namespace Platform

namespace Engine {

class AssetManager;
class AssetBundleInfo;

// The game's sound player: background music on one looping source (with an optional fade-out)
// and sound effects on pooled sources, each a row of the sound table. A sound file is loaded
// once while its load is in flight, an ended effect waits in an idle pool for the next play of
// the same file, and the kill limits cap the copies of one sound and of one group.
// Main thread only. Owned by the game instance as a shared object (loads hold it weakly).
//
// Counting: every effect that took a clip holds one count on the clip's bundle and gives it back
// when it is destroyed; the music holds one count on its bundle while it is current.
class SoundManager : public std::enable_shared_from_this<SoundManager> {
public:
    static constexpr float MIN_SOUND_THRESHOLD = 0.09f;  // a volume at or below it counts as off
    static constexpr float MAX_EFFECTOUT_TIME = 30.f;    // real seconds between idle sweeps
    static constexpr float MAX_CACHE_TIME = 10.f;        // seconds an idle effect survives its end
    static constexpr double LOOP_EXTRA_TIME = 1e9;       // added to a looping effect's end time

    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    static SoundManager* Instance() { return s_pInstance; }  // set by Init

    // -- life cycle (the game instance; InitManifest from the launch steps) --
    // Records the instance, resets, makes the hidden host "SoundManager" with the music source
    // and takes the interface toolkit's play-sound hook.
    void Init();
    void InitManifest();  // a new sound family over osDir + "/sound/", with its manifest
    void Tick(float fDeltaSeconds);
    void Dispose() { Clear(); }
    void InitParam() { Clear(); }
    // Stops the music, destroys every effect (loading ones too) and restarts the idle sweep.
    void Clear();

    // -- effects --
    // A handle to the effect, or a null handle when the row is missing or names no file, the
    // sound family or its manifest is missing, or effects are switched off.
    SoundEffectHandle PlayEffect(int nSoundID, bool bForceNotLoop);
    SoundEffectHandle PlayEffect(const std::shared_ptr<const Config::ConfigSoundUnit>& cfgSound, bool bForceNotLoop);
    SoundEffectHandle PlayEffectWithoutLoop(int nSoundID) { return PlayEffect(nSoundID, true); }
    // Stops that play at once; nothing for a null or stale handle or a play already stopped.
    void StopEffect(const SoundEffectHandle& effect);

    // -- music --
    void PlayMusic(int nMusicSoundID);
    void PlayMusic() { PlayMusic(m_nMusicSoundIDLast); }
    void StopMusic();
    void FadeOutStopMusic(float fTime);  // seconds of real time; 0 stops at the next tick

    // -- volumes (0..1; at or below MIN_SOUND_THRESHOLD counts as off) --
    float musicVolume() const { return m_fMusicVolume; }
    void SetMusicVolume(float fVolume);  // re-plays the last music above the threshold, stops it otherwise
    float soundVolume() const { return m_fSoundVolume; }
    void SetSoundVolume(float fVolume);  // later plays only
    bool musicPlay() const { return m_fMusicVolume > MIN_SOUND_THRESHOLD; }
    bool effectPlay() const { return m_fSoundVolume > MIN_SOUND_THRESHOLD; }

    // -- names and conversions --
    static std::string GetAssetBundleName(std::string_view strFile);  // "voice/{0}.bin", lower case
    static std::string GetRealAssetName(std::string_view strFile);    // after the last "/"
    // The source priority of a row's Priority: 0..100 maps to 128..0.
    static int ToSourcePriority(int32_t nPriority);
    // A skill's or state's sound under the owner's skins: a Morvane-class id takes nSkin, a
    // hero-class id nHeroSkin (each only when not 0); a skill id, when given, decides over the
    // state id. 0 skins leave the id as it is.
    static int GetSkinSoundID(int nSoundID, uint32_t castSkillID, uint32_t castStateID, uint32_t nSkin, uint32_t nHeroSkin);

    // -- inspection and tests --
    Platform::Component* Host() const;
    Platform::AudioSource* MusicSource() const;
    const std::shared_ptr<AssetManager>& SoundFamily() const { return m_assetManager; }
    int MusicSoundID() const { return m_nMusicSoundID; }
    int MusicSoundIDLast() const { return m_nMusicSoundIDLast; }
    bool IsMusicFading() const { return m_timerMusicFadeOut.IsActive(); }
    size_t RunningCount() const { return m_lstSoundEffectRuning.size(); }
    size_t IdleCount() const { return m_nIdle; }
    size_t LoadingCount() const { return m_lstSoundEffectLoading.size(); }  // prepared copies loading too
    size_t PreparedCount() const { return m_nPrepared; }  // loaded, made ahead, never played yet
    size_t CopyCount() const { return m_nCopies; }        // effects made and not destroyed, in any state

private:
    void NumberTableSounds();  // every row's name number and idle list, made ahead
    static void BundleNameInto(std::string_view strFile, std::string& strOut);  // GetAssetBundleName, into strOut
    std::shared_ptr<SoundEffect> TakeIdle(const std::string& strBundle);
    void PutIdle(std::shared_ptr<SoundEffect> pEffect);
    // Every idle effect in pool order, for a sweep or a clear; the pool is left empty.
    std::vector<std::shared_ptr<SoundEffect>> TakeAllIdle();
    // A copy made ahead and loaded for this sound name, taken out of its list; null when none.
    std::shared_ptr<SoundEffect> TakePrepared(int32_t nNameKey);
    // How many copies to make ahead beside the one a play of the row had to make, the sound
    // then having nCopies (that one included).
    static size_t SparesFor(const Config::ConfigSoundUnit& row, size_t nCopies);
    void StartLoad(const std::string& strBundle, const Config::ConfigSoundUnit& row, int32_t nNameKey);
    // The live manager of that life number, or null once it is gone: what a load's completion
    // holds instead of a handle to the manager, so that its callback needs no heap.
    static SoundManager* Living(const SoundManager* pManager, uint64_t nLife);
    std::shared_ptr<SoundEffect> NewEffect(const std::shared_ptr<const Config::ConfigSoundUnit>& cfgSound, bool bLoop);
    void OnAsyncLoadEffectDone(const std::shared_ptr<AssetBundleInfo>& pInfo, int32_t nNameKey,
                               const std::shared_ptr<Platform::Asset>& pAsset);
    void OnPlayEffect(const std::shared_ptr<SoundEffect>& pEffect);
    // Stops at most one other running effect when the new one brings its set above the limit.
    std::vector<std::shared_ptr<SoundEffect>>& IdleListOf(const std::string& strBundle);  // made when new
    void ApplyKillLimit(const std::shared_ptr<SoundEffect>& pNew, bool bSameGroup);
    void StopEffectNow(SoundEffect& effect);
    void NoteRunningEnd(double fTimeOut) { m_fRunningEarliestEnd = std::min(m_fRunningEarliestEnd, fTimeOut); }
    void RetireEnded(double fNow);
    void DestroyEffect(SoundEffect& effect);
    void OnAsyncLoadMusicDone(uint64_t nLoad, const std::shared_ptr<AssetBundleInfo>& pInfo,
                              const std::shared_ptr<Platform::Asset>& pAsset,
                              const std::shared_ptr<const Config::ConfigSoundUnit>& cfgSound);
    static void ApplyRow(Platform::AudioSource& source, const Config::ConfigSoundUnit& row, float fVolume);
    static void ReleaseBundle(const std::shared_ptr<AssetBundleInfo>& pInfo);

    inline static SoundManager* s_pInstance = nullptr;
    static constexpr size_t kListReserve = 32;  // effects each list holds before it grows
    static constexpr size_t kNameReserve = 64;  // characters of a bundle or clip name held before they grow
    static constexpr size_t kFewCopies = 4;     // copies of one sound made only as plays need them

    std::weak_ptr<Platform::Component> MonoHost;           // the hidden host's LoaderBehaviour
    std::shared_ptr<AssetManager> m_assetManager;          // the sound family; null before InitManifest
    float m_fMusicVolume = 1.f;
    float m_fSoundVolume = 1.f;
    std::vector<std::shared_ptr<SoundEffect>> m_lstSoundEffectRuning;   // playing, in start order
    // What the frame and the kill limits read of each running effect, in the same order: these,
    // not the effects, so that a play over a limit does not visit every running effect's memory.
    struct RunningInfo {
        double fEnd = 0;         // the effect's fTimeOut
        int32_t nNameKey = -1;   // its strName's number
        int32_t nKillGroup = 0;  // of the row it plays
        int32_t nPriority = 0;   // likewise
        bool bLive = true;       // not stopped (the effect's bDestroy is false)
    };
    std::vector<RunningInfo> m_lstRunningInfo;
    // No running effect ends before this, so a frame before it need not look at them; a start or
    // a stop may lower it, and a walk sets it again from what stays.
    double m_fRunningEarliestEnd = std::numeric_limits<double>::infinity();
    // The idle pool by bundle name, each list oldest first: a play takes the oldest idle effect
    // of its bundle without looking at the others. Lists stay when they empty, so a bundle played
    // again finds its storage. An effect without a bundle can serve no play and waits apart.
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::vector<std::shared_ptr<SoundEffect>>, StringHash, std::equal_to<>> m_mapSoundEffectOut;
    std::vector<std::shared_ptr<SoundEffect>> m_lstSoundEffectOutUnnamed;
    // Running effects not stopped, by sound name and by kill group (groups other than 0): a play
    // reads its two counts and looks at the running effects only when a limit is passed. Names
    // are numbered once, when an effect is made for one: a play hashes no text.
    int32_t NameKeyOf(const std::string& strName);  // numbered when new
    std::unordered_map<std::string, int32_t, StringHash, std::equal_to<>> m_mapNameKey;
    std::vector<int> m_lstLiveByName;  // by name number
    std::unordered_map<int32_t, int> m_mapLiveByGroup;
    void CountLive(const SoundEffect& effect, int nStep);  // on entering (+1) or leaving (-1) the live set
    // Effects made and not destroyed, in all and by name number: no list an effect moves
    // through holds fewer, so a frame that starts or ends plays never grows one.
    size_t m_nCopies = 0;
    std::vector<size_t> m_lstCopiesByName;
    template <class T>
    static void Reserve(std::vector<T>& lst, size_t n) {
        if (lst.capacity() < n) lst.reserve(std::max(n, 2 * lst.capacity()));
    }
    size_t m_nIdle = 0;
    // Copies made ahead, by name number, oldest first (see SparesFor); swept as idle ones are.
    std::vector<std::vector<std::shared_ptr<SoundEffect>>> m_lstPreparedByName;
    size_t m_nPrepared = 0;
    std::vector<std::shared_ptr<SoundEffect>> m_lstSoundEffectLoading;  // waiting for their clip
    CTimer m_timerEffectOut;                               // idle sweep, real time
    std::weak_ptr<Platform::Component> audioSoundBG;       // the music source, on the host object
    int m_nMusicSoundID = 0;                               // current music, 0 for none
    int m_nMusicSoundIDLast = 0;                           // last music asked for
    std::shared_ptr<AssetBundleInfo> m_pMusicBundle;       // the current music's bundle once loaded
    uint64_t m_nMusicLoad = 0;                             // number of the latest music load; older ones are dropped
    CTimer m_timerMusicFadeOut;                            // fade-out, real time
    float m_fMusicVolumeFadeOutInit = 0;                   // source volume when the fade began
    std::string m_strBundleScratch;                        // PlayEffect's bundle name, refilled on each play
    std::string m_strBundleLoad, m_strAssetLoad;           // a load's names, kept for the next load
    // Live managers in a list threaded through them, each with a number never given again.
    inline static SoundManager* s_pLiveFirst = nullptr;
    inline static uint64_t s_nLastLife = 0;
    SoundManager* m_pLiveNext = nullptr;
    uint64_t m_nLife = 0;
    std::vector<std::shared_ptr<SoundEffect>> m_lstLoadServed, m_lstLoadDropped;  // a load completion's lists, kept
};

}  // namespace Engine
