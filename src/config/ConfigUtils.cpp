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

namespace Engine {

namespace {

std::unordered_map<int, std::shared_ptr<const ConfigFieldOfViewList>>& FieldOfViewCache() {
    static std::unordered_map<int, std::shared_ptr<const ConfigFieldOfViewList>> s_dictFieldOfView;
    return s_dictFieldOfView;
}

std::string_view Trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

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
    auto pList = std::make_shared<const ConfigFieldOfViewList>(ParseFieldOfViewList(pRow->Data));
    cache.emplace(nKey, pList);
    return pList;
}

ConfigFieldOfViewList ConfigUtils::ParseFieldOfViewList(std::string_view strData) {
    ConfigFieldOfViewList list;
    for (std::string_view item : Split(strData, ';')) {
        const std::vector<std::string_view> parts = Split(item, ',');
        if (parts.size() < 2) continue;
        list.push_back({static_cast<float>(ReadInt(parts[0])) * 0.001f, ReadFloat(parts[1])});
    }
    return list;
}

void ConfigUtils::ClearAll() { FieldOfViewCache().clear(); }

int ConfigUtils::ReadInt(std::string_view str) {
    std::string_view s = Trim(str);
    bool bNegative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        bNegative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() < '0' || s.front() > '9') return 0;
    // Read the magnitude wide so that "-2147483648" is accepted and one past it is not.
    int64_t n = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return 0;
    if (bNegative) n = -n;
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int>(n);
}

float ConfigUtils::ReadFloat(std::string_view str) {
    std::string_view s = Trim(str);
    bool bNegative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        bNegative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Only digits and a point may start the number: from_chars would also take "nan" and "inf".
    if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) return 0;
    float f = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), f, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(f)) return 0;
    return bNegative ? -f : f;
}

}  // namespace Engine
