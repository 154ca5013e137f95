// The handlers of the battle entry, the spawns, the test battle, the reconnect notice, the kill
// feed and the match end, each fed through the battle link's receive path of a real battle world
// (fake socket) and watched through the recording interface scripts and the link's sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/GameAI.h"
#include "actors/Pawn.h"
#include "util/ConstDefine.h"
#include "messages/MsgHero.h"
#include "messages/MsgKillEvent.h"
#include "messages/MsgLoginBSRate.h"
#include "messages/MsgLoginGS.h"
#include "messages/MsgMonster.h"
#include "messages/MsgNotifyInsBaseInfo.h"
#include "messages/MsgPlayer.h"
#include "messages/MsgPvpInsEnd.h"
#include "messages/MsgSimClientApplyIns.h"
#include "messages/MsgSimClientApplyInsRet.h"
#include "messages/MsgUserReconnectBaseInfo.h"
#include "messages/MsgUserToken.h"
#include "messages/TestBattleSettings.h"
#include "battle-peer/BattlePeer.h"
#include "support/BattleWorld.h"
#include "support/MathExpect.h"
#include "world/GamePlayerState.h"
#include "battle/BattleSocketEventHandler.h"
#include "world/Terrain.h"

namespace {

using BattleTest::BattleWorld;
using Engine::MatchState;
using Engine::NetMode;
using GameMsg::MsgLoginBSRate;
using GameMsg::MsgLoginGS;
using GameMsg::MsgUserToken;
using Platform::Quaternion;
using Platform::Vector3;
using Bytes = std::vector<uint8_t>;

// Fixture shared by the tests below. A test calls Online first, since pSocket is null until then,
// feeds messages in through Receive and reads the effects back. Told hands over the interface
// commands recorded since its last call and empties the record, while Sent only looks, so sends
// pile up until a test clears pSocket->sends.
class BattleEntry : public BattleWorld {
protected:
    // The test battle settings are static and outlive the world. Putting the defaults back here
    // keeps a switched-on test battle or a changed token from reaching the next test.
    void TearDown() override {
        GameMsg::TestBattleSettings::Set(GameMsg::TestBattleSettings());
        BattleWorld::TearDown();
    }
    // An online battle world of the mode with its link up; nothing told, nothing sent yet.
    void Online(const char* szMode = "BattleGameMode", Engine::DirectBattleType eKind = Engine::DirectBattleType::Normal) {
        ASSERT_NE(Enter(szMode, NetMode::NM_SERVER), nullptr);
        // The battle kind is written into the context before the link comes up, because the test
        // battle path depends on it from the moment of connecting.
        Engine::WorldContext ctx = World()->GetContext();
        ctx.directBattleModel = eKind;
        World()->SetContext(ctx);
        pSocket = ConnectBattle();
        ASSERT_NE(pSocket, nullptr);
        // Throws away what entering and connecting recorded, so that a test compares only the
        // commands it caused itself.
        Told();
    }

