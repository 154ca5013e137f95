/*
 * Copies the config tables the fight needs out of the client's loader into plain maps. Load points
 * the loader at the package folder, reads the required tables first, then resolves the tips and
 * the monster type against those maps, and finally takes the loader down again. The Find methods
 * read only the maps, so Load must have finished before another thread uses them.
 */
#include "BattleContent.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "config/ConfigActorFacade.h"
#include "config/ConfigActors.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigFileSource.h"
#include "config/ConfigPetInfo.h"
#include "config/ConfigSkilleffects.h"
#include "config/ConfigSkills.h"
#include "config/ConfigStates.h"
#include "config/ConfigStatesSkillTip.h"

namespace BattlePeerTool {

namespace {

// For example, a Range of 850 in the table becomes 8.5 world units.
constexpr float kPlace = 0.01f;       // table hundredths -> world units, as the client reads them
constexpr int kMonsterActorType = 4;  // the client's ActorType::MONSTER
constexpr int kStateTypeDead = 2;     // a state of this type lays its carrier down until removed

// The package's files, read as the client reads its own (a relative resource path).
class FolderSource final : public Engine::IConfigFileSource {
public:
    explicit FolderSource(std::filesystem::path root) : m_root(std::move(root)) {}
    // Returns false and leaves the buffer untouched when the file cannot be opened; an empty file
    // still counts as read.
    bool ReadFileAllBytes(const std::string& strResPath, std::vector<uint8_t>& bytes) override {
        std::ifstream in(m_root / strResPath, std::ios::binary);
        if (!in) return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }

private:
    std::filesystem::path m_root;
};

// Calls fn for each key whose row can be fetched and passes over a key without one. Only a table
// with no keys fails, and the reason is written only if pWhy is given.
template <class T, class Fn>
bool EachRow(const char* szTable, std::string* pWhy, Fn fn) {
    auto pGroup = Engine::ConfigDataGroup<T>::Instance();
    const auto keys = pGroup->Keys();
    if (!keys || keys->empty()) {
        if (pWhy) *pWhy = std::string("the package has no rows in ") + szTable;
        return false;
    }
    for (int32_t nKey : *keys) {
        if (auto pRow = pGroup->Get(nKey)) fn(*pRow);
    }
    return true;
}

}  // namespace

bool BattleContent::Load(const std::string& strAssets, std::string* pWhy) {
    Engine::ConfigFileSource::Set(std::make_shared<FolderSource>(strAssets));
    // The chain stops at the first table without rows, so pWhy names that one. Skill effects are
    // only checked for presence; none of their values are kept.
    bool bOk = EachRow<Config::ConfigActorsUnit>("ConfigActors", pWhy, [&](const Config::ConfigActorsUnit& r) {
                   m_actors[static_cast<uint32_t>(r.Id)] = r.ActorType;
               }) &&
               EachRow<Config::ConfigPetInfoUnit>("ConfigPetInfo", pWhy, [&](const Config::ConfigPetInfoUnit& r) {
                   m_pets[static_cast<uint32_t>(r.Id)] = Pet{static_cast<uint32_t>(r.Id), r.EnergyNum, r.EnergySpeed, r.AngryNeedNum};
               }) &&
               EachRow<Config::ConfigSkillsUnit>("ConfigSkills", pWhy, [&](const Config::ConfigSkillsUnit& r) {
                   Skill s;
                   s.nId = static_cast<uint32_t>(r.Id);
                   s.nOptype = r.Optype;
                   s.fRange = static_cast<float>(r.Range) * kPlace;
                   s.fSize = static_cast<float>(r.Size) * kPlace;
                   s.nDamage = r.SkillValue;
                   m_skills[s.nId] = s;
               }) &&
               EachRow<Config::ConfigStatesUnit>("ConfigStates", pWhy, [&](const Config::ConfigStatesUnit& r) {
                   m_states[static_cast<uint32_t>(r.Id)] = r.Type;
               }) &&
               EachRow<Config::ConfigSkilleffectsUnit>("ConfigSkilleffects", pWhy, [](const Config::ConfigSkilleffectsUnit&) {});
    if (bOk) {
        // A tip without its state row would send a state the client cannot show.
        EachRow<Config::ConfigStatesSkillTipUnit>("ConfigStatesSkillTip", nullptr, [&](const Config::ConfigStatesSkillTipUnit& r) {
            // The tip row's Id is the state and TipSkill the skill that gives it, so several tips
            // naming one skill add several states to it.
            auto it = m_skills.find(static_cast<uint32_t>(r.TipSkill));
            if (it != m_skills.end() && HasState(static_cast<uint32_t>(r.Id))) it->second.lstStates.push_back(static_cast<uint32_t>(r.Id));
        });
        // The map is ordered by id, so the lowest matching state wins: with 12 and 40 both of the
        // death type, 12 is taken.
        for (const auto& [nId, nType] : m_states) {
            if (nType == kStateTypeDead) {
                m_nDeathState = nId;
                break;
            }
        }
        EachRow<Config::ConfigActorFacadeUnit>("ConfigActorFacade", nullptr, [&](const Config::ConfigActorFacadeUnit& r) {
            const auto it = m_actors.find(static_cast<uint32_t>(r.Id));
            // The first row that fits is kept. Finding none does not fail Load; the type stays
            // empty and BattleFight::Check reports it.
            if (!m_nMonsterType && it != m_actors.end() && it->second == kMonsterActorType && HasActor(static_cast<uint32_t>(r.EnemyId)))
                m_nMonsterType = static_cast<uint32_t>(r.Id);
        });
        if (!m_nDeathState) {
            if (pWhy) *pWhy = "the package's states have no death state";
            bOk = false;
        }
    }
    // Reached on success and failure alike, so the shared loader keeps neither these rows nor this
    // folder. The maps hold copies and are not affected.
    Engine::ConfigDataGroupBase::DisposeAll();
    Engine::ConfigFileSource::Set(nullptr);
    return bOk;
}

// The pointer refers into the map and is valid only as long as this content lives; an unknown id
// gives null, which callers must check.
const BattleContent::Skill* BattleContent::FindSkill(uint32_t nId) const {
    auto it = m_skills.find(nId);
    return it == m_skills.end() ? nullptr : &it->second;
}

const BattleContent::Pet* BattleContent::FindPet(uint32_t nId) const {
    auto it = m_pets.find(nId);
    return it == m_pets.end() ? nullptr : &it->second;
}

}  // namespace BattlePeerTool
