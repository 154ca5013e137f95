#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "support/LuaUI.h"
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/Vehicle.h"
#include "config/ConfigActorFacade.h"
#include "config/ConfigActors.h"
#include "config/ConfigMapOverview.h"
#include "app/GameInstance.h"
#include "net/BattleConnection.h"
#include "battle/BattleSocketEventHandler.h"
#include "net/NetClasses.h"
#include "net/NetSystem.h"
#include "platform/bs/RtsPlugins.h"
#include "platform/bs/RtsProtocol.h"
#include "platform/engine/Time.h"
#include "support/ActorWorld.h"
#include "battle-peer/BattlePeer.h"
#include "support/FakeConfigFileSource.h"
#include "support/FakeSocket.h"
#include "support/LogCapture.h"
#include "support/MaskBytes.h"
#include "support/ResourceEnv.h"
#include "ui/UIClient.h"
#include "world/BattleGameMode.h"
#include "world/World.h"

namespace BattleTest {

// A battle world made by the game instance as a battle is entered: the map's files in the
// update folder, in-memory tables, fake sockets for both links, models answered by the test.
// Map 42 uses the mask "m1"; the mount 100101 has the actors row 1001, the hero 200101 the row 2001.
class BattleWorld : public ::testing::Test {
protected:
    static constexpr int kMapID = 42;

    void SetUp() override {
        TestSupport::FakeSocket::Register();
        TestSupport::FakeSocket::ResetCounters();
        NetDriver::RegisterNetClasses();
        Morvane::Test::LuaUI::Instance().ResetForTest();
        auto Bytes = [](const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); };
        env.WriteUpdate("mapmask/m1.mask", Bytes(TestSupport::MaskBytes(TestSupport::BorderedRows(40, 40))));
        env.WriteUpdate("mapmask/m1.sdf", "distance field");
        env.WriteUpdate("mapmask/common.fog", Bytes(RtsProto::WriteFog()));
        PutMap(kMapID, "m1");
        PutTable<Config::ConfigActors>("ConfigActors", std::vector<Config::ConfigActorsUnit>{ActorRow(1001, "Character/Mount", 2), ActorRow(2001, "Character/Hero", 1),
                                                         ActorRow(3001, "Character/Monster", 3), ActorRow(3002, "Character/Enemy", 3)});
    }
    void TearDown() override {
        Engine::GameInstance::ResetForTest();
        Morvane::Test::LuaUI::Instance().ResetForTest();
    }

    template <class Table, class Row>
    void PutTable(const std::string& strName, const std::vector<Row>& lstRows) {
        Table t;
        for (const Row& row : lstRows) t.Data().Set(row.Id, row);
        tables.Files().Put("Configs/" + strName + ".bin", t.ToBytes());
    }
    void PutMap(int nId, const std::string& strMask) {
        Config::ConfigMapOverviewUnit row;
        row.Id = nId;
        row.Mask = strMask;
        PutTable<Config::ConfigMapOverview>("ConfigMapOverview", std::vector<Config::ConfigMapOverviewUnit>{row});
    }
    static Config::ConfigActorsUnit ActorRow(int nId, const std::string& strModel, int nType) {
        Config::ConfigActorsUnit row;
        row.Id = nId;
        row.Model = strModel;
        row.ActorType = nType;
        return row;
    }

