/*
 * Drives pawns through grass, states, hits, death and revival, and checks what the body, the
 * rings, the interface commands and the battle hooks show for it. A test puts its table rows
 * first, then makes the pawns, answers their models and calls the Take methods that a battle would
 * call. Visibility and running reactions are read after frames stepped by hand, because the pawn
 * works them out in its tick from the clock. The hook flags of the fixture, such as a friend
 * nearby or being observed, are shared inputs that a test sets before the frame that reads them.
 */
#include <gtest/gtest.h>

#include "PlayerPawnFixture.h"
#include "actors/PawnRenderComponent.h"
#include "actors/PlayerIndicator.h"
#include "config/ConfigSkills.h"
#include "config/ConfigStates.h"
#include "util/ConstDefine.h"
#include "support/MathExpect.h"

namespace {

using Engine::ConstDefine;
using Engine::PlayerPawn;
using Engine::RenderType;
using Platform::Vector3;

// Both pawns get distinct looks (1001 and 1002), so a test can change the row of one without
// touching the other.
class PawnReactions : public PawnTest::PlayerPawnWorld {
protected:
    // The local player (id 7, camp 1, no sight of its own) and one other participant.
    PlayerPawn* WithLocal(uint32_t nOtherCamp, uint32_t nOtherId = 8) {
        // PawnRow gives a view distance of 300. Both rows set it to 0 so that the pawns do not
        // uncover the grass under test; a case that needs a friendly view registers one itself.
        Config::ConfigActorsUnit local = PawnRow(1001, 1);
        local.ViewDistance = 0;
        Config::ConfigActorsUnit other = PawnRow(1002, 1);
        other.ViewDistance = 0;
        other.HitType = 1;
        PutActors({local, other});
        // The rows must be in place before this, since each pawn is initialised from the row of
        // its look.
        pLocal = MakePawn(7, 1, 1001);
        return MakePawn(nOtherId, nOtherCamp, 1002);
    }
    // Handle types used below: 3 sets the cloak flag, 4 the expose flag, 5 the ghost flag. Type 0
    // sets none of them and serves states that matter only by their Id.
    static Config::ConfigStatesUnit State(int nId, int nHandle) {
        Config::ConfigStatesUnit s;
        s.Id = nId;
        s.HandleType = nHandle;
        return s;
    }
    // Writes the whole table file, so a second call in one test would replace the earlier rows
    // instead of adding to them.
    void PutSkills(const std::vector<Config::ConfigSkillsUnit>& lstRows) {
        Config::ConfigSkills t;
        for (const auto& row : lstRows) t.Data().Set(row.Id, row);
        tables.Files().Put("Configs/ConfigSkills.bin", t.ToBytes());
    }
    // As the tests below expect, action 2 gives the wave, 1 the wobble and 0 the plain flash. For
    // a wobble, nParam1 is its time in milliseconds and also sets the red tint: 300 gives a red
    // total of 0.3 s.
    static Config::ConfigSkillsUnit Skill(int nId, int nAction, int nParam1 = 0, int nParam2 = 0) {
        Config::ConfigSkillsUnit s;
        s.Id = nId;
        s.ActionDamage = nAction;
        s.ActionDamageParam1 = nParam1;
        s.ActionDamageParam2 = nParam2;
        return s;
    }
    // Twelve columns, the right half grass, out of the local pawn's first sight (2 around (3, 3)).
    static std::vector<std::string> GrassRight() { return std::vector<std::string>(6, "......\"\"\"\"\"\""); }
    Engine::PlayerController* PC(PlayerPawn* p) { return p->GetPlayerController(); }
    // Set by WithLocal and null before it. It points into the current world, so after a TearDown
    // it is stale until WithLocal runs again.
    PlayerPawn* pLocal = nullptr;
};

// Grass: an enemy out of every friendly view is half transparent for its first 0.5 s there,
// then hidden; leaving resets the timer. Its ring takes the colours of what it is.
TEST_F(PawnReactions, EnemyInGrassTimeline) {
    // Tiles are 1 wide and columns 6 to 11 are grass, so x = 9.5 is in grass and x = 4.5 on open
    // ground. The six rows are equal, so z makes no difference.
    MakeTerrain(GrassRight());
    PlayerPawn* pEnemy = WithLocal(2);
    ASSERT_NE(pEnemy, nullptr);
    // The colour checks read the ring's material, so the ring's model has to be answered first.
    AnswerModel("Character/CharIndicator", {});
    Engine::PlayerIndicator* pRing = pEnemy->GetIndicator();
    ASSERT_NE(pRing, nullptr);
    Engine::Controller* c = pEnemy->GetController();
    c->SetLocation(Vector3(4.5f, 0, 4.5f));
    Frame(pEnemy, 0.1f);
    EXPECT_EQ(pEnemy->CurrentRenderType(), RenderType::NORMAL);
    EXPECT_EQ(pRing->GetMaterial()->GetColor("_TintColor"), ConstDefine::COLOR_INDICATOR_ENEMY);
    struct Step { const char* strName; Vector3 pos; float dt; RenderType eWant; Platform::Color ring; };
    // The steps share one running clock, so their order matters. The timer starts in the frame
    // that enters the grass; the next two frames bring it to 0.4 s and then 0.55 s, either side of
    // the 0.5 s limit. The last step is transparent again only if leaving cleared the timer.
    const Step kSteps[] = {
        {"enters grass", Vector3(9.5f, 0, 1.5f), 0.1f, RenderType::TRANSPARENT, ConstDefine::COLOR_INDICATOR_ENEMY_TRANSPARENT},
        {"0.4 s in", Vector3(9.5f, 0, 1.5f), 0.4f, RenderType::TRANSPARENT, ConstDefine::COLOR_INDICATOR_ENEMY_TRANSPARENT},
        {"0.55 s in", Vector3(9.5f, 0, 1.5f), 0.15f, RenderType::HIDE, ConstDefine::COLOR_HIDE},
        {"leaves", Vector3(4.5f, 0, 4.5f), 0.1f, RenderType::NORMAL, ConstDefine::COLOR_INDICATOR_ENEMY},
        {"enters again", Vector3(9.5f, 0, 1.5f), 0.1f, RenderType::TRANSPARENT, ConstDefine::COLOR_INDICATOR_ENEMY_TRANSPARENT},
    };
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.strName);
        c->SetLocation(s.pos);
        Frame(pEnemy, s.dt);
        EXPECT_EQ(pEnemy->CurrentRenderType(), s.eWant);
        // The pawn's own answer and the type its render component was given must agree, or the
        // model would be drawn differently from what the pawn reports.
        EXPECT_EQ(pEnemy->GetRenderComp()->GetRenderType(), s.eWant);
        EXPECT_EQ(pRing->GetMaterial()->GetColor("_TintColor"), s.ring);
    }
}

