#include "world/VirtualServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "actors/Controller.h"
#include "actors/Player.h"
#include "actors/PlayerCameraManager.h"
#include "actors/PlayerController.h"
#include "actors/StateHandler.h"
#include "config/ConfigSkilleffects.h"
#include "config/ConfigSkills.h"
#include "app/GameInstance.h"
#include "core/RunReport.h"
#include "platform/lua/LuaState.h"
#include "support/LuaUI.h"
#include "support/BattleWorld.h"
#include "world/GamePlayerState.h"
#include "world/Terrain.h"
#include "world/TerrainFixture.h"

#ifdef MORVANE_PACKAGE_MAPMASK
namespace {

using BattleTest::BattleWorld;
using Engine::PlayerController;
using Engine::VirtualServer;
using Platform::Quaternion;
using Platform::Vector3;

std::string ReadAll(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Config::ConfigSkillsUnit Skill(uint32_t nId, int nOptype, int nSize = 0, int nAngle = 0) {
    Config::ConfigSkillsUnit row;
    row.Id = static_cast<int32_t>(nId);
    row.Optype = nOptype;
    row.Size = nSize;
    row.Angle = nAngle;
    return row;
}

// The tutorial battle on the demo map (24 x 16 cells from (-12, -8)), started the way the
// script starts it: the simulation first, then the switch. Camp 2 is ours (not mirrored).
class Tutorial : public BattleWorld {
protected:
    static constexpr uint32_t kOurs = 2, kTheirs = 3;

    void SetUp() override {
        BattleWorld::SetUp();
        VS().Dispose();
        env.WriteUpdate("mapmask/map_01.mask", ReadAll(std::string(MORVANE_PACKAGE_MAPMASK) + "/map_01.mask"));
        env.WriteUpdate("mapmask/map_01.sdf", ReadAll(std::string(MORVANE_PACKAGE_MAPMASK) + "/map_01.sdf"));
        PutMap(kMapID, "map_01");
        // The rolling ball and the turret need an actors row for their pawn.
        PutTable<Config::ConfigActors>("ConfigActors", std::vector<Config::ConfigActorsUnit>{
            ActorRow(1001, "Character/Mount", 2), ActorRow(2001, "Character/Hero", 1), ActorRow(3001, "Character/Monster", 3),
            ActorRow(VirtualServer::kMonsterRoll, "Character/Ball", 3), ActorRow(VirtualServer::kMonsterTurret, "Character/Turret", 3)});
        // The demo map's element rows (a cell without its element cannot be broken), and the
        // guide's two effects.
        std::vector<Config::ConfigMapUnit> lstMap;
        for (int nType : {0x41, 0x42, 0x51, 0x61, 0x71}) lstMap.push_back(TerrainTest::Row(nType, {"element"}, "remains"));
        PutTable<Config::ConfigMap>("ConfigMap", lstMap);
        std::vector<Config::ConfigSkilleffectsUnit> lstFx;
        for (int nId : {VirtualServer::CIRCLE_EFFECTID, VirtualServer::CIRCLE_POINT_EFFECTID}) {
            Config::ConfigSkilleffectsUnit row;
            row.Id = nId;
            row.Path = "Effect/guide";
            row.Size = 100;
            lstFx.push_back(row);
        }
        PutTable<Config::ConfigSkilleffects>("ConfigSkilleffects", lstFx);
    }
    void TearDown() override {
        VS().Dispose();
        BattleWorld::TearDown();
    }
    static VirtualServer& VS() { return VirtualServer::Instance(); }

    Engine::World* EnterTutorial() {
        VS().Begin();
        Engine::WorldContext ctx = Engine::GameInstance::NewbieGuideWorldContext(0, kMapID, 200101, 100101, 0);
        ctx.URL.gameType = "BattleGameMode";
        return EnterContext(ctx);
    }
    // A player of the script; the first one made is the local player.
    static uint32_t Player(uint32_t nCamp, const Vector3& pos, uint32_t nLife = 1000) {
        return VS().NewbieGuideCreatePlayer(nCamp, "p", pos, Quaternion::identity, 100101, 0, 200101, 0, nLife, nLife, 1, false);
    }
    static Engine::GamePlayerState* State(uint32_t nId) {
        return dynamic_cast<Engine::GamePlayerState*>(World()->GetPlayerStateByID(nId));
    }
    static float Health(uint32_t nId) {
        Engine::PlayerState* p = World()->GetPlayerStateByID(nId);
        return p ? p->GetAttribute(Engine::PlayerState::kAttrHealth) : -1;
    }
    static Engine::Controller* Ctrl(uint32_t nId) {
        auto* p = World()->GetActorChannel<Engine::Player>(nId);
        return p ? p->GetControllerBase() : nullptr;
    }
    static void Place(uint32_t nId, const Vector3& pos, const Quaternion& rot = Quaternion::identity) {
        if (Engine::Controller* c = Ctrl(nId)) c->SetTransform(pos, rot);
        Frame();  // the pawn follows its controller
    }
    static void Cast(const Config::ConfigSkillsUnit& row, const Vector3& vec) { World()->LocalPlayerCastSkill(&row, 0, vec); }
    static bool HasState(uint32_t nId, uint32_t nKey) {
        Engine::Controller* c = Ctrl(nId);
        return c && c->GetStateHandle() && c->GetStateHandle()->Find(nKey) != nullptr;
    }
    static bool Walkable(const Vector3& p) { return World()->GetTerrain()->IsCanWalk(p); }
};

TEST_F(Tutorial, DemoMapRunMovesFightsBreaksAndEnds) {
    ASSERT_NE(EnterTutorial(), nullptr);
    ASSERT_NE(World()->GetTerrain(), nullptr);
    ASSERT_TRUE(World()->GetTerrain()->HasGrid());
    const uint32_t me = Player(kOurs, Vector3(7.5f, 0, 0.5f));
    ASSERT_NE(me, 0u);
    ASSERT_EQ(World()->GetLocalPlayerID(), me);
    PlayerController* pc = World()->GetLocalPlayerController();
    ASSERT_NE(pc, nullptr);
    VS().NewbieGuideInitLocalPlayer(VirtualServer::kHeroSkillProtect, VirtualServer::kMorvaneSkillRoll,
                                    VirtualServer::kMorvaneSkillDash, 300, 250, 100, 8000);
    EXPECT_FLOAT_EQ(State(me)->GetAttribute(Engine::GamePlayerState::kAttrLittleNum), 3);

    // 1. Diagonally into the wall at x 9..10, z 0..3: the player slides up along it, never in it.
    World()->LocalPlayerJoystickMove(0.7f, -0.7f);  // right and up on the screen: +x, +z
    float fMaxXBeside = -100;
    const bool bPast = FramesUntil([&] {
        const Vector3 p = pc->Position();
        EXPECT_TRUE(Walkable(p)) << p.x << ", " << p.z;
        if (p.z < 2.f) fMaxXBeside = std::max(fMaxXBeside, p.x);
        return p.x > 9.6f;
    }, 600);
    EXPECT_TRUE(bPast) << "the player got round the wall";
    EXPECT_LT(fMaxXBeside, 9.f - 0.3f) << "kept its radius off the wall while beside it";
    EXPECT_GT(fMaxXBeside, 8.f) << "went up to the wall before sliding";
    World()->LocalPlayerJoystickMove(0, 0);

    // 2. The guide target 4.2 units away: five markers; reaching it tells the script once.
    Place(me, Vector3(-8, 0, -7.5f));
    VS().NewbieGuideMoveToTargetPos(-3.8f, -7.5f, 0.5f, true);
    Frame();
    EXPECT_EQ(VS().GuideMarkerCount(), 5u);
    EXPECT_TRUE(VS().HasGuideRing());
    Told();
    Place(me, Vector3(-3.6f, 0, -7.5f));
    EXPECT_EQ(Told("CmdNewbieGuide"), std::vector<std::string>{"CmdNewbieGuideMoveToTargetPosDone()"});
    EXPECT_FALSE(VS().HasGuideTarget());
    EXPECT_EQ(VS().GuideMarkerCount(), 0u);

    // 3. The six skills. An enemy player 2 units along +x, a monster 2 units along +z.
    Place(me, Vector3(-8, 0, -7.5f));
    const uint32_t enemy = Player(kTheirs, Vector3(-6, 0, -7.5f));
    const uint32_t monster =
        VS().NewbieGuideCreateMonster(kTheirs, Vector3(-8, 0, -5.5f), Quaternion::identity, 3001, 0, 0, 200, 200, 1);
    ASSERT_NE(World()->GetPlayerStateByID(monster), nullptr);
    Frame();
    Told();

    const auto heroSector = Skill(VirtualServer::kHeroSkillSector, 2, 300, 90);
    Cast(heroSector, Vector3(1, 0, 0));  // faces +x: the enemy is ahead, the monster 90 degrees off
    Frame();
    EXPECT_FLOAT_EQ(Health(enemy), 700);
    EXPECT_FLOAT_EQ(Health(monster), 200);
    EXPECT_FLOAT_EQ(State(me)->GetAttribute(Engine::GamePlayerState::kAttrAngry), 0) << "no maximum: no anger";

    const auto mountSector = Skill(VirtualServer::kMorvaneSkillSector, 2, 300, 90);
    Cast(mountSector, Vector3(0, 0, 1));  // faces +z: 250 kills the monster, which goes
    Frame();
    EXPECT_EQ(World()->GetPlayerStateByID(monster), nullptr) << "a dead monster is removed";
    EXPECT_FLOAT_EQ(Health(enemy), 700);

    const auto protect = Skill(VirtualServer::kHeroSkillProtect, 0);
    Cast(protect, Vector3::zero);
    EXPECT_FLOAT_EQ(State(me)->GetAttribute(Engine::GamePlayerState::kAttrProtectCur), 300);
    ASSERT_TRUE(FramesUntil([&] { return State(me)->GetAttribute(Engine::GamePlayerState::kAttrProtectCur) == 0; }, 400, 0.05f));

    const auto roll = Skill(VirtualServer::kMorvaneSkillRoll, 2);
    Cast(roll, Vector3(1, 0, 0));  // rolls at the enemy and hits it for 250
    EXPECT_FLOAT_EQ(State(me)->GetAttribute(Engine::GamePlayerState::kAttrLittleNum), 2);
    ASSERT_TRUE(FramesUntil([&] { return Health(enemy) == 450; }, 100));
    FramesUntil([&] { return VS().MoveCount() == 0; }, 100);
    EXPECT_EQ(VS().MoveCount(), 0u) << "the ball is gone";

    const auto turret = Skill(VirtualServer::kMorvaneSkillTurret, 3);
    Cast(turret, Vector3(-7, 0, -7.5f));
    const uint32_t nTurret = VS().TurretID();
    ASSERT_NE(nTurret, 0u);
    ASSERT_NE(World()->GetPlayerStateByID(nTurret), nullptr);
    EXPECT_FLOAT_EQ(Health(nTurret), 1500);
    EXPECT_FLOAT_EQ(World()->GetPlayerStateByID(nTurret)->GetAttribute(Engine::PlayerState::kAttrMaxHealth), 1500);
    EXPECT_FLOAT_EQ(VS().TurretEndTimer().GetInterval(), 40);
    EXPECT_FLOAT_EQ(VS().TurretAttackTimer().GetInterval(), 0.25f);
    ASSERT_TRUE(FramesUntil([&] { return Health(enemy) <= 350; }, 200)) << "the turret shoots the enemy 1 unit away";

    // The enemy dies: a player gets the death state rather than being removed.
    const uint32_t nDeathKey = VirtualServer::NextStateID();
    VS().AddVirtualPlayerDamage(enemy, me, 1, 5000, GameMsg::MsgDamage::Action_Default, 0);
    Frame();
    EXPECT_FLOAT_EQ(Health(enemy), 0);
    ASSERT_NE(World()->GetPlayerStateByID(enemy), nullptr);
    ASSERT_TRUE(HasState(enemy, nDeathKey));
    EXPECT_EQ(Ctrl(enemy)->GetStateHandle()->Find(nDeathKey)->cfgId, 1u);

    // 4. The dash onto the breakable wall at (3.5, 2.5): it ends on the walkable point short of
    // the wall, breaks the walls around it and recalculates the field.
    Place(me, Vector3(3.5f, 0, 0.5f));
    Engine::Terrain* pTerrain = World()->GetTerrain();
    const std::vector<uint8_t> fieldBefore = pTerrain->SDF();
    const float fClearBefore = pTerrain->Sample(Vector3(3.5f, 0, 2.5f));
    ASSERT_FALSE(Walkable(Vector3(3.5f, 0, 2.5f)));
    const auto dash = Skill(VirtualServer::kMorvaneSkillDash, 3, 150);
    Cast(dash, Vector3(3.5f, 0, 2.5f));
    EXPECT_TRUE(VS().IsMoveLocked());
    EXPECT_TRUE(VS().IsAttackLocked());
    ASSERT_TRUE(FramesUntil([&] { return !VS().IsAttackLocked(); }, 200));
    EXPECT_NEAR(pc->Position().x, 3.5f, 1e-3f);
    EXPECT_NEAR(pc->Position().z, 1.9f, 0.1f);
    EXPECT_FALSE(VS().IsMoveLocked());
    EXPECT_TRUE(Walkable(Vector3(3.5f, 0, 2.5f))) << "the wall broke";
    EXPECT_TRUE(Walkable(Vector3(4.5f, 0, 1.5f)));
    EXPECT_NE(pTerrain->SDF(), fieldBefore);
    EXPECT_GT(pTerrain->Sample(Vector3(3.5f, 0, 2.5f)), fClearBefore);

    // Every cast told the script.
    const std::vector<std::string> lstDone = Told("CmdVirtualLocalPlayerCastSkillDone");
    const std::vector<std::string> lstExpected = {
        "CmdVirtualLocalPlayerCastSkillDone(81004101)", "CmdVirtualLocalPlayerCastSkillDone(82003101)",
        "CmdVirtualLocalPlayerCastSkillDone(81001101)", "CmdVirtualLocalPlayerCastSkillDone(82001101)",
        "CmdVirtualLocalPlayerCastSkillDone(82001301)", "CmdVirtualLocalPlayerCastSkillDone(82003301)"};
    EXPECT_EQ(lstDone, lstExpected);

    // 5. The end and the way back to the lobby leave the simulation idle.
    VS().NewbieGuideLockAttack(true);
    VS().AddVirtualPlayerDamage(me, enemy, 1, 10, GameMsg::MsgDamage::Action_Default, 5);
    VS().NewbieGuideEndBattle();
    EXPECT_FALSE(VS().IsRunning());
    EXPECT_EQ(VS().DamageCount(), 0u);
    EXPECT_FALSE(VS().IsAttackLocked());
    EXPECT_EQ(VS().TurretID(), 0u);
    Engine::WorldContext lobby = Engine::GameInstance::DefaultWorldContext();
    lobby.worldType = Engine::WorldType::Lobby;
    lobby.settings.lobbySocketType = TestSupport::FakeSocket::kName;
    lobby.settings.battleSocketType = TestSupport::FakeSocket::kName;
    Engine::GameInstance::Instance().SwitchWorld(lobby);
    ASSERT_NE(World(), nullptr);
    EXPECT_EQ(World()->GetContext().worldType, Engine::WorldType::Lobby);
    EXPECT_FALSE(VS().IsRunning());
    EXPECT_FALSE(VS().IsActive());
}

// Leaving the tutorial without its end call, then starting another one: nothing of the first
// battle (locks, guide, turret, run flag) reaches the lobby or the second battle.
TEST_F(Tutorial, AWorldSwitchAndBeginStartFresh) {
    ASSERT_NE(EnterTutorial(), nullptr);
    const uint32_t me = Player(kOurs, Vector3(-8, 0, -7.5f));
    ASSERT_NE(me, 0u);
    VS().NewbieGuideLockMove(true);
    VS().NewbieGuideLockAttack(true);
    VS().NewbieGuideLockMorvaneAngerAttack(true);
    VS().NewbieGuideMoveToTargetPos(0, -7.5f, 0.5f, true);
    Frame();
    EXPECT_GT(VS().GuideMarkerCount(), 0u);
    Cast(Skill(VirtualServer::kMorvaneSkillTurret, 3), Vector3(-7, 0, -7.5f));  // refused: casting is locked
    EXPECT_EQ(VS().TurretID(), 0u);
    EXPECT_TRUE(Told("CmdVirtualLocalPlayerCastSkillDone").empty()) << "a refused cast tells nothing";
    VS().NewbieGuideLockAttack(false);
    Cast(Skill(VirtualServer::kMorvaneSkillTurret, 3), Vector3(-7, 0, -7.5f));
    EXPECT_NE(VS().TurretID(), 0u);
    VS().NewbieGuideLockAttack(true);

    Engine::WorldContext lobby = Engine::GameInstance::DefaultWorldContext();
    lobby.worldType = Engine::WorldType::Lobby;
    lobby.settings.lobbySocketType = TestSupport::FakeSocket::kName;
    lobby.settings.battleSocketType = TestSupport::FakeSocket::kName;
    Engine::GameInstance::Instance().SwitchWorld(lobby);
    EXPECT_FALSE(VS().IsRunning()) << "the tutorial world went: so did the simulation";
    EXPECT_FALSE(VS().IsMoveLocked());
    EXPECT_FALSE(VS().IsAttackLocked());
    EXPECT_FALSE(VS().IsAngerLocked());
    EXPECT_FALSE(VS().HasGuideTarget());
    EXPECT_EQ(VS().GuideMarkerCount(), 0u);
    EXPECT_EQ(VS().TurretID(), 0u);
    EXPECT_FALSE(VS().TurretAttackTimer().IsActive());

    VS().NewbieGuideLockMove(true);  // set in the lobby; the next tutorial still starts unlocked
    ASSERT_NE(EnterTutorial(), nullptr);
    EXPECT_TRUE(VS().IsRunning());
    EXPECT_FALSE(VS().IsMoveLocked());
}

// The scripts leave the tutorial (SwitchLobbyWorld) on one notice of the damage step, which still
// holds the victim, its state and the caster when the notice returns; under ASan a freed one is a
// failure. Within the notice the script already sees the lobby: the battle's participants are gone.
TEST_F(Tutorial, AScriptLeavingOnADamageNoticeFreesNothingTheStepStillHolds) {
    struct Case { const char* szNotice; uint32_t nLife; };
    const Case kCases[] = {
        {"CmdPlayerTakeDamage", 1000},
        {"CmdPlayerAttributeWithHP", 1000},
        {"CmdPlayerAttributeSyncWithBigAngry", 1000},
        {"CmdPlayerAttributeWithHP", 5},  // the hit kills: the death state follows the notice
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.szNotice << " life " << c.nLife);
        TearDown();
        SetUp();
        ASSERT_NE(EnterTutorial(), nullptr);
        const uint32_t me = Player(kOurs, Vector3(-8, 0, -7.5f));
        const uint32_t enemy = Player(kTheirs, Vector3(-7, 0, -7.5f), c.nLife);
        ASSERT_NE(State(me), nullptr);
        State(me)->BigSkillAngryMax = 3000;
        Platform::Lua::LuaState& lua = Morvane::Test::LuaUI::Instance().State();
        int nLeft = 0;
        std::vector<std::string> lstSeen;  // what the script saw asking again in the same notice
        lua.RegisterFunction("__leave", [&, enemy](Platform::Lua::LuaArgs&) {
            ++nLeft;
            Engine::GameInstance::Instance().SwitchLobbyWorld("127.0.0.1", 1, false, 0);
            Engine::World* pNow = Engine::GameInstance::Instance().GetWorld();
            lstSeen.push_back(pNow == nullptr ? "none"
                              : pNow->GetContext().worldType == Engine::WorldType::Lobby ? "lobby" : "battle");
            lstSeen.push_back(Engine::World::Instance() == pNow ? "current" : "not current");
            lstSeen.push_back(pNow != nullptr && pNow->GetPlayerStateByID(enemy) != nullptr ? "enemy" : "no enemy");
            return Platform::Lua::LuaValues{};
        });
        ASSERT_TRUE(lua.DoString(std::string("local record = __record\n"
                                             "__record = function(fn, cmd, ...)\n"
                                             "  local r = record(fn, cmd, ...)\n"
                                             "  if cmd == '") + c.szNotice + "' and not __gone then __gone = true; __leave() end\n"
                                             "  return r\n"
                                             "end")
                        .bOk);
        Told();
        VS().AddVirtualPlayerDamage(enemy, me, 1, 10, GameMsg::MsgDamage::Action_Default, 0);
        Frame();
        EXPECT_EQ(nLeft, 1) << "the notice was sent and the script left on it";
        EXPECT_EQ(lstSeen, (std::vector<std::string>{"lobby", "current", "no enemy"}));
        ASSERT_NE(World(), nullptr);
        EXPECT_EQ(World()->GetContext().worldType, Engine::WorldType::Lobby);
        EXPECT_EQ(Engine::GameInstance::Instance().LeftWorldCount(), 0u) << "cleaned up once the frame returned";
        EXPECT_FALSE(VS().IsRunning());
        Frame();  // the lobby runs on
    }
}

// A run flag left set must not drive the player of a battle that is not the tutorial.
TEST_F(Tutorial, IdleOutsideTheTutorialBattle) {
    VS().Begin();
    ASSERT_NE(Enter("BattleGameMode", Engine::NetMode::NM_CLIENT), nullptr);
    ASSERT_NE(MakePlayer(7, kOurs, Vector3(-8, 0, -7.5f)), nullptr);
    EXPECT_FALSE(VS().IsActive());
    EXPECT_EQ(VS().NewbieGuideCreatePlayer(kOurs, "x", Vector3::zero, Quaternion::identity, 100101, 0, 200101, 0, 1, 1, 1, false), 0u);
    World()->LocalPlayerJoystickMove(1, 0);
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_FLOAT_EQ(ControllerOf(7)->Position().x, -8);
}

TEST_F(Tutorial, ScriptedMoves) {
    ASSERT_NE(EnterTutorial(), nullptr);
    const uint32_t me = Player(kOurs, Vector3(-8, 0, -7.5f));
    const uint32_t other = Player(kTheirs, Vector3(-8, 0, 7.5f));
    std::vector<uint32_t> lstDone;
    // No time: it arrives at once instead of moving at an endless speed; the end still comes.
    VS().NewbieGuideTargetMoveToPos(other, Vector3(-4, 0, 7.5f), 0, [&](uint32_t n) { lstDone.push_back(n); });
    EXPECT_NEAR(Ctrl(other)->Position().x, -4, 1e-4f);
    Frame();
    ASSERT_TRUE(FramesUntil([&] { return !lstDone.empty(); }, 100));
    EXPECT_EQ(lstDone, std::vector<uint32_t>{other});
    EXPECT_TRUE(std::isfinite(Ctrl(other)->Position().x));
    EXPECT_NEAR(Ctrl(other)->Position().x, -4, 1e-4f);
    // Onto its own spot: no direction to face; the rotation stays a rotation.
    VS().NewbieGuideTargetMoveToPos(other, Ctrl(other)->Position(), 0.2f, nullptr);
    const Quaternion r = Ctrl(other)->Rotation();
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.w));
    // A timed walk of 3 units in 0.5 s.
    lstDone.clear();
    VS().NewbieGuideTargetMoveToPos(me, Vector3(-5, 0, -7.5f), 0.5f, [&](uint32_t n) { lstDone.push_back(n); });
    ASSERT_TRUE(FramesUntil([&] { return !lstDone.empty(); }, 200));
    EXPECT_NEAR(Ctrl(me)->Position().x, -5, 0.1f);

    // The camera: a second move restarts the same stand; at the end the view is the player's again.
    PlayerController* pc = World()->GetLocalPlayerController();
    ASSERT_NE(pc, nullptr);
    ASSERT_NE(pc->CameraMgr(), nullptr);
    VS().NewbieGuideCameraMoveToPos(Vector3(0, 0, 0), Vector3(4, 0, 0), 0.3f);
    Engine::Actor* pStand = pc->CameraMgr()->ViewTarget();
    ASSERT_NE(pStand, nullptr);
    EXPECT_NE(pStand, static_cast<Engine::Actor*>(pc));
    Frame();
    VS().NewbieGuideCameraMoveToPos(Vector3(1, 0, 0), Vector3(-4, 0, 0), 0.3f);
    EXPECT_EQ(pc->CameraMgr()->ViewTarget(), pStand);
    ASSERT_TRUE(FramesUntil([&] { return !VS().HasCameraMove(); }, 200));
    EXPECT_EQ(pc->CameraMgr()->ViewTarget(), static_cast<Engine::Actor*>(pc));
}

