/*
 * Drives a battle world through its own calls and checks what comes out: messages on a fake
 * socket, notices to the interface, and the state of players and monsters. Online enters a mode,
 * connects the link, creates local player 7 and starts the match, then throws away the traffic
 * this caused. A test then makes its call, runs frames if the simulation has to answer, and reads
 * the result with Messages, Told or the actor channels. Tables that need a fresh world per row
 * call TearDown and SetUp inside the loop and enter the battle again.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "actors/AIController.h"
#include "actors/ActorChannel.h"
#include "actors/GameAI.h"
#include "actors/GameAIState.h"
#include "actors/PlayerPawn.h"
#include "config/ConfigSkills.h"
#include "config/ConfigSound.h"
#include "util/ConstDefine.h"
#include "messages/MsgAction.h"
#include "messages/MsgPlayerHoldRequest.h"
#include "messages/MsgPlayerMoveByDirection.h"
#include "messages/MsgSkillActive.h"
#include "messages/MsgTalk.h"
#include "platform/bs/RtsPlugins.h"
#include "platform/bs/RtsSimulation.h"
#include "resources/SoundManager.h"
#include "support/BattleWorld.h"
#include "support/MathExpect.h"
#include "util/Converter.h"
#include "world/BattleSummary.h"
#include "world/GamePlayerState.h"
#include "world/RTSModule.h"
#include "world/Terrain.h"
#include "world/VirtualServer.h"

namespace {

using BattleTest::BattleWorld;
using Engine::NetMode;
using Engine::PlayerController;
using GameMsg::ProtoBuf::MsgPlayerHoldRequest;
using GameMsg::ProtoBuf::MsgPlayerMoveByDirection;
using Platform::Quaternion;
using Platform::Vector3;

// Single precision is enough here, as the angles built from it are compared within 1e-4.
constexpr float kPi = 3.1415927f;

// Holds the socket of the current battle, so a test can change the link's state and read what was
// sent. Camp 1 is the default local camp, which the normal battle mode shows mirrored; a test that
// wants plain axes asks for camp 2.
class WorldBattle : public BattleWorld {
protected:
    // An online battle of the mode with its link up and the match started; the local player 7.
    void Online(const char* szMode = "BattleGameMode", uint32_t nLocalCamp = 1) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the failure is
        // recorded while the caller's body still goes on.
        ASSERT_NE(Enter(szMode, NetMode::NM_SERVER), nullptr);
        pSocket = ConnectBattle();
        ASSERT_NE(pSocket, nullptr);
        // The hero camp is set by hand, in place of the server naming it, and before player 7
        // exists, so both agree on the camp from the start.
        Mode()->heroCamp = static_cast<int>(nLocalCamp);
        ASSERT_NE(MakePlayer(7, nLocalCamp), nullptr);
        Mode()->StartMatch();
        // Entering and starting send messages and notices of their own. Both records are emptied
        // here, so a count such as "exactly one 10028" covers the test's own steps alone.
        pSocket->sends.clear();
        Told();
    }
    // Gives nullptr when the id has no AI channel, which lets a test use it to ask whether a
    // monster exists at all.
    Engine::GameAIState* AIState(uint32_t nId) const {
        auto* pAI = World()->GetActorChannel<Engine::GameAI>(nId);
        return pAI ? pAI->AIState() : nullptr;
    }
    // Null until a test connects. It belongs to the current world, so after TearDown and SetUp it
    // has to be set again by a new connection before use.
    TestSupport::FakeSocket* pSocket = nullptr;
};

TEST_F(WorldBattle, CampsAndMirroredViewByRoomType) {
    struct Case { const char* szMode; int nRoom; bool bCampOneMirrored; };
    const Case kCases[] = {
        {"BattleGameMode", 0, true}, {"BattleBountyHunterGameMode", 100, true}, {"BattleGemCollectGameMode", 101, true},
        {"BattleSingleChampionGameMode", 102, false}, {"BattleDoubleChampionGameMode", 103, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szMode);
        // A mode cannot leak from one row into the next, because the world is rebuilt. SetUp must
        // follow TearDown at once, as the framework runs TearDown once more after the test body.
        TearDown();
        SetUp();
        ASSERT_NE(Enter(c.szMode, NetMode::NM_SERVER), nullptr);
        EXPECT_EQ(World()->GetHeroCamp(), 0) << "until the server names our hero";
        Mode()->heroCamp = 2;
        EXPECT_EQ(World()->GetHeroCamp(), 2);
        EXPECT_EQ(World()->GetBattleRoomType(), c.nRoom);
        // Camp 1 is the one camp whose answer depends on the mode; camps 0 and 2 are expected
        // unmirrored in all five rows.
        EXPECT_EQ(World()->IsActorEyesNeedRot(1), c.bCampOneMirrored);
        EXPECT_FALSE(World()->IsActorEyesNeedRot(0));
        EXPECT_FALSE(World()->IsActorEyesNeedRot(2));
        Vector3 pos;
        Quaternion rot;
        World()->GetActorEyesViewPoint(Vector3(4, 0, 6), 1, pos, rot);
        // The eye keeps the camp's rotation and stands 32 units back from the target along its own
        // view direction, so looking forward from it hits the target. Rotation and position must
        // come from the same camp, or the view would miss.
        const Quaternion want = c.bCampOneMirrored ? Engine::ConstDefine::rotCampB : Engine::ConstDefine::rotCampA;
        EXPECT_TRUE(TestSupport::SameRotation(rot, want));
        EXPECT_TRUE(TestSupport::Vec3Near(pos, Vector3(4, 0, 6) - (want * Vector3::forward) * 32.f, 1e-4f));
    }
    // The lobby has no battle mode: hero camp 0, room type none, camp 1 mirrored as the default.
    Engine::GameInstance::Instance().SwitchLobbyWorld("127.0.0.1", 1, false, 0);
    EXPECT_EQ(World()->GetHeroCamp(), 0);
    EXPECT_EQ(World()->GetBattleRoomType(), 0);
    EXPECT_TRUE(World()->IsActorEyesNeedRot(1));
}

TEST_F(WorldBattle, EyesViewPointOfAController) {
    Online();
    // Both outputs start away from their expected values, so the checks for zero and identity fail
    // if a null controller leaves them untouched.
    Vector3 pos(1, 1, 1);
    Quaternion rot = Engine::ConstDefine::rotCampA;
    World()->GetActorEyesViewPoint(static_cast<const PlayerController*>(nullptr), pos, rot);
    EXPECT_EQ(pos, Vector3::zero);
    EXPECT_TRUE(TestSupport::SameRotation(rot, Quaternion::identity));
    ASSERT_NE(MakePlayer(8, 2, Vector3(3, 0, 5)), nullptr);
    // Player 8 is in camp 2, so the rotation is the unmirrored one although the local player is in
    // camp 1: the controller's camp decides, not the viewer's.
    World()->GetActorEyesViewPoint(ControllerOf(8), pos, rot);
    EXPECT_TRUE(TestSupport::SameRotation(rot, Engine::ConstDefine::rotCampA));
    EXPECT_TRUE(TestSupport::Vec3Near(pos, Vector3(3, 0, 5) - (Engine::ConstDefine::rotCampA * Vector3::forward) * 32.f, 1e-4f));
}

TEST_F(WorldBattle, CreatePlayerNotifiesHealthTwiceThenTheModeNumber) {
    Online();
    ASSERT_NE(World()->CreatePlayer(8, 2, "Ana", Vector3(2, 0, 3), Quaternion::identity, 100101, 11, 200101, 22, 800, 1000, 3), nullptr);
    // The order is part of the check. Health 800 is told first with a maximum of 0, then again
    // with the real maximum of 1000, and the last argument of CreatePlayer, 3, follows as
    // attribute 9.
    EXPECT_EQ(Told("CmdPlayerAttribute"), (std::vector<std::string>{"CmdPlayerAttributeWithHP(8, 800, 0)",
                                                                    "CmdPlayerAttributeWithHP(8, 800, 1000)",
                                                                    "CmdPlayerAttributeSync(8, 9, 3)"}));
    auto* pState = dynamic_cast<Engine::GamePlayerState*>(World()->GetPlayerStateByID(8));
    ASSERT_NE(pState, nullptr);
    EXPECT_EQ(pState->ID(), 100101u);
    // A player's type is the id without its last two digits: 100101 gives 1001, and the hero's
    // 200101 gives 2001. The monsters further down keep id and type equal.
    EXPECT_EQ(pState->TypeID(), 1001u);
    EXPECT_EQ(pState->Skin(), 11u);
    EXPECT_EQ(pState->Camp(), 2u);
    EXPECT_EQ(pState->Name(), "Ana");
    EXPECT_EQ(pState->HeroID, 200101u);
    EXPECT_EQ(pState->HeroTypeID, 2001u);
    EXPECT_EQ(pState->HeroSkin, 22u);
    Engine::Vehicle* pMount = dynamic_cast<Engine::Vehicle*>(ControllerOf(8)->GetPawn());
    ASSERT_NE(pMount, nullptr);
    EXPECT_EQ(pMount->GetName(), "Character/Mount");
    // The mount is there as soon as CreatePlayer returns, but its driver is looked for only after
    // this call has answered the model requests.
    AnswerModels();
    ASSERT_NE(pMount->GetDriver(), nullptr) << "the hero rides the mount";
    EXPECT_EQ(pMount->GetDriver()->GetName(), "Character/Hero");

    // Announced again (a reconnect): the same participant, moved.
    EXPECT_EQ(World()->CreatePlayer(8, 2, "Ana", Vector3(9, 0, 9), Quaternion::identity, 100101, 11, 200101, 22, 700, 1000, 3), pMount);
    EXPECT_EQ(pMount->Position(), Vector3(9, 0, 9));
    EXPECT_EQ(World()->GetPlayerStateByID(99), nullptr);
}

TEST_F(WorldBattle, CreateMonsterTakesTheEnemyVariantAndTheSummonersSkin) {
    // One row links type 3001 to its enemy variant 3002. Type 3005 has no row on purpose, which
    // gives the case where nothing can be swapped.
    Config::ConfigActorFacadeUnit facade;
    facade.Id = 3001;
    facade.EnemyId = 3002;
    PutTable<Config::ConfigActorFacade>("ConfigActorFacade", std::vector<Config::ConfigActorFacadeUnit>{facade});
    Online();
    // Mount skin 11 and hero skin 22 differ, so a summoned monster's skin shows which of the two
    // it was taken from.
    ASSERT_NE(World()->CreatePlayer(8, 1, "P", Vector3::zero, Quaternion::identity, 100101, 11, 200101, 22, 1, 1, 0), nullptr);
    World()->CreateMonster(20, 2, Vector3::zero, Quaternion::identity, 3005, 0, 0, 1, 1, 0);  // a monster summoner
    Told();
    struct Case { const char* strName; uint32_t nCamp, nType, nParent, nSkill; uint32_t nWantType, nWantSkin; };
    const Case kCases[] = {
        {"our camp keeps its type", 1, 3001, 0, 0, 3001, 0},
        {"another camp is enemy-coloured", 2, 3001, 0, 0, 3002, 0},
        {"no facade row keeps its type", 2, 3005, 0, 0, 3005, 0},
        {"summoned by a hero skill", 1, 3001, 8, 1000007, 3001, 22},
        {"summoned by a Morvane skill", 1, 3001, 8, 2000007, 3001, 11},
        {"a summoner that is no player", 1, 3001, 20, 1000007, 3001, 0},
        {"a parent without a skill", 1, 3001, 8, 0, 3001, 0},
    };
    uint32_t nId = 30;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // The ids run from 31 to 37 in table order, so no row meets a monster of an earlier one.
        // The check after the loop relies on this: 32 is the enemy-coloured second row.
        ++nId;
        // The final argument, 1, says whether the monster can be attacked, which CanBeAttack
        // reports below.
        World()->CreateMonster(nId, c.nCamp, Vector3(1, 0, 1), Quaternion::identity, c.nType, c.nParent, c.nSkill, 500, 600, 1);
        Engine::GameAIState* pState = AIState(nId);
        ASSERT_NE(pState, nullptr);
        EXPECT_EQ(pState->ID(), c.nWantType);
        EXPECT_EQ(pState->TypeID(), c.nWantType);
        EXPECT_EQ(pState->Skin(), c.nWantSkin);
        EXPECT_EQ(pState->Camp(), c.nCamp);
        EXPECT_EQ(pState->parentId, c.nParent);
        EXPECT_TRUE(pState->CanBeAttack());
        // A monster gets the same two health notices as a player, maximum 0 and then 600, but no
        // attribute 9. Told also empties what it returns, so the next row starts clean.
        EXPECT_EQ(Told("CmdPlayerAttribute"), (std::vector<std::string>{"CmdPlayerAttributeWithHP(" + std::to_string(nId) + ", 500, 0)",
                                                                        "CmdPlayerAttributeWithHP(" + std::to_string(nId) + ", 500, 600)"}));
        ASSERT_NE(World()->GetActorChannel<Engine::GameAI>(nId)->GetAIController(), nullptr);
        EXPECT_NE(World()->GetActorChannel<Engine::GameAI>(nId)->GetAIController()->GetPawn(), nullptr);
    }
    EXPECT_EQ(World()->GetActorChannel<Engine::GameAI>(32)->GetAIController()->GetPawn()->GetName(), "Character/Enemy");
}

// A pawn's sounds take the skin of the part that acts: the mount's skin for Morvane skills and
// states, the rider's hero skin for hero skills and states.
TEST_F(WorldBattle, PawnSoundsTakeTheSkinOfTheMountOrTheHero) {
    Config::ConfigSound sounds;
    // The file name tells which sound was chosen: 700 is the plain one, 711 belongs to skin 11 and
    // 722 to skin 22.
    for (auto [nId, szFile] : {std::pair{700, "Sfx/Skill"}, std::pair{711, "Sfx/SkillMount11"}, std::pair{722, "Sfx/SkillHero22"}}) {
        Config::ConfigSoundUnit row;
        row.Id = nId;
        row.Filename = szFile;
        row.Volume = 100;
        sounds.Data().Set(nId, row);
    }
    tables.Files().Put("Configs/ConfigSound.bin", sounds.ToBytes());
    // Each entry reads sound, skin, replacement: 700 with skin 11 becomes 711, and with skin 22 it
    // becomes 722. Tables and bundle are written before the battle starts and before InitManifest
    // runs.
    tables.Files().Put("Configs/ConfigActorSkin.bin", TestSupport::SkinTableBytes(3, {{700, 11, 711}, {700, 22, 722}}));  // sounds
    env.WritePackageBundle("android/sound/sound", Platform::BundleWriter("sound").AddManifest({}));
    Online();
    Engine::GameInstance::Instance().GetSoundManager().InitManifest();
    ASSERT_NE(World()->CreatePlayer(8, 2, "Ana", Vector3::zero, Quaternion::identity, 100101, 11, 200101, 22, 800, 1000, 1), nullptr);
    const Engine::Pawn* pMount = ControllerOf(8)->GetPawn();
    ASSERT_NE(pMount, nullptr);

    struct Case { const char* szName; const Engine::Pawn* pOwner; uint32_t nSkill, nState; const char* szFile; };
    // A row sets a skill or a state, not both, so the two ways to a skin are checked apart. With
    // neither, or without an owner to read a skin from, the plain sound 700 is played.
    const Case kCases[] = {
        {"Morvane skill", pMount, 2000001, 0, "Sfx/SkillMount11"},
        {"hero skill", pMount, 1000001, 0, "Sfx/SkillHero22"},
        {"Morvane state", pMount, 0, 2000301, "Sfx/SkillMount11"},
        {"hero state", pMount, 0, 1000301, "Sfx/SkillHero22"},
        {"neither", pMount, 0, 0, "Sfx/Skill"},
        {"no owner", nullptr, 2000001, 0, "Sfx/Skill"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        const Engine::SoundEffectHandle h = World()->PlayerSoundEffect(700, true, c.pOwner, c.nSkill, c.nState);
        // The handle must be valid before Get is followed in the next line, so an unplayed sound
        // ends the test here instead of crashing it.
        ASSERT_TRUE(h);
        EXPECT_EQ(h.Get()->strName, c.szFile);
    }
}

TEST_F(WorldBattle, AnIdOfAnotherKindIsNotTakenOver) {
    Online();
    // Id 7 is the local player. A monster with that id must be refused and logged, since taking
    // over the channel would destroy the player behind it.
    World()->CreateMonster(7, 2, Vector3::zero, Quaternion::identity, 3001, 0, 0, 1, 1, 0);
    EXPECT_TRUE(log.Contains("CreateActorChannel: id 7 already belongs to a participant of another kind"));
    EXPECT_EQ(World()->GetActorChannel<Engine::GameAI>(7), nullptr);
    EXPECT_NE(dynamic_cast<Engine::GamePlayerState*>(World()->GetPlayerStateByID(7)), nullptr) << "the player stays as it was";
    World()->CreateMonster(30, 2, Vector3::zero, Quaternion::identity, 3001, 0, 0, 1, 1, 0);
    // The same rule the other way round: id 30 is a monster, so creating a player gives null and
    // the monster stays.
    EXPECT_EQ(World()->CreatePlayer(30, 2, "x", Vector3::zero, Quaternion::identity, 100101, 0, 200101, 0, 1, 1, 0), nullptr);
    EXPECT_NE(AIState(30), nullptr);
}

// Joystick to the battle simulation, which asks for the move (10028) or hold (10029) request.
TEST_F(WorldBattle, JoystickDrivesTheSimulation) {
    struct Case { const char* strName; const char* szMode; uint32_t nCamp; float x, y; bool bMovingBefore; bool bGo; float fAngle; };
    // The expected angle is atan2(-y, x) brought into 0 to 2 pi, with pi added for a mirrored
    // camp. Up is (0, 1), so atan2(-1, 0) is -pi/2, which wraps to 3 pi/2; mirrored it becomes 5
    // pi/2, which wraps to pi/2. The dead zone looks at the axes one by one: 0.04 with 0.06 moves,
    // and the small axis still counts in the angle.
    const Case kCases[] = {
        {"inside the square dead zone stops", "BattleGameMode", 2, 0.04f, -0.04f, true, false, 0},
        {"one axis out of the zone moves", "BattleGameMode", 2, 0.04f, 0.06f, false, true, std::atan2(-0.06f, 0.04f) + 2 * kPi},
        {"right", "BattleGameMode", 2, 1, 0, false, true, 0},
        {"up the screen", "BattleGameMode", 2, 0, 1, false, true, 3 * kPi / 2},
        {"left", "BattleGameMode", 2, -1, 0, false, true, kPi},
        {"right for the mirrored camp", "BattleGameMode", 1, 1, 0, false, true, kPi},
        {"up for the mirrored camp", "BattleBountyHunterGameMode", 1, 0, 1, false, true, kPi / 2},
        {"champion modes mirror nobody", "BattleSingleChampionGameMode", 1, 1, 0, false, true, 0},
        {"double champion mirrors nobody", "BattleDoubleChampionGameMode", 1, 0, 1, false, true, 3 * kPi / 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        TearDown();
        SetUp();
        Online(c.szMode, c.nCamp);
        // Counts both kinds of request, so the wait also ends on the wrong kind and the size check
        // below names the fault, rather than a timeout.
        auto Requests = [&] { return Messages(pSocket, 10028).size() + Messages(pSocket, 10029).size(); };
        // The stop row first gets the hero moving, so that it tests a change from moving to
        // holding. The move request from this is cleared, as the row later asserts that none was
        // sent.
        if (c.bMovingBefore) {
            World()->LocalPlayerJoystickMove(0.7f, 0.7f);
            ASSERT_TRUE(FramesUntil([&] { return Requests() > 0; }, 20));
            pSocket->sends.clear();
        }
        World()->LocalPlayerJoystickMove(c.x, c.y);
        ASSERT_TRUE(FramesUntil([&] { return Requests() > 0; }, 20)) << "the simulation asks for a request at its next step";
        if (c.bGo) {
            const auto sent = Messages(pSocket, 10028);
            // Exactly one request: several frames may pass while waiting, and they must not repeat
            // it.
            ASSERT_EQ(sent.size(), 1u);
            const MsgPlayerMoveByDirection msg = MsgPlayerMoveByDirection::Deserialize(sent[0].body);
            EXPECT_EQ(msg.User, 7u);
            EXPECT_NEAR(msg.Dir, c.fAngle, 1e-4f);
        } else {
            const auto sent = Messages(pSocket, 10029);
            ASSERT_EQ(sent.size(), 1u);
            const MsgPlayerHoldRequest msg = MsgPlayerHoldRequest::Deserialize(sent[0].body);
            EXPECT_EQ(msg.IdUser, 7u);
            EXPECT_EQ(msg.Action, 0u);
            EXPECT_TRUE(Messages(pSocket, 10028).empty());
        }
    }
}

// The simulation moves our mover and reports it back: the controller follows (relation), in
// world coordinates.
TEST_F(WorldBattle, TheSimulationMovesTheLocalController) {
    Online("BattleGameMode", 2);  // camp 2: not mirrored
    // Gives the simulation a mover for player 7 at (20, 20), so the wait below for x above 21
    // means that it has really travelled a full unit.
    Rts_Simulation().Spawn(7, 20, 20, 0);
    World()->LocalPlayerJoystickMove(1, 0);  // along the server's x
    PlayerController* pLocal = ControllerOf(7);
    ASSERT_TRUE(FramesUntil([&] { return pLocal->Position().x > 21; }, 60));
    EXPECT_NEAR(pLocal->Position().z, 20, 1e-3f) << "server y is world z";
    EXPECT_NEAR(pLocal->Position().y, 0, 1e-3f);
    World()->LocalPlayerJoystickMove(0, 0);
    // The stop needs a frame to take effect. The resting place is read after that frame, and ten
    // more frames must then leave it unchanged.
    Frame();
    const float fStopped = pLocal->Position().x;
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_FLOAT_EQ(pLocal->Position().x, fStopped);
}

TEST_F(WorldBattle, OfflineTheJoystickGoesToTheTutorialSimulation) {
    // The tutorial server is a single shared object, so stick values from another test could still
    // be in it. It is disposed here and again at the end.
    Engine::VirtualServer::Instance().Dispose();
    ASSERT_NE(Enter("BattleGameMode", NetMode::NM_CLIENT), nullptr);
    World()->LocalPlayerJoystickMove(1, 0);
    EXPECT_FALSE(Engine::VirtualServer::Instance().IsLocalPlayerJoystickMove()) << "no local player yet";
    ASSERT_NE(MakePlayer(7, 1), nullptr);
    struct Case { float x, y; bool bMove; float fX, fY; };
    // The second axis is flipped for the server. An axis near zero is flattened on its own, so
    // 0.05 becomes 0 while 0.5 beside it stays, and one near the end snaps to full, so 0.95
    // becomes -1. The dead zone is wider than online: 0.09 on both axes still counts as no move.
    const Case kCases[] = {{0.5f, 0.95f, true, 0.5f, -1}, {0.05f, 0.5f, true, 0, -0.5f}, {0.09f, -0.09f, false, 0, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        World()->LocalPlayerJoystickMove(c.x, c.y);
        EXPECT_EQ(Engine::VirtualServer::Instance().IsLocalPlayerJoystickMove(), c.bMove);
        EXPECT_FLOAT_EQ(Engine::VirtualServer::Instance().JoystickMoveX(), c.fX);
        EXPECT_FLOAT_EQ(Engine::VirtualServer::Instance().JoystickMoveY(), c.fY);
    }
    for (int i = 0; i < 5; ++i) Frame();
    // The frames above ran, yet the battle simulation has not taken a step: offline, the stick
    // input goes to the tutorial server alone.
    EXPECT_EQ(Rts_Simulation().CurrentFrame(), 0u);
    Engine::VirtualServer::Instance().Dispose();
}

TEST_F(WorldBattle, CastAndActionRequests) {
    // Online is not used here, because it would create player 7 at once and the test needs a
    // moment with a link but no local player.
    ASSERT_NE(Enter("BattleGameMode", NetMode::NM_SERVER), nullptr);
    pSocket = ConnectBattle();
    Config::ConfigSkillsUnit skill;
    skill.Id = 1000203;
    World()->LocalPlayerCastSkill(&skill, 9, Vector3(1, 2, 3));
    EXPECT_TRUE(Messages(pSocket, 10021).empty()) << "no local player yet";
    ASSERT_NE(MakePlayer(7, 1), nullptr);
    World()->LocalPlayerCastSkill(nullptr, 9, Vector3(1, 2, 3));
    EXPECT_TRUE(Messages(pSocket, 10021).empty()) << "no skill";
    World()->LocalPlayerCastSkill(&skill, 9, Vector3(1, 2, 3));
    auto casts = Messages(pSocket, 10021);
    // The record was not cleared since the connection, so a count of one also proves that the two
    // refused casts before it sent nothing.
    ASSERT_EQ(casts.size(), 1u);
    const GameMsg::MsgSkillActive cast = GameMsg::MsgSkillActive::Deserialize(casts[0].body);
    EXPECT_EQ(cast.IdUser, 7u);
    EXPECT_EQ(cast.IdTarget, 9u);
    EXPECT_EQ(cast.Idskill, 1000203u);
    EXPECT_EQ(cast.Dx, 1.f);
    EXPECT_EQ(cast.Dy, 3.f) << "server axes: the ground's second axis is world z";
    EXPECT_EQ(cast.Dz, 2.f);
    EXPECT_EQ(cast.Action, GameMsg::MsgSkillActive::ACTION_SKILL);

    // The four arguments go into the message in order: action 15, user 7, then the two data words
    // 300 and 4.
    World()->SendBattleAction(15, 7, 300, 4);
    auto actions = Messages(pSocket, 1010);
    ASSERT_EQ(actions.size(), 1u);
    const GameMsg::MsgAction action = GameMsg::MsgAction::Deserialize(actions[0].body);
    EXPECT_EQ(static_cast<int>(action.Action), 15);
    EXPECT_EQ(action.IdUser, 7u);
    EXPECT_EQ(action.DwData, 300u);
    EXPECT_EQ(action.DwData2, 4u);
}

// The battle summary's casts are the casts the server can have heard: one the link did not take
// (down for a reconnect, or its send refused) is not counted, so the summary agrees with the server.
TEST_F(WorldBattle, TheSummaryCountsACastOnlyWhenTheLinkTakesIt) {
    Online();
    Config::ConfigSkillsUnit skill;
    skill.Id = 1000203;
    struct Case {
        const char* szName;
        bool bConnected;
        bool bRefuse;
        int nCounted;
    };
    // The rows share one battle and their order matters: the link works, drops, refuses, and works
    // again. The last row shows that counting resumes after failures and that the lost casts are
    // not added later.
    const Case kCases[] = {
        {"the link takes it", true, false, 1},
        {"the link is down", false, false, 0},
        {"the socket refuses the send", true, true, 0},
        {"the link is up again", true, false, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        // Both switches are set in every row, so no row inherits the state of the one before.
        pSocket->SetConnected(c.bConnected);
        pSocket->bRefuseSends = c.bRefuse;
        pSocket->sends.clear();
        // The summary is one shared object with a running total, so the change across a single
        // cast is compared, not the total itself.
        const int nBefore = Engine::BattleSummary::Instance().SkillsCast();
        World()->LocalPlayerCastSkill(&skill, 0, Vector3(1, 0, 1));
        EXPECT_EQ(Engine::BattleSummary::Instance().SkillsCast() - nBefore, c.nCounted);
        EXPECT_EQ(static_cast<int>(Messages(pSocket, 10021).size()), c.nCounted) << "what the summary counts is what went out";
    }
}

TEST_F(WorldBattle, LogViewerCommandTable) {
    Online();
    ASSERT_NE(MakePlayer(8, 2), nullptr);
    // Creating player 8 caused notices; they are dropped so that the first row sees its own alone.
    Told();
    // A null szTalk means that the command must not reach the server; otherwise it is the exact
    // text expected there. The told list is compared whole, so an extra notice fails as well.
    struct Case { std::string strCmd; std::vector<std::string> told; const char* szTalk; };
    const std::vector<Case> kCases = {
        {"debugplayer", {"CmdPlayerDebug()"}, nullptr},
        {"hiddenui now", {"CmdHiddenUI()"}, "/hiddenui now"},
        {"gm level 3", {}, "/gm level 3"},
        {"smog 5", {}, nullptr},
        {"smog 5,x", {}, nullptr},
        {"showcircle 40", {}, nullptr},
        {"trace 8", {}, nullptr},
        {"tracePath 0", {}, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strCmd);
        pSocket->sends.clear();
        World()->LogViewerCommand(c.strCmd);
        EXPECT_EQ(Told(), c.told);
        const auto talks = Messages(pSocket, 23048);
        if (c.szTalk == nullptr) {
            EXPECT_TRUE(talks.empty()) << "a client-side command stays here";
            continue;
        }
#ifdef NDEBUG
        // With NDEBUG the row ends here and the message checks below are never reached. What the
        // interface was told has already been checked in both kinds of build.
        EXPECT_TRUE(talks.empty()) << "a release build passes no operator command on";
        continue;
#endif
        ASSERT_EQ(talks.size(), 1u);
        const GameMsg::MsgTalk msg = GameMsg::MsgTalk::Deserialize(talks[0].body);
        EXPECT_EQ(msg.Channel, GameMsg::MsgTalk::channelNone);
        // Compared with a filled optional, so a message without any text fails in the same way as
        // one with the wrong text.
        EXPECT_EQ(msg.Words, std::optional<std::string>(c.szTalk));
    }
    // Outside a battle every command goes to the interface as it is.
    Engine::GameInstance::Instance().SwitchLobbyWorld("127.0.0.1", 1, false, 0);
    Told();
    World()->LogViewerCommand("trace 7");
    EXPECT_EQ(Told(), std::vector<std::string>{"CmdPMCommand(trace 7)"});
}

// "smog a,b" asks the terrain for the safe area (a, b, a, b); a part that does not parse is 0.
TEST_F(WorldBattle, SmogCommandSetsTheTerrainSafeArea) {
    Online();
    ASSERT_NE(World()->GetTerrain(), nullptr);
    struct Case { const char* szCmd; std::optional<std::array<float, 4>> area; };
    // A command with a single number has no pair and asks for nothing, while "5,x" is a pair whose
    // second half counts as 0. A third number, as in "8,20,99", is ignored.
    const Case kCases[] = {
        {"smog 5", std::nullopt},
        {"smog 5,x", std::array<float, 4>{5, 0, 5, 0}},
        {"smog 3.5,12", std::array<float, 4>{3.5f, 12, 3.5f, 12}},
        {"smog 8,20,99", std::array<float, 4>{8, 20, 8, 20}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szCmd);
        TearDown();
        SetUp();
        Online();
        World()->LogViewerCommand(c.szCmd);
        const auto& area = World()->GetTerrain()->LastSafeArea();
        // Whether an area was asked for is compared first, so the row that expects none can leave
        // the loop before the values are read.
        ASSERT_EQ(area.has_value(), c.area.has_value());
        if (!area) continue;
        // The first number is both left and top, the second both right and bottom: "3.5,12" gives
        // left 3.5, right 12, top 3.5, bottom 12.
        EXPECT_EQ((std::array<float, 4>{area->fLeft, area->fRight, area->fTop, area->fBottom}), *c.area);
    }
}

TEST_F(WorldBattle, TraceMarksOneChannelAndClearsTheOthers) {
    Online();
    ASSERT_NE(MakePlayer(8, 2), nullptr);
    World()->CreateMonster(30, 2, Vector3::zero, Quaternion::identity, 3001, 0, 0, 1, 1, 0);
    // Lists the traced ids in the fixed order 7, 8, 30. A monster's channel is found as a Player
    // too, so one loop covers both kinds, and comparing the whole list shows that the old mark was
    // taken away.
    auto Traced = [] {
        std::vector<uint32_t> lst;
        for (uint32_t nId : {7u, 8u, 30u}) {
            if (World()->GetActorChannel<Engine::Player>(nId)->TraceLog()) lst.push_back(nId);
        }
        return lst;
    };
    World()->LogViewerCommand("trace 8");
    EXPECT_EQ(Traced(), std::vector<uint32_t>{8});
    World()->LogViewerCommand("trace -1");
    EXPECT_EQ(Traced(), std::vector<uint32_t>{7}) << "the local player, and 8 no longer";
    World()->LogViewerCommand("trace 30");
    EXPECT_EQ(Traced(), std::vector<uint32_t>{30});
    World()->LogViewerCommand("trace nobody");
    EXPECT_EQ(Traced(), std::vector<uint32_t>{30}) << "a number that does not parse is 0: nothing changes";
}

TEST_F(WorldBattle, TracePathLeavesStillCopiesOfTheTracedMonsters) {
    Online();
    Frame();  // the real-time clock away from 0
    // Monsters 30 and 31 share the traced type and differ in whether they can be attacked, so the
    // copies can be told apart. Monster 32 has type 3002 and must be left out.
    World()->CreateMonster(30, 2, Vector3(1, 0, 1), Quaternion::identity, 3001, 0, 0, 500, 600, 1);
    World()->CreateMonster(31, 2, Vector3(4, 0, 4), Quaternion::identity, 3001, 0, 0, 500, 600, 0);
    World()->CreateMonster(32, 2, Vector3(8, 0, 8), Quaternion::identity, 3002, 0, 0, 500, 600, 1);
    AIState(30)->SetAttribute(2, -5);  // overkill: a health below 0
    World()->LogViewerCommand("tracePath 3001");
    EXPECT_EQ(World()->PMTracePathMonsterType(), 3001u);
    World()->TickPM(0.016f);
    EXPECT_TRUE(World()->PMTracePathMonsterIDs().empty()) << "the interval has not passed";
    // The tick before this one got the same 0.016 and copied nothing. Moving the real-time clock
    // by 0.06 is what lets the next tick copy, so the interval follows that clock and not the
    // tick's argument.
    Platform::Time::AdvanceRealtime(0.06);
    World()->TickPM(0.016f);
    // Copies are numbered upwards from 90000001 in the order of their originals, so the first is
    // of monster 30 and the second of 31.
    ASSERT_EQ(World()->PMTracePathMonsterIDs(), (std::vector<uint32_t>{90000001, 90000002}));
    Engine::GameAIState* pClone = AIState(90000001);
    ASSERT_NE(pClone, nullptr);
    EXPECT_EQ(pClone->TypeID(), 3001u);
    EXPECT_EQ(pClone->Camp(), 2u);
    EXPECT_EQ(pClone->Health(), 0) << "a negative health is cloned as 0, not as a huge number";
    EXPECT_EQ(pClone->MaxHealth(), 600);
    EXPECT_TRUE(pClone->CanBeAttack());
    EXPECT_FALSE(AIState(90000002)->CanBeAttack());
    EXPECT_EQ(World()->GetActorChannel<Engine::GameAI>(90000002)->GetAIController()->GetPawn()->Position(), Vector3(4, 0, 4));
    Platform::Time::AdvanceRealtime(0.06);
    World()->TickPM(0.016f);
    // Two originals give two more copies, four in all. If the first two copies were copied as
    // well, there would be six.
    EXPECT_EQ(World()->PMTracePathMonsterIDs().size(), 4u) << "clones are not cloned again";

    // Type 0 ends the tracing and also removes the copies' channels, while the real monster 30
    // stays.
    World()->LogViewerCommand("tracePath 0");
    EXPECT_EQ(World()->PMTracePathMonsterType(), 0u);
    EXPECT_TRUE(World()->PMTracePathMonsterIDs().empty());
    for (uint32_t nId : {90000001u, 90000002u, 90000003u, 90000004u}) EXPECT_EQ(World()->GetActorChannel(nId), nullptr) << nId;
    EXPECT_NE(World()->GetActorChannel(30), nullptr);
    // The interval passes once more, so an empty list now means that tracing is off and not merely
    // waiting.
    Platform::Time::AdvanceRealtime(0.06);
    World()->TickPM(0.016f);
    EXPECT_TRUE(World()->PMTracePathMonsterIDs().empty());
}

// Local 7 (camp 1) at the origin; teammate 8 and enemy 9 both 3 units away; enemy 10 at 3 the
// other way; enemy 11, dead, at 6.
TEST_F(WorldBattle, ProximityQueries) {
    Online();
    ASSERT_NE(MakePlayer(8, 1, Vector3(3, 0, 0)), nullptr);
    ASSERT_NE(MakePlayer(9, 2, Vector3(0, 0, 3)), nullptr);
    ASSERT_NE(MakePlayer(10, 2, Vector3(-3, 0, 0)), nullptr);
    ASSERT_NE(MakePlayer(11, 2, Vector3(6, 0, 0)), nullptr);
    // Player 11 stays in the world at its place after death, so the queries have to pass over it
    // by its state and not by its absence.
    ControllerOf(11)->GetPawn()->TakeDead(1);
    Engine::World* w = World();
    EXPECT_EQ(w->GetClosedToTargetAlivePlayer(nullptr), ControllerOf(7)) << "no actor: the first living";
    // Seen from 11 at x = 6, player 8 is 3 away and player 7 is 6 away.
    EXPECT_EQ(w->GetClosedToTargetAlivePlayer(ControllerOf(11)), ControllerOf(8)) << "the nearest living, not itself";
    // Teammates are those of the local player, not of the actor passed in: 11 is in camp 2, yet
    // the answer is 8 from camp 1.
    EXPECT_EQ(w->GetClosedToTeamateAlivePlayer(ControllerOf(11)), ControllerOf(8));
    // Players 9 and 10 are both exactly 3 away, so this also shows that the range includes its
    // limit; with 2.9 below, neither is found.
    EXPECT_EQ(w->GetClosedToEnemyAlivePlayer(Vector3::zero, 3), ControllerOf(9)) << "a tie goes to the one listed first";
    // From x = 6, player 9 is about 6.7 away and player 10 is 9 away, so 9 is the nearest once the
    // dead one is passed over.
    EXPECT_EQ(w->GetClosedToEnemyAlivePlayer(Vector3(6, 0, 0), 100), ControllerOf(9)) << "the dead one at 0 does not count";
    EXPECT_EQ(w->GetClosedToEnemyAlivePlayer(Vector3::zero, 2.9f), nullptr);
    EXPECT_TRUE(w->IsClosedToTeamatePlayer(Vector3(6, 0, 0), 3));
    EXPECT_FALSE(w->IsClosedToTeamatePlayer(Vector3(0, 0, -3.5f), 3)) << "enemies are no teammates";
    ControllerOf(8)->GetPawn()->TakeDead(1);
    EXPECT_TRUE(w->IsClosedToTeamatePlayer(Vector3(6, 0, 0), 3)) << "dead or alive";
    // With 8 dead no living teammate is left. The local player is alive but does not count as its
    // own teammate, so the result is null.
    EXPECT_EQ(w->GetClosedToTeamateAlivePlayer(nullptr), nullptr);
}

TEST_F(WorldBattle, SimulationReportsMoveTheParticipantsControllers) {
    Online();
    World()->CreateMonster(30, 2, Vector3::zero, Quaternion::identity, 3001, 0, 0, 1, 1, 0);
    NetDriver::BattleConnection* pConn = Battle();
    pConn->CreateActorChannel<Engine::ActorChannel>(50);  // a channel that is no participant
    pConn->CreateActorChannel<Engine::Player>(51);        // a player with no controller yet
    RTS::RTSModule* pRTS = Mode()->RTSModule();
    ASSERT_NE(pRTS, nullptr);
    PlayerController* pLocal = ControllerOf(7);

    // The report gives the two ground axes first and the height third: 5, 6, 0.5 becomes (5, 0.5,
    // 6) in the world. The angle that follows is turned by QuatFromServer.
    pRTS->_OnRelation(7, 5, 6, 0.5f, 1.0f, 0, 0);
    EXPECT_EQ(pLocal->Position(), Vector3(5, 0.5f, 6));
    EXPECT_TRUE(TestSupport::SameRotation(pLocal->Rotation(), Util::Converter::QuatFromServer(1.0f)));
    // A face report turns the controller and must leave its position alone.
    pRTS->_OnFace(7, 2.0f);
    EXPECT_EQ(pLocal->Position(), Vector3(5, 0.5f, 6));
    EXPECT_TRUE(TestSupport::SameRotation(pLocal->Rotation(), Util::Converter::QuatFromServer(2.0f)));
    Engine::AIController* pAI = World()->GetActorChannel<Engine::GameAI>(30)->GetAIController();
    // A goal report has the same order of place, height and angle, and here it moves an AI
    // controller, so monsters are reached as well as players.
    pRTS->_OnGoal(30, 1, 2, 0, 0.3f, 11);
    EXPECT_EQ(pAI->Position(), Vector3(1, 0, 2));
    EXPECT_TRUE(TestSupport::SameRotation(pAI->Rotation(), Util::Converter::QuatFromServer(0.3f)));
    // Three ids with nothing to move: a channel that is no participant, a player without a
    // controller, and an id with no channel. The reports must pass over them without following a
    // null pointer.
    for (uint32_t nId : {50u, 51u, 99u}) {
        SCOPED_TRACE(nId);
        pRTS->_OnRelation(nId, 1, 1, 1, 1, 0, 0);
        pRTS->_OnGoal(nId, 1, 1, 1, 1, 14);
        pRTS->_OnFace(nId, 1);
    }
    EXPECT_EQ(pLocal->Position(), Vector3(5, 0.5f, 6)) << "reports of others move nobody else";
}

}  // namespace