// Each case: where the other pawn stands (grass or not), which states it has, who watches.
TEST_F(PawnReactions, RenderTypeTable) {
    struct Case {
        const char* strName;
        uint32_t nCamp;
        bool bGrass;
        int nHandle;            // a state's handle type, 0 none
        bool bInView;           // a friendly view covers it
        float fFriendDist;      // a friendly player this far away (x); < 0 none
        bool bObserved;
        bool bGhost;
        RenderType eWant;
    };
    const Case kCases[] = {
        {"enemy in grass, long", 2, true, 0, false, -1, false, false, RenderType::HIDE},
        {"enemy in grass, in a friendly view", 2, true, 0, true, -1, false, false, RenderType::TRANSPARENT},
        {"enemy in grass, exposed", 2, true, 4, false, -1, false, false, RenderType::TRANSPARENT},
        {"team mate in grass, long", 1, true, 0, false, -1, false, false, RenderType::TRANSPARENT},
        {"cloaked enemy, friend at 1.0", 2, false, 3, false, 1.0f, false, false, RenderType::TRANSPARENT},
        {"cloaked enemy, friend at 1.01", 2, false, 3, false, 1.01f, false, false, RenderType::HIDE},
        {"cloaked team mate", 1, false, 3, false, -1, false, false, RenderType::TRANSPARENT},
        {"hidden enemy, observed", 2, true, 0, false, -1, true, false, RenderType::TRANSPARENT},
        {"hidden enemy, observed, ghost", 2, true, 0, false, -1, true, true, RenderType::HIDE},
        {"team mate ghost in the open", 1, false, 0, false, -1, false, true, RenderType::HIDE},
    };
    int n = 0;
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.strName);
        // Each case needs a fresh world, without the states, views and timers of the case before.
        // The test framework has already run SetUp and will run TearDown at the end, so tearing
        // down first keeps the calls in pairs. The hook flags are plain members that survive this,
        // which is why each case assigns all of them again.
        TearDown();
        SetUp();
        MakeTerrain(GrassRight());
        PlayerPawn* p = WithLocal(k.nCamp, 8 + static_cast<uint32_t>(n++));
        ASSERT_NE(p, nullptr);
        const Vector3 pos = k.bGrass ? Vector3(9.5f, 0, 1.5f) : Vector3(4.5f, 0, 1.5f);
        p->GetController()->SetLocation(pos);
        if (k.nHandle != 0) {
            const Config::ConfigStatesUnit s = State(1, k.nHandle);
            p->TakeAddState(1, 5, &s);
        }
        if (k.bGhost) {
            const Config::ConfigStatesUnit s = State(2, 5);
            p->TakeAddState(2, 5, &s);
        }
        // Registers a friendly viewer of radius 2 at the pawn's position. Id 99 belongs to none of
        // the pawns made here, so their own moves do not replace this view.
        if (k.bInView) pWorld->GetTerrain()->OnTeamateActorMove(99, pos, 2);
        bFriend = k.fFriendDist >= 0;
        friendPos = pos + Vector3(k.fFriendDist, 0, 0);
        bObserved = k.bObserved;
        // The first frame puts the pawn in the grass and starts its timer; the second takes it 0.6
        // s further, past the 0.5 s grace. With one frame only, the cases expecting HIDE in grass
        // would still see TRANSPARENT.
        Frame(p, 0.1f);
        Frame(p, 0.6f);
        EXPECT_EQ(p->CurrentRenderType(), k.eWant);
    }
}

