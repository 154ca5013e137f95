/*
 * Calls the static interface functions from Lua and checks their effect on the C++ singletons
 * behind them: game instance, worlds, lobby connection, sound, tutorial simulation and SDK bridge.
 * A test builds a chunk from the UI prefix, runs it through Run, Eval or ErrorOf, and then looks
 * at the C++ object the call should have reached. Since those objects are shared by the whole
 * process, SetUp resets them before the script state opens, and the client is started last, on a
 * state that already has its dispatcher.
 */
#include "ui/UIInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigDataGroup.h"
#include "config/ConfigSkills.h"
#include "app/GameInstance.h"
#include "net/Connection.h"
#include "net/NetSystem.h"
#include "platform/engine/Application.h"
#include "platform/engine/FrameDriver.h"
#include "platform/lua/LuaState.h"
#include "platform/sdk/PackedParam.h"
#include "platform/uikit/GRoot.h"
#include "resources/SoundManager.h"
#include "support/FakeConfigFileSource.h"
#include "support/FakeSocket.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/LuaExports.h"
#include "ui/SDKInterface.h"
#include "ui/UIClient.h"
#include "world/VirtualServer.h"
#include "world/World.h"

namespace {

namespace Lua = Platform::Lua;
using Engine::GameInstance;
using Engine::WorldType;
using Morvane::UI::UIClient;

// Opening the state runs this hook, which is how the tables under Morvane.UI come to exist before
// the first chunk.
class ExportingState : public Lua::LuaState {
protected:
    void ExportClasses() override { Morvane::UI::LuaExports::ExportAll(*this); }
};

// A script state with every export, a dispatcher that keeps the commands it got, and a game
// instance over a temporary settings folder; the lobby link runs over the fake transport.
class UIInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::FrameDriver::ResetForTest();
        GameInstance::ResetForTest();
        SDKInterface::ResetForTest();
        Platform::Application::ResetForTest();
        // The path is set after the application reset, so that the reset cannot undo it.
        Platform::Application::SetPersistentDataPath(dir.Path().string());
        TestSupport::FakeSocket::Register();
        TestSupport::FakeSocket::ResetCounters();
        ASSERT_TRUE(m_state.Open());
        // The dispatcher has to exist before the client starts on this state. It notes each
        // command in got and answers CmdGetLanguageFile from the global languageFile, which is
        // read at call time, so a test can set it later.
        ASSERT_TRUE(m_state.DoString(R"(
            got = {}
            UIManager = {}
            function UIManager.Command(cmd, ...) got[#got + 1] = cmd; if cmd == 'CmdGetLanguageFile' then return languageFile end end
        )").bOk);
        ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
        UI = "Morvane.UI.UIInterface.";
    }
    // The client lets go of the state here while m_state is still open; the member itself is
    // destroyed only after TearDown. Tests that dispose the client themselves make this the second
    // Dispose in a row, which it has to bear.
    void TearDown() override {
        UIClient::Instance().Dispose();
        GameInstance::ResetForTest();
        SDKInterface::ResetForTest();
    }

    Lua::CallResult Run(const std::string& strChunk) { return m_state.DoString(strChunk); }
    Lua::LuaValue Eval(const std::string& strExpr) {
        Lua::CallResult r = m_state.DoString("return " + strExpr);
        EXPECT_TRUE(r.bOk) << r.strError;
        return r.bOk && !r.values.empty() ? r.values[0] : Lua::LuaValue();
    }
    // pcall of a call; the error text, or empty when it succeeded.
    std::string ErrorOf(const std::string& strCall) {
        // pcall keeps the error inside the chunk, so r.bOk stays true for a refused call and the
        // verdict lies in the first value. A chunk that does not even compile is reported by the
        // EXPECT and also returns the empty text.
        Lua::CallResult r = m_state.DoString("local ok, err = pcall(function() " + strCall + " end); return ok, err");
        EXPECT_TRUE(r.bOk) << r.strError;
        if (!r.bOk || r.values.empty() || r.values[0].AsBool() == std::optional<bool>(true)) return std::string();
        return r.values.size() > 1 ? r.values[1].AsString().value_or("error") : "error";
    }
    // The default context turned into a lobby one. Naming the fake socket as the lobby socket type
    // is what keeps the connection off the real network.
    static Engine::WorldContext LobbyContext() {
        Engine::WorldContext ctx = GameInstance::DefaultWorldContext();
        ctx.worldType = WorldType::Lobby;
        ctx.netMode = Engine::NetMode::NM_SERVER;
        ctx.settings.lobbySocketType = TestSupport::FakeSocket::kName;
        ctx.URL = Engine::FURL{"127.0.0.1", 1, "LobbyGameMode", 0, true, 0};
        return ctx;
    }
    // Null when there is no world or the world has no net system, so a caller asserts on the
    // result before using it.
    static NetDriver::Connection* Lobby() {
        Engine::World* pWorld = GameInstance::Instance().GetWorld();
        return pWorld && pWorld->GetNetSystem() ? pWorld->GetNetSystem()->GetLobbyConnectionBase() : nullptr;
    }

    // Declared before m_state, so it is destroyed after it and the folder outlives the script
    // state.
    TestSupport::TempDir dir;
    ExportingState m_state;
    std::string UI;
};

// Each case fails on one argument. 2^31 is 2147483648, one above the largest int, and -2^31 - 1 is
// one below the smallest; 0/0 is not a number and so lies in no range; 1e39 exceeds the largest
// float of about 3.4e38. The last cases give a table without z, a number in place of a rotation,
// and text in place of a number.
TEST_F(UIInterfaceTest, NumbersThatDoNotFitTheParameterAreLuaErrors) {
    struct Case { const char* szCall; const char* szError; };
    const Case kCases[] = {
        {"PlayUISound(2^31)", "int out of range"},
        {"PlayUISound(-2^31 - 1)", "int out of range"},
        {"PlayUISound(0/0)", "int out of range"},
        {"GetPlayerPosByID(2^31)", "int out of range"},
        {"GetPlayerStateByID(-2^31 - 1)", "int out of range"},
        {"StopUIMusic(1e39)", "float out of range"},
        {"SwitchBattleWorld('h', 1, 100, 1e12)", "int out of range"},
        {"JoystickOnCastSkill(-3, true)", "uint out of range"},
        {"NewbieGuideTargetMoveToPos(1, {x = 1, y = 2}, 1, nil)", "field z expected"},
        {"PlaySceneEffectInPos(1, {1, 2, 3}, 5)", "rotation table expected"},
        {"PlayUISound('loud')", "number expected"},
    };
    for (const Case& c : kCases) {
        // The error is searched for a part only, because the full text may also carry the chunk
        // position that Lua puts in front.
        const std::string strError = ErrorOf(UI + c.szCall);
        EXPECT_NE(strError.find(c.szError), std::string::npos) << c.szCall << ": " << strError;
    }
    // The edges themselves fit, and a fraction is cut toward zero.
    EXPECT_EQ(ErrorOf(UI + "PlayUISound(2^31 - 1)"), "");
    EXPECT_EQ(ErrorOf(UI + "PlayUISound(-2^31)"), "");
    EXPECT_EQ(ErrorOf(UI + "GetPlayerPosByID(2^31 - 1)"), "");
    EXPECT_EQ(ErrorOf(UI + "GetPlayerPosByID(-1)"), "") << "an int id: -1 is an unknown id, not an error";
    // The position is given as a plain array and the rotation with named fields; both forms get
    // through.
    EXPECT_EQ(ErrorOf(UI + "PlaySceneEffectInPos(1, {1, 2, 3}, {x = 0, y = 0, z = 0, w = 1})"), "");
}

// The row is served from an in-memory table file. The script raises its Range from 300 to 999, and
// the shared row must still read 300, since a reference handed out by mistake would change the
// skill for every other reader.
TEST_F(UIInterfaceTest, SkillRowsReachTheScriptAsACopy) {
    TestSupport::ScopedConfigFiles tables;
    Config::ConfigSkills t;
    Config::ConfigSkillsUnit row;
    row.Id = 3001;
    row.Range = 300;
    t.Data().Set(row.Id, row);
    tables.Files().Put("Configs/ConfigSkills.bin", t.ToBytes());
    ASSERT_TRUE(Run("skill = " + UI + "GetConfigSkillByID(3001); skill.Range = 999").bOk);
    EXPECT_EQ(Eval("skill.Range").AsInt(), 999) << "the script's copy takes the change";
    auto shared = Engine::ConfigDataGroup<Config::ConfigSkillsUnit>::Instance()->Get(3001);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->Range, 300) << "the table every battle reads does not";
    // Capturing starts only now, so the message found below can only come from the lookup of the
    // unknown id 7.
    TestSupport::LogCapture log;
    EXPECT_TRUE(Eval(UI + "GetConfigSkillByID(7)").IsNil());
    EXPECT_TRUE(log.Contains("skill config not found:7"));
}

