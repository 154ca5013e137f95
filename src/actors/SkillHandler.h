#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "messages/MsgMasterAction.h"
#include "platform/engine/Vector3.h"
#include "resources/SoundEffect.h"
#include "actors/Actor.h"
#include "actors/InlineList.h"
#include "util/FName.h"

namespace Config { class ConfigSkillsUnit; }

namespace Engine {

class Controller;
class FxActor;

// The phase the master action carries; playback acts on SK_CP, SK_TRACK, SK_FAIL and SK_FINISH.
namespace SK_PART {
constexpr uint32_t SK_IDLE = 0, SK_CP = 100, SK_TRACK = 150, SK_CASTING = 200, SK_CBS = 250, SK_FAIL = 300,
                   SK_JOUK = 500, SK_FINISH = 999;
}
enum class SkillOpType { OP_INST = 0, OP_TARGET = 1, OP_DIR = 2, OP_AREA = 3, OP_AREASUMMON = 4 };

// One effect spawned at a cast point.
struct SkillInfoFx {
    bool bLoopEffect = false;  // its row loops: ending the skill destroys it
    ActorHandle fx;            // null when the factory made none, or it ended since
};

// The effects one cast recorded, in the order it spawned them. Every controller has two slots
// and most casts list a few effects (4 at most in a cast part of the skill table), held in the
// list itself, so a controller's first cast with effects takes no heap; the rest's room is kept
// across casts.
using SkillFxList = InlineList<SkillInfoFx, 4>;

// The skill playing in one slot (hero or mount) from its cast point to its finish or failure.
struct SkillInfo {
    int key = 0;                 // skill playing; 0 before the first use, -1 after a reset
    Util::FName anim;            // trigger fired at the cast point, or empty
    SkillFxList lstFx;           // room kept across casts
    bool bLoopSound = false;     // sound loops and this slot must stop it
    SoundEffectHandle sound;
    bool bInCastSkilling = false;
    bool bLockRot = false;       // the cast point locked the pawn's facing, which a reset releases

    void Reset();                // forgets the effects (they live on), stops a held sound
    void AddFx(FxActor* pFx, bool bLoopEffect);
    // Room in lstFx for nCount effects (kFxRoom are always there).
    void ReserveFx(size_t nCount);
    static constexpr size_t kFxRoom = SkillFxList::kInline;
};

// Plays a participant's skills in phases: animator triggers, effects through the factory,
// sounds, camera shakes and field-of-view curves for the local player, facing locks. Two slots
// play at once at most (hero and mount). Also keeps the local player's castable skill ids.
// Owned by its controller. Main thread only.
class SkillHandler {
public:
    explicit SkillHandler(Controller* pOwner);
    ~SkillHandler();

    // Null row: nothing; the slot is the hero's for hero-class ids, else the mount's.
    using Targets = std::vector<GameMsg::MsgMasterAction::Target>;
    void OnCP(const Config::ConfigSkillsUnit* pCfg, const Platform::Vector3& vec, const Targets* pTargets);
    void OnTrack(const Config::ConfigSkillsUnit* pCfg, const Platform::Vector3& vec, const Targets* pTargets);
    void OnFail(const Config::ConfigSkillsUnit* pCfg, const Platform::Vector3& vec, const Targets* pTargets);
    void OnFinish(const Config::ConfigSkillsUnit* pCfg, const Platform::Vector3& vec, const Targets* pTargets);

    void AddSkill(uint32_t nSkillID);  // ids above 80,000,000, once each, kept ascending
    int GetSkillID(uint32_t nIndex) const;  // -1 past the end or without a list
    size_t SkillCount() const { return m_pSkills ? m_pSkills->size() : 0; }
    void Reset();    // empties the castable list and ends both slots
    void Dispose();  // Reset, then drops the castable list

    Controller* Owner() const { return m_pOwner; }
    const SkillInfo& HeroSlot() const { return curSkillHero; }
    const SkillInfo& MorvaneSlot() const { return curSkillMorvane; }


private:
    SkillInfo& SlotOf(const Config::ConfigSkillsUnit& cfg);
    void DoCP(SkillInfo& slot, const Config::ConfigSkillsUnit& cfg, const Platform::Vector3& vec, const Targets* pTargets);
    void DoTrack(const Config::ConfigSkillsUnit& cfg, const Platform::Vector3& vec, const Targets* pTargets);
    void DoFinish(SkillInfo& slot, const Config::ConfigSkillsUnit& cfg, const Platform::Vector3& vec, const Targets* pTargets);
    void DoFail(SkillInfo& slot, const Config::ConfigSkillsUnit& cfg);
    void EndCurSkill(SkillInfo& slot, const Config::ConfigSkillsUnit* pCfg);
    FxActor* PlayEffect(int nSkillEffectID, const Platform::Vector3& vec, int nSkillID, const Targets* pTargets,
                        bool bUseOwnerCtrlPos);

    Controller* m_pOwner;                                // owns us
    std::unique_ptr<std::vector<uint32_t>> m_pSkills;    // castable ids, ascending; made on first add
    SkillInfo curSkillHero;
    SkillInfo curSkillMorvane;
    static constexpr size_t kTargetRoom = 16;
    std::vector<Actor*> m_lstTargetScratch;              // target pawns of one spawn, refilled each time
};

}  // namespace Engine
