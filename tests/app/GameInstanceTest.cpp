/*
 * Exercises the game instance from its first access to its disposal: the managers it brings up,
 * its switches between lobby and battle worlds, the frame rate it measures and the language it
 * keeps. Test modes and actors write their calls into a shared log; world tests clear it, run a
 * switch or a tick, and compare what was written and in which order. Time moves by hand, so a test
 * first advances the platform clock and then ticks the instance. The fixture resets the singleton
 * before and after a test and registers the test modes by name, which must happen before a world
 * context asks for them.
 */
#include "app/GameInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/LocalDataManager.h"
#include "core/TimerManager.h"
#include "net/Connection.h"
#include "net/NetSystem.h"
#include "platform/bs/RtsPlugins.h"
#include "platform/bs/ZoltModule.h"
#include "resources/ModelManager.h"
#include "resources/SoundManager.h"
#include "ui/UIGLoaderManager.h"
#include "platform/uikit/GRoot.h"
#include "platform/engine/Application.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/BundleWriter.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Time.h"
#include "net/LobbyConnection.h"
#include "net/NetClasses.h"
#include "net/PackageProtocol.h"
#include "platform/lua/LuaState.h"
#include "support/FakeSocket.h"
#include "support/LogCapture.h"
#include "support/LuaUI.h"
#include "support/ResourceEnv.h"
#include "support/TempDir.h"
#include "ui/UIClient.h"
#include "platform/sdk/AndroidActivity.h"
#include "ui/SDKInterface.h"
#include "util/ClassRegistry.h"
#include "util/Utils.h"
#include "world/GameModeBase.h"
#include "world/World.h"

