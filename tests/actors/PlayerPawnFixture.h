#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actors/FxActor.h"
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/PlayerPawn.h"
#include "actors/PlayerPawnPosPath.h"
#include "actors/SkillFootIndicator.h"
#include "config/ConfigSkills.h"
#include "config/ConfigStatesSkillTip.h"
#include "platform/engine/Time.h"
#include "support/ActorWorld.h"
#include "world/GamePlayerState.h"
#include "world/MapFiles.h"
#include "world/Terrain.h"

namespace PawnTest {

// A battle world with participants whose pawns are plain PlayerPawns, and recording stand-ins
// for the effect factory, effect colours, the cast check, the proximity query and the battle
// mode. Frames advance the clocks by hand.
class PlayerPawnWorld : public ActorTest::ActorWorld {
protected:
    struct Spawned {
        Engine::PawnFxSpawn spawn;
        Engine::ActorHandle fx;
    };

    void SetUp() override {
        ActorWorld::SetUp();
        Engine::PlayerPawnHooks h;
        h.fnSpawnFx = [this](Engine::World& w, const Engine::PawnFxSpawn& s) -> Engine::FxActor* {
            // The ring asks for its own class, as the program's factory makes it.
            const std::string strPath = "fx/" + std::to_string(s.nEffectId);
            Engine::FxActor* pFx = s.bFootIndicator ? w.SpawnActor<Engine::SkillFootIndicator>(strPath, s.position, s.rotation)
                                                    : w.SpawnActor<Engine::FxActor>(strPath, s.position, s.rotation);
            lstSpawned.push_back({s, Engine::ActorHandle(pFx)});
            return pFx;
        };
        h.fnTintFx = [this](Engine::FxActor& fx, const Platform::Color& c) { mapTint[&fx] = c; };
        h.fnCanCastSkill = [this](Engine::PlayerController&, uint32_t n) { return n == 0 ? bHeroReady : n == 2 ? bBigReady : true; };
        h.fnIsClosedToTeamatePlayer = [this](Engine::World&, const Platform::Vector3& p, float d) {
            return bFriend && Platform::Vector3::Distance(p, friendPos) <= d;
        };
        h.fnIsObserveTarget = [this](Engine::World&, Engine::Controller*) { return bObserved; };
        h.fnOnPlayerPawnDead = [this](Engine::World&, Engine::PlayerPawn* p, float) { lstDead.push_back(p); };
        h.fnOnPlayerPawnAlive = [this](Engine::World&, Engine::PlayerPawn* p) { lstAlive.push_back(p); };
        Engine::PlayerPawn::SetHooks(std::move(h));
        Platform::Time::AdvanceFrame(1.f);  // clocks away from 0, which the grass timer reads as "not in grass"
    }
    void TearDown() override {
        Engine::PlayerPawn::SetHooks({});
        ActorWorld::TearDown();
    }

    // Actors row of a participant look: model "look<id>", a ring, optional extras.
    static Config::ConfigActorsUnit PawnRow(int nId, int nType) {
        Config::ConfigActorsUnit row = ActorRow(nId, "look" + std::to_string(nId), nType);
        row.Indicator = 1;
        row.ActorSize = 50;
        row.ViewDistance = 300;
        return row;
    }
    // A player (channel, state, pawn and controller) with the look nLook, its model bound.
    Engine::PlayerPawn* MakePawn(uint32_t nId, uint32_t nCamp, int nLook, bool bModel = true) {
        auto* pPlayer = pBattle->CreateActorChannel<Engine::Player>(nId);
        pPlayer->Init<Engine::GamePlayerState>(static_cast<uint32_t>(nLook), static_cast<uint32_t>(nLook), 0, nCamp, "");
        auto* pPawn = pPlayer->InitPawn<Engine::PlayerPawn>(Platform::Vector3(3, 0, 3), Platform::Quaternion::identity);
        if (pPawn != nullptr && bModel) AnswerModel(pPawn->GetName());
        return pPawn;
    }
    void AnswerModel(const std::string& strName, std::vector<std::string> lstBones = {"dummy_head_0", "dummy_foot_0"}) {
        models.Answer(strName, ActorTest::MakeModel(strName, lstBones));
    }
    // One frame of dt seconds on every clock, then the pawn's tick.
    void Frame(Engine::PlayerPawn* p, float dt) {
        Platform::Time::AdvanceFrame(dt);
        p->Tick(dt);
    }
    std::vector<Engine::FxActor*> SpawnedOf(int nEffectId) const {
        std::vector<Engine::FxActor*> lst;
        for (const Spawned& s : lstSpawned)
            if (s.spawn.nEffectId == nEffectId) lst.push_back(s.fx.GetAs<Engine::FxActor>());
        return lst;
    }
    // The latest effect of that id still alive.
    Engine::FxActor* LiveFx(int nEffectId) const {
        for (size_t i = lstSpawned.size(); i-- > 0;)
            if (lstSpawned[i].spawn.nEffectId == nEffectId) return lstSpawned[i].fx.GetAs<Engine::FxActor>();
        return nullptr;
    }
    // A terrain from rows of characters ('.' ground, '"' grass), the top row (largest z) first.
    void MakeTerrain(const std::vector<std::string>& rows) {
        Engine::MapFiles::Mask m;
        m.width = static_cast<int>(rows[0].size());
        m.height = static_cast<int>(rows.size());
        m.tileSize = 1;
        m.rtX = static_cast<float>(m.width);
        m.rtY = static_cast<float>(m.height);
        m.cells.resize(static_cast<size_t>(m.width) * m.height);
        for (int x = 0; x < m.width; ++x)
            for (int z = 0; z < m.height; ++z)
                m.cells[static_cast<size_t>(x) * m.height + z] =
                    rows[static_cast<size_t>(m.height - 1 - z)][static_cast<size_t>(x)] == '"' ? 0x61 : 0;
        pWorld->SetTerrain(std::make_unique<Engine::Terrain>(pWorld.get()));
        pWorld->GetTerrain()->SetAssetRequester([](int, const std::string&, Engine::Terrain::AssetDone) {});
        ASSERT_TRUE(pWorld->GetTerrain()->LoadMask(Engine::MapFiles::WriteMask(m)));
    }

    std::vector<Spawned> lstSpawned;
    std::map<const Engine::FxActor*, Platform::Color> mapTint;
    bool bHeroReady = false;
    bool bBigReady = false;
    bool bFriend = false;
    Platform::Vector3 friendPos;
    bool bObserved = false;
    std::vector<Engine::PlayerPawn*> lstDead;
    std::vector<Engine::PlayerPawn*> lstAlive;
};

}  // namespace PawnTest