// The ghost is a team mate on open ground, so neither grass nor camp can be the reason for hiding.
TEST_F(PawnReactions, StateFlagsClearOnRemoveAndAttachedEffectsFollowHiding) {
    MakeTerrain({"......"});
    PlayerPawn* p = WithLocal(1);
    ASSERT_NE(p, nullptr);
    Engine::FxActor* pFx = pWorld->SpawnActor<Engine::FxActor>("fx/att", Vector3::zero, Platform::Quaternion::identity);
    AnswerModel("fx/att", {});
    // The pawn passes its visibility on to effects recorded with it; a spawned effect that is not
    // recorded here would have no tie to the pawn in this test.
    p->RecordAttachFxActor(pFx);
    const Config::ConfigStatesUnit ghost = State(9, 5);
    p->TakeAddState(1, 5, &ghost);
    Frame(p, 0.1f);
    EXPECT_EQ(p->CurrentRenderType(), RenderType::HIDE);
    EXPECT_FALSE(pFx->gameObj()->activeSelf()) << "hidden with its pawn";
    // The first argument is the same key the state was added under (1), not the row's Id (9). The
    // flag is checked before the next frame, so the removal itself has to clear it, while the
    // render type is read after a tick.
    p->TakeRemoveState(1, &ghost);
    EXPECT_FALSE(p->GhostState());
    Frame(p, 0.1f);
    EXPECT_EQ(p->CurrentRenderType(), RenderType::NORMAL);
    EXPECT_TRUE(pFx->gameObj()->activeSelf());
    p->TakeAddState(1, 5, nullptr);  // no row: nothing
}