namespace {

using Engine::GameInstance;
using Engine::World;
using Engine::WorldContext;
using Engine::WorldType;

// Shared by the modes, the actor and the timer callback, so the order across them can be compared.
// Tests clear it after their preparations to leave only the step under test.
std::vector<std::string> g_log;
std::function<void()> g_fnOnLobbyTick;  // run once from inside the lobby mode's next Tick

// A game mode that notes its calls together with whether the world it runs in is current.
template <int N>
class NotingMode : public Engine::GameModeBase {
public:
    // The instantiation number picks the prefix: 0 notes as the lobby mode, any other as the
    // battle mode.
    static std::string Name() { return N == 0 ? "lobbyMode" : "battleMode"; }
    void InitGame() override {
        // The base set-up still runs here, while the other overrides only write their note.
        GameModeBase::InitGame();
        // If the new world were not yet current at this point, the suffix would change the entry
        // and break the exact comparisons of the log.
        g_log.push_back(Name() + ".InitGame" + (World::Instance() ? "" : "(no world)"));
    }
    void StartPlay() override { g_log.push_back(Name() + ".StartPlay"); }
    void Tick(float) override {
        g_log.push_back(Name() + ".Tick");
        // The hook is emptied before it is called, so it runs once even if it leads to another
        // tick. The note is written first, so "lobbyMode.Tick" stands before whatever the hook
        // causes.
        if (N == 0 && g_fnOnLobbyTick) std::exchange(g_fnOnLobbyTick, nullptr)();
    }
    void Dispose() override { g_log.push_back(Name() + ".Dispose"); }
};

class NotingActor : public Engine::Actor {
public:
    // Asks to be ticked every frame, so a running world shows up in the log through its actor as
    // well as its mode.
    NotingActor() { tickFunction.TickType = Engine::TickType::Tick_EveryFrame; }
    void Tick(float) override { g_log.push_back("actor.Tick"); }
    void LateTick(float) override { g_log.push_back("actor.LateTick"); }
};

// Keeps the default sockets and empty address and changes just the type and the mode. The mode
// string has to name a registered class.
WorldContext MakeContext(WorldType type, const char* strMode) {
    WorldContext ctx = GameInstance::DefaultWorldContext();
    ctx.worldType = type;
    ctx.URL.gameType = strMode;
    return ctx;
}

class GameInstanceFixture : public ::testing::Test {
protected:
    // The statics are reset first, since a previous test may have left an instance or frame
    // callbacks behind. The data path must be set before the first access to the game instance,
    // which takes it over as its local data directory.
    void SetUp() override {
        Platform::FrameDriver::ResetForTest();
        GameInstance::ResetForTest();
        SDKInterface::ResetForTest();
        Platform::Application::SetPersistentDataPath(dir.Path().string());
        Engine::ClassRegistry<Engine::GameModeBase>::Register<NotingMode<0>>("NotingLobbyMode");
        Engine::ClassRegistry<Engine::GameModeBase>::Register<NotingMode<1>>("NotingBattleMode");
        g_log.clear();
        g_fnOnLobbyTick = nullptr;
    }
    // The instance goes first: disposing it may still end a world with a noting mode, and that
    // should happen before the hook and the class names are taken away.
    void TearDown() override {
        GameInstance::ResetForTest();
        g_fnOnLobbyTick = nullptr;
        Engine::ClassRegistry<Engine::GameModeBase>::Unregister("NotingLobbyMode");
        Engine::ClassRegistry<Engine::GameModeBase>::Unregister("NotingBattleMode");
    }
    // A directory of its own for each test keeps a saved settings file from reaching the next one.
    TestSupport::TempDir dir;
};

TEST_F(GameInstanceFixture, InitBringsUpTimersSettingsAndModules) {
    // This first access does the whole initialisation, native modules included. A world is not
    // part of it and comes only with a switch.
    GameInstance& gi = GameInstance::Instance();
    EXPECT_NE(gi.GetTimerManager(), nullptr);
    EXPECT_TRUE(Rtsmap_IsLoaded());
    EXPECT_TRUE(Zolt_IsLoaded());
    EXPECT_EQ(Engine::ModelManager::Instance(), &gi.GetModelManager());
    EXPECT_EQ(Engine::LocalDataManager::Instance(), &gi.GetLocalDataManager());
    EXPECT_EQ(gi.GetLocalDataManager().LocalDataDir(), dir.Path().string());
    EXPECT_EQ(gi.GetWorld(), nullptr);
}

TEST_F(GameInstanceFixture, InstalledForTheLayersBelowWhileItLives) {
    // Asked before the first access, so it also shows that the fixture's reset left nothing
    // installed.
    EXPECT_EQ(Engine::IGameInstance::Installed(), nullptr);
    GameInstance& gi = GameInstance::Instance();
    EXPECT_EQ(Engine::IGameInstance::Installed(), &gi);
    Engine::IUpdatePlatform* pUpdate = Engine::IUpdatePlatform::Get();
    // The cast selects the bridge's IUpdatePlatform part, whose address can differ from that of
    // the whole object.
    EXPECT_EQ(pUpdate, static_cast<Engine::IUpdatePlatform*>(&SDKInterface::Instance())) << "the update reaches the SDK bridge";
    GameInstance::ResetForTest();
    EXPECT_EQ(Engine::IGameInstance::Installed(), nullptr) << "a disposed instance is not reached any more";
}

TEST_F(GameInstanceFixture, InitHandsShaderLookupsToTheShaderManager) {
    GameInstance::Instance();
    // Capturing starts after the instance is up, so the message found below belongs to the lookup
    // and not to the initialisation.
    TestSupport::LogCapture log;
    auto pUnknown = Util::Utils::GetShader("Morvane/NoSuchShader");
    EXPECT_EQ(pUnknown, Platform::Shader::Fallback()) << "the manager answers with the platform fallback";
    EXPECT_TRUE(log.Contains("Shader Not Find,Name:Morvane/NoSuchShader"));
}

TEST_F(GameInstanceFixture, TickRunsTimersThenTheWorldInItsOrder) {
    GameInstance& gi = GameInstance::Instance();
    gi.SwitchWorld(MakeContext(WorldType::Lobby, "NotingLobbyMode"));
    gi.GetWorld()->SpawnActor<NotingActor>("a", Platform::Vector3(), Platform::Quaternion::identity);
    // Due after 0.01 s while the frame advances 0.02 s, so the timer fires within the single tick
    // below.
    gi.GetTimerManager()->SetTimer(0.01f, Engine::Act<>::Keyed(nullptr, 1, [] { g_log.push_back("timer"); }));
    // Drops the entries written while the world was set up and started.
    g_log.clear();
    Platform::Time::AdvanceFrame(0.02f);
    gi.Tick();
    EXPECT_EQ(g_log, (std::vector<std::string>{"timer", "lobbyMode.Tick", "actor.Tick", "actor.LateTick"}));
}

TEST_F(GameInstanceFixture, SwitchWorldOrderAndSameTypeIgnored) {
    GameInstance& gi = GameInstance::Instance();
    gi.SwitchWorld(MakeContext(WorldType::Lobby, "NotingLobbyMode"));
    World* pLobby = gi.GetWorld();
    ASSERT_NE(pLobby, nullptr);
    EXPECT_EQ(World::Instance(), pLobby);
    // A lobby world does not connect when play starts, whereas the battle world further down does.
    EXPECT_FALSE(pLobby->bConnectOnPlay);
    EXPECT_EQ(g_log, (std::vector<std::string>{"lobbyMode.InitGame", "lobbyMode.StartPlay"}));

    g_log.clear();
    // The different mode name makes a wrongly accepted switch visible. Only the world type
    // decides, so neither this call nor the one with a new address changes anything.
    gi.SwitchWorld(MakeContext(WorldType::Lobby, "NotingBattleMode"));
    gi.SwitchLobbyWorld("host", 1, true, 0);
    EXPECT_EQ(gi.GetWorld(), pLobby) << "lobby to lobby is ignored";
    EXPECT_TRUE(g_log.empty());

    ASSERT_NE(pLobby->GetNetSystem(), nullptr);
    // Remembered to show later that the switch hands over the same connection object instead of
    // building another.
    NetDriver::Connection* pLobbyConn = pLobby->GetNetSystem()->GetLobbyConnectionBase();
    ASSERT_NE(pLobbyConn, nullptr);
    gi.SwitchWorld(MakeContext(WorldType::Battle, "NotingBattleMode"));
    World* pBattle = gi.GetWorld();
    ASSERT_NE(pBattle, pLobby);
    EXPECT_EQ(World::Instance(), pBattle);
    EXPECT_TRUE(pBattle->bConnectOnPlay);
    // The old world is cleaned up before the new one is set up and started.
    EXPECT_EQ(g_log, (std::vector<std::string>{"lobbyMode.Dispose", "battleMode.InitGame", "battleMode.StartPlay"}));
    ASSERT_NE(pBattle->GetNetSystem(), nullptr);
    EXPECT_EQ(pBattle->GetNetSystem()->GetLobbyConnectionBase(), pLobbyConn) << "the lobby connection survives";

    g_log.clear();
    gi.SwitchWorld(MakeContext(WorldType::Battle, "NotingLobbyMode"));
    EXPECT_EQ(gi.GetWorld(), pBattle) << "battle to battle is ignored";
    EXPECT_TRUE(g_log.empty());
}

// A game instance whose model manager has a package to load from, past its common phase.
class GameInstanceModels : public GameInstanceFixture {
protected:
    void SetUp() override {
        // The base set-up resets the instance, so it has to run before the package is written and
        // the model manager is first asked for.
        GameInstanceFixture::SetUp();
        // The manifest names both character bundles, and their files are written below. All of
        // this must be in place before InitManifest reads it.
        env.WritePackageBundle("android/model/model", Platform::BundleWriter("model").AddManifest({{"character/hero.bin", {}},
                                                                                                  {"character/late.bin", {}}}));
        env.WritePackageBundle("android/model/shader/shader.bin", Platform::BundleWriter("shader/shader.bin").AddShader("Map/Arrow"));
        // The common list says "Common/Icons", and the bundle for it lies under common/icons.bin.
        env.WritePackage("android/common.ver", "Common/Icons\n");
        env.WritePackageBundle("android/model/common/icons.bin", Platform::BundleWriter("common/icons.bin").AddPrefab("Icons"));
        for (const char* sz : {"character/hero.bin", "character/late.bin"})
            env.WritePackageBundle(std::string("android/model/") + sz, Platform::BundleWriter(sz).AddPrefab("Thing"));
        Engine::ModelManager& models = GameInstance::Instance().GetModelManager();
        // The manifest comes before the common resources, and ordinary loads are served only after
        // the manager reaches its normal state. A failure of the wait here makes the framework
        // skip the test body.
        models.InitManifest();
        models.LoadCommonRes();
        ASSERT_TRUE(FramesUntil([&] { return models.State() == Engine::STATE_LOADNORMAL; }));
    }
    // Engine frames (the model manager's loads) with the game instance's tick, as the launcher runs them.
    bool FramesUntil(const std::function<bool()>& cond, int nMax = 60) {
        // The condition is checked before each frame, so one that already holds costs none. One
        // that never holds runs exactly nMax frames, which a test below uses as a plain delay.
        for (int i = 0; i < nMax && !cond(); ++i) {
            env.Frames(1);
            GameInstance::Instance().Tick();
        }
        // Asked once more, so that a condition met by the last frame still counts.
        return cond();
    }
    TestSupport::ResourceEnv env;
};

// What the world left had taken is given back at the switch, and what it still waits for is
// never opened; the common resources stay for the next world.
TEST_F(GameInstanceModels, ASwitchReleasesTheModelsOfTheWorldLeftButNotTheCommonOnes) {
    GameInstance& gi = GameInstance::Instance();
    Engine::ModelManager& models = gi.GetModelManager();
    gi.SwitchWorld(MakeContext(WorldType::Lobby, "NotingLobbyMode"));
    std::vector<std::string> lstDone;
    auto Keep = [&](const char* szTag) {
        // The tag is noted only when a bundle arrived. The list is captured by reference and must
        // outlive the request, which it does as a local of the test.
        return [&lstDone, szTag](const std::shared_ptr<Engine::ModelLoad>&, const std::shared_ptr<Engine::AssetBundleInfo>& pInfo,
                                 const std::shared_ptr<Platform::Asset>&) {
            if (pInfo) lstDone.push_back(szTag);  // taken, not given back while the lobby shows it
        };
    };
    models.AsyncLoadModel(Engine::MODEL_LOAD_TYPE_CHARACTER, "Hero", {}, Keep("hero"), "Thing");
    // The first model has to be fully loaded and held before the switch, so that there is
    // something to give back.
    ASSERT_TRUE(FramesUntil([&] { return !lstDone.empty(); }));
    ASSERT_TRUE(Platform::AssetBundle::IsLoaded("character/hero.bin"));
    // No frame runs between this request and the switch, so it is still waiting when the lobby is
    // left.
    models.AsyncLoadModel(Engine::MODEL_LOAD_TYPE_CHARACTER, "Late", {}, Keep("late"), "Thing");

    gi.SwitchWorld(MakeContext(WorldType::Battle, "NotingBattleMode"));
    // Ten frames in the new world, in which a load that was not dropped could still complete.
    FramesUntil([] { return false; }, 10);
    EXPECT_FALSE(Platform::AssetBundle::IsLoaded("character/hero.bin"));
    // The callback kept its hold on the bundle, so a count of 0 means the switch itself gave it
    // back.
    EXPECT_EQ(models.UseCount("character/hero.bin", false), 0);
    EXPECT_FALSE(Platform::AssetBundle::IsLoaded("character/late.bin"));
    EXPECT_EQ(lstDone, std::vector<std::string>{"hero"}) << "a load of the world left completed in the next one";
    // The common and shader bundles were loaded outside the lobby world and must survive its end,
    // as nothing loads them again for the battle.
    EXPECT_TRUE(Platform::AssetBundle::IsLoaded("common/icons.bin"));
    EXPECT_TRUE(Platform::AssetBundle::IsLoaded("shader/shader.bin"));
}

// The scripts switch worlds from inside the current world's own tick: the lobby's match push,
// read by the world's net system, makes them enter the battle; a mode may do the same from its
// Tick. The switch returns into the old world's Tick, so that world must outlive it, and
// nothing more of it (mode, actors) may run in that frame: the new world runs from the next one.
TEST_F(GameInstanceFixture, ASwitchFromInsideTheWorldsOwnTickLeavesTheRestOfTheFrameToTheNewWorld) {
    // The fake socket and the net classes are registered before a world is created, because the
    // lobby connection picks its socket by type name.
    TestSupport::FakeSocket::Register();
    TestSupport::FakeSocket::ResetCounters();
    NetDriver::RegisterNetClasses();
    Morvane::Test::LuaUI& ui = Morvane::Test::LuaUI::Instance();
    ui.ResetForTest();
    GameInstance& gi = GameInstance::Instance();
    auto EnterBattle = [&gi] { gi.SwitchWorld(MakeContext(WorldType::Battle, "NotingBattleMode")); };
    // The interface's answer to the match push, as the session script gives it.
    ui.State().RegisterFunction("__enterBattle", [&](Platform::Lua::LuaArgs&) {
        // Switches at once and not on a later frame, so the change of world happens while the old
        // world's net system is still reading the message.
        EnterBattle();
        return Platform::Lua::LuaValues{};
    });
    // Wraps the message handler: the recorder still sees each message, and id 2402 then enters the
    // battle.
    ASSERT_TRUE(ui.State().DoString("local record = UIManager.OnNetMsg\n"
                                    "UIManager.OnNetMsg = function(id, msg) record(id, msg); if id == 2402 then __enterBattle() end end")
                    .bOk);
    ASSERT_TRUE(Morvane::UI::UIClient::Instance().StartUp(&ui.State())) << "the game reaches the wrapped function";

    struct Case {
        // Names the row in failure output.
        const char* szName;
        bool bByMessage;                     // the lobby's push, else the lobby mode's Tick
        std::vector<std::string> lstFrame;   // what the frame of the switch runs
    };
    // The old mode is disposed with its world's clean-up, once the frame that left it returns:
    // after the new world began.
    const Case kCases[] = {
        {"a lobby message read during the tick", true, {"battleMode.InitGame", "battleMode.StartPlay", "lobbyMode.Dispose"}},
        {"the mode's own tick", false, {"lobbyMode.Tick", "battleMode.InitGame", "battleMode.StartPlay", "lobbyMode.Dispose"}},
    };
    // Both rows use the same instance, so each one starts from no world and has to end that way
    // too.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        WorldContext lobby = MakeContext(WorldType::Lobby, "NotingLobbyMode");
        // Replaces the default socket type, so the test can play the server by delivering bytes.
        lobby.settings.lobbySocketType = TestSupport::FakeSocket::kName;
        lobby.URL.host = "127.0.0.1";
        lobby.URL.port = 4000;
        gi.SwitchWorld(lobby);
        World* pLobby = gi.GetWorld();
        ASSERT_NE(pLobby, nullptr);
        ASSERT_EQ(pLobby->GetContext().worldType, WorldType::Lobby);
        // The actor never appears in the expected lists; an "actor.Tick" entry would mean the old
        // world went on after the switch.
        pLobby->SpawnActor<NotingActor>("a", Platform::Vector3(), Platform::Quaternion::identity);
        if (c.bByMessage) {
            NetDriver::LobbyConnection* pConn = pLobby->GetNetSystem()->GetLobbyConnection();
            ASSERT_NE(pConn, nullptr);
            ASSERT_TRUE(pConn->Connect());
            TestSupport::FakeSocket* pSocket = TestSupport::FakeSocket::Last();
            ASSERT_NE(pSocket, nullptr);
            // The tick after this lets the connection deal with the open socket before the
            // handshake reply is delivered.
            pSocket->CompleteConnect();
            Platform::Time::AdvanceFrame(0.016f);
            gi.Tick();
            // Set before the reply is read, so the scripts already have an answer when the version
            // is asked for.
            ui.SetLuaResult("UIManager.GetLobbyVersion", Morvane::UI::LuaArg(true));
            const std::string strReply = R"({"code":200,"sys":{"dictVersion":"d","heartbeat":1},"user":{"lv":3}})";
            pSocket->Deliver(*NetDriver::PackageProtocol::encode(NetDriver::PackageType::PKG_HANDSHAKE,
                                                                 std::vector<uint8_t>(strReply.begin(), strReply.end())));
            Platform::Time::AdvanceFrame(0.016f);
            gi.Tick();
            // The handshake alone must not change the world; otherwise the switch below would
            // prove nothing.
            ASSERT_EQ(gi.GetWorld(), pLobby);
            const std::string strPush = R"({"battle":{"host":"127.0.0.1","port":1},"room":{"id":"r"}})";
            // The last two bytes carry the route, high byte first: 0x09 * 256 + 0x62 = 2304 + 98 =
            // 2402.
            std::vector<uint8_t> body = {0x07, 0x09, 0x62};  // a push on route 2402
            body.insert(body.end(), strPush.begin(), strPush.end());
            // Only queued here. The bytes are read inside the tick below, which puts the switch in
            // the middle of the lobby's own frame.
            pSocket->Deliver(*NetDriver::PackageProtocol::encode(NetDriver::PackageType::PKG_DATA, body));
        } else {
            // The mode's next Tick takes this hook and enters the battle from there.
            g_fnOnLobbyTick = EnterBattle;
        }
        // Removes the start of the lobby and the ticks of the handshake, leaving the frame of the
        // switch alone.
        g_log.clear();
        Platform::Time::AdvanceFrame(0.016f);
        gi.Tick();
        ASSERT_NE(gi.GetWorld(), pLobby);
        EXPECT_EQ(gi.GetWorld()->GetContext().worldType, WorldType::Battle);
        EXPECT_EQ(World::Instance(), gi.GetWorld());
        // With the message there is no "lobbyMode.Tick" at all, since the net system is read
        // before the mode runs. With the hook the mode has ticked already, and only its actors are
        // left out.
        EXPECT_EQ(g_log, c.lstFrame) << "neither the old mode nor its actors run after the switch";
        if (c.bByMessage) {
            const auto& calls = ui.Calls();
            // Other messages may have been recorded too, so the list is searched. The type of the
            // first argument is tested before its value is read.
            EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const Morvane::Test::LuaCall& call) {
                return call.strFunction == "UIManager.OnNetMsg" && !call.args.empty() && std::get_if<int64_t>(&call.args[0]) != nullptr &&
                       *std::get_if<int64_t>(&call.args[0]) == 2402;
            })) << "the push reached the scripts";
        }
        g_log.clear();
        Platform::Time::AdvanceFrame(0.016f);
        gi.Tick();  // frees the old world, then runs the new one
        // A single entry shows that the old world is gone and that the new one was not ticked
        // during the frame of the switch.
        EXPECT_EQ(g_log, std::vector<std::string>{"battleMode.Tick"});
        // Without this the battle would still be current when the next row starts.
        gi.Cleanup();
    }
    ui.ResetForTest();
}

