#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/Vehicle.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigMap.h"
#include "config/ConfigSkills.h"
#include "util/ConstDefine.h"
#include "platform/engine/LineRenderer.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "support/ActorWorld.h"
#include "support/MaskBytes.h"
#include "world/GamePlayerState.h"
#include "world/Terrain.h"

namespace ActorTest {

// A battle world for aiming: a skills table, a terrain whose walls ('#') block, players with
// their mounts, indicator and path templates answered on request, and the casts that leave the
// local controller.
class AimWorld : public ActorWorld {
protected:
    struct Cast {
        int nSkillID;
        uint32_t nTargetID;
        Platform::Vector3 vec;
    };
    struct AssetRequest {
        int nType;
        std::string strBundle;
        Engine::Terrain::AssetDone fnDone;
    };

    void SetUp() override {
        ActorWorld::SetUp();
        Config::ConfigMap map;
        Config::ConfigMapUnit wall;
        wall.Id = 0x41;
        wall.Path = {"wall"};
        map.Data().Set(wall.Id, wall);
        tables.Files().Put("Configs/ConfigMap.bin", map.ToBytes());
        pWorld->SetTerrain(std::make_unique<Engine::Terrain>(pWorld.get()));
        pTerrain = pWorld->GetTerrain();
        pTerrain->SetAssetRequester([this](int nType, const std::string& strBundle, Engine::Terrain::AssetDone fnDone) {
            assets.push_back({nType, strBundle, std::move(fnDone)});
        });
        Engine::PlayerController::SetCastSkillSink(
            [this](const Config::ConfigSkillsUnit* pCfg, uint32_t nTarget, const Platform::Vector3& vec) {
                casts.push_back({pCfg ? pCfg->Id : -1, nTarget, vec});
            });
    }
    void TearDown() override {
        Engine::PlayerController::SetCastSkillSink(nullptr);
        pTerrain = nullptr;
        ActorWorld::TearDown();
    }

    // A fresh world for the next case of a table (tables, log and recordings start over).
    void Reset() {
        TearDown();
        models.requests.clear();
        assets.clear();
        casts.clear();
        SetUp();
    }
    void PutSkills(const std::vector<Config::ConfigSkillsUnit>& lstRows) {
        Config::ConfigSkills t;
        for (const auto& row : lstRows) t.Data().Set(row.Id, row);
        tables.Files().Put("Configs/ConfigSkills.bin", t.ToBytes());
        Engine::ConfigDataGroupBase::DisposeAll();  // read again on next use
    }
    static Config::ConfigSkillsUnit Skill(int nId, int nJoystick, int nOp, int nRange = 600, int nSize = 100) {
        Config::ConfigSkillsUnit row;
        row.Id = nId;
        row.Joysticktype = nJoystick;
        row.Optype = nOp;
        row.Range = nRange;
        row.Size = nSize;
        return row;
    }
    // rows[0] is the bottom row (z = 0); the map's corner is the origin, cells of one unit.
    bool LoadMap(const std::vector<std::string>& rows) { return pTerrain->LoadMask(TestSupport::MaskBytes(rows)); }

    // A player channel with its battle state (camp, health) and its mount at pos.
    Engine::Player* MakePlayer(uint32_t nId, uint32_t nCamp, const Platform::Vector3& pos,
                               const Platform::Quaternion& rot = Platform::Quaternion::identity) {
        Engine::Player* p = pBattle->CreateActorChannel<Engine::Player>(nId);
        p->Init<Engine::GamePlayerState>(100101, 1001, 0, nCamp, "p" + std::to_string(nId));
        p->GetPlayerState()->SetAttribute(Engine::PlayerState::kAttrMaxHealth, 100);
        p->GetPlayerState()->SetAttribute(Engine::PlayerState::kAttrHealth, 100);
        p->InitPawn<Engine::Vehicle>(pos, rot);
        return p;
    }
    Engine::PlayerController* Local() const { return pWorld->GetLocalPlayerController(); }

    // Answers every waiting model request: indicators and map elements get a renderer with a
    // material of their own, paths a line renderer.
    void AnswerModels() {
        for (auto& r : models.requests) {
            if (!r.fnDone) continue;
            auto pTemplate = Platform::SceneObject::CreateTemplate(r.strName);
            auto pMat = std::make_shared<Platform::Material>(r.strName, Platform::Shader::Fallback());
            if (r.strName.find("Path") != std::string::npos) {
                pTemplate->AddComponent<Platform::LineRenderer>(pMat);
            } else {
                pTemplate->AddComponent<Platform::Renderer>(pMat);
            }
            auto fn = std::move(r.fnDone);
            r.fnDone = nullptr;
            fn(pTemplate);
        }
    }
    void Frame(float dt = 0.033f) {
        Platform::Time::AdvanceFrame(dt);
        pWorld->Tick(dt);
    }
    static Platform::Color ColorOf(const Engine::GameActor* pActor) {
        Platform::SceneObject* pObject = pActor ? pActor->gameObj() : nullptr;
        auto* pRenderer = pObject ? pObject->GetComponentInChildren<Platform::Renderer>(true) : nullptr;
        return pRenderer && pRenderer->material() ? pRenderer->material()->GetColor(Engine::ConstDefine::COLOR_ID)
                                                  : Platform::Color(0, 0, 0, 0);
    }

    Engine::Terrain* pTerrain = nullptr;  // the world's
    std::vector<AssetRequest> assets;
    std::vector<Cast> casts;
};

}  // namespace ActorTest
