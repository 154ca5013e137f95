/*
 * Google Test cases that move a pawn's controller, run the pawn's frame and check what follows
 * from it: position, turning, animator values, map view, wall pushing, mounts, effects and the
 * head position sent to the interface. Config rows go in first, because a pawn is built from its
 * row; then the pawn is made and possessed, and its model is answered either at once or later by
 * the test itself. The controller holds the target place and rotation, and the pawn catches up
 * with it inside Frame. Tests with two pawns run a Frame for the one under test, so that an effect
 * can be tied to it.
 */
#include "actors/PlayerPawn.h"

#include <gtest/gtest.h>

#include "PlayerPawnFixture.h"
#include "actors/GameAI.h"
#include "actors/GameAIState.h"
#include "actors/PlayerIndicator.h"
#include "actors/PawnRenderComponent.h"
#include "actors/Vehicle.h"
#include "util/ConstDefine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Shader.h"
#include "world/MapActor.h"
#include "world/MaskData.h"
#include "world/TerrainFixture.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Camera.h"
#include "support/MathExpect.h"

namespace {

using Engine::ActorType;
using Engine::FxActor;
using Engine::PlayerPawn;
using Platform::Quaternion;
using Platform::Vector3;

class PawnFollow : public PawnTest::PlayerPawnWorld {
protected:
    // Makes participant 7 in camp 1 from a single row, 1001. The row is stored before the pawn is
    // made, since the pawn is looked up by that id. nType picks the kind of pawn; 1 is a hero.
    // Callers assert the result before using it.
    PlayerPawn* Local(int nType = 1) {
        PutActors({PawnRow(1001, nType)});
        return MakePawn(7, 1, 1001);
    }
    static double Num(const Morvane::UI::LuaArg& a) {
        if (const auto* pInt = std::get_if<int64_t>(&a)) return static_cast<double>(*pInt);
        if (const auto* pNum = std::get_if<double>(&a)) return *pNum;
        ADD_FAILURE() << "not a number";
        return 0;
    }
    // Needs a bound model that carries an Animator, as both pointers are used straight away.
    static float Anim(PlayerPawn* p, const char* strName) {
        return p->gameObj()->GetComponent<Platform::Animator>()->GetFloat(strName);
    }
};

// Follow speed = displacement / dt / 2; the run value from 0.1 on. A frame of no time moves the
// pawn but sends no infinite speed.
TEST_F(PawnFollow, VelocityTable) {
    struct Case { const char* strName; float fStep; float dt; float fSpeed; float fRun; };
    // Worked out: 0.1 / (1/60) / 2 = 3, which is above 0.1, so the run value is 2. For 0.003 the
    // speed is 0.09, just under the limit, so the run value stays 0 although the speed itself is
    // still reported.
    const Case kCases[] = {
        {"0.1 per frame at 60 fps", 0.1f, 1 / 60.f, 3.f, 2.f},
        {"0.003 per frame", 0.003f, 1 / 60.f, 0.09f, 0.f},
        {"standing", 0.f, 1 / 60.f, 0.f, 0.f},
        {"frame of no time", 0.1f, 0.f, 0.f, 0.f},
    };
    PlayerPawn* p = Local();
    ASSERT_NE(p, nullptr);
    Engine::Controller* c = p->GetController();
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.strName);
        // The step is added to the controller's present place, so the pawn walks on from row to
        // row. Each row still measures just its own step, because the pawn stood exactly on the
        // controller after the previous frame.
        c->SetLocation(c->Position() + Vector3(k.fStep, 0, 0));
        Frame(p, k.dt);
        EXPECT_NEAR(p->Velocity().magnitude(), k.fSpeed, 1e-3f);
        // With a dt of 0, a plain division of 0.1 by dt would give infinity, and that must not
        // reach the animator.
        EXPECT_TRUE(std::isfinite(Anim(p, "VelocityY")));
        EXPECT_NEAR(Anim(p, "VelocityY"), k.fSpeed, 1e-3f);
        EXPECT_EQ(Anim(p, "Velocity"), k.fRun);
        EXPECT_EQ(p->Position(), c->Position()) << "the pawn snaps onto its controller";
    }
}

