// The server's notices that the client only applies and shows: battle actions (1010), mode
// score and gem countdown (10153, 10154), attributes (20002), skills (20005) and the debug text
// (24003). Each is fed through the battle link's receive path of a real battle world (fake
// socket) and watched through the recording interface scripts, the actors and the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/GameAI.h"
#include "actors/PlayerIndicator.h"
#include "actors/PlayerPawn.h"
#include "config/ConfigActors.h"
#include "messages/MsgAction.h"
#include "messages/MsgUserAttrib.h"
#include "messages/MsgUserSkill.h"
#include "messages/ReceiveHandlers.h"
#include "battle/BattleSocketEventHandler.h"
#include "platform/lua/LuaState.h"
#include "battle-peer/BattlePeer.h"
#include "support/BattleWorld.h"
#include "world/BattleBountyHunterGameMode.h"
#include "world/BattleDoubleChampionGameMode.h"
#include "world/BattleGemCollectGameMode.h"
#include "world/BattleSingleChampionGameMode.h"

namespace {

using BattleTest::BattleWorld;
using Engine::NetMode;
using GameMsg::MsgUserAttrib;
using GameMsg::MsgUserSkill;
using Platform::Vector3;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

class SyncRecv : public BattleWorld {
protected:
    void SetUp() override {
        BattleWorld::SetUp();
        // The mount gets the player indicator, which shows the rebirth marker.
        Config::ConfigActorsUnit mount = ActorRow(1001, "Character/Mount", 2);
        mount.Indicator = 1;
        PutTable<Config::ConfigActors>("ConfigActors", std::vector<Config::ConfigActorsUnit>{mount, ActorRow(2001, "Character/Hero", 1),
                                                                                          ActorRow(3001, "Character/Monster", 3)});
    }
    // An online battle of the mode, link up; local player 7 (camp 1) and player 8 (camp 2).
    void Online(const char* szMode = "BattleGameMode") {
        ASSERT_NE(Enter(szMode, NetMode::NM_SERVER), nullptr);
        pSocket = ConnectBattle();
        ASSERT_NE(pSocket, nullptr);
        Mode()->heroCamp = 1;
        ASSERT_NE(MakePlayer(7, 1), nullptr);
        ASSERT_NE(MakePlayer(8, 2), nullptr);
        ASSERT_EQ(Battle()->GetLocalPlayerID(), 7u);
        Told();
        log.Clear();
    }

    static MsgUserAttrib Attrib(uint32_t nId, std::vector<std::pair<int, uint32_t>> lstEntries) {
        MsgUserAttrib m;
        m.IdUser = nId;
        for (auto [nKey, nValue] : lstEntries) {
            MsgUserAttrib::Attrib& a = m.AttribInfo.emplace_back();
            a.AttributeType = static_cast<MsgUserAttrib::USERATTR>(nKey);
            a.AttributeData = nValue;
            a.FAttributeData = 99.f;  // never read
        }
        return m;
    }

    TestSupport::FakeSocket* pSocket = nullptr;
};

TEST_F(SyncRecv, ModeScoreByRoomType) {
    struct Case { const char* szMode; Bytes body; Lines told; };
    const Case kCases[] = {
        {"BattleBountyHunterGameMode", {0x08, 0x05, 0x10, 0x07}, {"CmdSyncBattleModData(5, 7, 1)"}},
        {"BattleGemCollectGameMode", {0x08, 0x05, 0x10, 0x07}, {"CmdSyncBattleModData(5, 7, 1)"}},
        {"BattleSingleChampionGameMode", {0x08, 0x05, 0x10, 0x07}, {"CmdSyncBattleModData(5, 0, 1)"}},
        {"BattleDoubleChampionGameMode", {0x08, 0x03, 0x10, 0x07}, {"CmdSyncBattleModData(3, 0, 1)"}},
        // 2147483648 travels unsigned and reaches the mode as the signed number.
        {"BattleBountyHunterGameMode", {0x08, 0x80, 0x80, 0x80, 0x80, 0x08, 0x10, 0x01}, {"CmdSyncBattleModData(-2147483648, 1, 1)"}},
        {"BattleGameMode", {0x08, 0x05, 0x10, 0x07}, {}},  // a room type without a score
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szMode);
        TearDown();
        SetUp();
        Online(c.szMode);
        Receive(10153, c.body);
        EXPECT_EQ(Told(), c.told);
        EXPECT_EQ(log.Count(), 0u);
    }
    // What the modes keep.
    TearDown();
    SetUp();
    Online("BattleGemCollectGameMode");
    Receive(10153, {0x08, 0x04, 0x10, 0x09});
    auto* pGem = dynamic_cast<BattleGemCollectGameMode*>(Mode());
    ASSERT_NE(pGem, nullptr);
    EXPECT_EQ(pGem->CampAMedal, 4);
    EXPECT_EQ(pGem->CampBMedal, 9);
    TearDown();
    SetUp();
    Online("BattleDoubleChampionGameMode");
    Receive(10153, {0x08, 0x02, 0x10, 0x09});
    auto* pDouble = dynamic_cast<BattleDoubleChampionGameMode*>(Mode());
    ASSERT_NE(pDouble, nullptr);
    EXPECT_EQ(pDouble->LeftTeamAmount, 2);
}

