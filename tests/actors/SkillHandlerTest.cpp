/*
 * Drives a player's skill slots through PlaySkill, TakeDamageEffect and ResetWhenPaused, then
 * reads back what each phase left behind: slot records, effect actors, sounds, camera shakes and
 * the pawn's hook calls. SetUp writes the tables first, then builds participant 7 with a recording
 * pawn, answers its model and swaps the shake loader for a list. The calls enter at the controller
 * and end in its SkillHandler, which holds one slot for the hero and one for the mount. A cast
 * point fills a slot and a finish or a reset empties it. Since the slots are reused in place,
 * tests take effect pointers and sound handles out before they end a skill.
 */
#include "actors/SkillHandler.h"

#include <gtest/gtest.h>

#include "actors/FxActor.h"
#include "actors/FxBehaviours.h"
#include "actors/Player.h"
#include "actors/PlayerCameraManager.h"
#include "actors/PlayerController.h"
#include "actors/PlayerPawn.h"
#include "actors/ProjectFxActor.h"
#include "config/ConfigCameraEffect.h"
#include "config/ConfigSound.h"
#include "platform/engine/BundleWriter.h"
#include "platform/uikit/GRoot.h"
#include "resources/SoundManager.h"
#include "support/FxWorld.h"
#include "support/ResourceEnv.h"
#include "world/GamePlayerState.h"

