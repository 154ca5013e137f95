/*
 * Puts players into an online battle of each room mode and checks two things: the score and timer
 * commands the interface is told, and where the local camera goes when players die or revive.
 * Start enters the mode, creates the players and picks out the local controller and its camera
 * manager; Die and Revive change a pawn and then tell the mode. During a move the camera's view
 * target is a camera actor, at rest a player controller, and the tests read the mode's decision
 * from that difference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actors/CameraActor.h"
#include "actors/PlayerCameraManager.h"
#include "support/BattleWorld.h"
#include "world/BattleBountyHunterGameMode.h"
#include "world/BattleDoubleChampionGameMode.h"
#include "world/BattleGemCollectGameMode.h"
#include "world/BattleSingleChampionGameMode.h"

namespace {

using BattleTest::BattleWorld;
using Engine::NetMode;
using Engine::PlayerController;
using Platform::Vector3;

class RoomModes : public BattleWorld {
protected:
    // The local player 7 and the others, each at its place, in an online battle of the mode.
    struct Someone { uint32_t nId; uint32_t nCamp; Vector3 pos; };
    // Must return void, as the ASSERT macros end it with a bare return. The local camp is set on
    // the mode before players are made, and pLocal and pCamera are usable only after it has run.
    void Start(const char* szMode, const std::vector<Someone>& lstOthers, uint32_t nLocalCamp = 1) {
        ASSERT_NE(Enter(szMode, NetMode::NM_SERVER), nullptr);
        Mode()->heroCamp = static_cast<int>(nLocalCamp);
        ASSERT_NE(MakePlayer(7, nLocalCamp), nullptr);
        for (const Someone& s : lstOthers) ASSERT_NE(MakePlayer(s.nId, s.nCamp, s.pos), nullptr);
        pLocal = ControllerOf(7);
        ASSERT_NE(pLocal, nullptr);
        pCamera = pLocal->CameraMgr();
        ASSERT_NE(pCamera, nullptr) << "the local controller owns the camera manager";
        ASSERT_EQ(pCamera->ViewTarget(), pLocal);
    }
    // The pawn is marked dead before the mode hears of it, so the mode's search for a living
    // player already passes it over.
    void Die(uint32_t nId) {
        ControllerOf(nId)->GetPawn()->TakeDead(5);
        Mode()->OnPlayerPawnDead(ControllerOf(nId)->GetPlayerPawn(), 5);
    }
    void Revive(uint32_t nId) {
        ControllerOf(nId)->GetPawn()->TakeAlive();
        Mode()->OnPlayerPawnAlive(ControllerOf(nId)->GetPlayerPawn());
    }
    Engine::CameraActor* Moving() const { return dynamic_cast<Engine::CameraActor*>(pCamera->ViewTarget()); }
    // Frames of fStep until the camera rests; the time that took, or -1.
    float RunMove(float fStep = 0.1f) {
        float fTime = 0;
        // At most 200 steps, 20 seconds at the default 0.1, so a move that never ends gives -1
        // instead of hanging. Rest is checked before stepping, so a camera at rest returns 0.
        for (int i = 0; i < 200; ++i) {
            if (Moving() == nullptr) return fTime;
            Frame(fStep);
            fTime += fStep;
        }
        return -1;
    }

    PlayerController* pLocal = nullptr;
    Engine::PlayerCameraManager* pCamera = nullptr;
};

TEST_F(RoomModes, ScoresReachTheInterfaceWithTheLocalCamp) {
    struct Case { const char* szMode; int a, b; const char* szTold; };
    // The last number told is the local camp, 2. The two champion modes pass on only the first
    // value: 4 and 9 become 4, 0.
    const Case kCases[] = {
        {"BattleBountyHunterGameMode", 3, 5, "CmdSyncBattleModData(3, 5, 2)"},
        {"BattleGemCollectGameMode", 6, 1, "CmdSyncBattleModData(6, 1, 2)"},
        {"BattleSingleChampionGameMode", 4, 9, "CmdSyncBattleModData(4, 0, 2)"},
        {"BattleDoubleChampionGameMode", 2, 7, "CmdSyncBattleModData(2, 0, 2)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szMode);
        // A fresh world for each mode within one test; the framework's own SetUp and TearDown
        // close the two ends of the sequence.
        TearDown();
        SetUp();
        ASSERT_NE(Enter(c.szMode, NetMode::NM_SERVER), nullptr);
        Mode()->heroCamp = 2;
        // Reading the record here discards what entering the mode told the interface, as the list
        // compared below must match exactly.
        Told();
        if (auto* p = dynamic_cast<BattleBountyHunterGameMode*>(Mode())) {
            p->SyncBattleModData(c.a, c.b);
            EXPECT_EQ(p->CampAMedal, c.a);
            EXPECT_EQ(p->CampBMedal, c.b);
        } else if (auto* p = dynamic_cast<BattleGemCollectGameMode*>(Mode())) {
            p->SyncBattleModData(c.a, c.b);
            EXPECT_EQ(p->CampAMedal, c.a);
            EXPECT_EQ(p->CampBMedal, c.b);
            p->StartBattleGemWinTimer(1, 30000);
            p->CancelBattleGemWinTimer(1, 12000);
        } else if (auto* p = dynamic_cast<BattleSingleChampionGameMode*>(Mode())) {
            p->SyncBattleModData(c.a, c.b);
            EXPECT_EQ(p->LeftPlayerAmount, c.a);
        } else if (auto* p = dynamic_cast<BattleDoubleChampionGameMode*>(Mode())) {
            p->SyncBattleModData(c.a, c.b);
            EXPECT_EQ(p->LeftTeamAmount, c.a);
        } else {
            FAIL() << "not a room mode";
        }
        std::vector<std::string> want{c.szTold};
        if (std::string(c.szMode) == "BattleGemCollectGameMode") {
            want.push_back("CmdStartBattleGemWinTimer(1, 30000, 2)");
            want.push_back("CmdCancelBattleGemWinTimer(1, 12000, 2)");
        }
        EXPECT_EQ(Told(), want);
    }
}

TEST_F(RoomModes, OnlySingleChampionReportsAnObservedPlayer) {
    for (const char* szMode : {"BattleGameMode", "BattleBountyHunterGameMode", "BattleGemCollectGameMode", "BattleDoubleChampionGameMode",
                               "BattleSingleChampionGameMode"}) {
        SCOPED_TRACE(szMode);
        TearDown();
        SetUp();
        Start(szMode, {{8, 2, Vector3(10, 0, 0)}});
        const bool bSingle = std::string(szMode) == "BattleSingleChampionGameMode";
        EXPECT_EQ(Mode()->IsObserveTarget(pLocal), bSingle) << "the local view target";
        EXPECT_FALSE(Mode()->IsObserveTarget(ControllerOf(8)));
        EXPECT_FALSE(Mode()->IsObserveTarget(nullptr));
    }
}

// Two living players at 10 and 20 units from the local one; the speed is 5 units a second.
TEST_F(RoomModes, SingleChampionWatchesTheNearestLivingPlayer) {
    Start("BattleSingleChampionGameMode", {{8, 2, Vector3(10, 0, 0)}, {9, 3, Vector3(-20, 0, 0)}, {10, 4, Vector3(10, 0, 30)}});
    Die(9);  // someone else's death while we live moves nothing
    EXPECT_EQ(Moving(), nullptr);
    // With 9 dead, 8 at 10 units is nearer than 10, which stands about 31.6 units off.
    Die(7);
    ASSERT_NE(Moving(), nullptr);
    auto* pMode = static_cast<BattleSingleChampionGameMode*>(Mode());
    EXPECT_EQ(pMode->cameraActor(), Moving());
    EXPECT_EQ(Moving()->ViewTarget(), ControllerOf(8));
    EXPECT_TRUE(Mode()->IsObserveTarget(ControllerOf(8))) << "the player moved to is observed";
    // 10 units at 5 a second take 2 seconds; the margin covers the 0.1 second steps.
    EXPECT_NEAR(RunMove(), 2.0f, 0.15f);
    EXPECT_EQ(pCamera->ViewTarget(), ControllerOf(8)) << "then followed";
    EXPECT_EQ(pMode->cameraActor(), nullptr);

    // The watched player dies while a move to it runs: no new move; the view rests on it.
    Revive(8);
    Die(8);
    ASSERT_NE(Moving(), nullptr) << "the move from the dead player 8 to 10";
    EXPECT_EQ(Moving()->ViewTarget(), ControllerOf(10));
    Die(10);
    EXPECT_EQ(Moving()->ViewTarget(), ControllerOf(10)) << "no new move while one runs";
    // The 30 units from 8 to 10 would need 6 seconds; a single frame ends the move because its
    // target has died.
    Frame();
    EXPECT_EQ(Moving(), nullptr);
    EXPECT_EQ(pCamera->ViewTarget(), ControllerOf(10)) << "the move ends on the target that died";
    // Once the view rests on a dead player, the next death moves on from there.
    Revive(9);
    // Player 8 is dead already; reporting it again serves as the next death, with 9 the one living
    // player to go to.
    Die(8);
    ASSERT_NE(Moving(), nullptr);
    EXPECT_EQ(Moving()->ViewTarget(), ControllerOf(9));
    EXPECT_EQ(Moving()->Position(), ControllerOf(10)->Position()) << "from the dead player's place";
}

TEST_F(RoomModes, AMoveOfNoDistanceTakesNoTime) {
    Start("BattleSingleChampionGameMode", {{8, 2, Vector3::zero}});
    Die(7);
    // The camera actor is made even for zero distance, and the following frame must finish the
    // move.
    ASSERT_NE(Moving(), nullptr);
    Frame();
    EXPECT_EQ(Moving(), nullptr);
    EXPECT_EQ(pCamera->ViewTarget(), ControllerOf(8));
}

TEST_F(RoomModes, SingleChampionWithNobodyLeftKeepsTheView) {
    Start("BattleSingleChampionGameMode", {{8, 2, Vector3(3, 0, 0)}});
    Die(8);
    // Nobody is alive when the local player dies, so no camera actor is made.
    Die(7);
    EXPECT_EQ(Moving(), nullptr);
    EXPECT_EQ(pCamera->ViewTarget(), pLocal);
}

// Teammate 8 at 10 units, enemy 9 nearer at 5.
TEST_F(RoomModes, DoubleChampionWatchesTeammatesAndComesHomeAtRevival) {
    Start("BattleDoubleChampionGameMode", {{8, 1, Vector3(10, 0, 0)}, {9, 2, Vector3(5, 0, 0)}});
    Die(7);
    ASSERT_NE(Moving(), nullptr);
    EXPECT_EQ(Moving()->ViewTarget(), ControllerOf(8)) << "a teammate, not the nearer enemy";
    EXPECT_FALSE(Mode()->IsObserveTarget(ControllerOf(8)));
    // Half a second leaves the move unfinished, so the revival has something to cut.
    Frame(0.5f);
    ASSERT_NE(Moving(), nullptr);
    Revive(7);
    EXPECT_EQ(Moving(), nullptr) << "the revival cuts the move";
    EXPECT_EQ(pCamera->ViewTarget(), pLocal);
    EXPECT_EQ(static_cast<BattleDoubleChampionGameMode*>(Mode())->cameraActor(), nullptr);
    for (int i = 0; i < 20; ++i) Frame(0.25f);
    EXPECT_EQ(pCamera->ViewTarget(), pLocal) << "the cut move does not come back";

    // With no living teammate the view stays where it is.
    Die(8);
    // Enemy 9 still lives but is not a candidate, so the view has nowhere to go.
    Die(7);
    EXPECT_EQ(Moving(), nullptr);
    EXPECT_EQ(pCamera->ViewTarget(), pLocal);
}

}  // namespace