// Default speed 1000 deg/s: 16.67 degrees per 1/60 s, 25 locked (quick); the shortest way round;
// within 1 degree (either side) the pawn snaps. A slow speed of 30 deg/s (0.5 per frame) tells a
// snap from a step near the threshold.
TEST_F(PawnFollow, TurningTable) {
    struct Case { const char* strName; float fFrom, fTo, fSpeed; bool bLock; float fWant; };
    // At 1000 deg/s a frame turns 1000 / 60 = 16.67 degrees, and the lock makes that 1.5 times as
    // much, 25. From 350 to 20 the short way is 30 forward: 350 + 16.67 = 366.67, read as 6.67.
    // From 0 to 350 the short way is -10, less than one step, so the pawn arrives; the long way
    // round would have ended at 16.67. The slow rows move 0.5 when they step, so 10.5 means a step
    // and 11 a snap.
    const Case kCases[] = {
        {"default step", 0, 90, 1000, false, 16.6667f},
        {"quick while locked", 0, 90, 1000, true, 25.f},
        {"350 ahead turns -10", 0, 350, 1000, false, 350.f},
        {"from 350 to 20 turns forward", 350, 20, 1000, false, 6.6667f},
        {"exactly +1 snaps", 10, 11, 30, false, 11.f},
        {"+1.01 steps", 10, 11.01f, 30, false, 10.5f},
        {"exactly -1 snaps", 10, 9, 30, false, 9.f},
        {"-1.01 steps", 10, 8.99f, 30, false, 9.5f},
    };
    PlayerPawn* p = Local();
    ASSERT_NE(p, nullptr);
    Engine::Controller* c = p->GetController();
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.strName);
        // Attribute 100 is the turning speed. The pawn is shared by the rows, so speed, start
        // rotation and lock are set afresh for each one; a lock left over from the second row
        // would speed up the third.
        p->Stat()->SetAttribute(100, k.fSpeed);
        p->SetRotation(Quaternion::Euler(0, k.fFrom, 0));
        c->SetRotation(Quaternion::Euler(0, k.fTo, 0));
        if (k.bLock) {
            // The lock aims at the same angle as the controller, so the quicker step is the one
            // difference from the row before.
            p->LockRot(true, Quaternion::Euler(0, k.fTo, 0));
        } else {
            p->LockRot(false);
        }
        Frame(p, 1 / 60.f);
        EXPECT_TRUE(TestSupport::AngleNear(p->Rotation().eulerAngles().y, k.fWant, 2e-3f));
    }
}

// Locked: the local velocity is the move seen from the body; longer than 1 it is normalised.
TEST_F(PawnFollow, LockedLocalVelocityIsBodyRelativeAndBounded) {
    PlayerPawn* p = Local();
    ASSERT_NE(p, nullptr);
    Engine::Controller* c = p->GetController();
    // Locked to identity the body faces +z, so body space and world space agree and a move along
    // -z must read as a negative forward value.
    p->LockRot(true, Quaternion::identity);
    c->SetLocation(c->Position() + Vector3(0, 0, -0.01f));  // backwards, slowly: speed 0.3
    Frame(p, 1 / 60.f);
    EXPECT_NEAR(p->VelocityY(), -0.3f, 1e-3f);
    EXPECT_NEAR(p->VelocityX(), 0.f, 1e-5f);
    // The run value does not carry the direction: 0.3 is over the 0.1 limit, so it is 2 even when
    // walking backwards. The sign is found in VelocityY alone.
    EXPECT_EQ(Anim(p, "Velocity"), 2.f);
    // The move is 1.414 long, which gives a speed of about 42. Scaled down to length 1 it becomes
    // -1 / 1.414 = -0.70711 on both axes.
    c->SetLocation(c->Position() + Vector3(-1, 0, -1));  // far and fast: normalised
    Frame(p, 1 / 60.f);
    EXPECT_NEAR(p->VelocityX(), -0.70711f, 1e-3f);
    EXPECT_NEAR(p->VelocityY(), -0.70711f, 1e-3f);
}