// A restart (the launch's clean-up) or a second switch asked from inside the lobby mode's Tick:
// the world whose Tick is still running must outlive the frame in both.
TEST_F(GameInstanceFixture, ARestartOrASecondSwitchFromInsideTheTickKeepsTheTickingWorld) {
    GameInstance& gi = GameInstance::Instance();
    struct Case {
        const char* szName;
        // Handed to the lobby mode's next Tick, so it runs while that world is still on the call
        // stack.
        std::function<void()> fnInTick;
        bool bBattleAfter;  // else no world at all
    };
    // The first row leaves no world behind. The second asks for a battle twice within one tick,
    // with the ticking lobby already replaced by the time of the second request.
    const Case kCases[] = {
        {"a restart", [&gi] { gi.Cleanup(); }, false},
        {"two switches", [&gi] {
             gi.SwitchWorld(MakeContext(WorldType::Battle, "NotingBattleMode"));
             gi.SwitchWorld(MakeContext(WorldType::Battle, "NotingBattleMode"));
         }, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        gi.SwitchWorld(MakeContext(WorldType::Lobby, "NotingLobbyMode"));
        gi.GetWorld()->SpawnActor<NotingActor>("a", Platform::Vector3(), Platform::Quaternion::identity);
        g_fnOnLobbyTick = c.fnInTick;
        g_log.clear();
        Platform::Time::AdvanceFrame(0.016f);
        gi.Tick();
        // Single entries are counted instead of comparing the whole log, because the rows differ
        // in what else they write: only the second one starts a battle mode.
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), std::string("lobbyMode.Tick")), 1);
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), std::string("actor.Tick")), 0) << "nothing of the old world after it";
        if (c.bBattleAfter) {
            ASSERT_NE(gi.GetWorld(), nullptr);
            EXPECT_EQ(gi.GetWorld()->GetContext().worldType, WorldType::Battle);
        } else {
            // The restart takes effect within the tick for anyone who asks, even though the world
            // itself must stay alive until its Tick has returned.
            EXPECT_EQ(gi.GetWorld(), nullptr);
        }
        Platform::Time::AdvanceFrame(0.016f);
        gi.Tick();  // frees what was retired
        // Leaves no world, so that the next row's switch to a lobby is not ignored as one to the
        // same type.
        gi.Cleanup();
    }
}