TEST_F(UIInterfaceTest, ReadsOfTheGameInstanceAndWorld) {
    GameInstance::Instance().SetPing(37);
    EXPECT_EQ(Eval(UI + "GetPing()").AsInt(), 37);
    EXPECT_EQ(Eval(UI + "GetFPS()").AsInt(), 0);
    EXPECT_EQ(Eval(UI + "GetWorldType()").AsInt(), 0) << "no world reads as the lobby";
    EXPECT_EQ(Eval(UI + "GetLocalPlayerID()").AsInt(), 0);
    EXPECT_TRUE(Eval(UI + "GetPlayerStateByID(5)").IsNil());
    EXPECT_TRUE(Eval(UI + "GetGamePlayerStateByID(5)").IsNil());
    // An id with no participant and a negative one are treated alike: the position reads as the
    // zero vector, and the state as nil, with no error in either case.
    for (const char* szId : {"5", "-1"}) {
        ASSERT_TRUE(Run("pos = " + UI + "GetPlayerPosByID(" + szId + ")").bOk) << szId;
        EXPECT_EQ(Eval("pos.x == 0 and pos.y == 0 and pos.z == 0").AsBool(), true) << szId;
        EXPECT_TRUE(Eval(UI + "GetPlayerStateByID(" + std::string(szId) + ")").IsNil()) << szId;
    }
}