// A pawn taken from the pool starts plain: no cloak, expose or ghost flag of its last life, so it
// is not hidden as a ghost nor shown through grass as an exposed one.
TEST_F(PawnReactions, APooledPawnStartsItsNextLifeWithoutVisibilityFlags) {
    MakeTerrain({"......"});
    PlayerPawn* p = WithLocal(2);
    ASSERT_NE(p, nullptr);
    // Copied while the pawn is alive, because spawning under the same name is what brings the
    // pooled object back.
    const std::string strName = p->GetName();
    const Config::ConfigStatesUnit cloak = State(9, 3), expose = State(10, 4), ghost = State(11, 5);
    p->TakeAddState(1, 5, &cloak);
    p->TakeAddState(2, 5, &expose);
    p->TakeAddState(3, 5, &ghost);
    // Without this the checks below could pass on flags that were never set. The pointer
    // comparison after the spawn guards the same way against a brand new pawn, whose clear flags
    // would prove nothing.
    ASSERT_TRUE(p->CloakState() && p->ExposeState() && p->GhostState());
    pWorld->DestroyActor(p);
    auto* pNext = pWorld->SpawnActor<PlayerPawn>(strName, Vector3(3, 0, 3), Platform::Quaternion::identity);
    ASSERT_EQ(pNext, p) << "the pooled pawn is reused";
    EXPECT_FALSE(pNext->CloakState());
    EXPECT_FALSE(pNext->ExposeState());
    EXPECT_FALSE(pNext->GhostState());
}

// Hits reach this client only when the local player is the target or the attacker.
TEST_F(PawnReactions, DamageBetweenTwoRemoteParticipantsProducesNothing) {
    PlayerPawn* pA = WithLocal(2, 8);
    PlayerPawn* pB = MakePawn(9, 2, 1002);
    ASSERT_NE(pB, nullptr);
    // Making participants sends commands of its own, so the record is emptied to leave only what
    // the hits produce.
    Morvane::Test::LuaUI::Instance().ClearCalls();
    pA->TakeDamage(100, 0, PC(pB));
    EXPECT_TRUE(Commands("CmdPlayerTakeDamage").empty());
    // A negative hit time means that no flash is running; 0 means one has just begun.
    EXPECT_LT(pA->GetRenderComp()->HitTime(), 0.f) << "no flash";
    pA->TakeDamage(100, 0, PC(pLocal));
    ASSERT_EQ(Commands("CmdPlayerTakeDamage").size(), 1u);
    EXPECT_EQ(pA->GetRenderComp()->HitTime(), 0.f) << "no skill row: the flash";
}

TEST_F(PawnReactions, HitReactionTable) {
    PutSkills({Skill(11, 2), Skill(12, 1, 300, 50), Skill(13, 1, 0, 50), Skill(14, 0)});
    struct Case { const char* strName; int nDamage; uint32_t nSkill; bool bFlash, bWave, bWobble; float fRed; };
    const Case kCases[] = {
        {"wave", 100, 11, false, true, false, 0},
        {"wobble with red", 100, 12, false, false, true, 0.3f},
        {"wobble of no time, no red", 100, 13, false, false, true, 0},
        {"no action: flash", 100, 14, true, false, false, 0},
        {"healing: nothing on the body", -50, 14, false, false, false, 0},
    };
    WithLocal(2);
    uint32_t nId = 20;
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.strName);
        // A new pawn for each case, so a flash, wave or path from the previous hit cannot affect
        // the result.
        PlayerPawn* p = MakePawn(nId++, 2, 1002);
        ASSERT_NE(p, nullptr);
        Morvane::Test::LuaUI::Instance().ClearCalls();
        p->TakeDamage(k.nDamage, k.nSkill, PC(pLocal));
        Engine::PawnRenderComponent* r = p->GetRenderComp();
        EXPECT_EQ(r->HitTime() >= 0, k.bFlash);
        EXPECT_EQ(r->IsShaking(), k.bWave);
        // The path object is made on first need, so a pawn that was never pushed may have none;
        // the null test has to come first.
        EXPECT_EQ(p->PosPath() != nullptr && p->PosPath()->RunType() == Engine::PlayerPawnPosPathType::SINMOVE, k.bWobble);
        EXPECT_FLOAT_EQ(r->RedTotal(), k.fRed);
        const auto lst = Commands("CmdPlayerTakeDamage");
        ASSERT_EQ(lst.size(), 1u);
        EXPECT_EQ(std::get<int64_t>(lst[0].args[2]), k.nDamage) << "healing reaches the interface too";
    }
}