// One net system travels through three worlds here. The lobby link stays with it throughout, while
// the battle link appears with the battle world and goes with it.
TEST_F(GameInstanceFixture, BattleConnectionGoesWithItsWorldAndTheLobbyLinkStays) {
    GameInstance& gi = GameInstance::Instance();
    gi.SwitchWorld(MakeContext(WorldType::Lobby, "NotingLobbyMode"));
    NetDriver::NetSystem* pNet = gi.GetWorld()->GetNetSystem();
    ASSERT_NE(pNet, nullptr);
    NetDriver::Connection* pLobbyConn = pNet->GetLobbyConnectionBase();
    EXPECT_EQ(pNet->GetBattleConnectionBase(), nullptr) << "a lobby world has no battle link";
    gi.SwitchWorld(MakeContext(WorldType::Battle, "NotingBattleMode"));
    EXPECT_EQ(gi.GetWorld()->GetNetSystem(), pNet) << "the net system moves to the new world";
    EXPECT_NE(pNet->GetBattleConnectionBase(), nullptr);
    // The way back matters as well: returning to a lobby must end the battle link without
    // replacing the lobby link.
    gi.SwitchWorld(MakeContext(WorldType::Lobby, "NotingLobbyMode"));
    EXPECT_EQ(gi.GetWorld()->GetNetSystem(), pNet);
    EXPECT_EQ(pNet->GetBattleConnectionBase(), nullptr) << "disposed with the battle world";
    EXPECT_EQ(pNet->GetLobbyConnectionBase(), pLobbyConn);
}