    // Switches the game instance to a battle world of the mode's class and the net mode.
    Engine::World* Enter(const char* szMode, Engine::NetMode mode, int nMapID = kMapID) {
        Engine::WorldContext ctx = Engine::GameInstance::DefaultWorldContext();
        ctx.worldType = Engine::WorldType::Battle;
        ctx.netMode = mode;
        ctx.URL = Engine::FURL{"127.0.0.1", 5000, szMode, nMapID, false, 0};
        return EnterContext(ctx);
    }
    // Switches to the world of ctx with both links on fake sockets and models from the fixture.
    Engine::World* EnterContext(Engine::WorldContext ctx) {
        ctx.settings.lobbySocketType = TestSupport::FakeSocket::kName;
        ctx.settings.battleSocketType = TestSupport::FakeSocket::kName;
        Engine::GameInstance::Instance().SwitchWorld(ctx);
        Engine::World* pWorld = World();
        if (pWorld != nullptr) pWorld->SetModelRequester(models.Requester());
        return pWorld;
    }
    static Engine::World* World() { return Engine::GameInstance::Instance().GetWorld(); }
    static BattleGameMode* Mode() { return World() ? World()->GetBattleGameMode() : nullptr; }
    static NetDriver::BattleConnection* Battle() {
        return World() && World()->GetNetSystem() ? World()->GetNetSystem()->GetBattleConnection() : nullptr;
    }
    // The battle link of an online battle up on its fake socket, its opening handled (the
    // simulation reset) and its opening sends forgotten.
    static TestSupport::FakeSocket* ConnectBattle() {
        NetDriver::BattleConnection* pConn = Battle();
        if (pConn == nullptr) return nullptr;
        auto* pSocket = dynamic_cast<TestSupport::FakeSocket*>(pConn->socket());
        if (pSocket == nullptr) return nullptr;
        Rts_TakeRecord();
        pSocket->CompleteConnect();
        int nResets = 0;
        for (int i = 0; i < 200 && nResets == 0; ++i) {  // the opening waits for a game-time timer
            Frame();
            nResets += Rts_TakeRecord().nResetCount;
        }
        if (nResets == 0) ADD_FAILURE() << "the battle link's opening was not handled";
        pSocket->sends.clear();
        return pSocket;
    }
    // One frame of the game instance: timers, then the world (link, mode, actors).
    static void Frame(float fDelta = 0.016f) {
        Platform::Time::AdvanceFrame(fDelta);
        Engine::GameInstance::Instance().Tick();
    }
    // One packet from the server through the battle handler's read path, applied in the next
    // frame.
    static void Receive(int nId, const std::vector<uint8_t>& body) {
        const std::vector<uint8_t> packet = TestSupport::BattlePeer::Frame(nId, body);
        NetDriver::BattleSocketEventHandler::Of(Battle())->OnRead(packet.data(), static_cast<int>(packet.size()), static_cast<uint16_t>(nId));
        Frame();
    }
    template <class T>
    static void Receive(int nId, const T& msg) { Receive(nId, T::SerializeToBytes(msg)); }
    // Frames until pred holds, at most nMaxFrames; the result of pred.
    template <class Pred>
    static bool FramesUntil(Pred pred, int nMaxFrames, float fDelta = 0.016f) {
        for (int i = 0; i < nMaxFrames && !pred(); ++i) Frame(fDelta);
        return pred();
    }
    // Answers every waiting model request with a model that has an animator.
    void AnswerModels() {
        for (size_t i = 0; i < models.requests.size(); ++i) {
            auto& r = models.requests[i];
            if (!r.fnDone) continue;
            auto fn = std::move(r.fnDone);
            r.fnDone = nullptr;
            fn(ActorTest::MakeModel(r.strName, {"dummy_seat01"}));
        }
    }
    // A player with mount 100101 and hero 200101, as the server's hero message makes one.
    static Engine::Vehicle* MakePlayer(uint32_t nId, uint32_t nCamp, const Platform::Vector3& pos = Platform::Vector3::zero) {
        return World()->CreatePlayer(nId, nCamp, "p" + std::to_string(nId), pos, Platform::Quaternion::identity, 100101, 0,
                                     200101, 0, 800, 1000, 1);
    }
    static Engine::PlayerController* ControllerOf(uint32_t nId) {
        auto* pPlayer = World()->GetActorChannel<Engine::Player>(nId);
        return pPlayer ? pPlayer->GetPlayerController() : nullptr;
    }

    // The battle messages a fake socket was handed: id and body.
    struct Sent { int nId; std::vector<uint8_t> body; };
    static std::vector<Sent> Messages(const TestSupport::FakeSocket* pSocket, int nOnlyId = 0) {
        std::vector<Sent> lst;
        if (pSocket == nullptr) return lst;
        for (const auto& b : pSocket->sends) {
            if (b.size() < 4) continue;
            const int nId = b[2] | (b[3] << 8);
            if (nOnlyId != 0 && nId != nOnlyId) continue;
            lst.push_back(Sent{nId, std::vector<uint8_t>(b.begin() + 4, b.end())});
        }
        return lst;
    }
    static std::vector<Morvane::Test::LuaCall> Commands(const std::string& strCmd) {
        return Morvane::Test::LuaUI::Instance().CommandsNamed(strCmd);
    }
    // The interface commands since the last call whose name starts with strPrefix, as
    // "Name(arg, arg, ...)"; the record is cleared.
    static std::vector<std::string> Told(const std::string& strPrefix = "Cmd") {
        std::vector<std::string> lst;
        for (const auto& call : Morvane::Test::LuaUI::Instance().Calls()) {
            if (call.CommandName().rfind(strPrefix, 0) == 0) lst.push_back(call.Describe());
        }
        Morvane::Test::LuaUI::Instance().ClearCalls();
        return lst;
    }

    TestSupport::ResourceEnv env;          // first: folders, engine and VersionManager
    TestSupport::ScopedConfigFiles tables;
    TestSupport::LogCapture log;
    ActorTest::ModelQueue models;
};

}  // namespace BattleTest