// Switches alternate between battle and lobby, because a switch to the same type of world is
// ignored. The mode id selects the game mode: 100 gives BattleBountyHunterGameMode, 101
// BattleGemCollectGameMode and 102 BattleSingleChampionGameMode.
TEST_F(UIInterfaceTest, ScriptsSwitchToEveryBattleAndBackToTheLobby) {
    GameInstance& gi = GameInstance::Instance();
    ASSERT_TRUE(Run(UI + "SwitchBattleWorld('127.0.0.1', 2, 100, 12)").bOk);
    ASSERT_NE(gi.GetWorld(), nullptr);
    {
        // The context is read in a block of its own, so the name is gone before the next switch
        // replaces the world it came from.
        const Engine::WorldContext& ctx = gi.GetWorld()->GetContext();
        EXPECT_EQ(ctx.worldType, WorldType::Battle);
        EXPECT_EQ(ctx.netMode, Engine::NetMode::NM_SERVER);
        EXPECT_EQ(ctx.directBattleModel, Engine::DirectBattleType::Normal);
        EXPECT_EQ(ctx.URL, (Engine::FURL{"127.0.0.1", 2, "BattleBountyHunterGameMode", 12, false, 0}));
    }
    EXPECT_EQ(Eval(UI + "GetWorldType()").AsInt(), 1);

    ASSERT_TRUE(Run(UI + "SwitchLobbyWorld('127.0.0.1', 3)").bOk);
    {
        const Engine::WorldContext& ctx = gi.GetWorld()->GetContext();
        EXPECT_EQ(ctx.worldType, WorldType::Lobby);
        EXPECT_EQ(ctx.URL, (Engine::FURL{"127.0.0.1", 3, "LobbyGameMode", 0, true, 0})) << "auto-login on, tip 0";
    }
    EXPECT_EQ(Eval(UI + "GetWorldType()").AsInt(), 0);

    // The tutorial has no server address, so its URL holds an empty host and 0. The five numbers
    // 101, 4, 20, 30, 2 arrive unchanged and in order as the direct battle settings, and 4 also
    // appears in the URL.
    ASSERT_TRUE(Run(UI + "SwitchBattleWorldWithNewbieGuide(101, 4, 20, 30, 2)").bOk);
    {
        const Engine::WorldContext& ctx = gi.GetWorld()->GetContext();
        EXPECT_EQ(ctx.worldType, WorldType::Battle);
        EXPECT_EQ(ctx.netMode, Engine::NetMode::NM_CLIENT);
        EXPECT_EQ(ctx.directBattleModel, Engine::DirectBattleType::NewbieGuide);
        EXPECT_EQ(ctx.URL, (Engine::FURL{"", 0, "BattleGemCollectGameMode", 4, false, 0}));
        EXPECT_EQ(ctx.directBattleSettings, (Engine::WorldSettingsDirectBattle{101, 4, 20, 30, 2}));
        EXPECT_EQ(ctx.settings, GameInstance::DefaultWorldContext().settings);
    }
    EXPECT_TRUE(Engine::VirtualServer::Instance().IsActive()) << "the tutorial world found the simulation running";
    ASSERT_TRUE(Run(UI + "SwitchLobbyWorld('127.0.0.1', 3)").bOk);
    EXPECT_EQ(gi.GetWorld()->GetContext().worldType, WorldType::Lobby);
    EXPECT_FALSE(Engine::VirtualServer::Instance().IsRunning()) << "leaving the tutorial stops it";

    // The same five settings follow the host and the number 5 here. Unlike the tutorial, this
    // battle runs against a server and keeps both in its URL.
    ASSERT_TRUE(Run(UI + "SwitchBattleWorldWithInsideTest('127.0.0.1', 5, 102, 6, 21, 31, 3)").bOk);
    {
        const Engine::WorldContext& ctx = gi.GetWorld()->GetContext();
        EXPECT_EQ(ctx.netMode, Engine::NetMode::NM_SERVER);
        EXPECT_EQ(ctx.directBattleModel, Engine::DirectBattleType::InsideTest);
        EXPECT_EQ(ctx.URL, (Engine::FURL{"127.0.0.1", 5, "BattleSingleChampionGameMode", 6, false, 0}));
        EXPECT_EQ(ctx.directBattleSettings, (Engine::WorldSettingsDirectBattle{102, 6, 21, 31, 3}));
    }
    // A battle to battle switch is ignored, as every same-type switch is.
    ASSERT_TRUE(Run(UI + "SwitchBattleWorld('127.0.0.1', 2, 100, 12)").bOk);
    // The call succeeded, yet the inside-test battle still stands: an ignored switch raises no
    // error, so only the context shows it.
    EXPECT_EQ(gi.GetWorld()->GetContext().directBattleModel, Engine::DirectBattleType::InsideTest);
    ASSERT_TRUE(Run(UI + "SwitchLobbyWorld('127.0.0.1', 3)").bOk);
    EXPECT_EQ(gi.GetWorld()->GetContext().worldType, WorldType::Lobby);
}