TEST_F(GameInstanceFixture, SwitchContextsCarryTheirAddress) {
    GameInstance& gi = GameInstance::Instance();
    gi.SwitchLobbyWorld("127.0.0.1", 1, false, 7);
    const WorldContext& ctx = gi.GetWorld()->GetContext();
    EXPECT_EQ(ctx.worldType, WorldType::Lobby);
    // The default context has the client mode, so it is the switch call that sets the server mode.
    EXPECT_EQ(ctx.netMode, Engine::NetMode::NM_SERVER);
    // Host, port, automatic login and tip code come from the call; the lobby mode's name is filled
    // in by the switch.
    EXPECT_EQ(ctx.URL, (Engine::FURL{"127.0.0.1", 1, "LobbyGameMode", 0, false, 7}));
    EXPECT_EQ(ctx.settings, GameInstance::DefaultWorldContext().settings);
    // The third argument is the room type, which chooses the game mode: 100 gives the bounty
    // hunter mode. The fourth is the map.
    gi.SwitchBattleWorld("127.0.0.1", 2, 100, 12);
    // A new reference is needed, since the earlier one belongs to the lobby world that this switch
    // has left.
    const WorldContext& battle = gi.GetWorld()->GetContext();
    EXPECT_EQ(battle.worldType, WorldType::Battle);
    EXPECT_EQ(battle.netMode, Engine::NetMode::NM_SERVER);
    EXPECT_EQ(battle.URL.host, "127.0.0.1");
    EXPECT_EQ(battle.URL.port, 2);
    EXPECT_EQ(battle.URL.gameMapID, 12);
    EXPECT_FALSE(battle.URL.autoLogin);
    EXPECT_EQ(battle.directBattleModel, Engine::DirectBattleType::Normal);
    EXPECT_EQ(battle.URL.gameType, "BattleBountyHunterGameMode");
}