// The script replaces its player on every new mount. A controller taken again from the pool
// keeps its camera manager; the camera must still follow it, or the rest of the battle is seen
// from where the last player stood (and its camera curves never advance).
TEST_F(Tutorial, EveryNewLocalPlayerIsTheCamerasViewEvenWhenItsControllerComesFromThePool) {
    ASSERT_NE(EnterTutorial(), nullptr);
    std::set<PlayerController*> seen;
    bool bReused = false;
    uint32_t me = Player(kOurs, Vector3(-8, 0, -7.5f));
    for (int i = 0; i < 4; ++i) {
        PlayerController* pc = World()->GetLocalPlayerController();
        ASSERT_NE(pc, nullptr);
        ASSERT_NE(pc->CameraMgr(), nullptr);
        bReused = bReused || seen.count(pc) != 0;
        seen.insert(pc);
        EXPECT_EQ(pc->CameraMgr()->ViewTarget(), static_cast<Engine::Actor*>(pc)) << "player " << i;
        VS().NewbieGuideRemoveActor(me);
        Frame();
        me = Player(kOurs, Vector3(-8, 0, -7.5f + static_cast<float>(i)));
    }
    EXPECT_TRUE(bReused) << "no controller came back from the pool: the case this guards did not happen";
}

// A protect's end belongs to the controller's life it was cast in: the player removed before it
// and the pooled controller handed to the next local player, the end neither reaches the new
// player's protect nor touches the old life; a protect of the new life still ends on time.
TEST_F(Tutorial, AProtectsEndStaysWithTheLifeItWasCastIn) {
    ASSERT_NE(EnterTutorial(), nullptr);
    uint32_t me = Player(kOurs, Vector3(-8, 0, -7.5f));
    VS().NewbieGuideInitLocalPlayer(VirtualServer::kHeroSkillProtect, 2, 3, 50, 10, 10, 0);
    PlayerController* pFirst = World()->GetLocalPlayerController();
    ASSERT_NE(pFirst, nullptr);
    const auto protect = Skill(VirtualServer::kHeroSkillProtect, 0);
    Cast(protect, Vector3::zero);
    ASSERT_FLOAT_EQ(State(me)->GetAttribute(Engine::GamePlayerState::kAttrProtectCur), 50);
    auto GameTime = [] { return Engine::GameInstance::Instance().GetTimerManager()->InternalTime(); };
    const double fCast = GameTime();
    // Removed and made again until the first controller comes back from the pool.
    bool bReused = false;
    for (int i = 0; i < 4 && !bReused; ++i) {
        VS().NewbieGuideRemoveActor(me);
        Frame();
        me = Player(kOurs, Vector3(-8, 0, -7.5f));
        bReused = World()->GetLocalPlayerController() == pFirst;
    }
    ASSERT_TRUE(bReused) << "no controller came back from the pool: the case this guards did not happen";
    State(me)->SetAttribute(Engine::GamePlayerState::kAttrProtectCur, 77);
    ASSERT_TRUE(FramesUntil([&] { return GameTime() - fCast >= 6; }, 300, 0.05f));
    EXPECT_FLOAT_EQ(State(me)->GetAttribute(Engine::GamePlayerState::kAttrProtectCur), 77) << "the old life's end did not reach it";

    VS().NewbieGuideInitLocalPlayer(VirtualServer::kHeroSkillProtect, 2, 3, 40, 10, 10, 0);
    Cast(protect, Vector3::zero);
    EXPECT_FLOAT_EQ(State(me)->GetAttribute(Engine::GamePlayerState::kAttrProtectCur), 40);
    const double fSecond = GameTime();
    ASSERT_TRUE(FramesUntil([&] { return State(me)->GetAttribute(Engine::GamePlayerState::kAttrProtectCur) == 0; }, 300, 0.05f));
    EXPECT_GE(GameTime() - fSecond, 5.0) << "not before its 5 s";
}