    // Feeds the login begin for nId. The first one makes nId the local player, answers with a
    // 20001 and tells two loading commands; tests that compare complete records afterwards have to
    // drain these first.
    void Begin(uint32_t nId) {
        MsgLoginGS m;
        m.Iduser = nId;
        m.Action = MsgLoginGS::ACTION_BEGIN;
        Receive(20001, m);
    }
    // One roster entry with a fixed mount and hero. Entries made here share both ids, which the
    // model list check relies on; leaving szName out leaves UserName unset, so the net id becomes
    // the name.
    static MsgLoginBSRate::USERINFO User(uint32_t nId, uint32_t nCamp, const char* szName = nullptr) {
        MsgLoginBSRate::USERINFO u;
        u.Iduser = nId;
        u.CampType = nCamp;
        u.Petid = 100101;
        u.Heroid = 200101;
        if (szName != nullptr) u.UserName = szName;
        return u;
    }
    // Sends the whole list as one all-user message, in the order given. Tests use that order to
    // show what happens before and after a certain entry.
    void Roster(const std::vector<MsgLoginBSRate::USERINFO>& lstUsers) {
        MsgLoginBSRate m;
        m.Action = MsgLoginBSRate::ACTION_ALL_USER;
        m.Camp = lstUsers;
        Receive(20010, m);
    }
    // A spawn message at a map position. PosX and PosY lie on the ground plane: x 10.5 and y -3
    // put the actor at (10.5, 0, -3). IduserPs differs from the net id on purpose, so that a test
    // can tell which of the two became the name.
    static GameMsg::MsgPlayer PlayerMsg(uint32_t nId, uint32_t nCamp, float x, float y) {
        GameMsg::MsgPlayer m;
        m.Iduser = nId;
        m.IduserPs = "role-" + std::to_string(nId);
        m.Life = 800;
        m.MaxLife = 1000;
        m.PosX = x;
        m.PosY = y;
        m.UsCamp = nCamp;
        m.Heroid = 200101;
        m.Petid = 100101;
        m.BattleModeNum = 1;
        return m;
    }
    // The bodies of the messages with this id, in sending order, without their headers. Reading
    // removes nothing, so asking twice gives the same list.
    std::vector<Bytes> Sent(int nId) const {
        std::vector<Bytes> lst;
        // Inside this class the name Sent means the method, which hides the type of the same name
        // in BattleWorld. The alias Sent_ reaches the type; it may be declared further down
        // because member bodies see the complete class.
        for (const Sent_& s : Messages(pSocket, nId)) lst.push_back(s.body);
        return lst;
    }
    using Sent_ = BattleWorld::Sent;