// Our own pawn carries its view over the map as it follows; an enemy's movement reveals nothing.
TEST_F(PawnFollow, FriendlyViewFollowsThePawn) {
    MakeTerrain(std::vector<std::string>(6, "............"));
    PutActors({PawnRow(1001, 1), PawnRow(1002, 1)});
    PlayerPawn* p = MakePawn(7, 1, 1001);
    PlayerPawn* pEnemy = MakePawn(8, 2, 1002);
    ASSERT_NE(pEnemy, nullptr);
    Engine::Terrain* pTerrain = pWorld->GetTerrain();
    p->GetController()->SetLocation(Vector3(10.5f, 0, 1.5f));
    Frame(p, 1 / 60.f);
    EXPECT_TRUE(pTerrain->IsInTeamateActorView(Vector3(10.5f, 0, 1.5f)));
    // Taken before the enemy arrives there: this corner is dark to begin with, so the same check
    // after the enemy's move shows that the move added nothing. The two spots are about 10.8
    // apart, out of reach of our own pawn's view.
    EXPECT_FALSE(pTerrain->IsInTeamateActorView(Vector3(0.5f, 0, 5.5f)));
    pEnemy->GetController()->SetLocation(Vector3(0.5f, 0, 5.5f));
    Frame(pEnemy, 1 / 60.f);
    // Proves that the enemy really moved; without it the next check could pass simply because
    // nothing happened.
    EXPECT_EQ(pEnemy->Position(), Vector3(0.5f, 0, 5.5f));
    EXPECT_FALSE(pTerrain->IsInTeamateActorView(Vector3(0.5f, 0, 5.5f)));
    pWorld->DestroyActor(p);
    EXPECT_FALSE(pTerrain->IsInTeamateActorView(Vector3(10.5f, 0, 1.5f))) << "the view leaves with the pawn";
}

// Monsters (and plain actors) push the bullet-blocking elements they brush; heroes and mounts do not.
TEST_F(PawnFollow, MonstersPushWallsHeroesDoNot) {
    // Registered first, so that Shader::Find can return it when the wall's material is built
    // further down.
    Platform::Shader::AddBuiltin("Map/MapElement");
    tables.Files().Put("Configs/ConfigMap.bin", TerrainTest::MapTable());
    pWorld->SetTerrain(std::make_unique<Engine::Terrain>(pWorld.get()));
    Engine::Terrain* pTerrain = pWorld->GetTerrain();
    // The requester never calls its AssetDone, so no terrain asset arrives through it during the
    // test.
    pTerrain->SetAssetRequester([](int, const std::string&, Engine::Terrain::AssetDone) {});
    ASSERT_TRUE(pTerrain->LoadMask(TerrainTest::MaskBytes({"......", "..#...", "......"})));
    auto pWallModel = Platform::SceneObject::CreateTemplate("wall");
    // The element material is placed second, behind an unrelated one, so a lookup that tried just
    // the first slot would miss it.
    pWallModel->AddComponent<Platform::Renderer>()->SetSharedMaterials(
        {std::make_shared<Platform::Material>("other", Platform::Shader::Fallback()),
         std::make_shared<Platform::Material>("element", Platform::Shader::Find("Map/MapElement"))});
    while (models.Answer("wall", pWallModel)) {}
    // Units are stored column by column, as x * Height + y. The mask has three rows and its '#' is
    // at x 2, y 1, which gives 2 * 3 + 1 = 7.
    Engine::MapActor* pWall = pTerrain->GetUnit(2 * pTerrain->Height() + 1)->Element();
    ASSERT_NE(pWall, nullptr);
    Config::ConfigActorsUnit hero = PawnRow(1001, 1), monster = PawnRow(1002, 4);
    // Both get the same size, so a difference in the outcome cannot come from one of them reaching
    // further than the other.
    hero.ActorSize = monster.ActorSize = 100;
    PutActors({hero, monster});
    PlayerPawn* pHero = MakePawn(7, 1, 1001);
    PlayerPawn* pMonster = MakePawn(8, 2, 1002);
    ASSERT_NE(pMonster, nullptr);
    // x 2.5 is the middle of the wall's column and z 0.8 is just short of the wall, so the body
    // brushes it while its centre stays outside. The hero has to go first: once the monster has
    // set the wall ticking, a check for Tick_None could no longer speak for the hero.
    pHero->GetController()->SetLocation(Vector3(2.5f, 0, 0.8f));
    Frame(pHero, 1 / 60.f);
    EXPECT_EQ(pWall->tickFunction.TickType, Engine::TickType::Tick_None) << "a hero does not push";
    pMonster->GetController()->SetLocation(Vector3(2.5f, 0, 0.8f));
    Frame(pMonster, 1 / 60.f);
    EXPECT_EQ(pWall->tickFunction.TickType, Engine::TickType::Tick_EveryFrame) << "the wall shakes";
}

