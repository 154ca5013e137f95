/*
 * Turns table rows into ready answers: a lookup gets its row from the ConfigDataGroup of the row
 * class, checks it for null and applies a small rule to it. Skill and state classes come from the
 * id alone. The parsed field-of-view curves are the one state kept here; they stay until ClearAll,
 * so a cached curve does not follow a later change to its row.
 */
#include "config/ConfigUtils.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <unordered_map>

#include "config/ConfigActorSkin.h"
#include "config/ConfigActors.h"
#include "config/ConfigCSString.h"
#include "config/ConfigCameraEffect.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigSkilleffects.h"
#include "util/Utils.h"

namespace Engine {

namespace {

std::unordered_map<int, std::shared_ptr<const ConfigFieldOfViewList>>& FieldOfViewCache() {
    static std::unordered_map<int, std::shared_ptr<const ConfigFieldOfViewList>> s_dictFieldOfView;
    return s_dictFieldOfView;
}

// Keeps empty parts, so "a;;b" gives three parts and an empty text gives one. The parts are views
// into s and must not outlive its characters.
std::vector<std::string_view> Split(std::string_view s, char cSep) {
    std::vector<std::string_view> parts;
    size_t nStart = 0;
    while (true) {
        const size_t n = s.find(cSep, nStart);
        if (n == std::string_view::npos) {
            parts.push_back(s.substr(nStart));
            return parts;
        }
        parts.push_back(s.substr(nStart, n - nStart));
        nStart = n + 1;
    }
}

}  // namespace

std::string ConfigUtils::GetCSStringByKey(int nKey) {
    const auto pRow = ConfigDataGroup<Config::ConfigCSStringUnit>::Instance()->Get(nKey);
    if (!pRow) return std::string();
    const std::string& strText = pRow->Text;
    std::string strOut;
    strOut.reserve(strText.size());
    for (size_t i = 0; i < strText.size(); ++i) {
        // The bounds test lets a backslash at the very end be copied as it stands.
        if (strText[i] == '\\' && i + 1 < strText.size() && strText[i + 1] == 'n') {
            strOut += '\n';
            ++i;
        } else {
            strOut += strText[i];
        }
    }
    return strOut;
}

std::string ConfigUtils::FormatCSStringByKeyList(int nKey, std::span<const Util::FormatArg> args) {
    const auto pRow = ConfigDataGroup<Config::ConfigCSStringUnit>::Instance()->Get(nKey);
    if (!pRow) return std::string();
    // Line feeds are put in before the arguments, so a backslash-n pair inside an argument is not
    // turned.
    return Util::FormatList(GetCSStringByKey(nKey), args);
}

std::shared_ptr<const Config::ConfigActorsUnit> ConfigUtils::GetFirstActorsUnitByType(int nType) {
    const auto pGroup = ConfigDataGroup<Config::ConfigActorsUnit>::Instance();
    const auto keys = pGroup->Keys();
    if (!keys) return nullptr;
    for (int32_t nKey : *keys) {
        auto pRow = pGroup->Get(nKey);
        if (pRow && pRow->ActorType == nType) return pRow;
    }
    return nullptr;
}

// The two ranges cannot overlap, so the order of the tests does not matter. Higher digits are
// ignored: 101000001 leaves 1000001 and counts as HERO.
SkillActorType ConfigUtils::GetSkillActorType(uint32_t id) {
    if (IsHeroSkill(id)) return SkillActorType::HERO;
    if (IsMorvaneSkill(id)) return SkillActorType::MORVANE;
    return SkillActorType::NONE;
}

StateActorType ConfigUtils::GetStateActorType(uint32_t id) {
    if (IsHeroState(id)) return StateActorType::HERO;
    if (IsMorvaneState(id)) return StateActorType::MORVANE;
    return StateActorType::NONE;
}

int ConfigUtils::GetSkinFacadeID(int nType, int nTypeID, int nSkinID) {
    if (nSkinID == 0) return nTypeID;
    const auto pGroup = ConfigDataGroup<Config::ConfigActorSkinUnit>::Instance();
    const int nCount = pGroup->Count();
    for (int i = 0; i < nCount; ++i) {
        const auto pRow = pGroup->Get(i);
        // The first hit ends the scan, so the lower position wins among duplicate rows.
        if (pRow && pRow->Type == nType && pRow->SrcId == nTypeID && pRow->SkinId == nSkinID) return pRow->DestId;
    }
    return nTypeID;
}

int ConfigUtils::GetActorFacadeID(uint32_t nTypeID, uint32_t nSkinID) {
    return GetSkinFacadeID(1, static_cast<int>(nTypeID), static_cast<int>(nSkinID));
}
int ConfigUtils::GetEffectFacadeID(uint32_t nTypeID, uint32_t nSkinID) {
    return GetSkinFacadeID(2, static_cast<int>(nTypeID), static_cast<int>(nSkinID));
}
int ConfigUtils::GetSoundFacadeID(uint32_t nTypeID, uint32_t nSkinID) {
    return GetSkinFacadeID(3, static_cast<int>(nTypeID), static_cast<int>(nSkinID));
}

bool ConfigUtils::IsSkillEffectLoop(int id) {
    const auto pRow = ConfigDataGroup<Config::ConfigSkilleffectsUnit>::Instance()->Get(id);
    return pRow && pRow->Time <= 0;
}

std::shared_ptr<const ConfigFieldOfViewList> ConfigUtils::GetFieldOfViewList(int nKey) {
    auto& cache = FieldOfViewCache();
    if (auto it = cache.find(nKey); it != cache.end()) return it->second;
    const auto pRow = ConfigDataGroup<Config::ConfigCameraEffectUnit>::Instance()->Get(nKey);
    if (!pRow) return nullptr;
    // A row without a usable point gives an empty list, which is cached too; null is kept for a
    // missing row.
    auto pList = std::make_shared<const ConfigFieldOfViewList>(ParseFieldOfViewList(pRow->Data));
    cache.emplace(nKey, pList);
    return pList;
}

ConfigFieldOfViewList ConfigUtils::ParseFieldOfViewList(std::string_view strData) {
    ConfigFieldOfViewList list;
    for (std::string_view item : Split(strData, ';')) {
        const std::vector<std::string_view> parts = Split(item, ',');
        // "500,60;1000,45;" gives {0.5, 60} and {1, 45}; the closing separator leaves an empty
        // item, which is dropped here. Parts after the second are ignored.
        if (parts.size() < 2) continue;
        list.push_back({static_cast<float>(Util::Utils::GetInt(parts[0])) * 0.001f, Util::Utils::GetFloat(parts[1])});
    }
    return list;
}

// Callers that still hold a list keep it alive through their shared pointer; the next lookup
// parses the row again.
void ConfigUtils::ClearAll() { FieldOfViewCache().clear(); }

}  // namespace Engine