    // Not owned here. Online sets it, and a test that closes the link has to set it back to null
    // before going on.
    TestSupport::FakeSocket* pSocket = nullptr;
};

// The bodies are given as raw bytes so that a message without its action field can be fed in as
// well. That one has to behave like the request action: nothing told, nothing sent, link still up.
TEST_F(BattleEntry, TokenAnswerByAction) {
    Online();
    struct Case { const char* szName; Bytes body; std::vector<std::string> told; };
    const Case kCases[] = {
        {"ok", {0x08, 0x02}, {"CmdUpdateMatchLoadingProgress(ActionLoginBegin, 0)"}},
        {"failed", {0x08, 0x03}, {"CmdMatchUserTokenFail()"}},
        {"request", {0x08, 0x01}, {}},
        {"no action field", {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        Receive(20004, c.body);
        // Told empties the record, so each case sees only its own commands although all of them
        // run on one link.
        EXPECT_EQ(Told(), c.told);
        EXPECT_TRUE(pSocket->sends.empty()) << "the client neither retries nor answers";
        EXPECT_TRUE(Battle()->IsConnected());
    }
}

TEST_F(BattleEntry, OnlyLoginBeginIsAnsweredAndNamesTheLocalPlayer) {
    Online();
    // These carry the same id 5 as the begin further down, so the missing channel shows that the
    // action decides and not the id.
    for (auto eAction : {MsgLoginGS::ACTION_DONE, MsgLoginGS::ACTION_STEP_1, MsgLoginGS::ACTION_NULL}) {
        MsgLoginGS m;
        m.Iduser = 5;
        m.Action = eAction;
        Receive(20001, m);
    }
    EXPECT_TRUE(Told().empty());
    EXPECT_TRUE(pSocket->sends.empty());
    EXPECT_EQ(Battle()->GetActorChannel(5), nullptr);

    Begin(5);
    EXPECT_EQ(Sent(20001), (std::vector<Bytes>{{0x08, 0x05, 0x10, 0x03}}));
    EXPECT_EQ(Told(), (std::vector<std::string>{"CmdUpdateMatchLoadingProgress(ActionStepBegin, 0)", "CmdMatchLoadingBegin()"}));
    EXPECT_EQ(Battle()->GetLocalPlayerID(), 5u);
    Begin(6);  // a second begin finds the local player set and changes nothing
    EXPECT_EQ(Battle()->GetLocalPlayerID(), 5u);
}

TEST_F(BattleEntry, RosterAfterBeginSendsBothRepliesForTheLocalPlayerWhateverTheListOrder) {
    Online();
    Begin(7);
    // The begin has already sent and told something. Both records are emptied so that the
    // comparisons below hold only what the roster causes.
    pSocket->sends.clear();
    Told();
    // The local player 7 stands second, behind a player of the other camp, so code that takes the
    // first entry for ours would answer for 9. Player 11 comes without a name to reach the
    // fallback.
    Roster({User(9, 2, "Bo"), User(7, 1, "Me"), User(11, 2)});
    EXPECT_EQ(Battle()->GetLocalPlayerID(), 7u) << "the first roster entry is not made local";
    EXPECT_EQ(Sent(20010), (std::vector<Bytes>{{0x08, 0x07, 0x10, 0x06, 0x18, 0x64, 0x20, 0x00},
                                               {0x08, 0x07, 0x10, 0x07, 0x18, 0x64, 0x20, 0x00}}));
    EXPECT_EQ(Told(), std::vector<std::string>{"CmdUpdateMatchLoadingProgress(ActionAllUserDone, 0)"});
    auto* p9 = dynamic_cast<Engine::GamePlayerState*>(World()->GetPlayerStateByID(9));
    ASSERT_NE(p9, nullptr);
    EXPECT_EQ(p9->Name(), "Bo");
    // The message carries 100101 and 200101, while the type ids are 1001 and 2001: the same
    // numbers without their last two digits.
    EXPECT_EQ(p9->TypeID(), 1001u);
    EXPECT_EQ(p9->HeroTypeID, 2001u);
    EXPECT_EQ(World()->GetPlayerStateByID(11)->Name(), "11") << "no name: the net id";
    // The mounts' and heroes' models are listed for loading, once each.
    std::vector<std::string> models;
    // Three users with the same mount and hero would give six names if each user added its own;
    // the list has to stay at two.
    for (const auto& unit : World()->GetPreLoadModels()) models.push_back(unit.strName);
    EXPECT_EQ(models, (std::vector<std::string>{"Character/Mount", "Character/Hero"}));
    EXPECT_TRUE(TestSupport::SameRotation(World()->GetTerrain()->ActorFace(), Engine::ConstDefine::revertQuat))
        << "camp 1 sees the map mirrored";

    // Listed again: the same channel, refilled.
    MsgLoginBSRate::USERINFO again = User(9, 1, "Bo2");
    again.Petid = 100199;
    Roster({again});
    // Compares pointers: the state object has to be updated in place, with name, camp and mount id
    // overwritten. A new object would leave holders of the old one with outdated data.
    EXPECT_EQ(World()->GetPlayerStateByID(9), p9);
    EXPECT_EQ(p9->Name(), "Bo2");
    EXPECT_EQ(p9->Camp(), 1u);
    EXPECT_EQ(p9->ID(), 100199u);
}

// Covers the reversed order of messages. The roster creates the channels but must neither pick a
// local player nor send replies; a later begin claims the existing channel, and the next roster is
// then answered as usual.
TEST_F(BattleEntry, ARosterBeforeTheLoginBeginMakesNobodyLocal) {
    Online();
    Roster({User(9, 2), User(7, 1)});
    EXPECT_EQ(Battle()->GetLocalPlayerID(), 0u) << "the roster's first player must not become ours";
    EXPECT_TRUE(log.Contains("No Local Player!!"));
    EXPECT_TRUE(Sent(20010).empty()) << "no ready replies without a local player";

    Begin(7);  // the channel exists already: the begin still makes it ours
    EXPECT_EQ(Battle()->GetLocalPlayerID(), 7u);
    pSocket->sends.clear();
    Roster({User(9, 2), User(7, 1)});
    // Asserted rather than expected, because the next line indexes into the list.
    ASSERT_EQ(Sent(20010).size(), 2u);
    EXPECT_EQ(Sent(20010)[0][1], 0x07);
}

TEST_F(BattleEntry, MapFacingByRoomAndCamp) {
    struct Case { const char* szMode; uint32_t nCamp; bool bMirrored; };
    const Case kCases[] = {
        {"BattleBountyHunterGameMode", 1, true},
        {"BattleBountyHunterGameMode", 2, false},
        {"BattleSingleChampionGameMode", 1, false},
        {"BattleDoubleChampionGameMode", 1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.szMode) + " camp " + std::to_string(c.nCamp));
        Online(c.szMode);
        Begin(7);
        // 45 degrees is neither of the two expected results, so a roster that leaves the facing
        // alone fails in both kinds of case.
        World()->GetTerrain()->SetFace(Quaternion::Euler(0, 45, 0));
        Roster({User(7, c.nCamp)});
        EXPECT_TRUE(TestSupport::SameRotation(World()->GetTerrain()->ActorFace(),
                                              c.bMirrored ? Engine::ConstDefine::revertQuat : Quaternion::identity));
        // Drops the world with its mode and local player, so the next case can enter another mode
        // and make 7 local again.
        Engine::GameInstance::ResetForTest();
    }
}

// Player 9 stands before the bad entry and 10 after it, which shows both halves of the rule: what
// was already made stays, nothing further is made, and the ready replies are left out although a
// local player exists.
TEST_F(BattleEntry, ARosterEntryOfAnotherKindStopsTheRoster) {
    Online();
    Begin(7);
    // Gives id 8 to a monster beforehand, so that the roster meets a channel which does not belong
    // to a player.
    World()->CreateMonster(8, 2, Vector3::zero, Quaternion::identity, 3001, 0, 0, 10, 10, 1);
    pSocket->sends.clear();
    Roster({User(9, 2), User(8, 2), User(10, 2)});
    EXPECT_NE(World()->GetPlayerStateByID(9), nullptr) << "entries before it stay";
    EXPECT_EQ(Battle()->GetActorChannel(10), nullptr);
    EXPECT_TRUE(Sent(20010).empty());
    EXPECT_TRUE(log.Contains("roster stopped"));
}

// Times arrive in milliseconds and the interface gets the seconds left. With a length of 180000
// and 60000 already played, (180000 - 60000) / 1000 gives 120; the second start at 90000 leaves
// 90.
TEST_F(BattleEntry, MatchLengthAndStartRunTheClock) {
    Online();
    GameMsg::MsgNotifyInsBaseInfo info;
    info.GameTime = 180000;
    // The length has to arrive before the start, since the time left is worked out from it.
    Receive(20011, info);
    EXPECT_EQ(Mode()->totalTime, 180000);
    MsgLoginBSRate start;
    start.Action = MsgLoginBSRate::ACTION_INS_START_BAT;
    start.BattleTime = 60000;
    Receive(20010, start);
    EXPECT_EQ(Told(), (std::vector<std::string>{"CmdUpdateMatchLoadingProgress(ActionBattleStart, 0)", "CmdMatchLoaded()",
                                                "CmdMatchStart(120)"}));
    EXPECT_EQ(Mode()->GetMatchState(), MatchState::InProgress);

    // Started again (a reconnect): the clock moves, the match does not start twice.
    start.BattleTime = 90000;
    Receive(20010, start);
    EXPECT_EQ(Mode()->GetLeftTime(), 90);
    EXPECT_EQ(Told("CmdMatchStart"), std::vector<std::string>{});
    // The other actions of 20010 are ignored.
    for (int nAction : {0, 1, 3, 4, 5, 6, 7}) {
        MsgLoginBSRate m;
        m.Action = static_cast<MsgLoginBSRate::ACTIONTYPE>(nAction);
        Receive(20010, m);
    }
    EXPECT_TRUE(Told().empty());
    EXPECT_TRUE(pSocket->sends.empty());
}

// Follows one participant through two spawns and then the hero message. Only 10026 may write
// heroCamp; the 10002 of a player in camp 2 has to leave it at 0.
TEST_F(BattleEntry, SpawnsPlaceTheParticipantAndOnlyTheHeroSetsTheCamp) {
    Online();
    Begin(7);
    Receive(10002, PlayerMsg(8, 2, 10.5f, -3));
    EXPECT_EQ(Mode()->heroCamp, 0) << "another player's spawn leaves our camp";
    Engine::PlayerController* pController = ControllerOf(8);
    ASSERT_NE(pController, nullptr);
    Engine::Pawn* pMount = pController->GetPawn();
    ASSERT_NE(pMount, nullptr);
    EXPECT_TRUE(TestSupport::Vec3Near(pMount->Position(), Vector3(10.5f, 0, -3)));
    EXPECT_TRUE(TestSupport::SameRotation(pMount->Rotation(), Quaternion::Euler(0, 90, 0)));
    EXPECT_EQ(World()->GetPlayerStateByID(8)->Name(), "8") << "nobody in the room list: the net id";

    // A second spawn for the known id moves and revives the same actor, never a second one.
    pMount->SetIsDead(true);
    // Actor and channel counts are taken before the second spawn, so an extra actor shows up even
    // when the controller still points to the old pawn.
    const size_t nActors = World()->GetActorCount();
    const std::vector<uint32_t> keys = Battle()->GetActorChannelKeys();
    Receive(10002, PlayerMsg(8, 2, 4, 5));
    EXPECT_EQ(ControllerOf(8), pController);
    EXPECT_EQ(pController->GetPawn(), pMount);
    EXPECT_TRUE(TestSupport::Vec3Near(pMount->Position(), Vector3(4, 0, 5)));
    EXPECT_FALSE(pMount->IsDead());
    EXPECT_EQ(World()->GetActorCount(), nActors);
    EXPECT_EQ(Battle()->GetActorChannelKeys().size(), keys.size());

    GameMsg::MsgHero hero;
    hero.Iduser = 7;
    hero.IduserPs = "role-7";
    hero.UsCamp = 1;
    hero.Petid = 100101;
    hero.Heroid = 200101;
    Receive(10026, hero);
    EXPECT_EQ(Mode()->heroCamp, 1);
    EXPECT_NE(ControllerOf(7), nullptr);
}

// Both switches are needed, the setting and the world's battle kind, and the setting is in place
// before the link comes up. The name is then the message's IduserPs, "role-8", where a normal
// battle falls back to "8".
TEST_F(BattleEntry, InTheTestBattleTheRoleIdIsTheNameAndNoSkin) {
    GameMsg::TestBattleSettings s;
    s.bAllowInsideTest = true;
    GameMsg::TestBattleSettings::Set(s);
    Online("BattleGameMode", Engine::DirectBattleType::InsideTest);
    Receive(10002, PlayerMsg(8, 2, 0, 0));
    auto* pState = dynamic_cast<Engine::GamePlayerState*>(World()->GetPlayerStateByID(8));
    ASSERT_NE(pState, nullptr);
    EXPECT_EQ(pState->Name(), "role-8");
    EXPECT_EQ(pState->Skin(), 0u);
    EXPECT_EQ(pState->HeroSkin, 0u);
}

// A monster message with the clone flag becomes a player copied from its parent, provided the
// parent is a mounted player. In every other case tried here the same message makes an ordinary
// unit.
TEST_F(BattleEntry, ClonesTakeTheMountedParentsLookOtherUnitsAreMonsters) {
    Online();
    Begin(7);
    // The skins 11 and 22 and the name are values the clone message does not carry, so finding
    // them on the clone proves that they came from the parent.
    ASSERT_NE(World()->CreatePlayer(8, 2, "Ana", Vector3::zero, Quaternion::identity, 100101, 11, 200101, 22, 800, 1000, 1), nullptr);
    World()->GetPlayerStateByID(8)->SetAttribute(Engine::GamePlayerState::kAttrBattleMode, 2.9f);
    AnswerModels();
    // A unit that exists but is no player, used as the parent in the last case of the table.
    World()->CreateMonster(30, 2, Vector3::zero, Quaternion::identity, 3001, 0, 0, 10, 10, 1);

    GameMsg::MsgMonster clone;
    clone.Idmonster = 20;
    clone.Camp = 2;
    clone.Idparent = 8;
    clone.Colone = 1;
    clone.Monstertype = 3001;
    clone.Health = 50;
    clone.Maxhealth = 60;
    Receive(10001, clone);
    auto* pClone = dynamic_cast<Engine::GamePlayerState*>(World()->GetPlayerStateByID(20));
    ASSERT_NE(pClone, nullptr) << "a clone is a player";
    EXPECT_EQ(World()->GetActorChannel<Engine::GameAI>(20), nullptr);
    EXPECT_EQ(pClone->Name(), "Ana");
    // The clone takes over the parent's type, not its full id: 100101 has type 1001, and the clone
    // gets 100100. The hero goes from 200101 to 200100 in the same way.
    EXPECT_EQ(pClone->ID(), 100100u);
    EXPECT_EQ(pClone->Skin(), 11u);
    EXPECT_EQ(pClone->HeroID, 200100u);
    EXPECT_EQ(pClone->HeroSkin, 22u);
    EXPECT_EQ(pClone->GetAttribute(Engine::GamePlayerState::kAttrBattleMode), 2.f) << "2.9 truncated";
    // Health comes from the clone's own message, 50, and not from the parent's 800.
    EXPECT_EQ(pClone->GetAttribute(Engine::PlayerState::kAttrHealth), 50.f);

    struct Case { const char* szName; uint32_t nId; uint32_t nParent; bool bUnit; };  // else nothing
    const Case kCases[] = {
        {"no parent", 21, 0, true},
        {"unknown parent", 22, 99, true},
        {"parent is a unit, not a mounted player", 23, 30, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        // Copied from the clone message with the flag still set, so the parent alone decides the
        // outcome.
        GameMsg::MsgMonster m = clone;
        m.Idmonster = c.nId;
        m.Idparent = c.nParent;
        Receive(10001, m);
        EXPECT_EQ(World()->GetActorChannel<Engine::GameAI>(c.nId) != nullptr, c.bUnit);
    }
}

// Adds the test battle's switch, its reply and the waiting time. Allow belongs before the link
// comes up, because the request is decided as soon as the connection stands.
class TestBattle : public BattleEntry {
protected:
    // Replaces the complete settings object, so a token set earlier goes back to its default too.
    void Allow(bool b) {
        GameMsg::TestBattleSettings s;
        s.bAllowInsideTest = b;
        GameMsg::TestBattleSettings::Set(s);
    }
    void Reply(bool bResult, const std::vector<std::string>& ids) {
        GameMsg::MsgSimClientApplyInsRet m;
        m.Result = bResult;
        m.UserPsId = ids;
        Receive(24001, m);
    }
    // Two seconds of frames: past the one-second timer.
    void Wait() {
        // 20 frames of 0.1 seconds make the two seconds; stepping in small frames lets the timer
        // run out in the middle, as it does in play.
        for (int i = 0; i < 20; ++i) Frame(0.1f);
    }
};

// First with the setting off: no request goes out, and even an accepted reply is dropped with a
// log line. Then with it on in a fresh world, where the same context leads to the request.
TEST_F(TestBattle, TheRequestAndTheReplyNeedTheSettingOn) {
    Allow(false);
    // Set up by hand instead of through Online, because directBattleSettings must be in the
    // context before the connection completes, and Online returns with the link already up.
    ASSERT_NE(Enter("BattleGameMode", NetMode::NM_SERVER), nullptr);
    Engine::WorldContext ctx = World()->GetContext();
    ctx.directBattleModel = Engine::DirectBattleType::InsideTest;
    ctx.directBattleSettings = Engine::WorldSettingsDirectBattle{101, 3, 10101, 20201, 4};
    World()->SetContext(ctx);
    auto* pRaw = dynamic_cast<TestSupport::FakeSocket*>(Battle()->socket());
    ASSERT_NE(pRaw, nullptr);
    // The fake socket connects only when told to. The frames that follow give the link time to
    // notice it and to decide about the request.
    pRaw->CompleteConnect();
    ASSERT_TRUE(FramesUntil([&] { return log.Contains("test battle is off"); }, 100));
    EXPECT_TRUE(Messages(pRaw).empty()) << "no request at all";
    pSocket = pRaw;
    Reply(true, {"a"});
    Wait();
    EXPECT_TRUE(Messages(pSocket).empty());
    EXPECT_TRUE(log.Contains("test battle reply dropped"));

    // On: the request goes out as the settings say.
    Engine::GameInstance::ResetForTest();
    Allow(true);
    ASSERT_NE(Enter("BattleGameMode", NetMode::NM_SERVER), nullptr);
    // ctx is a local copy, so it survived the reset and gives the second world exactly the
    // settings of the first.
    World()->SetContext(ctx);
    pRaw = dynamic_cast<TestSupport::FakeSocket*>(Battle()->socket());
    ASSERT_NE(pRaw, nullptr);
    pRaw->CompleteConnect();
    ASSERT_TRUE(FramesUntil([&] { return !Messages(pRaw, 24000).empty(); }, 100));
    // Compares the whole body, so a changed field order counts as a failure just like a wrong
    // value from directBattleSettings.
    EXPECT_EQ(Messages(pRaw, 24000)[0].body,
              (Bytes{0x08, 0x65, 0x10, 0x05, 0x18, 0x03, 0x20, 0x04, 0x28, 0x05, 0x30, 0xF5, 0x4E, 0x30, 0xE9, 0x9D, 0x01}));
}

// The reply starts a timer that fires once. Half a second in, nothing has left; after two more
// seconds there is exactly one token request.
TEST_F(TestBattle, AnAcceptedReplySendsTheTokenASecondLater) {
    Allow(true);
    Online("BattleGameMode", Engine::DirectBattleType::InsideTest);
    Reply(true, {"r1", "r2", "r3"});
    Frame(0.5f);
    EXPECT_TRUE(Sent(20004).empty()) << "not before the second";
    Wait();
    const std::vector<Bytes> sent = Sent(20004);
    ASSERT_EQ(sent.size(), 1u);
    const auto token = MsgUserToken::Deserialize(std::span<const uint8_t>(sent[0]));
    EXPECT_EQ(token.Action, MsgUserToken::ACTION_REQUEST);
    // Of the three ids in the reply the last one is used.
    EXPECT_EQ(token.PsUser.value_or(""), "r3");
    EXPECT_EQ(token.Token.value_or(""), "907318") << "the build setting's default";

    GameMsg::TestBattleSettings s;
    s.bAllowInsideTest = true;
    // Changed while the link stays up, which shows that the token is not fixed at connecting time.
    s.strToken = "123456";
    GameMsg::TestBattleSettings::Set(s);
    pSocket->sends.clear();
    Reply(true, {"r4"});
    Wait();
    ASSERT_EQ(Sent(20004).size(), 1u);
    EXPECT_EQ(MsgUserToken::Deserialize(std::span<const uint8_t>(Sent(20004)[0])).Token.value_or(""), "123456");
}

TEST_F(TestBattle, RefusedEmptyOrClosedLinkSendsNoToken) {
    Allow(true);
    Online("BattleGameMode", Engine::DirectBattleType::InsideTest);
    Reply(false, {"r1"});
    // Both replies go in before the single wait, so a timer wrongly started by either of them
    // would have run out by the check.
    Reply(true, {});
    Wait();
    EXPECT_TRUE(Sent(20004).empty());
    EXPECT_TRUE(log.Contains("test battle accepted without a user"));

    // The link closes within the second: the timer goes with it.
    Reply(true, {"r1"});
    Battle()->ActiveClose();
    // The socket is gone with the link, so Sent can no longer be used and the checks below turn to
    // the log and the list of all sends.
    pSocket = nullptr;
    Wait();
    EXPECT_FALSE(log.Contains("Send msg error id = 20004")) << "the timer went with the link: no send was tried";
    // The message id sits in bytes 2 and 3 of a packet, low byte first: 0x24 and 0x4E give 0x4E24,
    // which is 20004. Packets shorter than four bytes count as id 0, so the read stays in bounds.
    for (const auto& b : TestSupport::FakeSocket::AllSends()) EXPECT_NE(b.size() >= 4 ? (b[2] | (b[3] << 8)) : 0, 20004);
}

// Each 20006 gives one command, whether its body is empty or full. The camps and users it lists
// create no channels, and the match state stays as it was.
TEST_F(BattleEntry, ReconnectInformationTellsTheInterfaceOnce) {
    Online();
    Receive(20006, Bytes{});
    EXPECT_EQ(Told(), std::vector<std::string>{"CmdMatchReconnect()"});
    GameMsg::MsgUserReconnectBaseInfo info;
    info.IdUser = 7;
    info.BattleTime = 10000;
    info.CampInfo.resize(3);
    info.UserData.resize(10);
    Receive(20006, info);
    EXPECT_EQ(Told(), std::vector<std::string>{"CmdMatchReconnect()"});
    EXPECT_TRUE(Battle()->GetActorChannelKeys().empty());
    EXPECT_EQ(Mode()->GetMatchState(), MatchState::WaitingToStart);
}

// The feed line carries killer, killed, a number that matches heroCamp, the subtype for type 1
// (otherwise 0) and the subtype for type 3 (otherwise 1). Type 3 with subtype 4 thus ends in "0,
// 4", type 1 with subtype 2 in "2, 1". When 7 kills somebody else, a personal notice with the
// subtype follows, except for type 2, which tells nothing.
TEST_F(BattleEntry, KillFeedAndPersonalNotice) {
    Online();
    {
        // No local player yet: a kill by "nobody" (id 0) is not ours.
        GameMsg::MsgKillEvent m;
        m.IdBeKill = 9;
        Receive(20101, m);
        EXPECT_EQ(Told(), std::vector<std::string>{"CmdSyncKillEvent(0, 9, 0, 0, 1)"});
    }
    Begin(7);
    Mode()->heroCamp = 1;
    Told();
    struct Case { const char* szName; int nType; uint32_t nSub, nKiller, nKilled; std::vector<std::string> told; };
    const Case kCases[] = {
        {"serial kill by us", 3, 4, 7, 9, {"CmdSyncKillEvent(7, 9, 1, 0, 4)", "CmdSyncHeroKillEvent(4)"}},
        {"base kill by another", 0, 0, 8, 9, {"CmdSyncKillEvent(8, 9, 1, 0, 1)"}},
        {"special kill by us", 1, 2, 7, 9, {"CmdSyncKillEvent(7, 9, 1, 2, 1)", "CmdSyncHeroKillEvent(2)"}},
        {"not counted", 2, 1, 7, 9, {}},
        {"once kill", 4, 0, 8, 7, {"CmdSyncKillEvent(8, 7, 1, 0, 1)"}},
        {"other special", 5, 0, 8, 9, {"CmdSyncKillEvent(8, 9, 1, 0, 1)"}},
        {"we kill ourselves", 0, 0, 7, 7, {"CmdSyncKillEvent(7, 7, 1, 0, 1)"}},
        {"unknown kind by us", 9, 3, 7, 9, {"CmdSyncHeroKillEvent(3)"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        GameMsg::MsgKillEvent m;
        m.EventType = static_cast<GameMsg::MsgKillEvent::KillEventType>(c.nType);
        m.EventSubType = c.nSub;
        m.IdKiller = c.nKiller;
        m.IdBeKill = c.nKilled;
        // Assistants are filled in for each case and appear in none of the expected commands.
        m.IdAssistUser = {11, 12};
        Receive(20101, m);
        EXPECT_EQ(Told(), c.told);
    }
}

// The order matters: the result is told as soon as the message arrives, before a frame has run,
// and the link closes later, when the match has moved on to its post-match state.
TEST_F(BattleEntry, MatchEndShowsTheResultThenClosesTheLink) {
    Online();
    Mode()->heroCamp = 1;
    Mode()->StartMatch();
    Told();
    GameMsg::MsgPvpInsEnd end;
    // Equal to heroCamp, which is why the result command says true; the end code 2 is passed on
    // unchanged.
    end.WinCamp = 1;
    end.InsEndCode = 2;
    Receive(20201, end);
    EXPECT_EQ(Told("CmdBattle"), std::vector<std::string>{"CmdBattleResult(true, 2)"});
    // Up to 20 frames of 0.1 seconds, so the change of state has to come within two seconds.
    ASSERT_TRUE(FramesUntil([&] { return Mode()->GetMatchState() == MatchState::WaitingPostMatch; }, 20, 0.1f));
    EXPECT_EQ(Battle()->socket(), nullptr) << "the client closes the battle link";
}

}  // namespace