TEST_F(UIInterfaceTest, LobbyCallsReachTheLobbyConnection) {
    GameInstance::Instance().SwitchWorld(LobbyContext());
    NetDriver::Connection* pLobby = Lobby();
    ASSERT_NE(pLobby, nullptr);
    // The world already exists with its connection object; this call only gives it an address. The
    // link counts as connected once the fake socket completes the connect by hand below.
    ASSERT_TRUE(Run(UI + "StartLoginLobbyWorld('127.0.0.1', 4100)").bOk);
    TestSupport::FakeSocket* pSocket = TestSupport::FakeSocket::Last();
    ASSERT_NE(pSocket, nullptr) << "the net system connects the lobby link";
    ASSERT_FALSE(pSocket->connects.empty());
    EXPECT_EQ(pSocket->connects.back(), "127.0.0.1:4100");
    pSocket->CompleteConnect();
    ASSERT_TRUE(pLobby->IsConnected());

    // With no schema from a handshake the body is the script's JSON text.
    TestSupport::FakeSocket::ResetCounters();
    EXPECT_EQ(Eval("Morvane.UI.UIClient.Instance:LobbyNetSend(1201, '{\"gold\":5}')").AsBool(), true);
    ASSERT_EQ(TestSupport::FakeSocket::AllSends().size(), 1u);
    const auto& bytes = TestSupport::FakeSocket::AllSends()[0];
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("\"gold\":5"), std::string::npos);
    // 2^40 does not fit the message id, so the call fails before anything could be sent under a
    // cut-off number.
    EXPECT_NE(ErrorOf("Morvane.UI.UIClient.Instance:LobbyNetSend(2^40, '{}')").find("out of range"), std::string::npos);

    ASSERT_TRUE(Run(UI + "ActiveCloseLobbyWorld()").bOk);
    EXPECT_FALSE(pLobby->IsConnected());
    EXPECT_TRUE(pLobby->IsClosedOnPurpose()) << "closed without a reconnect";
}

