// The client launched on the desktop activity as the Android build: the launch reaches the lobby
// world, the player signs in through the SDK, the lobby link shakes hands with the Node lobby
// peer on loopback, and a purchase reply reaches the interface. The interface scripts are not
// hosted yet: what they would do (call Login, connect, call Pay) is done here, and what they
// would be told is read from the interface facade's record.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/LuaUI.h"
#include "SDKFixture.h"
#include "app/EngineLauncher.h"
#include "net/LobbyConnection.h"
#include "net/NetSystem.h"
#include "platform/engine/SceneObject.h"
#include "resources/HttpRequest.h"
#include "support/ChildProcess.h"
#include "support/UpdateServer.h"
#include "world/World.h"

namespace {

using namespace std::chrono_literals;

class SDKHeadlessRun : public SDKTest::SDKFixture {
protected:
    void SetUp() override {
        SDKFixture::SetUp();
        const std::filesystem::path peerDir = std::filesystem::path(MORVANE_SOURCE_DIR) / "tools" / "lobby-peer";
        if (!TestSupport::ChildProcess::OnPath("node") || !std::filesystem::exists(peerDir / "node_modules" / "pomelo-protocol")) {
            FAIL() << "node or tools/lobby-peer/node_modules is missing (scripts/setup.sh installs both)";
        }
        m_peer = std::make_unique<TestSupport::ChildProcess>(std::vector<std::string>{
            "node", (peerDir / "lobby-peer.js").string(), "--port", "0", "--scenario", "normal", "--timeout", "30000"});
        ASSERT_TRUE(m_peer->Started());
        const auto line = m_peer->WaitForLine("PORT ", 10s);
        ASSERT_TRUE(line) << "no PORT line within 10 s: " << m_peer->Describe("the lobby peer");
        m_nPort = std::stoi(line->substr(5));
    }
    void TearDown() override {
        SDKFixture::TearDown();
        if (m_peer) m_peer->Kill();
        HttpRequest::SetSettings(HttpSettings{});
    }

    // The launch runs its update check on a device with a platform SDK: an update server on
    // loopback that has nothing newer, named by the SDK configuration; and a package with an
    // empty first-run copy list.
    std::string LaunchableDevice() {
        dir.Write("package/assets/DecompressFile.ver", "");
        dir.Write("server/Update/Android/1.0.4/MaxResVersion.txt", "1.0.4,1000");
        m_update = std::make_unique<TestSupport::UpdateServer>(dir.Str() + "/server");
        if (!m_update->Ok()) return {};
        HttpSettings settings;
        settings.bAllowLoopbackHttp = true;
        HttpRequest::SetSettings(settings);
        const std::string strConfig = R"({\"LoginBox\": {\"showLoginPop\": \"0\", \"resUpdateUrl\": \")" + m_update->Base() +
                                      R"(/Update/Android\"}})";
        return R"("InitSDK": {"args": ["string", "bool", "bool", "bool"], "replies": [{"operation": "InitSDKResult",
                   "items": ["1", ")" + strConfig + R"(", "0"], "delay": 1}]},)";
    }

    std::unique_ptr<TestSupport::UpdateServer> m_update;

    static Engine::World* LobbyWorld() {
        Engine::World* pWorld = Engine::World::Instance();
        return pWorld && pWorld->GetContext().worldType == Engine::WorldType::Lobby ? pWorld : nullptr;
    }

    std::unique_ptr<TestSupport::ChildProcess> m_peer;
    int m_nPort = 0;
};

TEST_F(SDKHeadlessRun, LaunchSignInLobbyHandshakeAndPurchase) {
    // An activity with a platform SDK that sells and signs in.
    const std::string strInitSDK = LaunchableDevice();
    ASSERT_FALSE(strInitSDK.empty()) << "the update server did not start";
    Profile(R"({"methods": {)" + strInitSDK + R"(
        "GetPlatform": {"args": [], "returns": "int", "result": 1001},
        "SDKPay": {"args": ["string"], "replies": [{"operation": "PayResult", "items": ["1", "$0", "100001"], "delay": 2}]}}})");
    Morvane::Test::LuaUI::Instance().SetLuaResult("UIManager.GetLobbyVersion", Morvane::UI::LuaArg(true));

    // Launch: the entry object asks for the expansion file, then the launch runs to the lobby.
    Platform::SceneObject::Create("EngineLauncher")->AddComponent<Engine::EngineLauncher>(std::string("AppVersion=1.0.4\nResVesion=1000\n"));
    ASSERT_EQ(Activity().CallsTo("CheckAndroidOBBFull").size(), 1u);
    ASSERT_TRUE(PumpUntilReal([] { return LobbyWorld() != nullptr; }));
    ASSERT_EQ(Commands("CmdStartLogin").size(), 1u);

    // The SDK step: configuration ready.
    SDK().InitSDK();
    ASSERT_TRUE(PumpUntilReal([&] { return !lstReady.empty(); }));
    EXPECT_TRUE(Platform::AttributionSdk::Instance().IsStarted());

    // Sign-in through the SDK.
    SDK().Login();
    ASSERT_TRUE(PumpUntilReal([] { return !Commands("CmdSDKLoginResult").empty(); }));
    EXPECT_EQ(std::get<int64_t>(Commands("CmdSDKLoginResult")[0].args.at(1)), SDKInterface::LOGIN_RESULT_SUCCESS);
    EXPECT_EQ(SDK().GetUserUin(), "100001");
    EXPECT_EQ(Platform::AttributionSdk::Instance().EventsNamed("SIGN_UP").size(), 1u);

    // The lobby link to the peer, and its handshake.
    NetDriver::LobbyConnection* pLobby = LobbyWorld()->GetNetSystem()->GetLobbyConnection();
    ASSERT_NE(pLobby, nullptr);
    pLobby->ChangeAddr("127.0.0.1", m_nPort);
    ASSERT_TRUE(pLobby->Connect());
    ASSERT_TRUE(PumpUntilReal([] { return !Commands("CmdLoginHandShakeComplete").empty(); }));

    // A purchase, answered by the activity two frames later.
    SDK().Pay("gem_60");
    ASSERT_TRUE(PumpUntilReal([] { return !Commands("CmdPayResult").empty(); }));
    const auto pay = Commands("CmdPayResult")[0];
    EXPECT_EQ(std::get<int64_t>(pay.args.at(1)), SDKInterface::PAY_RESULT_SUCCESS);
    EXPECT_EQ(std::get<std::string>(pay.args.at(2)), "gem_60");
    EXPECT_EQ(std::get<std::string>(pay.args.at(3)), "100001");
    EXPECT_TRUE(pLobby->IsConnected());
}

}  // namespace