// A ball that meets a gadget and an enemy in the same step: both triggers run on the one
// move; the second finds it already removed, the enemy still takes the hit and the gadget breaks.
TEST_F(Tutorial, BallOnAGadgetNextToAnEnemy) {
    ASSERT_NE(EnterTutorial(), nullptr);
    // The gadget at cell (3, 3) spans world z -5..-4 at x -9..-8; the enemy stands in it.
    const uint32_t me = Player(kOurs, Vector3(-8.5f, 0, -7.5f));
    const uint32_t enemy = Player(kTheirs, Vector3(-8.5f, 0, -4.9f));
    VS().NewbieGuideInitLocalPlayer(1, 2, 3, 0, 100, 0, 0);
    Frame();
    ASSERT_FALSE(Walkable(Vector3(-8.5f, 0, -4.5f)));
    Cast(Skill(VirtualServer::kMorvaneSkillRoll, 2), Vector3(0, 0, 1));
    ASSERT_EQ(VS().MoveCount(), 1u);
    // Steps of 0.5: z -7, -6.5, -6, -5.5, then -5, in the gadget's cell and 0.1 from the enemy.
    ASSERT_TRUE(FramesUntil([&] { return VS().MoveCount() == 0; }, 20, 0.05f));
    Frame();
    EXPECT_FLOAT_EQ(Health(enemy), 900);
    EXPECT_TRUE(Walkable(Vector3(-8.5f, 0, -4.5f))) << "the gadget broke";
    EXPECT_NE(World()->GetPlayerStateByID(me), nullptr);
}