TEST_F(SyncRecv, GemWinCountdownOnlyInTheGemMode) {
    struct Case { const char* szName; const char* szMode; Bytes body; Lines told; };
    const Case kCases[] = {
        {"start", "BattleGemCollectGameMode", {0x08, 0x01, 0x10, 0x02, 0x18, 0x1E}, {"CmdStartBattleGemWinTimer(2, 30, 1)"}},
        {"cancel", "BattleGemCollectGameMode", {0x08, 0x02, 0x10, 0x01, 0x18, 0x05}, {"CmdCancelBattleGemWinTimer(1, 5, 1)"}},
        {"no action field starts", "BattleGemCollectGameMode", {0x10, 0x02, 0x18, 0x0A}, {"CmdStartBattleGemWinTimer(2, 10, 1)"}},
        {"unknown action", "BattleGemCollectGameMode", {0x08, 0x03, 0x10, 0x02}, {}},
        {"bounty hunter", "BattleBountyHunterGameMode", {0x08, 0x01, 0x10, 0x02, 0x18, 0x1E}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        TearDown();
        SetUp();
        Online(c.szMode);
        Receive(10154, c.body);
        EXPECT_EQ(Told(), c.told);
        EXPECT_EQ(log.Count(), 0u) << "a notice for another mode is dropped without a word";
    }
}

TEST_F(SyncRecv, EveryActionReachesTheInterface) {
    Online();
    struct Case { const char* szName; Bytes body; Lines told; };
    const Case kCases[] = {
        {"listed", {0x08, 0x07, 0x38, 0x01, 0x40, 0x04, 0x48, 0x02}, {"CmdServerAction(4, 7, 1, 2)"}},
        {"outside the list", {0x08, 0x08, 0x40, 0x39}, {"CmdServerAction(57, 8, 0, 0)"}},
        {"only the data words", {0x38, 0x0B, 0x48, 0x0C}, {"CmdServerAction(0, 0, 11, 12)"}},
        {"rebirth of nobody", {0x08, 0x63, 0x40, 0x22}, {"CmdServerAction(34, 99, 0, 0)"}},
    };
    // A watcher (the link's latency benchmark is one) sees each action after the interface.
    std::vector<uint32_t> lstWatched;
    GameMsg::ReceiveHandlers<GameMsg::MsgActionRecv>::Set([&](GameMsg::MsgActionRecv& r) { lstWatched.push_back(r.msg.IdUser); });
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        Receive(1010, c.body);
        EXPECT_EQ(Told(), c.told);
    }
    GameMsg::ReceiveHandlers<GameMsg::MsgActionRecv>::Reset();
    EXPECT_EQ(lstWatched, (std::vector<uint32_t>{7, 8, 0, 99}));
}