TEST(GameInstanceRooms, BattleModeByRoomType) {
    struct Case { int nRoom; const char* strMode; };
    // Rooms 100 to 103 have modes of their own. The neighbours 99 and 104 and the value 0 show
    // that anything tried outside that range gets the plain battle mode.
    const Case kCases[] = {{100, "BattleBountyHunterGameMode"}, {101, "BattleGemCollectGameMode"},
                           {102, "BattleSingleChampionGameMode"}, {103, "BattleDoubleChampionGameMode"},
                           {0, "BattleGameMode"}, {99, "BattleGameMode"}, {104, "BattleGameMode"}};
    // Compares the characters, as equal names need not share one address.
    for (const Case& c : kCases) EXPECT_STREQ(GameInstance::BattleGameModeForRoom(c.nRoom), c.strMode) << c.nRoom;
}

TEST_F(GameInstanceFixture, DefaultWorldContextIsAFreshCopy) {
    WorldContext first = GameInstance::DefaultWorldContext();
    EXPECT_EQ(first.worldType, WorldType::Lobby);
    EXPECT_EQ(first.netMode, Engine::NetMode::NM_CLIENT);
    EXPECT_EQ(first.settings.lobbySocketType, "SystemTCP");
    EXPECT_EQ(first.settings.battleSocketType, "RakNetUDP");
    EXPECT_EQ(first.settings.battleEventHandlerType, "BattleSocketEventHandler");
    // Changes the caller's copy only. The clone must carry the change, while a context fetched
    // afterwards must not.
    first.settings.lobbySocketType = "Changed";
    first.URL.host = "changed";
    auto pClone = first.Clone();
    EXPECT_EQ(pClone->settings.lobbySocketType, "Changed");
    WorldContext second = GameInstance::DefaultWorldContext();
    EXPECT_EQ(second.settings.lobbySocketType, "SystemTCP");
    EXPECT_EQ(second.URL, Engine::FURL{});
}