// The hit reactions on the body run on the pawn's own ticks: the flash moves on and ends, the
// wave shrinks and ends, the red tint ends after its time.
TEST_F(PawnReactions, HitReactionsOnTheBodyRunOnThePawnsTicks) {
    PutSkills({Skill(11, 2), Skill(12, 1, 300, 50), Skill(14, 0)});
    WithLocal(2);
    uint32_t nId = 30;
    PlayerPawn* pFlash = MakePawn(nId++, 2, 1002);
    PlayerPawn* pWave = MakePawn(nId++, 2, 1002);
    PlayerPawn* pRed = MakePawn(nId++, 2, 1002);
    ASSERT_TRUE(pFlash && pWave && pRed);
    pFlash->TakeDamage(100, 14, PC(pLocal));
    pWave->TakeDamage(100, 11, PC(pLocal));
    pRed->TakeDamage(100, 12, PC(pLocal));
    ASSERT_EQ(pFlash->GetRenderComp()->HitTime(), 0.f);
    ASSERT_TRUE(pWave->GetRenderComp()->IsShaking());
    ASSERT_FLOAT_EQ(pRed->GetRenderComp()->RedTotal(), 0.3f);
    // Advances the clock once for all three pawns. Calling Frame for each would advance it three
    // times, so 0.05 s would become 0.15 s.
    auto Tick = [&](float dt) {
        Platform::Time::AdvanceFrame(dt);
        for (PlayerPawn* p : {pFlash, pWave, pRed}) p->Tick(dt);
    };
    Tick(0.05f);
    EXPECT_GT(pFlash->GetRenderComp()->HitTime(), 0.f) << "the flash moves on";
    EXPECT_LT(pWave->GetRenderComp()->ShakeScale(), 0.15f) << "the wave shrinks";
    for (int i = 0; i < 60; ++i) Tick(0.05f);  // 3 s: past every reaction's end
    EXPECT_LT(pFlash->GetRenderComp()->HitTime(), 0.f) << "the flash ended";
    EXPECT_FALSE(pWave->GetRenderComp()->IsShaking()) << "the wave ended";
    EXPECT_EQ(pRed->GetRenderComp()->RedTotal(), 0.f) << "the red tint ended";
}

// A wobble while another path runs is dropped, with its red tint.
TEST_F(PawnReactions, WobbleDuringAPathIsDropped) {
    PutSkills({Skill(12, 1, 300, 50)});
    PlayerPawn* p = WithLocal(2);
    // No frame passes before the hit, so the throw of 1 s is still running. Skill 12 is the one
    // that gives a red total of 0.3 on an idle pawn, so the 0 below comes from the refusal.
    p->TakeHitFly(1);
    p->TakeDamage(100, 12, PC(pLocal));
    EXPECT_EQ(p->PosPath()->RunType(), Engine::PlayerPawnPosPathType::HIT_FLY);
    EXPECT_EQ(p->GetRenderComp()->RedTotal(), 0.f);
}