TEST_F(Tutorial, ChargesAngerAndProtect) {
    ASSERT_NE(EnterTutorial(), nullptr);
    const uint32_t me = Player(kOurs, Vector3(-8, 0, -7.5f));
    const uint32_t enemy = Player(kTheirs, Vector3(-7, 0, -7.5f), 100000);
    VS().NewbieGuideInitLocalPlayer(VirtualServer::kHeroSkillProtect, 2, 3, 50, 10, 10, 0);
    Engine::GamePlayerState* pMe = State(me);
    ASSERT_NE(pMe, nullptr);
    pMe->LittleSkillNumMax = 3;
    pMe->LittleSkillEnergySpeed = 0;
    pMe->BigSkillAngryMax = 3000;

    // Energy speed 0 refills nothing: no timer at all.
    Cast(Skill(VirtualServer::kMorvaneSkillRoll, 2), Vector3(0, 0, 1));
    EXPECT_FALSE(VS().LittleSkillEnergyTimer().IsActive());
    EXPECT_FLOAT_EQ(pMe->GetAttribute(Engine::GamePlayerState::kAttrLittleNum), 2);
    pMe->SetAttribute(Engine::GamePlayerState::kAttrLittleNum, 0);
    Cast(Skill(VirtualServer::kMorvaneSkillRoll, 2), Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(pMe->GetAttribute(Engine::GamePlayerState::kAttrLittleNum), 0) << "never below 0";

    // A charge comes back every 100 / speed seconds of real time, one at a time, up to the maximum.
    pMe->LittleSkillEnergySpeed = 50;  // 2 s a charge
    pMe->SetAttribute(Engine::GamePlayerState::kAttrLittleNum, 3);
    Cast(Skill(VirtualServer::kMorvaneSkillRoll, 2), Vector3(0, 0, 1));
    Cast(Skill(VirtualServer::kMorvaneSkillRoll, 2), Vector3(0, 0, 1));
    auto Charges = [&] { return pMe->GetAttribute(Engine::GamePlayerState::kAttrLittleNum); };
    EXPECT_FLOAT_EQ(Charges(), 1);
    ASSERT_TRUE(VS().LittleSkillEnergyTimer().IsActive());
    EXPECT_FLOAT_EQ(VS().LittleSkillEnergyTimer().GetInterval(), 2);
    for (float fWant : {2.f, 3.f}) {
        SCOPED_TRACE(fWant);
        const float fBefore = Charges();
        ASSERT_TRUE(FramesUntil([&] { return Charges() != fBefore; }, 100, 0.05f)) << "no charge came back";
        EXPECT_FLOAT_EQ(Charges(), fWant);
        EXPECT_FLOAT_EQ(pMe->GetAttribute(Engine::GamePlayerState::kAttrLittleEnergy), 0);
    }
    // Each charge back is told in one line, with the count and the maximum.
    std::vector<std::string> lstBack;
    for (const auto& line : log.Lines()) {
        if (line.strText.find("charge is back") != std::string::npos) lstBack.push_back(line.strText);
    }
    EXPECT_EQ(lstBack, (std::vector<std::string>{"VirtualServer: a little skill charge is back (2 of 3)",
                                                 "VirtualServer: a little skill charge is back (3 of 3)"}));
    EXPECT_FALSE(VS().LittleSkillEnergyTimer().IsActive()) << "full: no refill runs";
    pMe->LittleSkillEnergySpeed = 0;

    // Anger: +1200 per hit, capped at the maximum; with the lock one below it.
    struct Case { bool bLock; float fStart; float fAfter; };
    const Case kCases[] = {{false, 0, 1200}, {false, 2500, 3000}, {false, 3000, 3000}, {true, 0, 2999}, {true, 2999, 2999}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.bLock << " " << c.fStart);
        VS().NewbieGuideLockMorvaneAngerAttack(c.bLock);
        pMe->SetAttribute(Engine::GamePlayerState::kAttrAngry, c.fStart);
        VS().AddVirtualPlayerDamage(enemy, me, 1, 1, GameMsg::MsgDamage::Action_Default, 0);
        Frame();
        EXPECT_FLOAT_EQ(pMe->GetAttribute(Engine::GamePlayerState::kAttrAngry), c.fAfter);
    }
    VS().NewbieGuideLockMorvaneAngerAttack(false);

    // An effect-only damage plays the reaction and leaves the health.
    const float fHealth = Health(enemy);
    VS().AddVirtualPlayerDamage(enemy, me, 1, 10, GameMsg::MsgDamage::Action_Effect, 0);
    Frame();
    EXPECT_FLOAT_EQ(Health(enemy), fHealth);

    // A second protect 3 s after the first keeps its full 5 s: the first one's end is cancelled.
    const auto protect = Skill(VirtualServer::kHeroSkillProtect, 0);
    Cast(protect, Vector3::zero);
    const double fStart = Engine::GameInstance::Instance().GetTimerManager()->InternalTime();
    auto GameTime = [&] { return Engine::GameInstance::Instance().GetTimerManager()->InternalTime() - fStart; };
    ASSERT_TRUE(FramesUntil([&] { return GameTime() >= 3; }, 200, 0.05f));
    Cast(protect, Vector3::zero);
    ASSERT_TRUE(FramesUntil([&] { return GameTime() >= 6; }, 200, 0.05f));
    EXPECT_FLOAT_EQ(pMe->GetAttribute(Engine::GamePlayerState::kAttrProtectCur), 50) << "the first end did not cut it short";
    ASSERT_TRUE(FramesUntil([&] { return GameTime() >= 8.2; }, 200, 0.05f));
    EXPECT_FLOAT_EQ(pMe->GetAttribute(Engine::GamePlayerState::kAttrProtectCur), 0);
}