// The hero on a mount is drawn as the mount is seen, and, when asked, moves its legs with it.
TEST_F(PawnFollow, RiderTakesTheMountsLookAndMovement) {
    MakeTerrain(std::vector<std::string>(6, std::string(6, '"')));
    PutActors({PawnRow(1001, 2)});
    auto* pPlayer = pBattle->CreateActorChannel<Engine::Player>(7);
    pPlayer->Init<Engine::GamePlayerState>(1001, 1001, 0, 1, "");
    auto* pMount = pPlayer->InitPawn<Engine::Vehicle>(Vector3(3, 0, 3), Quaternion::identity);
    ASSERT_NE(pMount, nullptr);
    AnswerModel(pMount->GetName(), {"dummy_seat01", "dummy_foot_0"});
    // The hero is spawned directly, without a channel of its own, and its own frame is never run
    // here. What it shows below therefore reaches it through the mount.
    PlayerPawn* pHero = pWorld->SpawnActor<PlayerPawn>("hero", Vector3(3, 0, 3), Quaternion::identity);
    AnswerModel("hero", {});
    ASSERT_TRUE(pMount->TryToDrive(pHero));
    // This is the asking: it lets the mount's movement values drive the rider's animator. The 0.1
    // step that follows is a speed of 3, well over the run limit, hence the rider's run value of
    // 2.
    pMount->SetDriverActionMove(true);
    pMount->GetController()->SetLocation(Vector3(3.1f, 0, 3));
    Frame(pMount, 1 / 60.f);
    EXPECT_EQ(pMount->CurrentRenderType(), Engine::RenderType::TRANSPARENT) << "our own mount in grass";
    EXPECT_EQ(pHero->GetRenderComp()->GetRenderType(), Engine::RenderType::TRANSPARENT);
    EXPECT_EQ(Anim(pHero, "Velocity"), 2.f);
    // Triggers are passed on as well: it is set on the mount and looked for on the rider's
    // animator.
    pMount->AnimatorTrigger("", "ride_attack");
    EXPECT_TRUE(pHero->gameObj()->GetComponent<Platform::Animator>()->IsTriggerPending("ride_attack"));
}

TEST_F(PawnFollow, GoalEndFiresChargeEndForChargesOnly) {
    PlayerPawn* p = Local();
    ASSERT_NE(p, nullptr);
    auto* pAnimator = p->gameObj()->GetComponent<Platform::Animator>();
    // The value that must not fire comes first. A pending trigger stays pending, so in the reverse
    // order this check would see the one left by the other call.
    p->OnGoalEnd(15);
    EXPECT_FALSE(pAnimator->IsTriggerPending("charge_end"));
    p->OnGoalEnd(16);
    EXPECT_TRUE(pAnimator->IsTriggerPending("charge_end"));
}

