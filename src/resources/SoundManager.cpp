#include "resources/SoundManager.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>

#include "config/ConfigDataGroup.h"
#include "config/ConfigSound.h"
#include "config/ConfigUtils.h"
#include "util/ConstDefine.h"
#include "util/EngineLogger.h"
#include "core/RunReport.h"
#include "platform/engine/Asset.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/uikit/GRoot.h"
#include "resources/AssetBundleCache.h"
#include "resources/AssetBundleInfo.h"
#include "resources/AssetManager.h"
#include "resources/LoaderBehaviour.h"

namespace Engine {
namespace {
using Config::ConfigSoundUnit;

// Volumes come from Lua and from the settings file: NaN reads as off.
float Clamp01(float f) { return std::isnan(f) ? 0.f : std::clamp(f, 0.f, 1.f); }
double Now() { return static_cast<double>(Platform::Time::time()); }
std::shared_ptr<const ConfigSoundUnit> SoundRow(int nSoundID) {
    return ConfigDataGroup<ConfigSoundUnit>::Instance()->Get(nSoundID);
}
}  // namespace

// -- SoundEffect --

Platform::AudioSource* SoundEffect::audioSource() const {
    auto p = wpAudioSource.lock();
    return p && !p->IsDestroyed() && p->gameObject() ? static_cast<Platform::AudioSource*>(p.get()) : nullptr;
}

Platform::SceneObject* SoundEffect::gameObject() const {
    Platform::AudioSource* p = audioSource();
    return p ? p->gameObject() : nullptr;
}

// -- SoundManager --

SoundManager::SoundManager() : m_pLiveNext(s_pLiveFirst), m_nLife(++s_nLastLife) { s_pLiveFirst = this; }

SoundManager::~SoundManager() {
    if (s_pInstance == this) s_pInstance = nullptr;
    for (SoundManager** pp = &s_pLiveFirst; *pp != nullptr; pp = &(*pp)->m_pLiveNext) {
        if (*pp != this) continue;
        *pp = m_pLiveNext;
        break;
    }
}

SoundManager* SoundManager::Living(const SoundManager* pManager, uint64_t nLife) {
    for (SoundManager* p = s_pLiveFirst; p != nullptr; p = p->m_pLiveNext)
        if (p == pManager && p->m_nLife == nLife) return p;
    return nullptr;
}

void SoundManager::Init() {
    s_pInstance = this;
    // Room for what every load fills, so that the first sound loaded in a fight finds it.
    m_strBundleLoad.reserve(kNameReserve);
    m_strAssetLoad.reserve(kNameReserve);
    m_strBundleScratch.reserve(kNameReserve);
    m_lstLoadServed.reserve(kListReserve);
    m_lstLoadDropped.reserve(kListReserve);
    // Loads reach the manager through a weak handle; without shared ownership none would.
    if (weak_from_this().expired()) MLOG_ERROR("SoundManager: not owned by a shared_ptr, sounds will never load");
    Clear();
    if (!MonoHost.lock()) {
        Platform::SceneObject* pHost = Platform::SceneObject::CreatePersistentHost("SoundManager");
        MonoHost = pHost->AddComponent<LoaderBehaviour>()->Weak();
        auto* pMusic = pHost->AddComponent<Platform::AudioSource>();
        pMusic->SetLoop(true);
        audioSoundBG = pMusic->Weak();
    }
    std::weak_ptr<SoundManager> wpSelf = weak_from_this();
    Platform::UI::Stage::inst().SetPlaySoundHook([wpSelf](int nSoundId) {
        if (auto pSelf = wpSelf.lock()) pSelf->PlayEffectWithoutLoop(nSoundId);
    });
}

void SoundManager::InitManifest() {
    m_assetManager = std::make_shared<AssetManager>(MonoHost, std::string(ConstDefine::osDir) + "/sound/", "sound");
    m_assetManager->DoNotReleaseTitle.clear();
    m_assetManager->Init();
    NumberTableSounds();
}

void SoundManager::NumberTableSounds() {
    // Every sound the table can play gets its name's number and its bundle's idle list now, at
    // launch: a sound first played in the middle of a fight then finds both and its first copy
    // costs only the copy and its load. Names met later (a table read again) are numbered then.
    const auto lstKeys = ConfigDataGroup<ConfigSoundUnit>::Instance()->Keys();
    if (!lstKeys) return;
    m_mapNameKey.reserve(m_mapNameKey.size() + lstKeys->size());
    m_mapSoundEffectOut.reserve(m_mapSoundEffectOut.size() + lstKeys->size());
    std::string strBundle;
    for (const int32_t nId : *lstKeys) {
        const auto pRow = SoundRow(nId);
        if (!pRow || pRow->Filename.empty()) continue;
        NameKeyOf(pRow->Filename);
        BundleNameInto(pRow->Filename, strBundle);
        IdleListOf(strBundle);
    }
}

Platform::Component* SoundManager::Host() const { return MonoHost.lock().get(); }

Platform::AudioSource* SoundManager::MusicSource() const {
    auto p = audioSoundBG.lock();
    return p && !p->IsDestroyed() ? static_cast<Platform::AudioSource*>(p.get()) : nullptr;
}

std::string SoundManager::GetAssetBundleName(std::string_view strFile) {
    std::string strName;
    BundleNameInto(strFile, strName);
    return strName;
}

void SoundManager::BundleNameInto(std::string_view strFile, std::string& strOut) {
    strOut.assign("voice/");
    for (const char c : strFile) strOut.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    strOut.append(".bin");
}

std::string SoundManager::GetRealAssetName(std::string_view strFile) {
    const size_t n = strFile.rfind('/');
    return std::string(n == std::string_view::npos ? strFile : strFile.substr(n + 1));
}

int SoundManager::ToSourcePriority(int32_t nPriority) {
    // A row outside 0..100 would map past the engine's 0..256 and flip the order of importance.
    const double fPriority = static_cast<double>(std::clamp(nPriority, 0, 100));
    return static_cast<int>(std::nearbyint(fPriority * -1.28 + 128.0));
}

int SoundManager::GetSkinSoundID(int nSoundID, uint32_t castSkillID, uint32_t castStateID, uint32_t nSkin,
                                 uint32_t nHeroSkin) {
    if (castSkillID != 0) {
        if (ConfigUtils::IsMorvaneSkill(castSkillID) && nSkin != 0)
            return ConfigUtils::GetSoundFacadeID(static_cast<uint32_t>(nSoundID), nSkin);
        if (ConfigUtils::IsHeroSkill(castSkillID) && nHeroSkin != 0)
            return ConfigUtils::GetSoundFacadeID(static_cast<uint32_t>(nSoundID), nHeroSkin);
        return nSoundID;
    }
    if (castStateID != 0) {
        if (ConfigUtils::IsMorvaneState(castStateID) && nSkin != 0)
            return ConfigUtils::GetSoundFacadeID(static_cast<uint32_t>(nSoundID), nSkin);
        if (ConfigUtils::IsHeroState(castStateID) && nHeroSkin != 0)
            return ConfigUtils::GetSoundFacadeID(static_cast<uint32_t>(nSoundID), nHeroSkin);
    }
    return nSoundID;
}

void SoundManager::ApplyRow(Platform::AudioSource& source, const ConfigSoundUnit& row, float fVolume) {
    source.SetVolume(Clamp01(fVolume * static_cast<float>(row.Volume) * 0.01f));
    source.SetPriority(ToSourcePriority(row.Priority));
    source.SetPitch(static_cast<float>(row.Pitch) * 0.01f);
    source.SetPanStereo(static_cast<float>(row.StereoPan) * 0.02f);
    source.SetReverbZoneMix(static_cast<float>(row.ReverbZoneMix) * 0.01f);
    source.SetRolloffMode(Platform::AudioRolloffMode::Linear);
}

void SoundManager::ReleaseBundle(const std::shared_ptr<AssetBundleInfo>& pInfo) {
    if (!pInfo) return;
    // By name, as every holder does; but only while the cache still holds this very open, so a
    // count of a later open of the same name is never taken.
    if (AssetBundleCache::GetBundleCache(pInfo->assetBundleName) == pInfo)
        AssetBundleCache::UnloadAssetBundle(pInfo->assetBundleName);
}

// -- effects --

SoundEffectHandle SoundManager::PlayEffect(int nSoundID, bool bForceNotLoop) {
    auto cfgSound = SoundRow(nSoundID);
    if (!cfgSound) return {};
    return PlayEffect(cfgSound, bForceNotLoop);
}

SoundEffectHandle SoundManager::PlayEffect(const std::shared_ptr<const ConfigSoundUnit>& cfgSound, bool bForceNotLoop) {
    if (!cfgSound || cfgSound->Filename.empty() || !m_assetManager || !m_assetManager->Manifest || !effectPlay()) return {};
    const bool bLoop = cfgSound->Loop != 0 && !bForceNotLoop;
    // What has ended by now goes idle first, as the frame's sound tick would put it: a play
    // earlier in the same frame than the tick would otherwise make a new copy for a sound whose
    // ended copy waits there, and ended copies would still count against the kill limits.
    if (const double fNow = Now(); !(fNow < m_fRunningEarliestEnd)) RetireEnded(fNow);
    // Into the buffer kept for it: a play served from the idle pool then allocates nothing.
    BundleNameInto(cfgSound->Filename, m_strBundleScratch);

    if (auto pIdle = TakeIdle(m_strBundleScratch)) {
        pIdle->cfgSound = cfgSound;
        pIdle->bLoop = bLoop;
        ++pIdle->nPlay;  // handles of its previous play read as null from now on
        OnPlayEffect(pIdle);
        return SoundEffectHandle(pIdle);
    }

    // A copy made ahead for this sound: loaded, it plays now as an idle one would; still loading,
    // it becomes this play's copy and starts when the load lands, as a new copy would.
    const int32_t nNameKey = NameKeyOf(cfgSound->Filename);
    auto pReady = TakePrepared(nNameKey);
    const bool bLoaded = pReady != nullptr;
    if (!pReady) {
        for (const auto& p : m_lstSoundEffectLoading) {
            if (p->bPrepared && p->nNameKey == nNameKey) {
                pReady = p;
                break;
            }
        }
    }
    if (pReady) {
        pReady->bPrepared = false;
        pReady->cfgSound = cfgSound;
        pReady->bLoop = bLoop;
        ++pReady->nPlay;
        if (bLoaded) OnPlayEffect(pReady);
        return SoundEffectHandle(pReady);
    }

    auto pEffect = NewEffect(cfgSound, bLoop);
    if (!pEffect) return {};
    ++m_nCopies;
    size_t nCopiesOfName = ++m_lstCopiesByName[static_cast<size_t>(nNameKey)];
    const bool bWaiting = std::any_of(m_lstSoundEffectLoading.begin(), m_lstSoundEffectLoading.end(),
                                      [&](const auto& p) { return p->nNameKey == nNameKey; });
    Reserve(m_lstSoundEffectLoading, m_nCopies);
    m_lstSoundEffectLoading.push_back(pEffect);
    // The copies made ahead wait on the same load: one load per file in flight.
    const size_t nSpares = SparesFor(*cfgSound, nCopiesOfName);
    for (size_t i = nSpares; i > 0; --i) {
        auto pSpare = NewEffect(cfgSound, false);
        if (!pSpare) break;
        pSpare->bPrepared = true;
        ++m_nCopies;
        nCopiesOfName = ++m_lstCopiesByName[static_cast<size_t>(nNameKey)];
        Reserve(m_lstSoundEffectLoading, m_nCopies);
        m_lstSoundEffectLoading.push_back(std::move(pSpare));
    }
    // Every list an effect passes through gets its room now, in the frame that makes the copy
    // (and loads for it): the play's end and the later plays then move it without the heap.
    Reserve(IdleListOf(m_strBundleScratch), nCopiesOfName);
    if (nSpares > 0) Reserve(m_lstPreparedByName[static_cast<size_t>(nNameKey)], nCopiesOfName);
    Reserve(m_lstSoundEffectRuning, m_nCopies);
    Reserve(m_lstRunningInfo, m_nCopies);
    if (!bWaiting) StartLoad(m_strBundleScratch, *cfgSound, nNameKey);  // else served by the load in flight
    return SoundEffectHandle(pEffect);
}

size_t SoundManager::SparesFor(const ConfigSoundUnit& row, size_t nCopies) {
    // A sound that has needed a few copies at once keeps what it used. One that needed more is
    // one whose plays pile up (a state on many fighters, a volley): its copies grow as a list's
    // room does, doubling, so that a crowd a little beyond its last peak finds a copy ready
    // instead of making one mid-fight. The kill limits bound what can ever play at once: the
    // limit plus the new play that stops another.
    if (nCopies <= kFewCopies) return 0;
    size_t nTarget = std::bit_ceil(nCopies);
    if (row.KillSingleLimit != 0) nTarget = std::min(nTarget, static_cast<size_t>(std::max(row.KillSingleLimit, 0)) + 1);
    if (row.KillGroup != 0) nTarget = std::min(nTarget, static_cast<size_t>(std::max(row.KillGroupLimit, 0)) + 1);
    return nTarget > nCopies ? nTarget - nCopies : 0;
}

void SoundManager::StartLoad(const std::string& strBundle, const ConfigSoundUnit& row, int32_t nNameKey) {
    // The names go in by reference from buffers kept for them; taken out while in use, so that
    // a load reached from within this one fills its own.
    std::string strBundleLoad = std::move(m_strBundleLoad);
    std::string strAssetLoad = std::move(m_strAssetLoad);
    strBundleLoad.assign(strBundle);
    const std::string_view strFile = row.Filename;
    const size_t nSlash = strFile.rfind('/');
    strAssetLoad.assign(nSlash == std::string_view::npos ? strFile : strFile.substr(nSlash + 1));
    // The manager by its address and life number: the callback then fits in place, where a
    // weak handle would put it on the heap for every load.
    m_assetManager->LoadAssetBundleInNameAsyn(
        strBundleLoad, strAssetLoad,
        [pManager = static_cast<const SoundManager*>(this), nLife = m_nLife](
            const std::shared_ptr<AssetBundleInfo>& pInfo, const std::string&, const std::shared_ptr<Platform::Asset>& pAsset,
            const std::any& param) {
            SoundManager* pLiving = Living(pManager, nLife);
            auto pSelf = pLiving ? pLiving->weak_from_this().lock() : nullptr;
            if (!pSelf) {
                ReleaseBundle(pInfo);  // nobody is left to hold the count this load took
                return;
            }
            pSelf->OnAsyncLoadEffectDone(pInfo, std::any_cast<int32_t>(param), pAsset);
        },
        // The sound by its name's number (a name keeps its number for the manager's life): held
        // in place, where a name would cost the heap for the param and each copy of it.
        nNameKey);
    if (strBundleLoad.capacity() > m_strBundleLoad.capacity()) m_strBundleLoad = std::move(strBundleLoad);
    if (strAssetLoad.capacity() > m_strAssetLoad.capacity()) m_strAssetLoad = std::move(strAssetLoad);
}

std::shared_ptr<SoundEffect> SoundManager::TakePrepared(int32_t nNameKey) {
    if (nNameKey < 0 || static_cast<size_t>(nNameKey) >= m_lstPreparedByName.size()) return nullptr;
    auto& lst = m_lstPreparedByName[static_cast<size_t>(nNameKey)];
    if (lst.empty()) return nullptr;
    auto pEffect = std::move(lst.front());
    lst.erase(lst.begin());
    --m_nPrepared;
    return pEffect;
}

std::shared_ptr<SoundEffect> SoundManager::TakeIdle(const std::string& strBundle) {
    auto it = m_mapSoundEffectOut.find(strBundle);
    if (it == m_mapSoundEffectOut.end() || it->second.empty()) return nullptr;
    auto& lst = it->second;
    auto pEffect = std::move(lst.front());
    lst.erase(lst.begin());
    --m_nIdle;
    return pEffect;
}

void SoundManager::PutIdle(std::shared_ptr<SoundEffect> pEffect) {
    if (!pEffect) return;
    ++m_nIdle;
    if (!pEffect->uiAssetbundle) {
        m_lstSoundEffectOutUnnamed.push_back(std::move(pEffect));
        return;
    }
    IdleListOf(pEffect->uiAssetbundle->assetBundleName).push_back(std::move(pEffect));
}

std::vector<std::shared_ptr<SoundEffect>>& SoundManager::IdleListOf(const std::string& strBundle) {
    auto it = m_mapSoundEffectOut.find(strBundle);
    if (it == m_mapSoundEffectOut.end()) {
        it = m_mapSoundEffectOut.emplace(strBundle, std::vector<std::shared_ptr<SoundEffect>>{}).first;
        it->second.reserve(4);
    }
    return it->second;
}

std::vector<std::shared_ptr<SoundEffect>> SoundManager::TakeAllIdle() {
    std::vector<std::shared_ptr<SoundEffect>> lstAll;
    lstAll.reserve(m_nIdle);
    for (auto& [strBundle, lst] : m_mapSoundEffectOut) {
        for (auto& p : lst) lstAll.push_back(std::move(p));
        lst.clear();
    }
    for (auto& p : m_lstSoundEffectOutUnnamed) lstAll.push_back(std::move(p));
    m_lstSoundEffectOutUnnamed.clear();
    m_nIdle = 0;
    return lstAll;
}

std::shared_ptr<SoundEffect> SoundManager::NewEffect(const std::shared_ptr<const ConfigSoundUnit>& cfgSound, bool bLoop) {
    auto pHost = MonoHost.lock();
    if (!pHost || !pHost->gameObject()) return nullptr;
    Platform::SceneObject* pObject = Platform::SceneObject::Create(cfgSound->Filename, pHost->gameObject()->transform());
    auto pEffect = std::make_shared<SoundEffect>();
    pEffect->strName = cfgSound->Filename;
    pEffect->nNameKey = NameKeyOf(cfgSound->Filename);
    pEffect->wpAudioSource = pObject->AddComponent<Platform::AudioSource>()->Weak();
    pEffect->cfgSound = cfgSound;
    pEffect->bLoop = bLoop;
    pEffect->nPlay = 1;
    return pEffect;
}

void SoundManager::OnAsyncLoadEffectDone(const std::shared_ptr<AssetBundleInfo>& pInfo, int32_t nNameKey,
                                         const std::shared_ptr<Platform::Asset>& pAsset) {
    auto pClip = std::dynamic_pointer_cast<Platform::AudioClip>(pAsset);
    // The kept lists, taken out while in use: a completion reached from within this one finds
    // them empty and makes its own.
    std::vector<std::shared_ptr<SoundEffect>> lstServed = std::move(m_lstLoadServed);
    std::vector<std::shared_ptr<SoundEffect>> lstDropped = std::move(m_lstLoadDropped);
    lstServed.clear();
    lstDropped.clear();
    for (size_t i = m_lstSoundEffectLoading.size(); i-- > 0;) {
        auto pEffect = m_lstSoundEffectLoading[i];
        if (pEffect->nNameKey != nNameKey) continue;
        m_lstSoundEffectLoading.erase(m_lstSoundEffectLoading.begin() + static_cast<std::ptrdiff_t>(i));
        const bool bServe = !pEffect->bDestroy && pInfo && pClip && pEffect->audioSource();
        (bServe ? lstServed : lstDropped).push_back(std::move(pEffect));
    }
    // The load took one count; each further effect it serves takes its own, since each gives
    // one back when it is destroyed. With nobody served, the load's count goes back now.
    if (lstServed.empty()) ReleaseBundle(pInfo);
    for (size_t i = 1; i < lstServed.size(); ++i) pInfo->Retain();
    for (const auto& pEffect : lstServed) {
        pEffect->uiAssetbundle = pInfo;
        pEffect->audioClip = pClip;
        if (auto* pSource = pEffect->audioSource()) pSource->SetClip(pClip);
        if (!pEffect->bPrepared) {
            OnPlayEffect(pEffect);
            continue;
        }
        pEffect->fTimeOut = Now();  // idle from now, for the sweep
        m_lstPreparedByName[static_cast<size_t>(pEffect->nNameKey)].push_back(pEffect);
        ++m_nPrepared;
    }
    for (const auto& pEffect : lstDropped) DestroyEffect(*pEffect);
    lstServed.clear();
    lstDropped.clear();
    if (lstServed.capacity() > m_lstLoadServed.capacity()) m_lstLoadServed = std::move(lstServed);
    if (lstDropped.capacity() > m_lstLoadDropped.capacity()) m_lstLoadDropped = std::move(lstDropped);
}

void SoundManager::OnPlayEffect(const std::shared_ptr<SoundEffect>& pEffect) {
    if (!pEffect || !pEffect->cfgSound) return;
    const ConfigSoundUnit& row = *pEffect->cfgSound;
    pEffect->bDestroy = false;
    const double fNow = Now();
    pEffect->fTimeOut = fNow;
    if (pEffect->audioClip)
        pEffect->fTimeOut += static_cast<double>(pEffect->audioClip->length()) + (pEffect->bLoop ? LOOP_EXTRA_TIME : 0.0);
    if (auto* pSource = pEffect->audioSource()) {
        pSource->SetLoop(pEffect->bLoop);
        ApplyRow(*pSource, row, m_fSoundVolume);
        pSource->Play();
    }
    m_lstSoundEffectRuning.push_back(pEffect);
    m_lstRunningInfo.push_back({pEffect->fTimeOut, pEffect->nNameKey, row.KillGroup, row.Priority, true});
    CountLive(*pEffect, 1);
    NoteRunningEnd(pEffect->fTimeOut);
    static RunReport::Counter s_played("sound effect played");
    s_played.Count();
    if (row.KillSingleLimit != 0) ApplyKillLimit(pEffect, false);
    if (row.KillGroup != 0) ApplyKillLimit(pEffect, true);
}

void SoundManager::ApplyKillLimit(const std::shared_ptr<SoundEffect>& pNew, bool bSameGroup) {
    const ConfigSoundUnit& row = *pNew->cfgSound;
    const int32_t nLimit = bSameGroup ? row.KillGroupLimit : row.KillSingleLimit;
    int nLive = 0;
    if (bSameGroup) {
        auto it = m_mapLiveByGroup.find(row.KillGroup);
        nLive = it == m_mapLiveByGroup.end() ? 0 : it->second;
    } else if (pNew->nNameKey >= 0) {
        nLive = m_lstLiveByName[static_cast<size_t>(pNew->nNameKey)];
    }
    if (nLive <= nLimit) return;
    // Every running effect plays a row (a play without one never starts), and the row's group
    // and priority are those noted at its start: the effects themselves are not read.
    for (size_t i = 0; i < m_lstRunningInfo.size(); ++i) {
        const RunningInfo& info = m_lstRunningInfo[i];
        if (!info.bLive) continue;
        const bool bSame = bSameGroup ? info.nKillGroup == row.KillGroup : info.nNameKey == pNew->nNameKey;
        if (!bSame || info.nPriority > row.Priority || m_lstSoundEffectRuning[i] == pNew) continue;
        StopEffectNow(*m_lstSoundEffectRuning[i]);
        return;
    }
}

int32_t SoundManager::NameKeyOf(const std::string& strName) {
    auto it = m_mapNameKey.find(strName);
    if (it != m_mapNameKey.end()) return it->second;
    const auto nKey = static_cast<int32_t>(m_lstLiveByName.size());
    m_mapNameKey.emplace(strName, nKey);
    m_lstLiveByName.push_back(0);
    m_lstCopiesByName.push_back(0);
    m_lstPreparedByName.emplace_back();
    return nKey;
}

void SoundManager::CountLive(const SoundEffect& effect, int nStep) {
    if (!effect.cfgSound) return;
    if (effect.nNameKey >= 0) m_lstLiveByName[static_cast<size_t>(effect.nNameKey)] += nStep;
    if (effect.cfgSound->KillGroup != 0) m_mapLiveByGroup[effect.cfgSound->KillGroup] += nStep;
}

void SoundManager::StopEffect(const SoundEffectHandle& effect) {
    SoundEffect* pEffect = effect.Get();
    if (!pEffect || pEffect->bDestroy) return;
    StopEffectNow(*pEffect);
}

void SoundManager::StopEffectNow(SoundEffect& effect) {
    const bool bWasLive = !effect.bDestroy;
    effect.bDestroy = true;
    effect.fTimeOut = Now();
    for (size_t i = 0; i < m_lstSoundEffectRuning.size(); ++i) {
        if (m_lstSoundEffectRuning[i].get() != &effect) continue;
        m_lstRunningInfo[i].fEnd = effect.fTimeOut;
        m_lstRunningInfo[i].bLive = false;
        if (bWasLive) CountLive(effect, -1);
        break;
    }
    NoteRunningEnd(effect.fTimeOut);
    if (auto* pSource = effect.audioSource()) {
        pSource->SetVolume(0);
        pSource->Stop();
    }
}

void SoundManager::DestroyEffect(SoundEffect& effect) {
    if (effect.nNameKey >= 0 && m_lstCopiesByName[static_cast<size_t>(effect.nNameKey)] > 0) {
        --m_lstCopiesByName[static_cast<size_t>(effect.nNameKey)];
        --m_nCopies;
    }
    if (Platform::SceneObject* pObject = effect.gameObject()) Platform::SceneObject::Destroy(pObject);
    ReleaseBundle(effect.uiAssetbundle);
    effect.uiAssetbundle.reset();
    effect.audioClip.reset();
    ++effect.nPlay;
}

void SoundManager::RetireEnded(double fNow) {
    // From the last to the first, the order the idle pool takes them in; the others close up in
    // one pass, keeping their start order.
    m_fRunningEarliestEnd = std::numeric_limits<double>::infinity();
    auto& lst = m_lstSoundEffectRuning;
    bool bAny = false;
    for (size_t i = lst.size(); i-- > 0;) {
        if (fNow < m_lstRunningInfo[i].fEnd) {
            NoteRunningEnd(m_lstRunningInfo[i].fEnd);
            continue;
        }
        if (!lst[i]->bDestroy) CountLive(*lst[i], -1);
        PutIdle(std::move(lst[i]));
        bAny = true;
    }
    if (!bAny) return;
    size_t nKept = 0;
    for (size_t i = 0; i < lst.size(); ++i) {
        if (!lst[i]) continue;
        if (nKept != i) {
            lst[nKept] = std::move(lst[i]);
            m_lstRunningInfo[nKept] = m_lstRunningInfo[i];
        }
        ++nKept;
    }
    lst.resize(nKept);
    m_lstRunningInfo.resize(nKept);
}

void SoundManager::Tick(float) {
    const double fNow = Now();
    if (!(fNow < m_fRunningEarliestEnd)) RetireEnded(fNow);
    if (m_timerEffectOut.ToNextTime()) {
        // In place, each list keeping its order: the sweep runs every few seconds, not per play.
        auto sweep = [&](std::vector<std::shared_ptr<SoundEffect>>& lst, size_t& nCount) {
            size_t nKept = 0;
            for (size_t i = 0; i < lst.size(); ++i) {
                if (fNow - lst[i]->fTimeOut < MAX_CACHE_TIME) {
                    if (nKept != i) lst[nKept] = std::move(lst[i]);
                    ++nKept;
                    continue;
                }
                DestroyEffect(*lst[i]);
                --nCount;
            }
            lst.resize(nKept);
        };
        for (auto& [strBundle, lst] : m_mapSoundEffectOut) sweep(lst, m_nIdle);
        sweep(m_lstSoundEffectOutUnnamed, m_nIdle);
        for (auto& lst : m_lstPreparedByName) sweep(lst, m_nPrepared);
    }
    if (m_timerMusicFadeOut.IsActive()) {
        if (m_timerMusicFadeOut.TimeOver()) {
            if (m_nMusicSoundID != 0) RunReport::Instance().Count("music faded out");
            StopMusic();
        } else if (auto* pSource = MusicSource()) {
            pSource->SetVolume(m_fMusicVolumeFadeOutInit * (1.f - m_timerMusicFadeOut.GetPassPrecent()));
        }
    }
}

void SoundManager::Clear() {
    StopMusic();
    m_lstRunningInfo.clear();
    std::fill(m_lstLiveByName.begin(), m_lstLiveByName.end(), 0);
    m_mapLiveByGroup.clear();
    m_lstRunningInfo.reserve(kListReserve);
    // Running, then idle, then made ahead, then loading effects, each in its own order.
    for (int nList = 0; nList < 4; ++nList) {
        std::vector<std::shared_ptr<SoundEffect>> lst;
        if (nList == 1) {
            lst = TakeAllIdle();
        } else if (nList == 2) {
            for (auto& lstOfName : m_lstPreparedByName) {
                for (auto& p : lstOfName) lst.push_back(std::move(p));
                lstOfName.clear();
            }
            m_nPrepared = 0;
        } else {
            auto* pList = nList == 0 ? &m_lstSoundEffectRuning : &m_lstSoundEffectLoading;
            lst = std::move(*pList);
            pList->clear();
            // Room for a battle's worth of effects up front: the lists pass effects between them
            // during play, and growing them there would allocate in the middle of a fight.
            pList->reserve(kListReserve);
        }
        for (const auto& p : lst)
            if (p) DestroyEffect(*p);
    }
    m_timerEffectOut.Startup(MAX_EFFECTOUT_TIME, true);
}

// -- music --

void SoundManager::PlayMusic(int nMusicSoundID) {
    m_nMusicSoundIDLast = nMusicSoundID;
    Platform::AudioSource* pSource = MusicSource();
    if (!m_assetManager || !m_assetManager->Manifest || !pSource || !musicPlay()) return;
    auto cfgSound = SoundRow(nMusicSoundID);
    if (!cfgSound || cfgSound->Filename.empty()) return;

    if (nMusicSoundID == m_nMusicSoundID) {
        const float fVolume = Clamp01(m_fMusicVolume * static_cast<float>(cfgSound->Volume) * 0.01f);
        if (pSource->volume() != fVolume) pSource->SetVolume(fVolume);
        m_timerMusicFadeOut.Clear();
        return;
    }
    StopMusic();
    m_nMusicSoundID = nMusicSoundID;
    const uint64_t nLoad = ++m_nMusicLoad;
    std::weak_ptr<SoundManager> wpSelf = weak_from_this();
    m_assetManager->LoadAssetBundleInNameAsyn(
        GetAssetBundleName(cfgSound->Filename), GetRealAssetName(cfgSound->Filename),
        [wpSelf, nLoad](const std::shared_ptr<AssetBundleInfo>& pInfo, const std::string&,
                        const std::shared_ptr<Platform::Asset>& pAsset, const std::any& param) {
            auto pSelf = wpSelf.lock();
            if (!pSelf) {
                ReleaseBundle(pInfo);
                return;
            }
            pSelf->OnAsyncLoadMusicDone(nLoad, pInfo, pAsset, std::any_cast<std::shared_ptr<const ConfigSoundUnit>>(param));
        },
        cfgSound);
}

void SoundManager::OnAsyncLoadMusicDone(uint64_t nLoad, const std::shared_ptr<AssetBundleInfo>& pInfo,
                                        const std::shared_ptr<Platform::Asset>& pAsset,
                                        const std::shared_ptr<const ConfigSoundUnit>& cfgSound) {
    if (nLoad != m_nMusicLoad) {
        // Stopped or replaced while loading: the count this load took is nobody's.
        ReleaseBundle(pInfo);
        return;
    }
    m_pMusicBundle = pInfo;  // the current music holds it until StopMusic
    if (!pAsset) return;
    auto pClip = std::dynamic_pointer_cast<Platform::AudioClip>(pAsset);
    if (!pClip) {
        MLOG_ERROR("OnAsyncLoadMusicDone LoadAsset is null!" + cfgSound->Filename);
        return;
    }
    Platform::AudioSource* pSource = MusicSource();
    if (!pSource) return;
    pSource->SetClip(pClip);
    pSource->SetLoop(cfgSound->Loop != 0);
    ApplyRow(*pSource, *cfgSound, m_fMusicVolume);
    pSource->Play();
    RunReport::Instance().CountJoined({"music played ", cfgSound->Id});
}

void SoundManager::StopMusic() {
    if (Platform::AudioSource* pSource = MusicSource()) pSource->Stop();
    ++m_nMusicLoad;  // a music load still in flight is dropped when it lands
    ReleaseBundle(m_pMusicBundle);
    m_pMusicBundle.reset();
    m_nMusicSoundID = 0;
    m_timerMusicFadeOut.Clear();
}

void SoundManager::FadeOutStopMusic(float fTime) {
    Platform::AudioSource* pSource = MusicSource();
    if (!pSource) return;
    m_fMusicVolumeFadeOutInit = pSource->volume();
    m_timerMusicFadeOut.Startup(fTime, true);
    if (m_nMusicSoundID != 0) RunReport::Instance().Count("music fade-out begun");
}

// -- volumes --

void SoundManager::SetMusicVolume(float fVolume) {
    m_fMusicVolume = Clamp01(fVolume);
    if (m_fMusicVolume > MIN_SOUND_THRESHOLD) PlayMusic(m_nMusicSoundIDLast);
    else StopMusic();
}

void SoundManager::SetSoundVolume(float fVolume) { m_fSoundVolume = Clamp01(fVolume); }

}  // namespace Engine