// The stick is read on the screen (y up is negative); camp 1 looks at the map turned by half a
// turn, so the same push walks the other way on the ground, every step of the hold.
TEST_F(Tutorial, JoystickStepsFollowTheCampsView) {
    struct Case { const char* szName; uint32_t nCamp; float x, y; Vector3 dir; };
    const Case kCases[] = {
        {"camp 2, right", kOurs, 1, 0, Vector3(1, 0, 0)},
        {"camp 2, up", kOurs, 0, -1, Vector3(0, 0, 1)},
        {"camp 1, right", 1, 1, 0, Vector3(-1, 0, 0)},
        {"camp 1, up", 1, 0, -1, Vector3(0, 0, -1)},
    };
    const Vector3 start(-4.5f, 0, -6.5f);  // open ground on every side for a unit
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        TearDown();
        SetUp();
        ASSERT_NE(EnterTutorial(), nullptr);
        Player(c.nCamp, start);
        PlayerController* pc = World()->GetLocalPlayerController();
        ASSERT_NE(pc, nullptr);
        World()->LocalPlayerJoystickMove(c.x, c.y);
        Vector3 last = pc->Position();
        for (int i = 0; i < 10; ++i) {
            Frame();
            const Vector3 step = pc->Position() - last;
            EXPECT_NEAR(Vector3::Dot(step, c.dir), 3.f * 0.016f, 1e-3f) << "step " << i;  // 3 units a second
            last = pc->Position();
        }
        const Vector3 moved = pc->Position() - start;
        EXPECT_NEAR((moved - c.dir * Vector3::Dot(moved, c.dir)).magnitude(), 0, 1e-3f) << "straight along the view";
        World()->LocalPlayerJoystickMove(0, 0);
    }
}