TEST_F(SyncRecv, RebirthMarkerOnlyForALivePawnOfTheId) {
    Online();
    AnswerModels();
    auto* pPawn = dynamic_cast<Engine::PlayerPawn*>(World()->GetActorChannel<Engine::Player>(8)->GetPawn());
    ASSERT_NE(pPawn, nullptr);
    Engine::PlayerIndicator* pRing = pPawn->GetIndicator();
    ASSERT_NE(pRing, nullptr);
    GameMsg::MsgAction reborn;
    reborn.IdUser = 8;
    reborn.Action = GameMsg::MsgAction::actionWillReborn;
    reborn.PosX = 3;
    reborn.PosY = 4;
    reborn.PosZ = 0.5f;
    reborn.DwData = 6;
    Receive(1010, reborn);
    EXPECT_EQ(pRing->Position(), Vector3(3, 0.5f, 4)) << "server y is world z, server z the height";
    EXPECT_EQ(pRing->Scale(), Vector3::zero) << "the marker grows from nothing";
    EXPECT_EQ(Told(), Lines{"CmdServerAction(34, 8, 6, 0)"});

    // Gone from the battle: the id names nothing, and its recycled pawn is never touched.
    const Vector3 before = pRing->Position();
    ASSERT_TRUE(World()->RemoveActorChannel(8));
    Told();
    reborn.PosX = 10;
    Receive(1010, reborn);
    EXPECT_EQ(pRing->Position(), before);
    EXPECT_EQ(Told(), Lines{"CmdServerAction(34, 8, 6, 0)"}) << "forwarded without a marker";

    // A channel with no controller yet, and a channel that is not a player.
    ASSERT_NE(Battle()->CreateActorChannel<Engine::Player>(40, false), nullptr);
    ASSERT_NE(Battle()->CreateActorChannel<Engine::ActorChannel>(41, false), nullptr);
    for (uint32_t nId : {40u, 41u}) {
        reborn.IdUser = nId;
        Receive(1010, reborn);
        EXPECT_EQ(Told(), Lines{"CmdServerAction(34, " + std::to_string(nId) + ", 6, 0)"});
    }
}