// Scripts give volumes in percent and the manager keeps fractions: 50 becomes 0.5 and 25 becomes
// 0.25. Stopping with 0 must leave no fade running.
TEST_F(UIInterfaceTest, SoundCallsDriveTheSoundManager) {
    Engine::SoundManager& sound = GameInstance::Instance().GetSoundManager();
    ASSERT_TRUE(Run(UI + "SetMusicVolume(50); " + UI + "SetSfxVolume(25)").bOk);
    EXPECT_FLOAT_EQ(sound.musicVolume(), 0.5f);
    EXPECT_FLOAT_EQ(sound.soundVolume(), 0.25f);
    ASSERT_TRUE(Run(UI + "PlayUIMusic(7)").bOk);
    EXPECT_EQ(sound.MusicSoundIDLast(), 7);
    ASSERT_TRUE(Run(UI + "StopUIMusic(0)").bOk);
    EXPECT_FALSE(sound.IsMusicFading());
    EXPECT_EQ(ErrorOf(UI + "PlayUISound(1); " + UI + "PlaySound(1, false)"), "") << "a sound with no row plays nothing and fails nothing";
}

TEST_F(UIInterfaceTest, LanguageFileComesFromTheDispatcher) {
    ASSERT_TRUE(Run("languageFile = 'zh-Hans.xml'").bOk);
    EXPECT_EQ(Eval(UI + "GetLanguageFile()").AsString(), "zh-Hans.xml");
    // The last entry of got shows that the text came by way of the command and not straight from
    // the global.
    EXPECT_EQ(Eval("got[#got]").AsString(), "CmdGetLanguageFile");
    UIClient::Instance().Dispose();
    EXPECT_EQ(Morvane::UI::UIInterface::GetLanguageFile(), "") << "no dispatcher: the empty text";
}

// Of these cases only the http and https addresses pass. The return value and the list of opened
// addresses are checked together, so a link reported as refused cannot have been opened all the
// same. The text is placed between single quotes in the chunk, so a new case must not contain one.
TEST_F(UIInterfaceTest, OnlyWebLinksAreOpened) {
    struct Case { const char* szUrl; bool bOpened; };
    const Case kCases[] = {{"https://example.org/notice", true}, {"http://example.org", true}, {"file:///etc/passwd", false},
                           {"javascript:alert(1)", false}, {"market://details?id=x", false}, {"; rm -rf /", false}};
    for (const Case& c : kCases) {
        const size_t nBefore = Platform::Application::OpenedURLs().size();
        EXPECT_EQ(Eval(UI + "OpenUrl('" + c.szUrl + "')").AsBool(), c.bOpened) << c.szUrl;
        EXPECT_EQ(Platform::Application::OpenedURLs().size(), nBefore + (c.bOpened ? 1 : 0)) << c.szUrl;
    }
}

// The tutorial functions reach the simulation with their arguments in the script's order.
TEST_F(UIInterfaceTest, TutorialFunctionsDriveTheSimulation) {
    GameInstance::Instance();  // the start-up's: the scripts switch its world
    Engine::VirtualServer& vs = Engine::VirtualServer::Instance();
    // The participant functions need the tutorial battle's simulation, so the switch comes first.
    ASSERT_TRUE(Run(UI + "SwitchBattleWorldWithNewbieGuide(0, 4, 20, 30, 0)").bOk);
    const auto id = Eval(UI + "NewbieGuideCreatePlayer(2, 'Ann', {x = 1, y = 0, z = 2}, {x = 0, y = 0, z = 0, w = 1}, 100101, 0, "
                              "200101, 0, 100, 100, 1, true)").AsInt();
    ASSERT_TRUE(id.has_value());
    EXPECT_NE(*id, 0);
    // The id returned to the script is also the local player's id, and the next line finds the
    // participant's state under it.
    EXPECT_EQ(Eval(UI + "GetLocalPlayerID()").AsInt(), id);
    EXPECT_EQ(Eval(UI + "GetGamePlayerStateByID(" + std::to_string(*id) + ").Name").AsString(), "Ann");
    ASSERT_TRUE(Run(UI + "NewbieGuideLockMove(true); " + UI + "NewbieGuideLockAttack(true); " + UI +
                    "NewbieGuideLockMorvaneAngerAttack(true)").bOk);
    EXPECT_TRUE(vs.IsMoveLocked());
    EXPECT_TRUE(vs.IsAttackLocked());
    EXPECT_TRUE(vs.IsAngerLocked());
    ASSERT_TRUE(Run(UI + "NewbieGuideMoveToTargetPos(5, 6, 0.5, false)").bOk);
    EXPECT_TRUE(vs.HasGuideTarget());
    ASSERT_TRUE(Run(UI + "NewbieGuideCastSkillDamage(" + std::to_string(*id) + ", 0, 81001101, 30)").bOk);
    EXPECT_EQ(vs.DamageCount(), 1u);
    // Ending the battle stops the simulation and also clears what the steps above built up: the
    // move lock and the damage count of 1.
    ASSERT_TRUE(Run(UI + "NewbieGuideEndBattle()").bOk);
    EXPECT_FALSE(vs.IsRunning());
    EXPECT_FALSE(vs.IsMoveLocked());
    EXPECT_EQ(vs.DamageCount(), 0u);
    // The simulation is a singleton that the fixture does not reset, so it is disposed here before
    // another test can meet it.
    vs.Dispose();
}

