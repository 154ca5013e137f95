/*
 * Takes the battle module through its life, Init, Start with mask, fog and distance-field paths,
 * Update, End and Dispose, and checks what it hands to the frame gate, the battle socket and the
 * terrain. The fixture writes map files to a temporary folder and builds a world on fake sockets
 * when a test asks for one; a test that calls Start makes that world first. What the simulation
 * would report is fed in by calling the module's _On functions directly. The module instance, the
 * sound player and the run report are shared across tests, so they are reset or compared with
 * earlier counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/LuaUI.h"
#include "app/GameInstance.h"
#include "core/WorldContext.h"
#include "battle/BattleNetClasses.h"
#include "net/BattleConnection.h"
#include "battle/BattleSocketEventHandler.h"
#include "net/NetClasses.h"
#include "net/NetSystem.h"
#include "platform/bs/RtsPlugins.h"
#include "platform/bs/RtsProtocol.h"
#include "core/RunReport.h"
#include "support/FakeSocket.h"
#include "support/LogCapture.h"
#include "support/MaskBytes.h"
#include "support/TempDir.h"
#include "ui/UIClient.h"
#include "world/RTSModule.h"
#include "world/RTSModulePInvoke.h"
#include "world/RTSPlugins.h"
#include "world/Terrain.h"
#include "world/World.h"
#include "TerrainFixture.h"

using TestSupport::FakeSocket;
using TestSupport::LogCapture;

namespace {

std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A battle world on fake sockets, the map files in a temporary folder, and a module that
// records the callbacks it passes on.
class RTSModuleTest : public ::testing::Test {
protected:
    // The fake socket type is registered before a test can build a world, because MakeWorld picks
    // it by name.
    void SetUp() override {
        FakeSocket::Register();
        FakeSocket::ResetCounters();
        NetDriver::RegisterNetClasses();
        NetDriver::RegisterBattleNetClasses();  // the battle link's game side, as at start-up
        Morvane::Test::LuaUI::Instance().ResetForTest();
        // Twelve columns by eight rows: valid cells run from (0, 0) to (11, 7), the limits the
        // later tests probe.
        m_strMask = m_dir.Write("mapmask/m1.mask", Bytes(TestSupport::MaskBytes(TestSupport::BorderedRows(12, 8))));
        m_strFog = m_dir.Write("mapmask/common.fog", Bytes(RtsProto::WriteFog()));
        m_strSdf = (m_dir.Path() / "mapmask/m1.sdf").string();  // never written
    }
    void TearDown() override {
        if (m_world) m_world->Cleanup();
        m_world.reset();
        Morvane::Test::LuaUI::Instance().ResetForTest();
    }
    // Both links use the fake socket, so no network is touched. Assigning m_world destroys an
    // earlier world without calling Cleanup, so a test that builds several must clean each up
    // first.
    void MakeWorld(Engine::NetMode mode) {
        Engine::WorldContext ctx = Engine::GameInstance::DefaultWorldContext();
        ctx.worldType = Engine::WorldType::Battle;
        ctx.netMode = mode;
        ctx.URL.host = "127.0.0.1";
        ctx.URL.port = 5000;
        ctx.settings.lobbySocketType = FakeSocket::kName;
        ctx.settings.battleSocketType = FakeSocket::kName;
        m_world = std::make_unique<Engine::World>(ctx);
        m_world->InitWorld();
    }
    // The battle link up on its fake socket; returns the socket.
    FakeSocket* ConnectBattle() {
        // Connect comes first because the socket is read from the connection afterwards.
        // CompleteConnect plays the remote side's answer, and the Tick lets the connection act on
        // it. The cast holds only because MakeWorld chose the fake type.
        NetDriver::BattleConnection* pConn = m_world->GetNetSystem()->GetBattleConnection();
        pConn->Connect();
        FakeSocket* pSocket = static_cast<FakeSocket*>(pConn->socket());
        pSocket->CompleteConnect();
        pConn->Tick(0.016f);
        pSocket->sends.clear();
        return pSocket;
    }

    TestSupport::TempDir m_dir;
    std::string m_strMask, m_strFog, m_strSdf;
    std::unique_ptr<Engine::World> m_world;
};

}  // namespace

TEST_F(RTSModuleTest, OneInstanceAtATime) {
    LogCapture log;
    {
        RTS::RTSModule first;
        RTS::RTSModule second;
        EXPECT_EQ(RTS::RTSModule::Instance(), &first);
        EXPECT_TRUE(log.Contains("DUPLICATED RTSModule instance!!"));
    }
    EXPECT_EQ(RTS::RTSModule::Instance(), nullptr);  // dropped without Dispose: no dangling instance
    RTS::RTSModule third;
    third.Init();
    EXPECT_TRUE(RTS::RTSPlugins::Init);
    third.Dispose();
    EXPECT_FALSE(RTS::RTSPlugins::Init);
    EXPECT_EQ(RTS::RTSModule::Instance(), nullptr);
}

TEST_F(RTSModuleTest, StartStopsAtTheFirstFileItCannotUse) {
    MakeWorld(Engine::NetMode::NM_SERVER);
    // Ten bytes exist on disk, so this file passes the existence check and fails only when loaded.
    const std::string strBadMask = m_dir.Write("mapmask/bad.mask", std::string(10, '\0'));
    const std::string strBadFog = m_dir.Write("mapmask/bad.fog", "not a fog file, not a fog file.");
    struct Case { const char* strName; std::string mask, fog; const char* szLog; };
    // Each file can fail in two ways, not found or not loadable, with its own log line. The fog
    // cases pass the good mask, so Start gets beyond the mask and the fog is what stops it.
    const Case kCases[] = {
        {"empty mask path", "", m_strFog, "CheckFile Cannot find mask file "},
        {"mask too short", strBadMask, m_strFog, "Cannot load mask file "},
        {"fog missing", m_strMask, m_strMask + ".nope", "CheckFile Cannot find fog file "},
        {"fog not ours", m_strMask, strBadFog, "Cannot load fog file "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        LogCapture log;
        RTS::RTSModule module;
        module.Init();
        EXPECT_FALSE(module.Start(c.mask, c.fog, m_strSdf));
        EXPECT_TRUE(log.Contains(c.szLog));
        EXPECT_TRUE(module.OnFrameCallBack.Empty());  // the frame gate is not hooked
        // The battle then fails visibly, once, instead of waiting for frames that never come.
        module.Update(0.016f);
        module.Update(0.016f);
        size_t nNotStarted = 0;
        for (const auto& l : log.Lines()) nNotStarted += l.strText.find("RTSModule not started") != std::string::npos;
        EXPECT_EQ(nNotStarted, 1u);
        module.Dispose();
    }
}

TEST_F(RTSModuleTest, TheDistanceFieldIsLookedAtOnlyInTheTutorial) {
    for (Engine::NetMode mode : {Engine::NetMode::NM_SERVER, Engine::NetMode::NM_CLIENT}) {
        MakeWorld(mode);
        LogCapture log;
        RTS::RTSModule module;
        module.Init();
        EXPECT_TRUE(module.Start(m_strMask, m_strFog, m_strSdf));
        // Start succeeds in both modes without the file; only the client mode, the tutorial here,
        // looks for it and logs that it is absent.
        EXPECT_EQ(log.Contains("CheckFile Cannot find sdf file " + m_strSdf), mode == Engine::NetMode::NM_CLIENT);
        module.Dispose();
        m_world->Cleanup();
        m_world.reset();
    }
}

TEST_F(RTSModuleTest, FramesReachTheFrameGateUntilEnd) {
    MakeWorld(Engine::NetMode::NM_SERVER);
    ConnectBattle();
    NetDriver::BattleSocketEventHandler* pHandler = NetDriver::BattleSocketEventHandler::Of(m_world->GetNetSystem()->GetBattleConnection());
    ASSERT_NE(pHandler, nullptr);
    RTS::RTSModule module;
    module.Init();
    ASSERT_TRUE(module.Start(m_strMask, m_strFog, m_strSdf));
    std::vector<uint32_t> seen;
    int nOwner = 0;
    module.RegisterOnFrameCallBack(&nOwner, [&](uint32_t f) { seen.push_back(f); });

    // 16 ms a frame: the 33.3 ms logic frame is passed on the third update, not the second.
    module.Update(0.016f);
    module.Update(0.016f);
    // Two updates add up to 32 ms, short of 33.3; the third makes 48 ms and passes one logic
    // frame.
    EXPECT_EQ(module.CurFrame(), 0u);
    module.Update(0.016f);
    EXPECT_EQ(module.CurFrame(), 1u);
    // The registered callback ran once per update, three times, although only one logic frame has
    // passed.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(pHandler->CurrentFrame(), 1);
    for (int i = 0; i < 10; ++i) module.Update(0.016f);
    EXPECT_EQ(pHandler->CurrentFrame(), module.CurFrame());

    // End unhooks the frame gate but leaves the module counting and this test's own callback
    // registered, so the two frame numbers drift apart from here.
    module.End();
    const int64_t nGateFrame = pHandler->CurrentFrame();
    for (int i = 0; i < 10; ++i) module.Update(0.016f);
    EXPECT_EQ(pHandler->CurrentFrame(), nGateFrame);  // the gate no longer hears frames...
    EXPECT_GT(static_cast<int64_t>(module.CurFrame()), nGateFrame);  // ...the module still does
    EXPECT_EQ(seen.size(), 23u);
    module.Dispose();
    EXPECT_EQ(Rtsmap_GetInstance(), nullptr);
}

TEST_F(RTSModuleTest, GoForwardBecomesAMoveOrHoldRequestOnlyWhileConnected) {
    MakeWorld(Engine::NetMode::NM_SERVER);
    FakeSocket* pSocket = ConnectBattle();
    RTS::RTSModule module;
    // Neither Init nor Start has run: these requests need the connected battle link, not a running
    // simulation.
    module._OnGoForward(7, 1.5f, true);
    module._OnGoForward(7, 1.5f, false);
    ASSERT_EQ(pSocket->sends.size(), 2u);
    // The message id is a little-endian 16-bit number at bytes 2 and 3: 0x2C, 0x27 gives 44 + 39 *
    // 256 = 10028. A packet under four bytes yields 0 and so fails the comparison.
    auto id = [](const std::vector<uint8_t>& b) { return b.size() >= 4 ? b[2] | (b[3] << 8) : 0; };
    EXPECT_EQ(id(pSocket->sends[0]), 10028);
    EXPECT_EQ(id(pSocket->sends[1]), 10029);
    pSocket->SetConnected(false);  // a reconnect is under way
    module._OnGoForward(7, 2.0f, true);
    EXPECT_EQ(pSocket->sends.size(), 2u);
}

TEST_F(RTSModuleTest, MapChangesOutsideTheMapOrNotFiniteAreDropped) {
    MakeWorld(Engine::NetMode::NM_SERVER);
    RTS::RTSModule module;
    module.Init();
    ASSERT_TRUE(module.Start(m_strMask, m_strFog, m_strSdf));
    const float fNan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* strName; std::function<void()> fn; bool bDropped; };
    // With 12 by 8 cells, 11 and 7 are the last valid indices, so 12 and 8 are each the first
    // value outside. The area arguments are left, right, top, bottom. NaN and infinity are tried
    // separately because NaN makes every ordered comparison false, which a plain bounds test can
    // miss.
    const Case kCases[] = {
        {"inside", [&] { module._OnRemoveMask(11, 7); }, false},
        {"x past the width", [&] { module._OnRemoveMask(12, 0); }, true},
        {"y past the height", [&] { module._OnRemoveMask(0, 8); }, true},
        {"finite area", [&] { module._OnSetSafeArea(1, 5, 6, 2); }, false},
        {"area not a number", [&] { module._OnSetSafeArea(1, fNan, 6, 2); }, true},
        {"area infinite", [&] { module._OnSetSafeArea(-std::numeric_limits<float>::infinity(), 5, 6, 2); }, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        LogCapture log;
        c.fn();
        EXPECT_EQ(log.Contains("dropped"), c.bDropped);
    }
    module.Dispose();
}

TEST_F(RTSModuleTest, CallbacksAfterDisposeAreDroppedAndTheLogHookFilters) {
    RTS::RTSModule module;
    ASSERT_FALSE(RTS::RTSModulePInvoke::Init(nullptr));
    ASSERT_TRUE(RTS::RTSModulePInvoke::Init(&module));
    // The pointer is copied out before Dispose, as a library that was handed the callback would
    // keep it.
    RtsFrameCallBack frame = RTS::RTSModulePInvoke::_frame;
    frame(5);
    EXPECT_EQ(module.CurFrame(), 5u);
    module.Dispose();
    frame(9);  // a library still holding the address after the battle
    EXPECT_EQ(module.CurFrame(), 5u);

    LogCapture log;
    // Types 1 to 3 are swallowed and 4 gets through. The hook works with no module bound, since
    // Dispose has already run.
    for (uint32_t type : {1u, 2u, 3u}) RTS::RTSModulePInvoke::_OnLog("chatter", type);
    EXPECT_EQ(log.Count(), 0u);
    RTS::RTSModulePInvoke::_OnLog("it broke", 4);
    EXPECT_TRUE(log.Contains("it broke"));
}

TEST_F(RTSModuleTest, TheWorldsTerrainTakesTheMaskFirst) {
    MakeWorld(Engine::NetMode::NM_SERVER);
    // The terrain has to be in the world before Start, which hands it the mask; its 12 by 8 size
    // below comes from that file.
    m_world->SetTerrain(std::make_unique<Engine::Terrain>(m_world.get()));
    Engine::Terrain* pTerrain = m_world->GetTerrain();
    RTS::RTSModule module;
    module.Init();
    ASSERT_TRUE(module.Start(m_strMask, m_strFog, m_strSdf));
    EXPECT_EQ(pTerrain->Width(), 12);
    EXPECT_EQ(pTerrain->Height(), 8);
    module.Dispose();

    // A mask the terrain refuses stops the battle before the simulation walks it.
    const std::string strWide = m_dir.Write("mapmask/wide.mask", Bytes(TestSupport::MaskBytes(TestSupport::BorderedRows(5000, 2))));
    LogCapture log;
    RTS::RTSModule refused;
    refused.Init();
    // The file is well formed, 5000 cells wide and 2 high, so Start gets as far as the terrain and
    // fails on its refusal.
    EXPECT_FALSE(refused.Start(strWide, m_strFog, m_strSdf));
    EXPECT_EQ(pTerrain->Width(), 12) << "the old grid is kept";
    refused.Dispose();
}

// The simulation opens walls and shrinks the safe area; only the terrain makes either visible.
TEST_F(RTSModuleTest, OpenedWallsAndTheSafeAreaReachTheTerrain) {
    TestSupport::ScopedConfigFiles files;
    files.Files().Put("Configs/ConfigMap.bin", TerrainTest::MapTable());
    Engine::Terrain::SetSoundPlayer([](int, bool) {});
    // The top row is the largest z, so the wall in row index 5 of 8 lies at z = 8 - 1 - 5 = 2, in
    // column x = 3.
    const std::vector<std::string> rows{"............", "............", "............", "............",
                                        "............", "...#........", "............", "............"};
    const std::string strMask = m_dir.Write("mapmask/walls.mask", Bytes(TerrainTest::MaskBytes(rows)));
    MakeWorld(Engine::NetMode::NM_SERVER);
    // The requester never answers, so no model arrives and the checks rest on the cell data alone.
    m_world->SetModelRequester([](int, const std::string&, int, Engine::ModelLoadDone) {});
    m_world->SetTerrain(std::make_unique<Engine::Terrain>(m_world.get()));
    Engine::Terrain* pTerrain = m_world->GetTerrain();
    RTS::RTSModule module;
    module.Init();
    ASSERT_TRUE(module.Start(strMask, m_strFog, m_strSdf));
    // Cells are stored column by column, x * height + z: 3 * 8 + 2 = 26. The point (3.5, 2.5) used
    // below is the centre of that cell.
    const int nWall = 3 * pTerrain->Height() + 2;
    ASSERT_NE(pTerrain->GetUnit(nWall), nullptr);
    ASSERT_NE(pTerrain->GetUnit(nWall)->Element(), nullptr) << "the mask the module loaded reached the terrain";
    ASSERT_FALSE(pTerrain->IsCanWalk(Platform::Vector3(3.5f, 0, 2.5f)));
    Engine::RunReport& report = Engine::RunReport::Instance();
    // The report outlives a single test, so the counts are compared with these starting values.
    const int nWalls = report.Counted("wall opened"), nAreas = report.Counted("safe area set");

    module._OnRemoveMask(3, 2);
    EXPECT_TRUE(pTerrain->GetUnit(nWall)->destroyed);
    EXPECT_TRUE(pTerrain->IsCanWalk(Platform::Vector3(3.5f, 0, 2.5f)));
    EXPECT_EQ(report.Counted("wall opened"), nWalls + 1);
    module._OnRemoveMask(4, 2);  // an empty cell: nothing to open
    EXPECT_EQ(report.Counted("wall opened"), nWalls + 1);

    module._OnSetSafeArea(1, 9, 6, 2);
    ASSERT_TRUE(pTerrain->LastSafeArea().has_value());
    EXPECT_EQ(pTerrain->LastSafeArea()->fLeft, 1.f);
    EXPECT_EQ(pTerrain->LastSafeArea()->fRight, 9.f);
    EXPECT_EQ(pTerrain->LastSafeArea()->fTop, 6.f);
    EXPECT_EQ(pTerrain->LastSafeArea()->fBottom, 2.f);
    EXPECT_EQ(report.Counted("safe area set"), nAreas + 1);
    // A server's bound far past the map is taken at the map's border (12 x 8 cells from 0, 0).
    module._OnSetSafeArea(5, 99999999999.f, 5, -99999999999.f);
    ASSERT_TRUE(pTerrain->LastSafeArea().has_value());
    EXPECT_EQ(pTerrain->LastSafeArea()->fRight, 12.f);
    EXPECT_EQ(pTerrain->LastSafeArea()->fBottom, 0.f);
    module.Dispose();
    Engine::Terrain::SetSoundPlayer(nullptr);
}
