#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/Formatter.h"

namespace Config {
class ConfigActorsUnit;
}

namespace Engine {

// One point of a camera field-of-view curve.
struct ConfigFieldOfViewSection {
    float fTime = 0;         // seconds to blend from the field of view at the point's start
    float fFieldOfView = 0;  // degrees, reached at the end of the point
};
using ConfigFieldOfViewList = std::vector<ConfigFieldOfViewSection>;

enum class SkillActorType { NONE = 0, HERO = 1, MORVANE = 2 };
enum class StateActorType { NONE = 0, HERO = 1, MORVANE = 2 };

// Lookups that combine table rows with the id conventions: client texts, skill and state id
// classes, skin substitution, looping effects, field-of-view curves. Nothing here throws or
// logs; a missing table or row gives the neutral result. Main thread only.
class ConfigUtils {
public:
    // -- client texts --
    // The text with every backslash-n pair turned into a line feed; empty when there is no row.
    static std::string GetCSStringByKey(int nKey);
    // The same text filled as a composite format ("{0}"); a malformed pattern is shown as it stands.
    static std::string FormatCSStringByKeyList(int nKey, std::span<const Util::FormatArg> args);
    template <class... A>
    static std::string FormatCSStringByKey(int nKey, A&&... args) {
        if constexpr (sizeof...(A) == 0) {
            return FormatCSStringByKeyList(nKey, {});
        } else {
            const Util::FormatArg arr[] = {Util::FormatArg(std::forward<A>(args))...};
            return FormatCSStringByKeyList(nKey, arr);
        }
    }

    // The first actor row, in the table's key order, of that ActorType; null when none.
    static std::shared_ptr<const Config::ConfigActorsUnit> GetFirstActorsUnitByType(int nType);

    // -- id classes: id modulo 10,000,000 in 1,000,000..1,999,999 (hero), 2,000,000..2,999,999 (Morvane) --
    static bool IsHeroSkill(uint32_t id) { return InRange(id, 1000000); }
    static bool IsHeroState(uint32_t id) { return InRange(id, 1000000); }
    static bool IsMorvaneSkill(uint32_t id) { return InRange(id, 2000000); }
    static bool IsMorvaneState(uint32_t id) { return InRange(id, 2000000); }
    static bool IsDeriveSkill(uint32_t id) { return id > 99999999u; }
    static SkillActorType GetSkillActorType(uint32_t id);
    static StateActorType GetStateActorType(uint32_t id);

    // -- skin substitution (kinds: 1 actor, 2 effect, 3 sound) --
    // The DestId of the first skin row (by position) of that kind, source and skin; nTypeID
    // when nSkinID is 0 (no table is touched) or when no row matches.
    static int GetSkinFacadeID(int nType, int nTypeID, int nSkinID);
    static int GetActorFacadeID(uint32_t nTypeID, uint32_t nSkinID);
    static int GetEffectFacadeID(uint32_t nTypeID, uint32_t nSkinID);
    static int GetSoundFacadeID(uint32_t nTypeID, uint32_t nSkinID);

    // True when the effect row exists and its Time is 0 or less.
    static bool IsSkillEffectLoop(int id);

    // -- camera curves --
    // The curve of camera effect row nKey, parsed once and cached; null (and nothing cached)
    // when there is no such row. The list is shared and never changed once built.
    static std::shared_ptr<const ConfigFieldOfViewList> GetFieldOfViewList(int nKey);
    // Parses a curve text: points "ms,degrees" separated by ";". Points with fewer than two parts
    // are skipped; unreadable numbers read as 0.
    static ConfigFieldOfViewList ParseFieldOfViewList(std::string_view strData);
    // Empties the curve cache (the restart, before the tables are dropped).
    static void ClearAll();

private:
    static bool InRange(uint32_t id, uint32_t nLow) {
        const uint32_t r = id % 10000000u;
        return r >= nLow && r <= nLow + 999999u;
    }
};

}  // namespace Engine