TEST_F(GameInstanceFixture, SwitchGameModeRejectsUnknownClass) {
    TestSupport::LogCapture capture;
    GameInstance& gi = GameInstance::Instance();
    // Must be harmless without a world, as there is no mode to replace.
    gi.SwitchGameMode("NotingBattleMode");  // no world: nothing
    gi.SwitchWorld(MakeContext(WorldType::Lobby, "NotingLobbyMode"));
    Engine::GameModeBase* pMode = gi.GetWorld()->GetGameMode();
    gi.SwitchGameMode("NotAMode");
    // An unknown name leaves the running mode in place, so the world is never without one after a
    // bad request.
    EXPECT_EQ(gi.GetWorld()->GetGameMode(), pMode);
    EXPECT_TRUE(capture.Contains("Switch GameMode, type error!! NotAMode", Platform::ILogSink::Error));
    gi.SwitchGameMode("NotingBattleMode");
    EXPECT_NE(gi.GetWorld()->GetGameMode(), pMode);
}

TEST_F(GameInstanceFixture, CleanupReleasesTheWorldAndKeepsTheInstance) {
    GameInstance& gi = GameInstance::Instance();
    gi.SwitchWorld(MakeContext(WorldType::Lobby, "NotingLobbyMode"));
    // Kept to show that the clean-up leaves the very same timer manager in use instead of building
    // a new one.
    Engine::TimerManager* pTimers = gi.GetTimerManager();
    g_log.clear();
    // Ends the world and its mode but not the instance: the timers and the native modules stay up,
    // unlike with Dispose.
    gi.Cleanup();
    EXPECT_EQ(g_log, (std::vector<std::string>{"lobbyMode.Dispose"}));
    EXPECT_EQ(gi.GetWorld(), nullptr);
    EXPECT_EQ(World::Instance(), nullptr);
    EXPECT_TRUE(GameInstance::HasInstance());
    EXPECT_EQ(gi.GetTimerManager(), pTimers);
    EXPECT_TRUE(Rtsmap_IsLoaded());
    gi.SwitchLobbyWorld("", 0, true, 0);
    EXPECT_NE(gi.GetWorld(), nullptr) << "a lobby world can follow the restart";
}

TEST_F(GameInstanceFixture, DisposeShutsDownAndSavesSettings) {
    GameInstance& gi = GameInstance::Instance();
    gi.SwitchWorld(MakeContext(WorldType::Lobby, "NotingLobbyMode"));
    // Added without asking for a save, so the file checked below is the work of Dispose.
    gi.GetLocalDataManager().AddLocalData("Key", "Value");
    g_log.clear();
    gi.Dispose();
    EXPECT_EQ(g_log, (std::vector<std::string>{"lobbyMode.Dispose"}));
    EXPECT_EQ(World::Instance(), nullptr);
    EXPECT_FALSE(GameInstance::HasInstance());
    EXPECT_FALSE(Rtsmap_IsLoaded());
    EXPECT_FALSE(Zolt_IsLoaded());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.Path()) / "Setting.ltr"));
    // A later access builds and initialises a new instance.
    EXPECT_NE(GameInstance::Instance().GetTimerManager(), nullptr);
    EXPECT_TRUE(Rtsmap_IsLoaded());
    // The new instance starts with nothing in memory, so the value can only have come back from
    // the saved file.
    EXPECT_EQ(GameInstance::Instance().GetLocalDataManager().GetLocalDataStr("Key"), "Value");
}

// Frames at the given real-time steps, after the first call that only starts the measurement.
TEST_F(GameInstanceFixture, FrameRateTable) {
    // One entry of fps belongs to each step: the rate expected right after that step's tick, with
    // 0 until the first measurement.
    struct Case { const char* strName; std::vector<double> steps; std::vector<int> fps; };
    // A rate appears once more than ten frames and more than 0.25 s have passed, and is frames
    // divided by seconds, rounded. The first row has 11 frames after 0.2 s, too short, then 12 /
    // 0.3 = 40. The last has 11 frames at exactly 0.25 s, still not enough, then 12 / 0.3125 =
    // 38.4, giving 38.
    const Case kCases[] = {
        {"11 frames in 0.2 s, then a 12th 0.3 s after the start",
         {0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.0, 0.1},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40}},
        {"8 frames over 1 s measure nothing until the 11th",
         {0.125, 0.125, 0.125, 0.125, 0.125, 0.125, 0.125, 0.125, 0.125, 0.125, 0.125},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8}},
        {"ten frames are not enough however long", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"halves round to even (6.5 -> 6)", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6}},
        {"halves round to even (7.5 -> 8)", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8}},
        {"exactly 0.25 s is not enough", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25, 0.0625}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 38}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Instance and clock start afresh for each row, so that no frames or seconds of the
        // previous one are counted.
        GameInstance::ResetForTest();
        Platform::Time::Reset();
        GameInstance& gi = GameInstance::Instance();
        gi.Tick();  // starts the measurement
        ASSERT_EQ(c.steps.size(), c.fps.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Only the real-time clock moves, which is what the rate is measured against.
            Platform::Time::AdvanceRealtime(c.steps[i]);
            gi.Tick();
            EXPECT_EQ(gi.GetFPS(), c.fps[i]) << "frame " << i + 1;
        }
    }
}

