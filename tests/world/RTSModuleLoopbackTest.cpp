#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/LuaUI.h"
#include "core/TimerManager.h"
#include "app/GameInstance.h"
#include "core/WorldContext.h"
#include "messages/MsgDamage.h"
#include "messages/ReceiveHandlers.h"
#include "net/BattleConnection.h"
#include "battle/BattleNetClasses.h"
#include "net/NetClasses.h"
#include "net/NetSystem.h"
#include "platform/bs/RaknetPlugins.h"
#include "platform/bs/RtsPlugins.h"
#include "platform/bs/RtsProtocol.h"
#include "support/BattlePeerProgram.h"
#include "support/FakeSocket.h"
#include "support/MaskBytes.h"
#include "support/TempDir.h"
#include "ui/UIClient.h"
#include "world/RTSModule.h"
#include "world/World.h"

#ifndef MORVANE_BATTLE_PEER_PATH
#define MORVANE_BATTLE_PEER_PATH ""
#endif

namespace {

constexpr float kFrame = 0.016f;
constexpr uint32_t kLocal = 7;   // the battle peer's defaults (BattleAuthority::Options)
constexpr uint32_t kRemote = 9;

// The bridge's callbacks as they pass: controllers and the joystick are not part of this battle.
class RecordingModule : public RTS::RTSModule {
public:
    struct Relation { uint32_t id; float x, y; };
    struct Forward { uint32_t id; float dir; bool go; };
    void _OnFrame(uint32_t frameNum) override {
        frames.push_back(frameNum);
        RTS::RTSModule::_OnFrame(frameNum);
    }
    void _OnRelation(uint32_t id, float x, float y, float z, float face, uint32_t type, float time) override {
        relations.push_back({id, x, y});
        RTS::RTSModule::_OnRelation(id, x, y, z, face, type, time);
    }
    void _OnGoForward(uint32_t id, float dir, bool go) override {
        forwards.push_back({id, dir, go});
        RTS::RTSModule::_OnGoForward(id, dir, go);
    }
    std::optional<Relation> Last(uint32_t id) const {
        for (auto it = relations.rbegin(); it != relations.rend(); ++it) {
            if (it->id == id) return *it;
        }
        return std::nullopt;
    }
    std::vector<uint32_t> frames;
    std::vector<Relation> relations;
    std::vector<Forward> forwards;
};

std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A battle world whose battle connection talks to tools/battle-peer running the simulation's
// authority; the module steps every frame as the battle game mode does during the match.
class RTSLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(std::string(MORVANE_BATTLE_PEER_PATH).empty()) << "the battle peer was not built with the tests";
        TestSupport::FakeSocket::Register();
        NetDriver::RegisterNetClasses();
        NetDriver::RegisterBattleNetClasses();
        Raknet_LoadModule();
        NetDriver::BattleConnection::SetTimerManagerForTest(&m_timers);
        auto& ui = Morvane::Test::LuaUI::Instance();
        ui.ResetForTest();
        ui.SetLuaResult("UIManager.GetRoleID", Morvane::UI::LuaArg(std::string("role-7")));
        ui.SetLuaResult("UIManager.GetRoomID", Morvane::UI::LuaArg(std::string("room-3")));
        GameMsg::ReceiveHandlers<GameMsg::MsgDamageRecv>::Set([this](GameMsg::MsgDamageRecv& r) {
            m_released.push_back({r.msg.FrameNum, m_module.CurFrame()});
        });

        // An open map with a wall across the remote mover's way: it has to walk round it.
        std::vector<std::string> rows = TestSupport::BorderedRows(20, 12);
        for (int y = 4; y <= 8; ++y) rows[static_cast<size_t>(y)][9] = '#';
        m_strMask = m_dir.Write("mapmask/loop.mask", Bytes(TestSupport::MaskBytes(rows)));
        m_strFog = m_dir.Write("mapmask/common.fog", Bytes(RtsProto::WriteFog()));
        ASSERT_TRUE(m_peer.Start(MORVANE_BATTLE_PEER_PATH, {"--authority", m_strMask, "--timeout-ms", "120000"})) << m_peer.Error();