// Death hides the rings and tells the interface and the battle mode; the revival tip grows the
// ring at the revival point over 2.05 s of real time and hides it again while still dead;
// revival shows everything again.
TEST_F(PawnReactions, DeathRevivalTipAndRevival) {
    Config::ConfigActorsUnit row = PawnRow(1001, 1);
    // The range tip is an effect with this id. The fixture's factory names effects "fx/" plus the
    // id, hence the model answered as "fx/502" below.
    row.RangeTip = 502;
    PutActors({row});
    PlayerPawn* p = MakePawn(7, 1, 1001);
    ASSERT_NE(p, nullptr);
    AnswerModel("Character/CharIndicator", {});
    AnswerModel("fx/502", {});
    Engine::PlayerIndicator* pRing = p->GetIndicator();
    ASSERT_NE(pRing, nullptr);
    ASSERT_TRUE(pRing->gameObj()->activeSelf());

    p->TakeDead(5);
    EXPECT_TRUE(p->IsDead());
    EXPECT_EQ(Commands("CmdPlayerTakeDead").size(), 1u);
    EXPECT_FALSE(pRing->gameObj()->activeSelf());
    EXPECT_FALSE(p->GetRangeTip()->gameObj()->activeSelf());
    ASSERT_EQ(lstDead.size(), 1u);
    // A request to show the rings must not override death; the revival tip is the exception tested
    // next.
    p->SetActiveWithFootIndicator(true);
    EXPECT_FALSE(pRing->gameObj()->activeSelf()) << "not shown while dead";

    p->WillAliveTip(Vector3(1, 0, 2));
    EXPECT_TRUE(pRing->gameObj()->activeSelf());
    EXPECT_EQ(pRing->Position(), Vector3(1, 0, 2));
    EXPECT_EQ(pRing->Scale(), Vector3::zero);
    ASSERT_EQ(SpawnedOf(ConstDefine::ALIVE_TIP_EFFECTID).size(), 1u);
    // The tip effect stands at the revival point without an owner, so it is not tied to the dead
    // pawn.
    EXPECT_EQ(lstSpawned.back().spawn.pOwner, nullptr);
    // The scale is elapsed time over 2.05 s: 1.025 / 2.05 = 0.5, then 2.025 / 2.05 = 0.9878. The
    // last frame reaches 2.075 s, past the end, where the scale stops at exactly 1.
    Frame(p, 1.025f);
    EXPECT_NEAR(pRing->Scale().x, 0.5f, 1e-3f);
    EXPECT_TRUE(pRing->gameObj()->activeSelf());
    Frame(p, 1.0f);
    EXPECT_NEAR(pRing->Scale().x, 0.9878f, 1e-3f);
    Frame(p, 0.05f);
    EXPECT_EQ(pRing->Scale(), Vector3::one);
    EXPECT_FALSE(pRing->gameObj()->activeSelf()) << "the tip is over and the pawn still dead";

    p->TakeAlive();
    EXPECT_FALSE(p->IsDead());
    EXPECT_EQ(Commands("CmdPlayerTakeAlive").size(), 2u) << "once at the participant's creation, once now";
    EXPECT_TRUE(pRing->gameObj()->activeSelf());
    EXPECT_TRUE(p->GetRangeTip()->gameObj()->activeSelf());
    EXPECT_EQ(lstAlive.size(), 2u);
}

TEST_F(PawnReactions, CastTipOnlyForTheLocalPlayer) {
    Config::ConfigStatesSkillTip t;
    Config::ConfigStatesSkillTipUnit tip;
    tip.Id = 40;
    // The tip row has the same Id as the state added below (40), which is how the state finds its
    // tip.
    tip.TipSkill = 4001;
    t.Data().Set(40, tip);
    tables.Files().Put("Configs/ConfigStatesSkillTip.bin", t.ToBytes());
    PlayerPawn* pOther = WithLocal(2);
    const Config::ConfigStatesUnit s = State(40, 0);
    // The other pawn goes first, while no cast command has been sent, so the empty check speaks
    // for this call alone.
    pOther->TakeAddState(1, 3, &s);
    EXPECT_TRUE(Commands("CmdSyncSkillCastTime").empty());
    pLocal->TakeAddState(1, 3, &s);
    EXPECT_EQ(Commands("CmdSyncSkillCastTime").size(), 1u);
    pLocal->TakeRemoveState(1, &s);
    EXPECT_EQ(Commands("CmdSyncSkillCastTimeCancel").size(), 1u);
}

}  // namespace