TEST_F(GameInstanceFixture, MeasurementRestartsAfterARate) {
    GameInstance& gi = GameInstance::Instance();
    gi.Tick();
    for (int i = 0; i < 11; ++i) {
        // Steps of 1/32 s add up without rounding error, so the expected rate is exact.
        Platform::Time::AdvanceRealtime(0.03125);
        gi.Tick();
    }
    EXPECT_EQ(gi.GetFPS(), 32);  // 11 / 0.34375
    // Eleven more frames take 0.6875 s, and 11 / 0.6875 = 16. Counted from the very start it would
    // be 22 / 1.03125, about 21.
    for (int i = 0; i < 11; ++i) {
        Platform::Time::AdvanceRealtime(0.0625);
        gi.Tick();
    }
    EXPECT_EQ(gi.GetFPS(), 16) << "counted from the last measurement";
}

TEST_F(GameInstanceFixture, PingIsStored) {
    GameInstance& gi = GameInstance::Instance();
    EXPECT_EQ(gi.GetPing(), 0);
    // The value is only held for whoever asks; it starts at 0.
    gi.SetPing(87);
    EXPECT_EQ(gi.GetPing(), 87);
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a search in it
// fails without an exception.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The device language as the activity reports it.
void SetDeviceLanguage(const std::string& strLanguage) {
    // The language is pasted into the JSON as it is and must not contain quotes or backslashes. A
    // failed assertion here leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(Platform::AndroidActivity::Instance().LoadProfile(
        R"({"methods": {"GetSystemLanguage": {"args": [], "returns": "string", "result": ")" + strLanguage + R"("}}})"));
}

TEST_F(GameInstanceFixture, FirstLanguageComesFromTheSystemWithoutASave) {
    SetDeviceLanguage("vi");
    GameInstance& gi = GameInstance::Instance();
    EXPECT_EQ(gi.GetLanguage(), "vi");
    // The language found is also put into the local data, under the key that the stored choice is
    // read from.
    EXPECT_EQ(gi.GetLocalDataManager().GetLocalDataStr("CSLanguage"), "vi");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.Path()) / "Setting.ltr")) << "stored, not saved";
    // Changing the device's answer afterwards proves that it is not asked again.
    SetDeviceLanguage("es");
    EXPECT_EQ(gi.GetLanguage(), "vi") << "held once determined";
}

TEST_F(GameInstanceFixture, StoredLanguageWins) {
    {
        // A separate store writes the file and is gone before the instance first exists, so the
        // instance has to find the language on disk.
        Engine::LocalDataManager store;
        store.SetLocalDataDir(dir.Path().string());
        // The last argument saves at once, which this test needs as the store is never asked to
        // save later.
        store.AddLocalData("CSLanguage", "pt", true);
    }
    // A different device language, so the result shows which of the two sources won.
    SetDeviceLanguage("vi");
    EXPECT_EQ(GameInstance::Instance().GetLanguage(), "pt");
}

TEST_F(GameInstanceFixture, SetLanguageSavesAtOnceAndTellsTheSDK) {
    GameInstance& gi = GameInstance::Instance();
    gi.SetLanguage("id");
    EXPECT_EQ(gi.GetLanguage(), "id");
    const auto calls = Platform::AndroidActivity::Instance().CallsTo("SDKChangeLanguage");
    // Exactly one call: the SDK must hear of the change, but not twice.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, std::vector<Platform::SdkArg>{"id"});
    // The file holds key and value separated by a comma. It is there without Dispose, unlike a
    // language taken from the system, which is stored but not saved.
    EXPECT_NE(ReadFile(std::filesystem::path(dir.Path()) / "Setting.ltr").find("CSLanguage,id"), std::string::npos);
}

TEST_F(GameInstanceFixture, TextureAndSoundManagersComeUpTickAndGoAtRestart) {
    GameInstance& gi = GameInstance::Instance();
    Engine::UIGLoaderManager& textures = gi.GetUIGLoaderManager();
    Engine::SoundManager& sound = gi.GetSoundManager();
    EXPECT_EQ(Engine::UIGLoaderManager::Instance(), &textures);
    EXPECT_EQ(Engine::SoundManager::Instance(), &sound);
    // The UI stage plays its sounds through a hook, which has to be in place once the instance is
    // up.
    EXPECT_TRUE(Platform::UI::Stage::inst().hasPlaySoundHook());

    // The request only enters the queue here; it is the instance's tick that marks it as running.
    textures.AsyncLoadUIRes(nullptr, "icons/a.png", false, false, false, true);
    // A fade of zero length still needs a tick to finish, so it shows whether the sound manager is
    // ticked too.
    sound.FadeOutStopMusic(0);
    Platform::Time::AdvanceRealtime(2.0);  // past the texture loader's first check
    gi.Tick();
    ASSERT_EQ(textures.Queue().size(), 1u);
    EXPECT_TRUE(textures.Queue().front()->bRun);
    EXPECT_FALSE(sound.IsMusicFading());

    gi.Cleanup();
    // The manager outlives the clean-up, so the reference stays usable, but its pending request
    // must not carry over into the next launch.
    EXPECT_TRUE(textures.Queue().empty());
    // The requested icons/a.png is counted under its bundle name icons/a.bin, and the clean-up
    // must leave no use of it behind.
    EXPECT_EQ(textures.HitCount("android/res/icons/a.bin"), 0);
}

}  // namespace
