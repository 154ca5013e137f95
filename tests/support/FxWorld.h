#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "actors/FxActor.h"
#include "config/ConfigActorFacade.h"
#include "config/ConfigActorSkin.h"
#include "config/ConfigSkilleffects.h"
#include "config/ConfigSkills.h"
#include "core/TimerManager.h"
#include "platform/engine/Camera.h"
#include "support/ActorWorld.h"

namespace ActorTest {

// A battle world for effects: in-memory effect, skill, facade and skin tables, a timer manager
// of its own, and a main camera looking at the origin from above (so that points near the
// origin are in view).
class FxWorld : public ActorWorld {
protected:
    void SetUp() override {
        ActorWorld::SetUp();
        pWorld->SetTimerManager(&timers);
        pCameraObject = Platform::SceneObject::Create("MainCamera");
        pCamera = pCameraObject->AddComponent<Platform::Camera>();
        pCamera->SetMainCameraTag(true);
        pCameraObject->transform()->SetPosition(Platform::Vector3(0, 30, 0));
        pCameraObject->transform()->SetRotation(Platform::Quaternion::Euler(90, 0, 0));
    }
    void TearDown() override {
        if (pCameraObject != nullptr && !pCameraObject->IsDestroyed()) Platform::SceneObject::DestroyImmediate(pCameraObject);
        pCameraObject = nullptr;
        ActorWorld::TearDown();
    }

    static Config::ConfigSkilleffectsUnit Fx(int nId, int nType, const std::string& strPath, int nDelay = 0, int nTime = 0) {
        Config::ConfigSkilleffectsUnit row;
        row.Id = nId;
        row.Type = nType;
        row.Path = strPath;
        row.Size = 100;
        row.Delay = nDelay;
        row.Time = nTime;
        return row;
    }
    void PutEffects(const std::vector<Config::ConfigSkilleffectsUnit>& lstRows) {
        Config::ConfigSkilleffects t;
        for (const auto& row : lstRows) t.Data().Set(row.Id, row);
        tables.Files().Put("Configs/ConfigSkilleffects.bin", t.ToBytes());
    }
    void PutSkills(const std::vector<Config::ConfigSkillsUnit>& lstRows) {
        Config::ConfigSkills t;
        for (const auto& row : lstRows) t.Data().Set(row.Id, row);
        tables.Files().Put("Configs/ConfigSkills.bin", t.ToBytes());
    }
    void PutFacades(const std::vector<std::pair<int, int>>& lstEnemy) {
        Config::ConfigActorFacade t;
        for (auto [nId, nEnemy] : lstEnemy) {
            Config::ConfigActorFacadeUnit u;
            u.Id = nId;
            u.EnemyId = nEnemy;
            t.Data().Set(nId, u);
        }
        tables.Files().Put("Configs/ConfigActorFacade.bin", t.ToBytes());
    }
    // Effect skins: (source effect, skin, destination).
    void PutEffectSkins(const std::vector<std::tuple<int, int, int>>& lstSkins) {
        Config::ConfigActorSkin t;
        for (auto [nSrc, nSkin, nDest] : lstSkins) {
            Config::ConfigActorSkinUnit u;
            u.Type = 2;
            u.SrcId = nSrc;
            u.SkinId = nSkin;
            u.DestId = nDest;
            t.Data().push_back(u);
        }
        tables.Files().Put("Configs/ConfigActorSkin.bin", t.ToBytes());
    }
    // One frame of fSeconds: the clocks, the game-time timers, then the actors, as the game does.
    void Frame(float fSeconds) {
        Platform::Time::AdvanceFrame(fSeconds);
        timers.Tick(fSeconds);
        pWorld->TickActors(fSeconds);
    }
    void Frames(float fSeconds, float fStep = 0.02f) {
        const int n = static_cast<int>(fSeconds / fStep + 0.5f);
        for (int i = 0; i < n; ++i) Frame(fStep);
    }
    // An effect template: one renderer with a tinted material.
    static std::shared_ptr<Platform::SceneObject> EffectModel(const std::string& strName) {
        return MakeModel(strName, {});
    }
    // The ticking actors of that class, in tick order (moving effects and links always tick).
    template <class T>
    std::vector<T*> Ticking() const {
        std::vector<T*> lst;
        for (Engine::Actor* p = pWorld->GetTickList().Head; p != nullptr; p = p->tickFunction.Next)
            if (auto* pT = dynamic_cast<T*>(p)) lst.push_back(pT);
        return lst;
    }

    Engine::TimerManager timers;
    Platform::SceneObject* pCameraObject = nullptr;
    Platform::Camera* pCamera = nullptr;
};

}  // namespace ActorTest