namespace {

using Engine::Player;
using Engine::PlayerController;
using Engine::SkillHandler;
using Engine::SoundEffectHandle;
using GameMsg::MsgMasterAction;
using Platform::Quaternion;
using Platform::Vector3;
namespace SK = Engine::SK_PART;

// Records the skill hooks of the pawn in order.
class RecordingPawn : public Engine::PlayerPawn {
public:
    // The hook is noted before the base class runs, so the list keeps the call order while the
    // animator still gets its trigger and the lock still takes effect. Tests can therefore check
    // both the calls and the resulting pawn state.
    void AnimatorTrigger(const std::string& strAnim, const std::string& strDriver) override {
        lst.push_back("trigger " + strAnim + "/" + strDriver);
        PlayerPawn::AnimatorTrigger(strAnim, strDriver);
    }
    void LockRot(bool bLock) override {
        lst.push_back(bLock ? "lock" : "unlock");
        PlayerPawn::LockRot(bLock);
    }
    // The overload with a rotation writes its own word, so a test can tell a lock along a given
    // direction from a plain one. Releasing reads "unlock" in both overloads.
    void LockRot(bool bLock, const Quaternion& rot) override {
        lst.push_back(bLock ? "lock dir" : "unlock");
        PlayerPawn::LockRot(bLock, rot);
    }
    std::vector<std::string> lst;
};

// The first two ids share the hero slot, which the replacement test needs. The two ids from
// 2000001 on play in the mount slot, so they can run beside a hero skill.
constexpr int kHeroSkill = 1000001;
constexpr int kOtherHeroSkill = 1000009;
constexpr int kMountSkill = 2000001;
constexpr int kArrowSkill = 2000002;
constexpr int kDamageSkill = 1000002;

// Sets only the id, the trigger and the cast point effects. The other columns keep their defaults,
// so a row plays no sound, shake or lock unless SetUp adds it.
Config::ConfigSkillsUnit Skill(int nId, const std::string& strAnim, std::vector<int32_t> lstFxCp) {
    Config::ConfigSkillsUnit row;
    row.Id = nId;
    row.MorvaneAnim = strAnim;
    row.FxCp = std::move(lstFxCp);
    return row;
}

class SkillPlayback : public ActorTest::FxWorld {
protected:
    void SetUp() override {
        FxWorld::SetUp();
        Platform::Time::AdvanceFrame(1.f);
        PutActors({ActorRow(1001, "Character/Mount", 2), ActorRow(1002, "Character/Late", 2)});
        // The last number decides how an effect ends: 501 and 505 have 0 and are recorded as
        // looping, while 502 with 1000 ends by itself. 506 differs in its second number and is
        // played as a projectile.
        PutEffects({Fx(501, 0, "effect/loop", 0, 0), Fx(502, 0, "effect/once", 0, 1000), Fx(503, 0, "effect/track", 0, 500),
                    Fx(504, 0, "effect/finish", 0, 500), Fx(505, 0, "effect/loop2", 0, 0), Fx(506, 1, "effect/arrow", 0, 2000)});
        // The 0 between 501 and 502 is there on purpose: it must be skipped, so the slot ends up
        // with two entries and not three.
        auto hero = Skill(kHeroSkill, "cast", {501, 0, 502});
        // Together with LockRot this makes the cast lock the pawn's facing along the skill vector.
        // Play passes (1, 0, 0), which is a yaw of 90 degrees.
        hero.Optype = static_cast<int32_t>(Engine::SkillOpType::OP_DIR);
        hero.LockRot = 1;
        hero.FxTrack = 503;
        hero.FxFinish = 504;
        hero.SoundCp = 10;
        hero.SoundFinish = 11;
        hero.CameraShake = 7;
        hero.CameraShakeEnd = 8;
        auto other = Skill(kOtherHeroSkill, "other", {505});
        // The mount's own trigger is left empty so that the slot has to fall back to DriverAnim.
        auto mount = Skill(kMountSkill, "", {505});
        mount.DriverAnim = "ride";
        // This key equals the id of the curve row put below, so the cast finds a curve to run on
        // the field of view.
        mount.CameraShake = 10000002;
        auto damage = Skill(kDamageSkill, "", {});
        damage.FxDamage = 503;
        damage.SoundDamage = 11;
        // Also above 10,000,000, but without a curve row: the damage path has to hand it to the
        // shake loader all the same.
        damage.CameraShakeDamage = 10000005;
        PutSkills({hero, other, mount, Skill(kArrowSkill, "", {506}), damage});
        Config::ConfigCameraEffect curves;
        Config::ConfigCameraEffectUnit curve;
        curve.Id = 10000002;
        curve.Data = "200,35";
        curves.Data().Set(curve.Id, curve);
        tables.Files().Put("Configs/ConfigCameraEffect.bin", curves.ToBytes());
        PutSounds();

        pPlayer = pBattle->CreateActorChannel<Player>(7);
        pPlayer->Init<Engine::GamePlayerState>(100101, 1001, 0, 1, "p7");
        pPawn = pPlayer->InitPawn<RecordingPawn>(Vector3(1, 0, 1), Quaternion::identity);
        ASSERT_NE(pPawn, nullptr);
        // The pawn has no model until the request is answered. Without this answer a cast point
        // would only be logged and the slots would stay untouched, as the test with participant 8
        // shows.
        ASSERT_TRUE(models.Answer("Character/Mount", ActorTest::MakeModel("Character/Mount", {})));
        pPC = pPlayer->GetPlayerController();
        ASSERT_NE(pPC, nullptr);
        ASSERT_NE(pPC->CameraMgr(), nullptr) << "the local player's controller owns the camera";
        // The replacement only notes the id and never calls the done callback, so no shake asset
        // is needed and the list holds the shakes in the order they were asked for.
        pPC->CameraMgr()->SetShakeLoader([this](int nId, Engine::PlayerCameraManager::ShakeDone) { lstShakes.push_back(nId); });
        pSkills = pPC->GetSkillHandle();
    }
    // The sound manager goes before the world it was set up in. The check covers a SetUp that
    // ended before PutSounds, and the stage is reset last because it is one instance shared by all
    // tests in the process.
    void TearDown() override {
        if (pSound) pSound->Dispose();
        pSound.reset();
        FxWorld::TearDown();
        Platform::UI::Stage::inst().ResetForTest();
    }
    // Writes a looping sound 10 and a single sound 11, plus a bundle whose manifest has no
    // entries. Both are in place before the manager is created and initialised.
    void PutSounds() {
        Config::ConfigSound t;
        for (auto [nId, strFile, nLoop] : {std::tuple{10, "Sfx/Loop", 1}, std::tuple{11, "Sfx/Once", 0}}) {
            Config::ConfigSoundUnit u;
            u.Id = nId;
            u.Filename = strFile;
            u.Loop = nLoop;
            u.Volume = 100;
            t.Data().Set(nId, u);
        }
        tables.Files().Put("Configs/ConfigSound.bin", t.ToBytes());
        env.WritePackageBundle("android/sound/sound", Platform::BundleWriter("sound").AddManifest({}));
        pSound = std::make_shared<Engine::SoundManager>();
        pSound->Init();
        pSound->InitManifest();
    }
    // The direction is fixed to +x, which the facing check relies on. Null targets stand for a
    // skill without a target list.
    void Play(int nSkill, uint32_t nAction, const std::vector<MsgMasterAction::Target>* pTargets = nullptr) {
        pPC->PlaySkill(nSkill, Vector3(1, 0, 0), nAction, pTargets);
    }
    // Effect actors of a path that are alive: through the slot records and the model requests.
    size_t Requests(const std::string& strPath) const {
        // Counts entries of the request list by path. It tells that an effect was asked for, not
        // that its actor is still alive.
        size_t n = 0;
        for (const auto& r : models.requests) n += r.strName == strPath;
        return n;
    }
    // An empty handle and a sound marked for destruction both count as stopped. The empty case has
    // to be tested first, as the second half reads through the handle.
    static bool Stopped(const SoundEffectHandle& h) { return !h || h.Get()->bDestroy; }