TEST_F(SyncRecv, AttributesGoToTheParticipantsState) {
    Online();
    World()->CreateMonster(30, 2, Vector3::zero, Platform::Quaternion::identity, 3001, 0, 0, 100, 200, 1);
    Told();
    log.Clear();  // the monster's look table is not in this fixture
    struct Case { const char* szName; MsgUserAttrib msg; Lines told; };
    const Case kCases[] = {
        {"life of another player", Attrib(8, {{2, 1500}}), {"CmdPlayerAttributeWithHP(8, 1500, 1000)"}},
        {"speed", Attrib(8, {{3, 120}}), {"CmdPlayerAttributeSync(8, 3, 120)"}},
        {"nearest float", Attrib(8, {{3, 16777217}}), {"CmdPlayerAttributeSync(8, 3, 16777216)"}},
        {"same key twice, in order", Attrib(8, {{4, 1}, {4, 2}}), {"CmdPlayerAttributeSync(8, 4, 1)", "CmdPlayerAttributeSync(8, 4, 2)"}},
        {"server-driven unit", Attrib(30, {{2, 50}}), {"CmdPlayerAttributeWithHP(30, 50, 200)"}},
        {"no entries", Attrib(8, {}), {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        Receive(20002, c.msg);
        EXPECT_EQ(Told(), c.told);
    }
    EXPECT_EQ(World()->GetPlayerStateByID(8)->GetAttribute(4), 2.f) << "the last one wins";
    EXPECT_EQ(World()->GetPlayerStateByID(8)->GetAttribute(2), 1500.f);
    EXPECT_EQ(log.Count(), 0u);

    // An entry without its key field keeps key 0 (decoded entries are not cleared).
    Receive(20002, Bytes{0x08, 0x08, 0x12, 0x02, 0x10, 0x05});
    EXPECT_EQ(Told(), Lines{"CmdPlayerAttributeSync(8, 0, 5)"});
}

TEST_F(SyncRecv, AttributesForNoUsableParticipantAreDroppedWithALogLine) {
    Online();
    ASSERT_NE(Battle()->CreateActorChannel<Engine::Player>(40, false), nullptr);        // no state yet
    ASSERT_NE(Battle()->CreateActorChannel<Engine::ActorChannel>(41, false), nullptr);  // not a player
    struct Case { uint32_t nId; const char* szLog; };
    const Case kCases[] = {
        {99, "player 99 NOT exist!"},
        {41, "player 41 NOT exist!"},
        {40, "attributes of 40 dropped"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nId);
        log.Clear();
        Receive(20002, Attrib(c.nId, {{2, 10}, {3, 5}}));
        EXPECT_TRUE(Told().empty());
        EXPECT_TRUE(log.Contains(c.szLog, static_cast<int>(Platform::ILogSink::Error))) << c.szLog;
    }
    // A participant that left is as unknown as one never spawned.
    ASSERT_TRUE(World()->RemoveActorChannel(8));
    Told();
    log.Clear();
    Receive(20002, Attrib(8, {{2, 10}}));
    EXPECT_TRUE(Told().empty());
    EXPECT_TRUE(log.Contains("player 8 NOT exist!"));
    EXPECT_TRUE(Battle()->IsConnected());
}

// A script that leaves the battle for the lobby on the first life notice it gets.
// The facade holds on to UIManager.Command; the recorder behind it is what can be wrapped.
bool LeaveOnTheFirstLifeNotice() {
    Platform::Lua::LuaState& lua = Morvane::Test::LuaUI::Instance().State();
    lua.RegisterFunction("__leave", [](Platform::Lua::LuaArgs&) {
        Engine::GameInstance::Instance().SwitchLobbyWorld("127.0.0.1", 1, false, 0);
        return Platform::Lua::LuaValues{};
    });
    return lua.DoString("local record = __record\n"
                        "__record = function(fn, cmd, ...)\n"
                        "  local r = record(fn, cmd, ...)\n"
                        "  if cmd == 'CmdPlayerAttributeWithHP' then __leave() end\n"
                        "  return r\n"
                        "end")
        .bOk;
}

// A script may leave the battle from a notice (the world, the link, the channel and its state go
// at once); the entries after that one must not reach the freed state.
TEST_F(SyncRecv, AScriptLeavingTheBattleMidwayDropsTheRestOfTheAttributes) {
    Online();
    ASSERT_TRUE(LeaveOnTheFirstLifeNotice());
    GameMsg::MsgUserAttribRecv recv;  // held as the receive queue holds it while it is processed
    recv.msg = Attrib(8, {{2, 10}, {3, 5}, {1, 20}});
    recv.Process();
    EXPECT_EQ(Commands("CmdPlayerAttributeWithHP").size(), 1u);
    EXPECT_TRUE(Commands("CmdPlayerAttributeSync").empty()) << "the rest is dropped";
    EXPECT_EQ(Mode(), nullptr) << "the script did leave";
}

// The same leave from inside the battle link's drain of one frame: the link and its channels
// stay until the drain has returned, and what the link still held for the battle is dropped.
TEST_F(SyncRecv, AScriptLeavingTheBattleInTheLinksDrainDropsTheRestOfTheFrame) {
    Online();
    ASSERT_TRUE(LeaveOnTheFirstLifeNotice());
    for (const MsgUserAttrib& m : {Attrib(8, {{2, 20}}), Attrib(7, {{2, 30}})}) {
        const std::vector<uint8_t> packet = TestSupport::BattlePeer::Frame(20002, MsgUserAttrib::SerializeToBytes(m));
        NetDriver::BattleSocketEventHandler::Of(Battle())->OnRead(packet.data(), static_cast<int>(packet.size()), uint16_t{20002});
    }
    Frame();
    EXPECT_EQ(Commands("CmdPlayerAttributeWithHP").size(), 1u) << "the second message was dropped with the battle";
    ASSERT_NE(World(), nullptr);
    EXPECT_EQ(World()->GetContext().worldType, Engine::WorldType::Lobby);
    EXPECT_EQ(Engine::GameInstance::Instance().LeftWorldCount(), 0u);
    Frame();
}

TEST_F(SyncRecv, SkillsAlwaysGoToTheLocalPlayer) {
    Online();
    struct Case { const char* szName; Bytes body; Lines told; };
    const Case kCases[] = {
        {"add for another participant", {0x08, 0x01, 0x10, 0x08, 0x1A, 0x09, 0x08, 0x81, 0x95, 0xF5, 0x2A, 0x10, 0x01, 0x18, 0x00},
         {"CmdSkillInfo(90000001, -1, -1)"}},
        {"no action field adds", {0x10, 0x07, 0x1A, 0x07, 0x08, 0x80, 0x95, 0xF5, 0x2A, 0x10, 0x01},
         {"CmdSkillInfo(90000000, 90000001, -1)"}},
        {"learn", {0x08, 0x02, 0x1A, 0x05, 0x08, 0xFF, 0x94, 0xF5, 0x2A}, {"CmdSkillInfo(89999999, 90000000, 90000001)"}},
        {"delete changes nothing", {0x08, 0x03, 0x1A, 0x05, 0x08, 0xC0, 0xFE, 0xC3, 0x28}, {"CmdSkillInfo(89999999, 90000000, 90000001)"}},
        {"switch changes nothing", {0x08, 0x05, 0x1A, 0x05, 0x08, 0xC1, 0xFE, 0xC3, 0x28}, {"CmdSkillInfo(89999999, 90000000, 90000001)"}},
        {"at or below 80000000 ignored", {0x08, 0x01, 0x1A, 0x05, 0x08, 0x80, 0xB4, 0x89, 0x26}, {"CmdSkillInfo(89999999, 90000000, 90000001)"}},
        {"an empty list reports nothing", {0x08, 0x01, 0x10, 0x07}, {}},
    };
    // The ids of the passed-over actions (85000000, 85000001) would sort first if they were added.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        Receive(20005, c.body);
        EXPECT_EQ(Told(), c.told);
    }
}

TEST_F(SyncRecv, SkillsWithoutALocalControllerDoNothing) {
    ASSERT_NE(Enter("BattleGameMode", NetMode::NM_SERVER), nullptr);
    pSocket = ConnectBattle();
    ASSERT_NE(pSocket, nullptr);
    Told();
    Receive(20005, Bytes{0x08, 0x01, 0x1A, 0x05, 0x08, 0x81, 0x95, 0xF5, 0x2A});
    EXPECT_TRUE(Told().empty());
}

TEST_F(SyncRecv, DebugTextChangesNothing) {
    Online();
    Receive(24003, Bytes{0x0A, 0x00});
    Receive(24003, Bytes{0x0A, 0x02, 'h', 'i'});
    EXPECT_TRUE(Told().empty());
    EXPECT_EQ(log.Count(), 0u);
}

// Bodies no server of ours sends: each is dropped with one log line, the link stays up, and the
// next good message of the same id is applied as usual (its pooled wrapper is not spoilt).
TEST_F(SyncRecv, HostileBodiesAreDroppedWithALogLine) {
    Online("BattleGemCollectGameMode");
    struct Good { int nId; Bytes body; std::string strTold; std::vector<Bytes> lstOwnHostile; };
    const Good kGood[] = {
        {1010, {0x08, 0x07, 0x40, 0x04}, "CmdServerAction(4, 7, 0, 0)", {{0x1D, 0x00, 0x00}}},  // PosX cut short
        {10153, {0x08, 0x01, 0x10, 0x02}, "CmdSyncBattleModData(1, 2, 1)", {}},
        {10154, {0x08, 0x01, 0x10, 0x01, 0x18, 0x03}, "CmdStartBattleGemWinTimer(1, 3, 1)", {}},
        {20002, {0x08, 0x08, 0x12, 0x04, 0x08, 0x03, 0x10, 0x07}, "CmdPlayerAttributeSync(8, 3, 7)",
         {{0x08, 0x08, 0x12, 0x0A, 0x08, 0x02},                // element length past the end of the body
          {0x08, 0x08, 0x12, 0x02, 0x08, 0x80, 0x01, 0x10}}},  // a value running past its element
        {20005, {0x08, 0x01, 0x1A, 0x05, 0x08, 0x81, 0x95, 0xF5, 0x2A}, "CmdSkillInfo(90000001, -1, -1)",
         {{0x08, 0x01, 0x1A, 0x09, 0x08, 0x81}, {0x08, 0x01, 0x1A, 0x01, 0x08, 0x81, 0x95, 0xF5, 0x2A}}},
    };
    const std::vector<Bytes> kCommon = {
        {0x00, 0x08, 0x01},                                          // key 0
        {0x08, 0x07, 0x00},                                          // key 0 after a good field
        {0x08, 0x80},                                                // varint cut short
        {0x0B, 0x00},                                                // wire type 3 to skip
        {0x0F, 0x00},                                                // wire type 7 to skip
        Bytes(NetDriver::BattleSocketEventHandler::MAX_BODY + 1, 0x08),  // over the body limit
    };
    for (const Good& g : kGood) {
        std::vector<Bytes> lstHostile = kCommon;
        lstHostile.insert(lstHostile.end(), g.lstOwnHostile.begin(), g.lstOwnHostile.end());
        for (size_t i = 0; i < lstHostile.size(); ++i) {
            SCOPED_TRACE(testing::Message() << g.nId << " hostile body #" << i);
            log.Clear();
            Receive(g.nId, lstHostile[i]);
            EXPECT_TRUE(Told().empty());
            EXPECT_GE(log.Count(static_cast<int>(Platform::ILogSink::Error)), 1u) << "dropped with a word";
        }
        Receive(g.nId, g.body);
        EXPECT_EQ(Told(), Lines{g.strTold}) << g.nId;
    }
    // A packet shorter than its header is no packet.
    log.Clear();
    const uint8_t tiny[2] = {0x02, 0x00};
    NetDriver::BattleSocketEventHandler::Of(Battle())->OnRead(tiny, 2, static_cast<uint16_t>(1010));
    Frame();
    EXPECT_TRUE(Told().empty());
    EXPECT_TRUE(log.Contains("shorter than its header"));
    EXPECT_TRUE(Battle()->IsConnected());
}

}  // namespace
