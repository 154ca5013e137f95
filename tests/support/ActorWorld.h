#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/LuaUI.h"
#include "config/ConfigActors.h"
#include "config/ConfigPetInfo.h"
#include "config/ConfigStates.h"
#include "net/BattleConnection.h"
#include "net/NetSystem.h"
#include "platform/engine/Animator.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "support/FakeConfigFileSource.h"
#include "support/LogCapture.h"
#include "ui/UIClient.h"
#include "world/World.h"

namespace ActorTest {

// Holds the world's model requests until the test answers them, so a test picks the order in
// which models arrive.
struct ModelQueue {
    struct Request { std::string strName; Engine::ModelLoadDone fnDone; };
    std::vector<Request> requests;
    Engine::ModelRequester Requester() {
        return [this](int, const std::string& strName, int, Engine::ModelLoadDone fnDone) {
            requests.push_back(Request{strName, std::move(fnDone)});
        };
    }
    // Answers the latest request for that model name; false when none waits.
    bool Answer(const std::string& strName, std::shared_ptr<Platform::SceneObject> pTemplate) {
        for (size_t i = requests.size(); i-- > 0;) {
            if (requests[i].strName != strName || !requests[i].fnDone) continue;
            auto fn = std::move(requests[i].fnDone);
            requests[i].fnDone = nullptr;
            fn(std::move(pTemplate));
            return true;
        }
        return false;
    }
};

// A character model: an animator on the root, a renderer with a tinted material on a child,
// and the named bones as direct children.
inline std::shared_ptr<Platform::SceneObject> MakeModel(const std::string& strName, const std::vector<std::string>& lstBones,
                                                        bool bTint = true) {
    auto pModel = Platform::SceneObject::CreateTemplate(strName);
    pModel->AddComponent<Platform::Animator>();
    Platform::SceneObject* pBody = Platform::SceneObject::Create("body", pModel->transform());
    auto pMaterial = std::make_shared<Platform::Material>("char", Platform::Shader::Fallback());
    if (bTint) pMaterial->SetColor("_TintColor", Platform::Color(0.1f, 0.2f, 0.3f, 0.8f));
    pBody->AddComponent<Platform::Renderer>(pMaterial);
    for (const std::string& strBone : lstBones) {
        Platform::SceneObject* pBone = Platform::SceneObject::Create(strBone, pModel->transform());
        pBone->transform()->SetLocalPosition(Platform::Vector3(0, 1.5f, 0));
    }
    return pModel;
}

// A battle world with its battle connection, in-memory tables and a recording interface.
class ActorWorld : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::FrameDriver::ResetForTest();
        Platform::Time::Reset();
        Morvane::Test::LuaUI::Instance().ResetForTest();
        Engine::WorldContext ctx;
        ctx.worldType = Engine::WorldType::Battle;
        pWorld = std::make_unique<Engine::World>(ctx);
        pWorld->SetModelRequester(models.Requester());
        pWorld->InitWorld();
        auto pConn = std::make_unique<NetDriver::BattleConnection>(pWorld.get());
        pBattle = pConn.get();
        pWorld->GetNetSystem()->SetBattleConnectionForTest(std::move(pConn));
    }
    void TearDown() override {
        pBattle = nullptr;
        if (pWorld) pWorld->Cleanup();
        pWorld.reset();
        Morvane::Test::LuaUI::Instance().ResetForTest();
        Platform::FrameDriver::ResetForTest();
        Platform::Time::Reset();
    }
    // Installs the actors table (and, when given, the pet table) before first use.
    void PutActors(const std::vector<Config::ConfigActorsUnit>& lstRows) {
        Config::ConfigActors t;
        for (const auto& row : lstRows) t.Data().Set(row.Id, row);
        tables.Files().Put("Configs/ConfigActors.bin", t.ToBytes());
    }
    void PutPets(const std::vector<Config::ConfigPetInfoUnit>& lstRows) {
        Config::ConfigPetInfo t;
        for (const auto& row : lstRows) t.Data().Set(row.Id, row);
        tables.Files().Put("Configs/ConfigPetInfo.bin", t.ToBytes());
    }
    void PutStates(const std::vector<Config::ConfigStatesUnit>& lstRows) {
        Config::ConfigStates t;
        for (const auto& row : lstRows) t.Data().Set(row.Id, row);
        tables.Files().Put("Configs/ConfigStates.bin", t.ToBytes());
    }
    static Config::ConfigActorsUnit ActorRow(int nId, const std::string& strModel, int nType) {
        Config::ConfigActorsUnit row;
        row.Id = nId;
        row.Model = strModel;
        row.ActorType = nType;
        return row;
    }
    std::vector<Morvane::Test::LuaCall> Commands(const std::string& strCmd) const {
        return Morvane::Test::LuaUI::Instance().CommandsNamed(strCmd);
    }

    TestSupport::LogCapture log;  // also keeps the battle world's missing socket classes off stderr
    TestSupport::ScopedConfigFiles tables;
    ModelQueue models;
    std::unique_ptr<Engine::World> pWorld;
    NetDriver::BattleConnection* pBattle = nullptr;
};

}  // namespace ActorTest