    TestSupport::ResourceEnv env;
    std::shared_ptr<Engine::SoundManager> pSound;
    // These pointers are borrowed from the battle and its actors; the fixture never deletes them.
    Player* pPlayer = nullptr;
    RecordingPawn* pPawn = nullptr;
    PlayerController* pPC = nullptr;
    SkillHandler* pSkills = nullptr;
    std::vector<int> lstShakes;
};

// Walks one slot through cast point, track and finish. The slot is held by reference, so every
// later check sees what the phase just played did to the same record.
TEST_F(SkillPlayback, CastTrackAndFinishPlayTheirPhases) {
    Play(kHeroSkill, SK::SK_CP);
    const Engine::SkillInfo& slot = pSkills->HeroSlot();
    EXPECT_EQ(slot.key, kHeroSkill);
    EXPECT_TRUE(slot.bInCastSkilling);
    EXPECT_EQ(slot.anim.ToString(), "cast");
    ASSERT_EQ(slot.lstFx.size(), 2u) << "the zero id is skipped";
    EXPECT_TRUE(slot.lstFx[0].bLoopEffect);
    EXPECT_FALSE(slot.lstFx[1].bLoopEffect);
    // Taken out now because the finish resets the slot. The actors go back to a pool and are not
    // freed, so Recycled can still be asked afterwards.
    Engine::Actor* pLoop = slot.lstFx[0].fx.Get();
    Engine::Actor* pOnce = slot.lstFx[1].fx.Get();
    ASSERT_NE(pLoop, nullptr);
    ASSERT_NE(pOnce, nullptr);
    EXPECT_TRUE(slot.bLoopSound);
    const SoundEffectHandle loopSound = slot.sound;
    EXPECT_TRUE(loopSound.IsLoop());
    EXPECT_EQ(lstShakes, std::vector<int>{7});
    EXPECT_EQ(pPawn->lst, (std::vector<std::string>{"trigger cast/", "lock dir"}));
    EXPECT_NEAR(pPawn->LockRotRotation().eulerAngles().y, 90.f, 1e-3f) << "looks along the skill vector";

    Play(kHeroSkill, SK::SK_TRACK);
    EXPECT_EQ(Requests("effect/track"), 1u);
    EXPECT_EQ(slot.lstFx.size(), 2u) << "track effects are not recorded";

    // Id 1000009 does not match the playing 1000001, so neither its finish nor its failure may
    // touch the slot. A late message for a replaced skill would otherwise cut off its successor.
    Play(kOtherHeroSkill, SK::SK_FINISH);
    EXPECT_EQ(slot.key, kHeroSkill) << "a finish of another skill is ignored";
    Play(kOtherHeroSkill, SK::SK_FAIL);
    EXPECT_EQ(slot.key, kHeroSkill) << "so is its failure";
    EXPECT_FALSE(pLoop->Recycled());

    // Measured before the finish and as a sum, because a sound may still be loading. Stopping the
    // loop is not expected to lower the sum at once, so exactly one more means one finish sound.
    const size_t nSounds = pSound->LoadingCount() + pSound->RunningCount();
    Play(kHeroSkill, SK::SK_FINISH);
    // An ended slot holds -1, whereas a slot that was never used holds 0.
    EXPECT_EQ(slot.key, -1);
    EXPECT_TRUE(pLoop->Recycled()) << "the looping effect ends with the skill";
    EXPECT_FALSE(pOnce->Recycled()) << "the others end by themselves";
    EXPECT_TRUE(Stopped(loopSound));
    EXPECT_EQ(Requests("effect/finish"), 1u);
    EXPECT_EQ(lstShakes, (std::vector<int>{7, 8}));
    EXPECT_EQ(pPawn->lst.back(), "unlock");
    EXPECT_FALSE(pPawn->IsLockRot());
    EXPECT_TRUE(pPawn->gameObj()->GetComponent<Platform::Animator>()->IsTriggerPending("stopcast"));
    EXPECT_EQ(pSound->LoadingCount() + pSound->RunningCount(), nSounds + 1) << "the finish sound, once";
}

// No finish arrives between the two casts, so the second cast point has to do the clean-up itself:
// end the loop, stop the sound and release the lock.
TEST_F(SkillPlayback, CastPointOnAPlayingSlotEndsTheOldSkillFirst) {
    Play(kHeroSkill, SK::SK_CP);
    Engine::Actor* pLoop = pSkills->HeroSlot().lstFx[0].fx.Get();
    const SoundEffectHandle loopSound = pSkills->HeroSlot().sound;
    Play(kOtherHeroSkill, SK::SK_CP);
    EXPECT_EQ(pSkills->HeroSlot().key, kOtherHeroSkill);
    EXPECT_TRUE(pLoop->Recycled()) << "not left behind until the world is cleaned up";
    EXPECT_TRUE(Stopped(loopSound));
    // The second skill has no LockRot, so a lock still held here could only come from the first
    // one.
    EXPECT_FALSE(pPawn->IsLockRot()) << "the old cast's lock went with it";
}

TEST_F(SkillPlayback, HeroAndMountSlotsPlayTogetherAndResetEndsBoth) {
    Play(kHeroSkill, SK::SK_CP);
    Play(kMountSkill, SK::SK_CP);
    EXPECT_EQ(pSkills->HeroSlot().key, kHeroSkill);
    EXPECT_EQ(pSkills->MorvaneSlot().key, kMountSkill);
    EXPECT_EQ(pSkills->MorvaneSlot().anim.ToString(), "ride") << "the rider's trigger when the mount has none";
    EXPECT_TRUE(pPC->CameraMgr()->IsFieldOfViewRunning()) << "a key above 10,000,000 is a curve";
    Engine::Actor* pMountLoop = pSkills->MorvaneSlot().lstFx[0].fx.Get();
    Play(kMountSkill, SK::SK_FINISH);
    EXPECT_EQ(pSkills->HeroSlot().key, kHeroSkill) << "a finish ends only its own slot";
    EXPECT_TRUE(pMountLoop->Recycled());
    // Cast again so that both slots are playing when the reset comes. The pointer is read anew,
    // since the earlier loop has already been recycled.
    Play(kMountSkill, SK::SK_CP);
    pMountLoop = pSkills->MorvaneSlot().lstFx[0].fx.Get();
    // Gives the castable list an entry, so the count of 0 after the reset shows that the list was
    // emptied.
    pSkills->AddSkill(80000001);
    pPC->ResetWhenPaused();
    EXPECT_EQ(pSkills->HeroSlot().key, -1);
    EXPECT_EQ(pSkills->MorvaneSlot().key, -1);
    EXPECT_TRUE(pMountLoop->Recycled()) << "the mount slot ends as well";
    EXPECT_FALSE(pPawn->IsLockRot()) << "a reset releases the facing lock its cast took";
    EXPECT_EQ(pSkills->SkillCount(), 0u);
}

// The first target's id chooses the form. A list starting with 0 gives one projectile to the point
// even though 7 follows; a list starting with 7 gives one projectile for each target that has a
// participant.
TEST_F(SkillPlayback, TargetsBecomeProjectilesOnlyWhenTheFirstIdIsSet) {
    MsgMasterAction::Target self, none, stranger;
    self.Idtarget = 7;
    stranger.Idtarget = 99;
    const std::vector<MsgMasterAction::Target> lstFirstZero{none, self};
    Play(kArrowSkill, SK::SK_CP, &lstFirstZero);
    EXPECT_EQ(Ticking<Engine::ProjectFxActor>().size(), 1u) << "one projectile to the point";
    EXPECT_NE(pSkills->MorvaneSlot().lstFx[0].fx.Get(), nullptr);
    const std::vector<MsgMasterAction::Target> lstTargets{self, stranger, self};
    Play(kArrowSkill, SK::SK_CP, &lstTargets);
    // The second list adds two, as 99 has no participant and 7 counts twice. The first projectile
    // does not loop, so it outlives the replaced cast: 1 + 2 = 3.
    EXPECT_EQ(Ticking<Engine::ProjectFxActor>().size(), 3u) << "one per target with a participant";
    ASSERT_EQ(pSkills->MorvaneSlot().lstFx.size(), 1u);
    EXPECT_EQ(pSkills->MorvaneSlot().lstFx[0].fx.Get(), nullptr) << "recorded as an empty entry";
}

TEST_F(SkillPlayback, CastPointWithoutAPawnModelIsLoggedAndChangesNothing) {
    Player* pOther = pBattle->CreateActorChannel<Player>(8);
    pOther->Init<Engine::GamePlayerState>(100201, 1002, 0, 2, "p8");
    pOther->InitPawn<RecordingPawn>(Vector3(1, 0, 1), Quaternion::identity);  // its model never arrives
    pOther->GetPlayerController()->PlaySkill(kHeroSkill, Vector3::zero, SK::SK_CP, nullptr);
    EXPECT_TRUE(log.Contains("OnCP Pawn is Null id:8"));
    // The key is still 0, not -1: the refused cast point neither started a skill nor ended one.
    EXPECT_EQ(pOther->GetPlayerController()->GetSkillHandle()->HeroSlot().key, 0);
}

TEST_F(SkillPlayback, CastableSkillsAreKeptAscending) {
    // Added out of order and with 80000003 twice. The lookups give 80000001 to 80000003 for
    // indices 0 to 2, so the duplicate takes no second place and 80000000 is not what index 0
    // returns. Past the last entry the answer is -1.
    for (uint32_t n : {80000000u, 80000003u, 80000001u, 80000003u, 80000002u}) pSkills->AddSkill(n);
    struct Case { uint32_t nIndex; int nId; };
    const Case kCases[] = {{0, 80000001}, {1, 80000002}, {2, 80000003}, {3, -1}};
    for (const Case& c : kCases) EXPECT_EQ(pSkills->GetSkillID(c.nIndex), c.nId) << c.nIndex;
}

TEST_F(SkillPlayback, DamageEffectShakesOnlyTheLocalPlayersCamera) {
    Player* pOther = pBattle->CreateActorChannel<Player>(8);
    pOther->Init<Engine::GamePlayerState>(100101, 1001, 0, 2, "p8");
    pOther->InitPawn<RecordingPawn>(Vector3(2, 0, 2), Quaternion::identity);
    // The local controller is passed as the second argument and still gets no shake: what counts
    // is whose controller takes the damage. That argument may also be null, as the next call
    // shows.
    pOther->GetPlayerController()->TakeDamageEffect(kDamageSkill, pPC);
    EXPECT_EQ(Requests("effect/track"), 1u) << "the damage effect on the hit pawn";
    EXPECT_TRUE(lstShakes.empty()) << "another player was hit";
    pPC->TakeDamageEffect(kDamageSkill, nullptr);
    EXPECT_EQ(lstShakes, std::vector<int>{10000005}) << "always a shake, whatever the key";
    pPC->TakeDamageEffect(999, nullptr);
    EXPECT_EQ(lstShakes.size(), 1u) << "no row: nothing";
}

// Controllers pool by class: the next participant must start from a clean skill state, not
// from the last one's slots, castable list and cooldowns.
TEST_F(SkillPlayback, AControllerTakenAgainFromThePoolKeepsNoSkillStateOfItsLastParticipant) {
    Player* pLeaving = pBattle->CreateActorChannel<Player>(8);
    pLeaving->Init<Engine::GamePlayerState>(100101, 1001, 0, 2, "p8");
    pLeaving->InitPawn<RecordingPawn>(Vector3(2, 0, 2), Quaternion::identity);
    PlayerController* pOld = pLeaving->GetPlayerController();
    ASSERT_NE(pOld, nullptr);
    pOld->AddSkill(81004101);
    // Needed for the CheckCanCastSkill check below. The old controller must answer true, or the
    // false of the reused one would prove nothing.
    pOld->SyncSkillCD(kHeroSkill, 0);  // ready at once
    pOld->PlaySkill(kHeroSkill, Vector3(1, 0, 0), SK::SK_CP, nullptr);
    const Engine::SkillInfo& oldSlot = pOld->GetSkillHandle()->HeroSlot();
    ASSERT_EQ(oldSlot.key, kHeroSkill);
    ASSERT_TRUE(!oldSlot.lstFx.empty() && oldSlot.lstFx[0].bLoopEffect);
    Engine::Actor* pLoop = oldSlot.lstFx[0].fx.Get();
    ASSERT_NE(pLoop, nullptr);
    ASSERT_TRUE(pOld->CheckCanCastSkill(0, false)) << "its own cooldown had ended";

    ASSERT_TRUE(pWorld->RemoveActorChannel(8));
    EXPECT_TRUE(pLoop->Recycled()) << "the looping effect leaves with its caster";

    Player* pNext = pBattle->CreateActorChannel<Player>(9);
    pNext->Init<Engine::GamePlayerState>(100101, 1001, 0, 2, "p9");
    pNext->InitPawn<RecordingPawn>(Vector3(3, 0, 3), Quaternion::identity);
    PlayerController* pReused = pNext->GetPlayerController();
    // Everything after this depends on getting the same object back. With a new controller the
    // checks on its state would pass without testing the reset.
    ASSERT_EQ(pReused, pOld) << "the pooled controller is taken again";
    const Engine::SkillHandler* pHandler = pReused->GetSkillHandle();
    ASSERT_NE(pHandler, nullptr);
    // Only the old key is ruled out, so the test does not fix which idle value, 0 or -1, a reused
    // slot starts with.
    EXPECT_NE(pHandler->HeroSlot().key, kHeroSkill) << "slot 1000001 is no longer playing";
    EXPECT_TRUE(pHandler->HeroSlot().lstFx.empty());
    EXPECT_EQ(pHandler->SkillCount(), 0u) << "no castable skill of the last participant";
    EXPECT_EQ(pReused->HeroSkillID(), 0u);
    EXPECT_EQ(pReused->GetSkillCD(kHeroSkill), 999999.f) << "no cooldown synchronised for this participant yet";
    EXPECT_FALSE(pReused->CheckCanCastSkill(0, false)) << "answers as a new controller, not on the old cooldown";
}

// The caller is attached to no pawn, and the shake still reaches the local player's camera. An id
// of 0 means no shake.
TEST_F(SkillPlayback, AnimationEventShakesTheLocalPlayersCamera) {
    Engine::AnimEventCaller caller;
    caller.CameraShake(0);
    EXPECT_TRUE(lstShakes.empty());
    caller.CameraShake(12);
    EXPECT_EQ(lstShakes, std::vector<int>{12});
}

}  // namespace