        Engine::WorldContext ctx = Engine::GameInstance::DefaultWorldContext();
        ctx.worldType = Engine::WorldType::Battle;
        ctx.netMode = Engine::NetMode::NM_SERVER;
        ctx.URL.host = "127.0.0.1";
        ctx.URL.port = m_peer.Port();
        ctx.settings.lobbySocketType = TestSupport::FakeSocket::kName;
        m_world = std::make_unique<Engine::World>(ctx);
        m_world->InitWorld();
        m_pConn = m_world->GetNetSystem()->GetBattleConnection();
        ASSERT_NE(m_pConn, nullptr);
        m_module.Init();
        ASSERT_TRUE(m_module.Start(m_strMask, m_strFog, ""));
        Rts_RecordPackets(true);
        Rts_TakeRecord();
    }
    void TearDown() override {
        m_module.End();
        m_module.Dispose();
        if (m_world) m_world->Cleanup();
        m_world.reset();
        NetDriver::BattleConnection::SetTimerManagerForTest(nullptr);
        GameMsg::ReceiveHandlers<GameMsg::MsgDamageRecv>::Reset();
        Morvane::Test::LuaUI::Instance().ResetForTest();
    }
    void Frame() {
        m_timers.Tick(kFrame);
        m_pConn->Tick(kFrame);
        m_module.Update(kFrame);
        ++m_nUpdates;
        // What the authority said about our mover, straight from the packets the link handed over.
        RtsRecord record = Rts_TakeRecord();
        m_nResets += record.nResetCount;
        for (const auto& bytes : record.packets) {
            auto packet = RtsProto::Decode(bytes.data(), bytes.size());
            const auto* pFrame = packet ? std::get_if<RtsProto::FramePacket>(&*packet) : nullptr;
            if (pFrame == nullptr) continue;
            for (const auto& m : pFrame->movers) {
                if (m.id == kLocal) m_serverLocal = m;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    template <class Pred>
    bool PumpUntil(Pred pred, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (pred()) return true;
            Frame();
        }
        return pred();
    }

    TestSupport::TempDir m_dir;
    std::string m_strMask, m_strFog;
    TestSupport::BattlePeerProgram m_peer;
    Engine::TimerManager m_timers;
    std::unique_ptr<Engine::World> m_world;
    NetDriver::BattleConnection* m_pConn = nullptr;
    RecordingModule m_module;
    size_t m_nUpdates = 0;
    int m_nResets = 0;  // Rts_Reset calls seen: the link's opening resets the simulation
    std::optional<RtsProto::MoverState> m_serverLocal;
    struct Released { uint32_t nStamp; uint32_t nFrameAtRelease; };
    std::vector<Released> m_released;
};

}  // namespace

TEST_F(RTSLoopback, IntentMovesOurMoverThePeerMovesTheOtherAndStampedMessagesWaitForTheirFrame) {
    ASSERT_TRUE(m_pConn->Connect());
    // Until the link's opening is handled the simulation counts frames alone, and the opening
    // resets it to frame 0: the frame record starts after that.
    ASSERT_TRUE(PumpUntil([&] { return m_nResets > 0; })) << "the link's opening was not handled";
    m_module.frames.clear();
    m_nUpdates = 0;

    // The authority's remote mover walks round the wall: its packets move it here.
    std::optional<float> firstRemoteX;
    ASSERT_TRUE(PumpUntil([&] {
        auto r = m_module.Last(kRemote);
        if (r && !firstRemoteX) firstRemoteX = r->x;
        return r && firstRemoteX && r->x > *firstRemoteX + 3.0f;
    })) << "the remote mover did not move";
    // The link's connect resets the simulation, which may come after our first updates on a
    // loaded machine: count frames from here, where the reset is surely behind us.
    m_module.frames.clear();
    m_nUpdates = 0;

    // Our intent: one move request, our mover walks at once and the authority follows it.
    ASSERT_TRUE(PumpUntil([&] { return m_module.Last(kLocal).has_value() && m_serverLocal.has_value(); }));
    const float fStartX = m_module.Last(kLocal)->x;
    EXPECT_TRUE(m_module.forwards.empty());
    m_module.GoForward(kLocal, 0.0f, true);  // along +x
    ASSERT_TRUE(PumpUntil([&] { return m_serverLocal && (m_serverLocal->flags & RtsProto::kMoverMoving) && m_serverLocal->x > fStartX + 2.0f; }))
        << "the authority never moved our mover";
    EXPECT_GT(m_module.Last(kLocal)->x, fStartX + 2.0f);
    ASSERT_EQ(m_module.forwards.size(), 1u);
    EXPECT_EQ(m_module.forwards[0].id, kLocal);
    EXPECT_TRUE(m_module.forwards[0].go);

    m_module.GoForward(kLocal, 0.0f, false);
    ASSERT_TRUE(PumpUntil([&] { return m_serverLocal && !(m_serverLocal->flags & RtsProto::kMoverMoving); }));
    ASSERT_EQ(m_module.forwards.size(), 2u);
    EXPECT_FALSE(m_module.forwards[1].go);

    // The authority stamps a damage message with its frame every ten frames: each is applied
    // only once the simulation has reported a later frame, and in the order they came.
    ASSERT_TRUE(PumpUntil([&] { return m_released.size() >= 3; })) << "no stamped message was released";
    for (size_t i = 0; i < m_released.size(); ++i) {
        EXPECT_GT(m_released[i].nFrameAtRelease, m_released[i].nStamp);
        if (i > 0) {
            EXPECT_GT(m_released[i].nStamp, m_released[i - 1].nStamp);
        }
    }

    // One frame report per update, and the frame never goes back.
    EXPECT_EQ(m_module.frames.size(), m_nUpdates);
    for (size_t i = 1; i < m_module.frames.size(); ++i) ASSERT_GE(m_module.frames[i], m_module.frames[i - 1]);
}