// No world has been made, so there is no simulation to add to. The script gets the id 0 instead of
// an error, which is why the tutorial test checks its own id against 0.
TEST_F(UIInterfaceTest, TutorialCreateOutsideTheTutorialBattleMakesNothing) {
    EXPECT_EQ(Eval(UI + "NewbieGuideCreatePlayer(1, 'Ann', {x = 1, y = 0, z = 2}, {x = 0, y = 0, z = 0, w = 1}, 1, 1, 1, 1, 100, 100, 1, true)").AsInt(), 0)
        << "no participant made outside the tutorial battle";
}

TEST_F(UIInterfaceTest, ToWorldGivesScriptsAVector) {
    // The stage root is reset first because the conversion depends on it. With a fresh root 100
    // units across become 1.0, and 50 down become -0.5, as y points the other way in the world.
    Platform::UI::GRoot::inst().ResetForTest();
    EXPECT_NEAR(Eval("Morvane.UI.Utils.ToWorld(100, 50).x").AsNumber().value_or(0), 1.0, 1e-4);
    EXPECT_NEAR(Eval("Morvane.UI.Utils.ToWorld(100, 50).y").AsNumber().value_or(0), -0.5, 1e-4);
    EXPECT_FALSE(ErrorOf("Morvane.UI.Utils.ToWorld('a', 1)").empty());
}

TEST_F(UIInterfaceTest, SDKBridgeOpenToScripts) {
    EXPECT_EQ(Eval("Morvane.UI.SDKInterface.LOGIN_RESULT_SUCCESS").AsInt(), 1);
    EXPECT_EQ(Eval("Morvane.UI.SDKInterface.PAY_RESULT_FAIL_CHECK").AsInt(), 5);
    EXPECT_EQ(Eval("Morvane.UI.SDKInterface.GetOS()").AsString(), "android");
    EXPECT_EQ(Eval("Morvane.UI.SDKInterface.CheckUserLogin()").AsBool(), false);
    EXPECT_EQ(Eval("Morvane.UI.SDKInterface.LoginWithInside('u1')").AsBool(), false) << "refused outside tests";
    EXPECT_NE(ErrorOf("Morvane.UI.SDKInterface.GetAgreementURL(2^40)").find("out of range"), std::string::npos);
}

// The callback raises an error whose text would show up in the log if it ran. The client is
// disposed before the state closes, as it works on that state, and only then does the reply arrive
// through the SDK object, which is still alive.
TEST_F(UIInterfaceTest, AReplyForAScriptWhoseStateClosedCallsNothing) {
    ASSERT_TRUE(Run("Morvane.UI.SDKInterface.RequestServiceURL(function(url) error('must not run') end)").bOk);
    UIClient::Instance().Dispose();
    ASSERT_TRUE(m_state.Close());
    TestSupport::LogCapture log;
    // The reply has to be packed in the bridge's own format; a bare address would not prove that
    // the callback was skipped for the right reason.
    SDKInterface::Instance().ServiceURLResult(Platform::PackedParam::Pack({"https://example.org/help"}).value_or(""));
    EXPECT_FALSE(log.Contains("must not run"));
}

}  // namespace