// Possession with the model builds the appendants of the row and announces the pawn; the model
// arriving after possession builds them then; destruction ends them and says goodbye.
TEST_F(PawnFollow, AppendantsFollowPossessionAndModelAndEndAtDestruction) {
    // The three effects get different ids, so SpawnedOf can tell which one was started and when.
    Config::ConfigActorsUnit row = PawnRow(1001, 1);
    row.HitType = 1;
    row.CreateEffect = 501;
    row.RangeTip = 502;
    row.DestroyEffect = 503;
    row.ShadowPath = "Character/Shadow";
    row.ShadowSize = 150;
    PutActors({row});
    // The last argument holds the model back, which splits possession from the model's arrival so
    // that both moments can be checked.
    PlayerPawn* p = MakePawn(7, 1, 1001, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetIndicator(), nullptr) << "no appendants before the model";
    // The interface is told at possession and does not wait for the model.
    ASSERT_EQ(Commands("CmdPlayerCreate").size(), 1u);
    AnswerModel(p->GetName());
    EXPECT_TRUE(p->AcceptHitType());
    EXPECT_FLOAT_EQ(p->ActorRadius(), 0.5f);
    EXPECT_FLOAT_EQ(p->ViewDistance(), 3.f);
    EXPECT_EQ(SpawnedOf(501).size(), 1u);
    ASSERT_NE(p->GetRangeTip(), nullptr);
    ASSERT_NE(p->GetShadow(), nullptr);
    Engine::PlayerIndicator* pRing = p->GetIndicator();
    ASSERT_NE(pRing, nullptr);
    EXPECT_EQ(pRing->GetName(), "Character/CharIndicator");
    // The ring's model arrives: attached to the foot, coloured as our own.
    AnswerModel("Character/CharIndicator", {});
    ASSERT_NE(pRing->gameObj(), nullptr);
    EXPECT_EQ(pRing->gameObj()->transform()->parent()->name(), "dummy_foot_0");
    ASSERT_NE(pRing->GetMaterial(), nullptr);
    EXPECT_EQ(pRing->GetMaterial()->GetColor("_TintColor"), Engine::ConstDefine::COLOR_INDICATOR_SELF);

    // Fetched while the pawn still owns it. Destroyed actors go to a pool instead of being freed,
    // so Recycled can still be read through the pointer afterwards.
    FxActor* pTip = p->GetRangeTip();
    pWorld->DestroyActor(p);
    EXPECT_EQ(SpawnedOf(503).size(), 1u);
    EXPECT_TRUE(pRing->Recycled());
    EXPECT_TRUE(pTip->Recycled());
    EXPECT_EQ(Commands("CmdPlayerRemove").size(), 1u);
}

// A linked monster links to its parent's pawn; a second model binding ends the old link first.
TEST_F(PawnFollow, LinkToParentIsReplacedNotLeaked) {
    Config::ConfigActorsUnit parentRow = PawnRow(1001, 2);
    Config::ConfigActorsUnit linkRow = PawnRow(2001, 5);
    linkRow.LinkEffect = 600;
    PutActors({parentRow, linkRow});
    PlayerPawn* pParent = MakePawn(7, 1, 1001);
    ASSERT_NE(pParent, nullptr);
    auto* pAI = pBattle->CreateActorChannel<Engine::GameAI>(30);
    auto* pState = pAI->Init<Engine::GameAIState>(2001, 2001, 0, 1, "");
    // The parent id has to be in the state before the model is bound, because that is when the
    // link is built. The parent's pawn was made earlier for the same reason: it is the link's
    // target.
    pState->parentId = 7;
    auto* pMonster = pAI->InitPawn<PlayerPawn>(Vector3(5, 0, 5), Quaternion::identity);
    ASSERT_NE(pMonster, nullptr);
    AnswerModel(pMonster->GetName());
    FxActor* pLink = pMonster->GetLinkParentFx();
    ASSERT_NE(pLink, nullptr);
    ASSERT_EQ(lstSpawned.back().spawn.lstTargets.size(), 1u);
    EXPECT_EQ(lstSpawned.back().spawn.lstTargets[0], pParent);
    // A handle is used because the pool may hand the same object to the second link. A raw pointer
    // could then look alive, while the handle reads null once the first use has ended.
    const Engine::ActorHandle first(pLink);
    pMonster->CreateNewSceneObject(ActorTest::MakeModel("again", {}).get());
    EXPECT_EQ(first.Get(), nullptr) << "the first link ended (its actor may serve the new link)";
    ASSERT_NE(pMonster->GetLinkParentFx(), nullptr);
    EXPECT_EQ(SpawnedOf(600).size(), 2u);
    size_t nLive = 0;
    // SpawnedOf keeps an entry for an effect that has ended, as null. Two entries with one of them
    // live means the link was started twice and ended once.
    for (Engine::FxActor* pFx : SpawnedOf(600)) nLive += pFx != nullptr;
    EXPECT_EQ(nLive, 1u) << "one link on screen";
}