TEST_F(Tutorial, SectorAndTurretRange) {
    ASSERT_NE(EnterTutorial(), nullptr);
    const uint32_t me = Player(kOurs, Vector3(-8, 0, -7.5f));
    const Vector3 origin(-8, 0, -7.5f);
    struct Case { const char* szName; Vector3 pos; bool bHit; };
    const float kRad = 3.14159265f / 180.f;
    const Case kCases[] = {
        {"44 degrees off", origin + Vector3(std::sin(44 * kRad), 0, std::cos(44 * kRad)) * 2, true},
        {"46 degrees off", origin + Vector3(std::sin(46 * kRad), 0, std::cos(46 * kRad)) * 2, false},
        {"on the caster's spot", origin, true},
        {"beyond the radius", origin + Vector3(0, 0, 3.5f), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        const uint32_t victim = Player(kTheirs, c.pos);
        Frame();
        const auto lst = VS().GetClosedToEnemyAlivePlayerWithSector(kOurs, origin, Quaternion::identity, 3, 90);
        EXPECT_EQ(lst.size(), c.bHit ? 1u : 0u);
        World()->RemoveActorChannel(victim);
        Frame();
    }
    // The turret shoots within 7 units only.
    VS().NewbieGuideInitLocalPlayer(1, 2, 3, 0, 0, 100, 0);
    const uint32_t far = Player(kTheirs, Vector3(-8 + 1 + 7.5f, 0, -7.5f));
    Cast(Skill(VirtualServer::kMorvaneSkillTurret, 3), Vector3(-7, 0, -7.5f));
    ASSERT_NE(VS().TurretID(), 0u);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_FLOAT_EQ(Health(far), 1000) << "7.5 units away";
    Place(far, Vector3(-8 + 1 + 6.5f, 0, -7.5f));
    ASSERT_TRUE(FramesUntil([&] { return Health(far) < 1000; }, 100)) << "6.5 units away";
    (void)me;
}

// "tutorial damage <skill>" counts what the local player's hits took, by skill: neither the hits
// it takes nor those of others, nor a hit that only plays its reaction.
TEST_F(Tutorial, TheLocalPlayersDamageIsCountedBySkill) {
    ASSERT_NE(EnterTutorial(), nullptr);
    Engine::RunReport::Instance().Reset();
    const uint32_t me = Player(kOurs, Vector3(-8, 0, -7.5f));
    const uint32_t foe = Player(kTheirs, Vector3(-6, 0, -7.5f), 5000);
    const uint32_t other = Player(kOurs, Vector3(-7, 0, -6.5f));
    Frame();
    using Engine::RunReport;
    using GameMsg::MsgDamage;
    struct Case { const char* szName; uint32_t nVictim, nCaster, nSkill; MsgDamage::DamageAction action; int nCounted; };
    const Case kCases[] = {
        {"ours on a foe", foe, me, VirtualServer::kMorvaneSkillRoll, MsgDamage::Action_Default, 300},
        {"another's on a foe", foe, other, VirtualServer::kMorvaneSkillRoll, MsgDamage::Action_Default, 0},
        {"a foe's on us", me, foe, VirtualServer::kMorvaneSkillRoll, MsgDamage::Action_Default, 0},
        {"ours on ourselves", me, me, VirtualServer::kMorvaneSkillRoll, MsgDamage::Action_Default, 0},
        {"a reaction only", foe, me, VirtualServer::kMorvaneSkillRoll, MsgDamage::Action_Effect, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        RunReport::Instance().Reset();
        VS().AddVirtualPlayerDamage(c.nVictim, c.nCaster, c.nSkill, 300, c.action, 0);
        Frame();
        EXPECT_EQ(VS().DamageCount(), 0u);
        EXPECT_EQ(RunReport::Instance().Counted("tutorial damage 82001101"), c.nCounted);
    }
    // The turret's shots are ours, under the turret's id, and add up to what the foe lost.
    RunReport::Instance().Reset();
    VS().NewbieGuideInitLocalPlayer(1, 2, 3, 0, 0, 100, 0);
    const float fBefore = Health(foe);
    Cast(Skill(VirtualServer::kMorvaneSkillTurret, 3), Vector3(-7, 0, -7.5f));
    ASSERT_NE(VS().TurretID(), 0u);
    ASSERT_TRUE(FramesUntil([&] { return Health(foe) <= fBefore - 300; }, 200));
    EXPECT_EQ(RunReport::Instance().Counted("tutorial damage 82001301"), static_cast<int>(fBefore - Health(foe)));
    EXPECT_EQ(RunReport::Instance().Counted("tutorial damage 82001301") % 100, 0);
}

// A kit skill (none of the six) hits what its indicator covers: a band as wide as the skill
// (and a pawn's half) along the facing up to its range for the arrows and curves, the circle
// round the aimed point for the area kinds and round the caster for the circle kind; its slot
// gives the damage, and the little slot spends a charge and the big one the anger.
TEST_F(Tutorial, KitSkillsHitWhatTheirIndicatorCovers) {
    ASSERT_NE(EnterTutorial(), nullptr);
    const Vector3 origin(-8, 0, -7.5f);  // the open bottom row of the demo map; casts face +x
    const uint32_t me = Player(kOurs, origin);
    constexpr uint32_t kHero = 81005101, kLittle = 82005101, kBig = 82005301, kStranger = 82009101;
    VS().NewbieGuideInitLocalPlayer(kHero, kLittle, kBig, 300, 250, 450, 0);
    auto Row = [](uint32_t nId, int nOptype, int nJoystick, int nSize, int nRange) {
        Config::ConfigSkillsUnit row = Skill(nId, nOptype, nSize);
        row.Joysticktype = nJoystick;
        row.Range = nRange;
        return row;
    };
    struct Case { const char* szName; Config::ConfigSkillsUnit row; Vector3 vec; Vector3 at; int nDamage; };
    const Vector3 ahead(1, 0, 0);
    const Case kCases[] = {
        {"arrow, straight ahead", Row(kHero, 2, 1, 100, 600), ahead, origin + Vector3(3, 0, 0), 300},
        {"arrow, inside the band's edge", Row(kHero, 2, 1, 100, 600), ahead, origin + Vector3(3, 0, 0.9f), 300},
        {"arrow, past the band's edge", Row(kHero, 2, 1, 100, 600), ahead, origin + Vector3(3, 0, 1.1f), 0},
        {"arrow, beyond its range", Row(kHero, 2, 1, 100, 600), ahead, origin + Vector3(6.5f, 0, 0), 0},
        {"arrow, behind the caster", Row(kHero, 2, 1, 100, 600), ahead, origin + Vector3(-1, 0, 0), 0},
        {"double arrow, little slot", Row(kLittle, 2, 5, 150, 600), ahead, origin + Vector3(4, 0, 1.2f), 250},
        {"triple curve, big slot", Row(kBig, 2, 7, 100, 600), ahead, origin + Vector3(5, 0, 0), 450},
        {"circle round the caster", Row(kBig, 2, 4, 350, 350), ahead, origin + Vector3(0, 0, 3), 450},
        {"point at the aimed spot", Row(kLittle, 3, 3, 200, 600), origin + Vector3(4, 0, 0), origin + Vector3(5.5f, 0, 0), 250},
        {"point, the caster's side", Row(kLittle, 3, 3, 200, 600), origin + Vector3(4, 0, 0), origin + Vector3(1, 0, 0), 0},
        {"not in the kit", Row(kStranger, 2, 1, 100, 600), ahead, origin + Vector3(3, 0, 0), 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        const uint32_t victim = Player(kTheirs, c.at);
        Frame();
        State(me)->SetAttribute(Engine::GamePlayerState::kAttrLittleNum, 3);
        State(me)->SetAttribute(Engine::GamePlayerState::kAttrAngry, 3000);
        Cast(c.row, c.vec);
        ASSERT_TRUE(FramesUntil([&] { return VS().DamageCount() == 0; }, 10));
        Frame();
        EXPECT_FLOAT_EQ(Health(victim), 1000.f - static_cast<float>(c.nDamage));
        const uint32_t nId = static_cast<uint32_t>(c.row.Id);
        EXPECT_FLOAT_EQ(State(me)->GetAttribute(Engine::GamePlayerState::kAttrLittleNum), nId == kLittle ? 2.f : 3.f);
        EXPECT_FLOAT_EQ(State(me)->GetAttribute(Engine::GamePlayerState::kAttrAngry), nId == kBig ? 0.f : 3000.f);
        World()->RemoveActorChannel(victim);
        Frame();
    }
}

}  // namespace
#endif