// A linked monster's link effect hangs from the monster's own middle bone: the monster stays on
// its controller's ground height however long it runs.
TEST_F(PawnFollow, ALinkedMonsterStaysOnItsControllersGround) {
    Config::ConfigActorsUnit linkRow = PawnRow(2001, 5);
    linkRow.LinkEffect = 600;
    PutActors({PawnRow(1001, 2), linkRow});
    ASSERT_NE(MakePawn(7, 1, 1001), nullptr);
    auto* pAI = pBattle->CreateActorChannel<Engine::GameAI>(30);
    pAI->Init<Engine::GameAIState>(2001, 2001, 0, 1, "")->parentId = 7;
    auto* pMonster = pAI->InitPawn<PlayerPawn>(Vector3(5, 0, 5), Quaternion::identity);
    ASSERT_NE(pMonster, nullptr);
    AnswerModel(pMonster->GetName(), {"dummy_middle_0"});
    FxActor* pLink = pMonster->GetLinkParentFx();
    ASSERT_NE(pLink, nullptr);
    AnswerModel(pLink->GetName(), {});
    ASSERT_NE(pLink->gameObj(), nullptr);
    // Attached by hand, which gives the monster a child well above its own feet.
    pMonster->AttachToDummy(Util::FName("dummy_middle_0"), pLink);
    // Without a link that really hangs high, the height check after the loop would prove nothing.
    ASSERT_GT(pLink->gameObj()->transform()->position().y, 1.f) << "the link hangs 1.5 above the feet";
    // Many frames, because a height taken over from the link would add up frame by frame, while a
    // single frame could hide a small drift.
    for (int i = 0; i < 25; ++i) Frame(pMonster, 1 / 60.f);
    EXPECT_FLOAT_EQ(pMonster->Position().y, 0.f);
    EXPECT_FLOAT_EQ(pMonster->Position().x, 5.f);
    EXPECT_FLOAT_EQ(pMonster->Position().z, 5.f);
}

// The head is reported in design pixels from the top-left corner while alive.
TEST_F(PawnFollow, HeadReportedToTheInterfaceWhileAlive) {
    PlayerPawn* p = Local();
    ASSERT_NE(p, nullptr);
    Platform::SceneObject* pCamObj = Platform::SceneObject::Create("Main Camera");
    auto* pCamera = pCamObj->AddComponent<Platform::Camera>();
    pCamera->SetMainCameraTag(true);
    // The camera looks along +z from the height of the head. A point on its axis lands in the
    // centre whatever the field of view or distance, so the expected place is simply half of the
    // 1280 by 720 design size.
    pCamObj->transform()->SetPosition(Vector3(3, 1.5f, -7));
    // The recorder is a singleton and may already hold calls from making the pawn, so it is
    // emptied to count this one tick alone.
    Morvane::Test::LuaUI::Instance().ClearCalls();
    p->LateTick(1 / 60.f);
    std::vector<Morvane::Test::LuaCall> lst;
    for (const auto& call : Morvane::Test::LuaUI::Instance().Calls())
        if (call.strFunction == "UIManager.PlayerPosSync") lst.push_back(call);
    ASSERT_EQ(lst.size(), 1u);
    // Three values: the net id, the position as a vector, the render type.
    ASSERT_EQ(lst[0].args.size(), 3u);
    EXPECT_EQ(std::get<int64_t>(lst[0].args[0]), static_cast<int64_t>(p->GetController()->GetPlayer()->UniqueNetID()));
    ASSERT_EQ(lst[0].vectors.count(1), 1u) << "the position is one vector";
    // The head bone sits 1.5 above the feet, on the camera's axis: the screen centre.
    EXPECT_NEAR(lst[0].vectors.at(1).first, 640.0, 1e-2);
    EXPECT_NEAR(lst[0].vectors.at(1).second, 360.0, 1e-2);
    EXPECT_EQ(std::get<int64_t>(lst[0].args[2]), 0) << "drawn normally";
    p->TakeDead(3);
    // Emptied again, or the report sent while the pawn was alive would be found by the loop below.
    Morvane::Test::LuaUI::Instance().ClearCalls();
    p->LateTick(1 / 60.f);
    for (const auto& call : Morvane::Test::LuaUI::Instance().Calls())
        EXPECT_NE(call.strFunction, "UIManager.PlayerPosSync") << "not while dead";
    // The test made this camera itself, so it also removes it; otherwise it would remain tagged as
    // the main camera.
    Platform::SceneObject::Destroy(pCamObj);
}

}  // namespace
