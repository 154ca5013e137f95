/*
 * Shows hero, creature and effect previews in interface holders and follows each object from
 * request to release. Battle models are requested from the world and answered by hand through the
 * queue, so a test decides when a load ends; high-detail models and effects come from bundles on
 * disk and arrive as frames are pumped. The results are read from the holder, its wrapper or stage
 * unit, and the callbacks collected in Calls. Pools, cached prefabs and stencil ids are static, so
 * every test starts and ends with a cleanup. The second fixture repeats the main paths from Lua.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/GameInstance.h"
#include "config/ConfigActors.h"
#include "platform/engine/Animation.h"
#include "platform/engine/Animator.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/BundleWriter.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/lua/LuaState.h"
#include "platform/uikit/DisplayObject.h"
#include "platform/uikit/GObject.h"
#include "resources/ModelManager.h"
#include "support/ActorWorld.h"
#include "support/FakeConfigFileSource.h"
#include "support/MathExpect.h"
#include "support/ModelTicker.h"
#include "support/ResourceEnv.h"
#include "ui/LuaExports.h"
#include "ui/PreviewFixture.h"
#include "ui/UIClient.h"
#include "ui/UIEffect.h"
#include "ui/UIModel.h"
#include "core/RunReport.h"
#include "ui/UIRenderTexture.h"
#include "ui/UIRenderTextureUnit.h"
#include "world/World.h"

using Morvane::UI::UIClient;
using Morvane::UI::UIEffect;
using Morvane::UI::UIModel;
using Morvane::UI::UIModelHero;
using Morvane::UI::UIModelMorvane;
using Platform::SceneObject;
using Platform::Vector3;

namespace {

// Load type that shows the object inside the holder itself, through a wrapper.
constexpr int kNormal = 0;
// Load type that puts the object on the render stage, in a unit belonging to the holder.
constexpr int kTexture = 1;

// What a loaded callback was given, call by call.
struct Calls {
    // An empty list means the callback never ran; a null entry means it ran and the load ended
    // with no object. The tests rely on that difference.
    std::vector<SceneObject*> lst;
    UIClient::ObjectLoaded Fn() {
        // The callback keeps a plain pointer to this object, so a Calls must live until its load
        // has ended or been dropped.
        return [this](SceneObject* p) { lst.push_back(p); };
    }
};

// A model prefab: an animator on the root, a drawn "body", and the bones named.
std::string ModelJson(const std::string& strName, const std::vector<std::string>& lstBones = {}) {
    std::string s = R"({"name": ")" + strName + R"(", "components": [{"type": "Animator"}], "children": [)" +
                    R"({"name": "body", "components": [{"type": "Renderer", "materials": [{"name": "char"}]}]})";
    // Each bone brings its own leading comma, which works because "body" is always the first
    // child. With dummy_seat01 the children become body and dummy_seat01.
    for (const std::string& strBone : lstBones) s += R"(, {"name": ")" + strBone + R"("})";
    return s + "]}";
}

// Previews over a battle world (battle models, answered by the test), the model manager over a
// package of high-detail models and interface effects, the actors table and the stage.
class UIModelTest : public PreviewTest::StageFixture {
protected:
    void SetUp() override {
        PreviewTest::StageFixture::SetUp();
        Engine::GameInstance::RegisterComponents();
        // These caches are static, so leftovers of an earlier test would otherwise satisfy a load
        // that this test expects to run.
        UIModel::Cleanup();
        UIEffect::Cleanup();

        env.WritePackageBundle("android/model/model", Platform::BundleWriter("model").AddManifest({}));
        env.WritePackageBundle("android/model/shader/shader.bin", Platform::BundleWriter("shader/shader.bin").AddShader("Custom/Glow"));
        for (const auto& [strName, lstBones] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"Hero001", {}}, {"Hero002", {}}, {"Morvane002", {"dummy_seat01"}}, {"Morvane003", {"dummy_foot_0"}}}) {
            // Bundle names are lower case while the prefab inside keeps its spelling: Hero001 lies
            // in characterhigh/hero001.bin.
            const std::string strBundle = "characterhigh/" + Lower(strName) + ".bin";
            env.WritePackageBundle("android/model/" + strBundle, Platform::BundleWriter(strBundle).AddPrefab(strName, ModelJson(strName, lstBones)));
        }
        env.WritePackageBundle("android/model/effect/ui/glow.bin",
                               Platform::BundleWriter("effect/ui/glow.bin").AddPrefab("Glow", R"({"name": "Glow"})"));
        models = std::make_shared<Engine::ModelManager>();
        models->Init();
        models->InitManifest();
        // The manager is not a scene object, so a component ties it to the frames that the tests
        // pump.
        Platform::SceneObject::Create("Ticker")->AddComponent<TestSupport::ModelTicker>()->wpModels = models;
        models->LoadCommonRes();
        ASSERT_TRUE(PumpUntil([&] { return models->State() == Engine::STATE_LOADNORMAL; }));

        // The key is the id divided by 100, so hero 101 reads row 1 and creature 501 row 5. Row -1
        // serves the truncation test, and row 7 repeats the model name of row 1, so that one name
        // can be asked for as hero and as creature.
        PutActors({Row(1, "Hero001"), Row(2, "Hero002"), Row(5, "Morvane002"), Row(6, "Morvane003"), Row(-1, "Morvane002"),
                   Row(7, "Hero001")});
        NewWorld();
    }
    // A fresh battle world: an empty model cache, so battle models are asked for again.
    void NewWorld() {
        // The old world is cleaned up explicitly because the assignment below builds the new world
        // before it destroys the old one. Its open requests are forgotten too, so a later answer
        // cannot go to it.
        if (pWorld) pWorld->Cleanup();
        queue.requests.clear();
        Engine::WorldContext ctx;
        ctx.worldType = Engine::WorldType::Battle;
        pWorld = std::make_unique<Engine::World>(ctx);
        // Set before InitWorld, so that the world never runs without somebody to take its model
        // requests.
        pWorld->SetModelRequester(queue.Requester());
        pWorld->InitWorld();
    }
    // Previews and effects are released first, while the world and the model manager they came
    // from still exist.
    void TearDown() override {
        UIModel::Cleanup();
        UIEffect::Cleanup();
        if (pWorld) pWorld->Cleanup();
        pWorld.reset();
        models.reset();
        PreviewTest::StageFixture::TearDown();
    }

    static std::string Lower(std::string s) {
        // The cast to unsigned char is required: tolower is undefined for negative values, which a
        // plain char may hold.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    static Config::ConfigActorsUnit Row(int nId, const std::string& strModel) {
        Config::ConfigActorsUnit row;
        row.Id = nId;
        row.Model = strModel;
        return row;
    }
    void PutActors(const std::vector<Config::ConfigActorsUnit>& lstRows) {
        Config::ConfigActors t;
        for (const auto& row : lstRows) t.Data().Set(row.Id, row);
        tables.Files().Put("Configs/ConfigActors.bin", t.ToBytes());
    }
    // Frames until the condition holds; false when it did not within the bound.
    bool PumpUntil(const std::function<bool()>& fnDone, int nMaxFrames = 120) {
        // The condition is tested before each frame, so one that already holds costs no frame, and
        // once more after the last. With the default bound that is at most 120 frames and 121
        // tests.
        for (int i = 0; i < nMaxFrames; ++i) {
            if (fnDone()) return true;
            env.Frames(1);
        }
        return fnDone();
    }
    // Answers a battle-model request with a fresh template.
    bool AnswerBattle(const std::string& strName, const std::vector<std::string>& lstBones = {}) {
        return queue.Answer(strName, ActorTest::MakeModel(strName, lstBones, false));
    }
    static Platform::SceneObject* Wrapped(const std::shared_ptr<Platform::UI::GGraph>& pHolder) {
        // The cast yields null for a holder with no display object as well as for one of another
        // kind. A null result therefore means either no wrapper or an empty one.
        auto* pWrapper = dynamic_cast<Platform::UI::GoWrapper*>(pHolder->displayObject());
        return pWrapper ? pWrapper->wrapTarget() : nullptr;
    }
    static UIClient& Client() { return UIClient::Instance(); }

    TestSupport::ResourceEnv env;
    TestSupport::ScopedConfigFiles tables;
    ActorTest::ModelQueue queue;
    std::shared_ptr<Engine::ModelManager> models;
    std::unique_ptr<Engine::World> pWorld;
};

// The first two cases use ids whose rows exist, so only the holder can be at fault; the last two
// use a good holder and an id without a row. In 950_0_9 the parts are the id, the skin 0 and the
// row key 950 / 100 = 9.
TEST_F(UIModelTest, UnusableHoldersAndMissingRowsEndWithNull) {
    struct Case {
        const char* szName;
        bool bDisposed;
        bool bNullHolder;
        int nHero, nMorvane;
        const char* szLog;
    };
    const Case kCases[] = {
        {"null holder", false, true, 101, 501, "LoadUIModel Error By heroid(101) morvaneId(501) "},
        {"disposed holder", true, false, 101, 501, "LoadUIModel Error By heroid(101) morvaneId(501) "},
        {"no hero row", false, false, 950, 501, "load config fail by hero 950_0_9"},
        {"no creature row", false, false, 101, 930, "load config fail by morvane 930_0_9"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        log.Clear();
        std::shared_ptr<Platform::UI::GGraph> pHolder = c.bNullHolder ? nullptr : Holder();
        if (c.bDisposed) pHolder->Dispose();
        Calls calls;
        Client().LoadUIModel(pHolder, c.nHero, 0, c.nMorvane, 0, kNormal, true, "idle", calls.Fn(), 1.f);
        EXPECT_TRUE(log.Contains(c.szLog, Platform::ILogSink::Level::Error)) << c.szLog;
        // Failure is still reported, once and within the call. No model has been requested and the
        // holder's id stays 0, so a later load into it is not mistaken for a repeat.
        ASSERT_EQ(calls.lst.size(), 1u);
        EXPECT_EQ(calls.lst[0], nullptr);
        EXPECT_TRUE(queue.requests.empty());
        if (pHolder) {
            EXPECT_EQ(pHolder->dataParam1, 0);
        }
    }
    Calls calls;
    Client().LoadUIHeroModel(nullptr, 101, 0, kNormal, true, "", calls.Fn());
    Client().LoadUIMorvaneModel(Holder(), 930, 0, kNormal, true, "", calls.Fn());
    EXPECT_TRUE(log.Contains("LoadUIModel Error By heroid(101) "));
    EXPECT_TRUE(log.Contains("load config fail by morvane 930_0_9"));
    EXPECT_EQ(calls.lst, (std::vector<SceneObject*>{nullptr, nullptr}));
}

// Integer division drops the fraction: 199 / 100 gives 1, and -150 / 100 gives -1 where rounding
// down would give -2. Row -1 exists so that this can be seen in the requested name.
TEST_F(UIModelTest, FacadeOfTheIdsTruncatesTowardZero) {
    auto pHolder = Holder();
    Calls calls;
    Client().LoadUIModel(pHolder, 199, 0, -150, 0, kNormal, true, "", calls.Fn(), 1.f);
    EXPECT_EQ(pHolder->dataParam1, 1);
    EXPECT_EQ(pHolder->dataParam2, -1);
    // One request although two models are wanted: the hero is asked for only after the creature
    // has been answered. Tests must therefore answer in that order.
    ASSERT_EQ(queue.requests.size(), 1u);
    EXPECT_EQ(queue.requests[0].strName, "Morvane002");  // the creature first
}

TEST_F(UIModelTest, HeroSeatedOnItsCreatureInTheInterface) {
    auto pHolder = Holder();
    Calls calls;
    Client().LoadUIModel(pHolder, 101, 0, 501, 0, kNormal, true, "show", calls.Fn(), 1.5f);
    // The foot bone is listed first on purpose, so that finding the hero on the seat proves a
    // preference and not mere order.
    ASSERT_TRUE(AnswerBattle("Morvane002", {"dummy_foot_0", "dummy_seat01"}));
    EXPECT_TRUE(calls.lst.empty());  // the hero is still loading
    ASSERT_TRUE(AnswerBattle("Hero001"));
    ASSERT_EQ(calls.lst.size(), 1u);

    UIModel* pModel = UIModel::ModelIn(pHolder.get());
    ASSERT_NE(pModel, nullptr);
    SceneObject* pCreature = pModel->goMorvane->gameObj();
    SceneObject* pHero = pModel->goHero->gameObj();
    ASSERT_NE(pCreature, nullptr);
    ASSERT_NE(pHero, nullptr);
    EXPECT_EQ(calls.lst[0], pCreature);
    // Only the creature is wrapped; the hero is shown because it hangs below one of the creature's
    // bones.
    EXPECT_EQ(Wrapped(pHolder), pCreature);
    EXPECT_EQ(pHero->transform()->parent()->name(), "dummy_seat01");  // the seat before the foot
    EXPECT_TRUE(pHero->transform()->parent()->IsChildOf(pCreature->transform()));
    // This pair sits slightly off the bone, by 0.08 up and 0.05 back, whereas the pair in the next
    // test sits exactly on it.
    EXPECT_TRUE(TestSupport::Vec3Near(pHero->transform()->localPosition(), Vector3(0, 0.08f, -0.05f)));
    EXPECT_TRUE(TestSupport::Vec3Near(pHero->transform()->localScale(), Vector3(1.5f, 1.5f, 1.5f)));
    EXPECT_TRUE(TestSupport::Vec3Near(pCreature->transform()->localPosition(), Vector3::zero));
    for (SceneObject* p : {pCreature, pHero}) EXPECT_TRUE(p->GetComponent<Platform::Animator>()->IsTriggerPending("show"));
    EXPECT_EQ(pHolder->dataParam1, 1);
    EXPECT_EQ(pHolder->dataParam2, 5);

    // The same pair again: nothing reloads; the animation is replayed on the shown object.
    for (SceneObject* p : {pCreature, pHero}) p->GetComponent<Platform::Animator>()->Update(0.f);
    Client().LoadUIModel(pHolder, 101, 0, 501, 0, kNormal, true, "show", calls.Fn(), 1.5f);
    EXPECT_EQ(queue.requests.size(), 2u);
    ASSERT_EQ(calls.lst.size(), 2u);
    EXPECT_EQ(calls.lst[1], pCreature);
    for (SceneObject* p : {pCreature, pHero}) EXPECT_TRUE(p->GetComponent<Platform::Animator>()->IsTriggerPending("show"));

    // The hero alone with the same facade counts as shown: only dataParam1 is compared.
    Client().LoadUIHeroModel(pHolder, 101, 0, kNormal, true, "", calls.Fn());
    EXPECT_EQ(queue.requests.size(), 2u);
    ASSERT_EQ(calls.lst.size(), 3u);
    EXPECT_EQ(calls.lst[2], pCreature);
}

TEST_F(UIModelTest, OtherPairsKeepTheHeroOnTheSeatAndAloneNothingIsApplied) {
    auto pPair = Holder();
    // 701 / 100 is row 7 and 601 / 100 row 6. That creature has no seat bone, so the hero goes to
    // the foot bone, with no offset. The load also has to manage without a callback.
    Client().LoadUIModel(pPair, 701, 0, 601, 0, kNormal, true, "", nullptr, 2.f);  // Hero001 on Morvane003
    ASSERT_TRUE(AnswerBattle("Morvane003", {"dummy_foot_0"}));
    ASSERT_TRUE(AnswerBattle("Hero001"));
    UIModel* pModel = UIModel::ModelIn(pPair.get());
    ASSERT_NE(pModel, nullptr);
    SceneObject* pHero = pModel->goHero->gameObj();
    EXPECT_EQ(pHero->transform()->parent()->name(), "dummy_foot_0");
    EXPECT_TRUE(TestSupport::Vec3Near(pHero->transform()->localPosition(), Vector3::zero));

    auto pAlone = Holder();
    Calls calls;
    // A hero without a creature has no bone to hang on: it keeps no parent and a scale of one, and
    // dataParam2 stays 0.
    Client().LoadUIHeroModel(pAlone, 201, 0, kNormal, true, "", calls.Fn());
    ASSERT_TRUE(AnswerBattle("Hero002"));
    ASSERT_EQ(calls.lst.size(), 1u);
    ASSERT_NE(calls.lst[0], nullptr);
    EXPECT_EQ(calls.lst[0]->transform()->parent(), nullptr);
    EXPECT_TRUE(TestSupport::Vec3Near(calls.lst[0]->transform()->localScale(), Vector3::one));
    EXPECT_EQ(pAlone->dataParam1, 2);
    EXPECT_EQ(pAlone->dataParam2, 0);
}

// The stage differs from the interface here: repeating the shown pair calls back with null and
// replays nothing, while the holder keeps its model. A caller cannot take that null for a failed
// load.
TEST_F(UIModelTest, OnTheStageTheSamePairAgainGivesNullAndPlaysNothing) {
    Stage().StartUp();
    auto pHolder = Holder(300, 400);
    Calls calls;
    Client().LoadUIModel(pHolder, 101, 0, 501, 0, kTexture, true, "show", calls.Fn(), 1.f);
    ASSERT_TRUE(AnswerBattle("Morvane002", {"dummy_seat01"}));
    ASSERT_TRUE(AnswerBattle("Hero001"));
    UIModel* pModel = UIModel::ModelIn(pHolder.get());
    ASSERT_NE(pModel, nullptr);
    SceneObject* pCreature = pModel->goMorvane->gameObj();
    ASSERT_EQ(calls.lst, (std::vector<SceneObject*>{pCreature}));
    Morvane::UI::UIRenderTextureUnit* pUnit = Stage().GetModel(pHolder.get());
    ASSERT_NE(pUnit, nullptr);
    EXPECT_TRUE(pUnit->bModel);
    EXPECT_EQ(pCreature->transform()->parent(), pUnit->Go()->transform());
    EXPECT_EQ(pUnit->Go()->transform()->parent(), Stage().ModelRoot());

    auto* pAnimator = pCreature->GetComponent<Platform::Animator>();
    // Empties the trigger left by the first load; without this the last check of the repeat would
    // see the old one.
    pAnimator->Update(0.f);
    Client().LoadUIModel(pHolder, 101, 0, 501, 0, kTexture, true, "show", calls.Fn(), 1.f);
    ASSERT_EQ(calls.lst.size(), 2u);
    EXPECT_EQ(calls.lst[1], nullptr);
    EXPECT_FALSE(pAnimator->IsTriggerPending("show"));

    // Clearing takes the holder off the stage and lets the battle copies go.
    Client().ClearUIModel(pHolder);
    // Clearing has to undo four things: the stage unit, the render pass, which has no other unit
    // to run for, the model kept in the holder and the holder's two ids.
    EXPECT_EQ(Stage().GetModel(pHolder.get()), nullptr);
    EXPECT_FALSE(Stage().IsRenderPassOn());
    EXPECT_EQ(UIModel::ModelIn(pHolder.get()), nullptr);
    EXPECT_EQ(pHolder->dataParam1, 0);
    EXPECT_EQ(pHolder->dataParam2, 0);
    // Battle copies are destroyed on release; high-detail ones would wait in the pool.
    EXPECT_TRUE(pCreature->IsDestroyed());
}

// A released high-detail unit is found again only by the same class, model name and battle flag.
// The test first gets the pooled object back, then changes the class and the flag in turn and
// expects new objects while the pooled one stays where it is.
TEST_F(UIModelTest, HighDetailUnitsAreReusedByClassNameAndFlag) {
    auto pHolder = Holder();
    Calls calls;
    Client().LoadUIHeroModel(pHolder, 101, 0, kNormal, false, "", calls.Fn());
    ASSERT_TRUE(PumpUntil([&] { return !calls.lst.empty(); }));
    SceneObject* pFirst = calls.lst[0];
    ASSERT_NE(pFirst, nullptr);
    EXPECT_TRUE(UIModel::HasPrefab("Hero001"));
    EXPECT_TRUE(queue.requests.empty());  // high-detail models never ask the world
    // The bundle use goes back once the asset is cached.
    EXPECT_TRUE(PumpUntil([] { return !Platform::AssetBundle::IsLoaded("characterhigh/hero001.bin"); }));

    Client().ClearUIModel(pHolder);
    // The released unit is hidden and kept, not destroyed, and the holder's wrapper no longer
    // points at it.
    EXPECT_EQ(UIModel::PooledCount(typeid(UIModelHero), "Hero001"), 1u);
    EXPECT_FALSE(pFirst->IsDestroyed());
    EXPECT_FALSE(pFirst->activeSelf());
    EXPECT_EQ(Wrapped(pHolder), nullptr);

    // The same class, name and flag: the pooled object comes back, active, at once.
    Client().LoadUIHeroModel(pHolder, 101, 0, kNormal, false, "", calls.Fn());
    // Checked with no frame in between: a pooled unit answers within the call itself.
    ASSERT_EQ(calls.lst.size(), 2u);
    EXPECT_EQ(calls.lst[1], pFirst);
    EXPECT_TRUE(pFirst->activeSelf());
    EXPECT_EQ(UIModel::PooledCount(typeid(UIModelHero), "Hero001"), 0u);
    EXPECT_EQ(UIModel::ActorCount(), 1u);
    Client().ClearUIModel(pHolder);

    // Another class with that model name, or the battle flag: new units.
    auto pCreatureHolder = Holder();
    // Creature 701 has the model name Hero001 as well, so only the class tells it apart from the
    // pooled hero.
    Client().LoadUIMorvaneModel(pCreatureHolder, 701, 0, kNormal, false, "", calls.Fn());  // row 7 is "Hero001"
    ASSERT_EQ(calls.lst.size(), 3u);  // from the cached asset, at once
    EXPECT_NE(calls.lst[2], pFirst);
    EXPECT_EQ(UIModel::PooledCount(typeid(UIModelHero), "Hero001"), 1u);
    auto pBattleHolder = Holder();
    Client().LoadUIHeroModel(pBattleHolder, 101, 0, kNormal, true, "", calls.Fn());
    ASSERT_TRUE(AnswerBattle("Hero001"));
    ASSERT_EQ(calls.lst.size(), 4u);
    EXPECT_NE(calls.lst[3], pFirst);
    EXPECT_EQ(UIModel::PooledCount(typeid(UIModelHero), "Hero001"), 1u);
    // The count covers pooled and shown units alike: the waiting hero, the creature and the battle
    // hero.
    EXPECT_EQ(UIModel::ActorCount(), 3u);
}

TEST_F(UIModelTest, HighDetailPairGoesBackToThePoolApartAndSitsAgainOnReuse) {
    auto pHolder = Holder();
    Calls calls;
    Client().LoadUIModel(pHolder, 101, 0, 501, 0, kNormal, false, "", calls.Fn(), 1.f);
    ASSERT_TRUE(PumpUntil([&] { return !calls.lst.empty(); }));
    UIModel* pModel = UIModel::ModelIn(pHolder.get());
    ASSERT_NE(pModel, nullptr);
    SceneObject* pCreature = pModel->goMorvane->gameObj();
    SceneObject* pHero = pModel->goHero->gameObj();
    ASSERT_NE(pHero, nullptr);
    EXPECT_EQ(calls.lst[0], pCreature);
    // Units shown at the same time get stencil ids of their own, even when they form one pair.
    EXPECT_NE(pModel->goMorvane->stencil, pModel->goHero->stencil);

    Client().ClearUIModel(pHolder);
    // If the hero stayed on the seat it would be hidden, moved and reused along with the creature,
    // although each is pooled under its own class and name.
    EXPECT_EQ(pHero->transform()->parent(), nullptr);  // off the seat: each waits on its own
    EXPECT_FALSE(pHero->activeSelf());
    EXPECT_FALSE(pCreature->activeSelf());
    EXPECT_EQ(UIModel::PooledCount(typeid(UIModelHero), "Hero001"), 1u);
    EXPECT_EQ(UIModel::PooledCount(typeid(UIModelMorvane), "Morvane002"), 1u);

    Client().LoadUIModel(pHolder, 101, 0, 501, 0, kNormal, false, "", calls.Fn(), 1.f);
    // Neither half needs a frame, and the hero must be put back on the seat and made active again.
    // The count of 2 shows that no further unit was made.
    ASSERT_EQ(calls.lst.size(), 2u);  // both from the pool, at once
    EXPECT_EQ(calls.lst[1], pCreature);
    EXPECT_EQ(pHero->transform()->parent()->name(), "dummy_seat01");
    EXPECT_TRUE(pHero->activeSelf());
    EXPECT_EQ(UIModel::ActorCount(), 2u);
}

TEST_F(UIModelTest, AModelThatFailsToLoadLeavesThePairWithWhatLoaded) {
    // Rewritten before the first preview is requested. Id 901 leads to row 9, whose model name has
    // no bundle written for it, so the row is found and the load itself fails.
    PutActors({Row(1, "Hero001"), Row(5, "Morvane002"), Row(9, "Hero009")});  // no bundle for Hero009
    auto pPair = Holder();
    Calls pair;
    Client().LoadUIModel(pPair, 901, 0, 501, 0, kNormal, false, "", pair.Fn(), 1.f);
    ASSERT_TRUE(PumpUntil([&] { return !pair.lst.empty(); }));
    UIModel* pModel = UIModel::ModelIn(pPair.get());
    ASSERT_NE(pModel, nullptr);
    EXPECT_EQ(pModel->goHero->gameObj(), nullptr);
    // A pair counts as shown with its creature alone; the callback still runs once, with an object
    // and not null.
    EXPECT_EQ(pair.lst[0], pModel->goMorvane->gameObj());  // the creature alone
    EXPECT_EQ(Wrapped(pPair), pair.lst[0]);

    auto pAlone = Holder();
    Calls alone;
    Client().LoadUIHeroModel(pAlone, 901, 0, kNormal, false, "show", alone.Fn());
    ASSERT_TRUE(PumpUntil([&] { return !alone.lst.empty(); }));
    // With nothing else to show, the same failure gives null. The animation name is passed as
    // well, to see that playing it on a missing object does no harm.
    EXPECT_EQ(alone.lst, (std::vector<SceneObject*>{nullptr}));

    // Without a world, a battle model ends at once with nothing.
    pWorld->Cleanup();
    pWorld.reset();
    Calls noWorld;
    Client().LoadUIHeroModel(Holder(), 101, 0, kNormal, true, "", noWorld.Fn());
    EXPECT_EQ(noWorld.lst, (std::vector<SceneObject*>{nullptr}));
    EXPECT_TRUE(log.Contains("no world to load the battle model Hero001"));
}

// While fresh ids are still apart from the returned one, the returned id goes out first.
TEST_F(UIModelTest, AReturnedStencilIdIsHandedOutBeforeAFreshOne) {
    Calls calls;
    auto pFirst = Holder(), pSecond = Holder();
    Client().LoadUIHeroModel(pFirst, 101, 0, kNormal, false, "", calls.Fn());
    Client().LoadUIHeroModel(pSecond, 101, 0, kNormal, false, "", calls.Fn());
    // Both models must have arrived, because a unit takes its stencil id when its model does.
    ASSERT_TRUE(PumpUntil([&] { return calls.lst.size() == 2u; }));
    const int nReturned = UIModel::ModelIn(pFirst.get())->goHero->stencil;
    const int nFresh = UIModel::StencilCur();
    ASSERT_NE(nReturned, nFresh);
    Client().ClearUIModel(pFirst);
    auto pAgain = Holder();
    // Hero 201 uses another model. Asking for 101 again would fetch the pooled unit, and the test
    // would not see an id being handed to a new one.
    Client().LoadUIHeroModel(pAgain, 201, 0, kNormal, false, "", calls.Fn());
    ASSERT_TRUE(PumpUntil([&] { return calls.lst.size() == 3u; }));
    EXPECT_EQ(UIModel::ModelIn(pAgain.get())->goHero->stencil, nReturned);
    EXPECT_EQ(UIModel::StencilCur(), nFresh) << "no fresh id taken";
}

// Ids rise by 4 from 16, so the thirteenth is 16 + 12 * 4 = 64. Fifteen models are loaded to pass
// that limit: the last two get 64 as well, and from there on ids are shared.
TEST_F(UIModelTest, StencilIdsRunFrom16To64ThenStayAt64UntilReset) {
    std::vector<std::shared_ptr<Platform::UI::GGraph>> lstHolders;
    Calls calls;
    for (int i = 0; i < 15; ++i) {
        lstHolders.push_back(Holder());
        Client().LoadUIHeroModel(lstHolders.back(), 101, 0, kNormal, false, "", calls.Fn());
    }
    ASSERT_TRUE(PumpUntil([&] { return calls.lst.size() == 15u; }));
    // Ids go out in the order the models arrive, which the loader decides.
    std::vector<int> lstStencils;
    for (const auto& pHolder : lstHolders) {
        const auto& pHero = UIModel::ModelIn(pHolder.get())->goHero;
        lstStencils.push_back(pHero->stencil);
        SceneObject* pBody = pHero->gameObj()->transform()->Find("body")->gameObject();
        // The id has to reach the material of the drawn child; the number kept in the unit alone
        // would change nothing on screen.
        EXPECT_EQ(pBody->GetComponent<Platform::Renderer>()->material()->GetInt("_Stencil"), pHero->stencil);
    }
    // Sorted because the arrival order decides who gets which id; only the set of ids is fixed.
    std::sort(lstStencils.begin(), lstStencils.end());
    const std::vector<int> kExpect = {16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64, 64, 64};
    EXPECT_EQ(lstStencils, kExpect);

    // A returned id is handed out before new ones.
    const int nReturned = UIModel::ModelIn(lstHolders[2].get())->goHero->stencil;
    Client().ClearUIModel(lstHolders[2]);
    auto pAgain = Holder();
    Client().LoadUIHeroModel(pAgain, 201, 0, kNormal, false, "", calls.Fn());
    ASSERT_TRUE(PumpUntil([&] { return calls.lst.size() == 16u; }));
    EXPECT_EQ(UIModel::ModelIn(pAgain.get())->goHero->stencil, nReturned);

    // Clearing everything drops shown units, pooled units and cached prefabs together, and only
    // this starts the ids again at 16. The next load therefore has to wait for its bundle once
    // more.
    Client().ClearAllUIModel();
    EXPECT_EQ(UIModel::StencilCur(), 16);
    EXPECT_EQ(UIModel::ActorCount(), 0u);
    EXPECT_FALSE(UIModel::HasPrefab("Hero001"));
    auto pAfter = Holder();
    Client().LoadUIHeroModel(pAfter, 101, 0, kNormal, false, "", calls.Fn());
    ASSERT_TRUE(PumpUntil([&] { return calls.lst.size() == 17u; }));
    EXPECT_EQ(UIModel::ModelIn(pAfter.get())->goHero->stencil, 16);
}

TEST_F(UIModelTest, ColourModesAndTheResetOnReuse) {
    auto pHolder = Holder();
    Calls calls;
    Client().LoadUIHeroModel(pHolder, 101, 0, kNormal, false, "", calls.Fn());
    ASSERT_TRUE(PumpUntil([&] { return !calls.lst.empty(); }));
    Platform::Material* pMaterial = calls.lst[0]->transform()->Find("body")->gameObject()->GetComponent<Platform::Renderer>()->material();
    ASSERT_NE(pMaterial, nullptr);

    struct Case { float fValue, fAlpha; Platform::Color color; int nSrc, nDst, nZWrite; };
    // Value becomes grey and alpha is passed through, so 0.5 and 1 give (0.5, 0.5, 0.5, 1). An
    // alpha of 0.98 switches to blend factors 5 and 10 with _ZWrite 0, while 0.99 still uses 1, 0
    // and 1, so the change lies between those two.
    const Case kCases[] = {{0.5f, 1.f, {0.5f, 0.5f, 0.5f, 1.f}, 1, 0, 1}, {1.f, 0.98f, {1.f, 1.f, 1.f, 0.98f}, 5, 10, 0},
                           {0.2f, 0.99f, {0.2f, 0.2f, 0.2f, 0.99f}, 1, 0, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.fValue) + " / " + std::to_string(c.fAlpha));
        Client().SetUIModelColor(pHolder, c.fValue, c.fAlpha);
        EXPECT_EQ(pMaterial->GetColor("_Color"), c.color);
        EXPECT_EQ(pMaterial->GetInt("_SrcBlend"), c.nSrc);
        EXPECT_EQ(pMaterial->GetInt("_DstBlend"), c.nDst);
        EXPECT_EQ(pMaterial->GetInt("_ZWrite"), c.nZWrite);
    }
    // The last case left the material in its opaque setting. The unit is put into the blended one
    // again, so that the reset on reuse has something to undo.
    Client().SetUIModelColor(pHolder, 1.f, 0.98f);
    EXPECT_TRUE(UIModel::ModelIn(pHolder.get())->goHero->bSetColor);

    Client().ClearUIModel(pHolder);
    Client().LoadUIHeroModel(pHolder, 101, 0, kNormal, false, "", calls.Fn());
    ASSERT_EQ(calls.lst.size(), 2u);
    ASSERT_EQ(calls.lst[1], calls.lst[0]);  // the same unit, so the same material
    // Reuse must not show the colour of the previous use: colour, blend factors, _ZWrite and the
    // flag are all back at their start values.
    EXPECT_EQ(pMaterial->GetColor("_Color"), Platform::Color(1, 1, 1, 1));
    EXPECT_EQ(pMaterial->GetInt("_SrcBlend"), 1);
    EXPECT_EQ(pMaterial->GetInt("_DstBlend"), 0);
    EXPECT_EQ(pMaterial->GetInt("_ZWrite"), 1);
    EXPECT_FALSE(UIModel::ModelIn(pHolder.get())->goHero->bSetColor);

    // No model in the holder: nothing to colour, nothing breaks.
    Client().SetUIModelColor(Holder(), 0.5f, 0.5f);
    Client().PlayUIModelAnimation(nullptr, "show");
}

// Four cases cross the kind of model with the way the holder goes. Disposing leaves the object
// alive but unusable, dropping releases the test's reference. In all of them both models still
// finish loading, no callback runs and nothing is put into the holder.
TEST_F(UIModelTest, HolderGoneWhileLoadingGetsNothing) {
    struct Case { const char* szName; bool bBattle; bool bDispose; };
    const Case kCases[] = {{"battle, disposed", true, true}, {"battle, dropped", true, false},
                           {"high-detail, disposed", false, true}, {"high-detail, dropped", false, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        // Pool and world are renewed per case; otherwise units pooled by one case would answer the
        // next at once and nothing would be loading.
        UIModel::Cleanup();
        NewWorld();
        auto pHolder = Holder();
        Calls calls;
        Client().LoadUIModel(pHolder, 101, 0, 501, 0, kNormal, c.bBattle, "show", calls.Fn(), 1.f);
        std::weak_ptr<Platform::UI::GGraph> wpHolder = pHolder;
        if (c.bDispose) pHolder->Dispose();
        else pHolder.reset();
        // Counted before the answers and after the holder is given up, so a copy left behind would
        // show as a higher number.
        const size_t nLiveBefore = SceneObject::LiveCount();
        if (c.bBattle) {
            ASSERT_TRUE(AnswerBattle("Morvane002", {"dummy_seat01"}));
            // The hero is still requested after the creature's answer, although the holder is
            // already gone.
            ASSERT_TRUE(AnswerBattle("Hero001"));
            // Destroyed objects wait in a queue, so it is run before they are counted.
            SceneObject::ProcessDestroyQueue();
            // The two copies were destroyed again: battle copies are not kept.
            EXPECT_EQ(SceneObject::LiveCount(), nLiveBefore);
        } else {
            // High-detail units are worth keeping even when nobody waits for them, so both end up
            // in the pool, each under its own class.
            ASSERT_TRUE(PumpUntil([] { return UIModel::PooledCount(typeid(UIModelHero), "Hero001") == 1u; }));
            EXPECT_EQ(UIModel::PooledCount(typeid(UIModelMorvane), "Morvane002"), 1u);
        }
        EXPECT_TRUE(calls.lst.empty());
        // Only a holder that is still alive can be inspected; when the last reference is gone, the
        // lock fails and the check is skipped.
        if (auto p = wpHolder.lock()) {
            EXPECT_FALSE(p->data.has_value());
        }
    }
}

TEST_F(UIModelTest, LateHighDetailLoadAfterCleanupOnlyGivesTheBundleBack) {
    auto pHolder = Holder();
    Calls calls;
    Client().LoadUIHeroModel(pHolder, 101, 0, kNormal, false, "", calls.Fn());
    Client().ClearAllUIModel();  // the unit is released while its model loads
    const size_t nLive = SceneObject::LiveCount();
    // The cached prefab shows that the load did end, so the empty callback list below is not just
    // a matter of looking too early.
    ASSERT_TRUE(PumpUntil([] { return UIModel::HasPrefab("Hero001"); }));
    EXPECT_TRUE(calls.lst.empty());
    EXPECT_EQ(SceneObject::LiveCount(), nLive);  // no copy for a unit nobody holds
    EXPECT_TRUE(PumpUntil([] { return !Platform::AssetBundle::IsLoaded("characterhigh/hero001.bin"); }));
}

TEST_F(UIModelTest, EffectsInTheInterfaceAndOnTheStage) {
    Stage().StartUp();
    auto pHolder = Holder();
    // Stands in for the id of a model, to show that loading and clearing an effect leaves that
    // field alone.
    pHolder->dataParam1 = 42;
    Calls calls;
    Client().LoadUIEffect(pHolder, "Glow", kNormal, calls.Fn());
    ASSERT_TRUE(PumpUntil([&] { return !calls.lst.empty(); }));
    SceneObject* pFirst = calls.lst[0];
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(Wrapped(pHolder), pFirst);
    EXPECT_NE(UIModel::EffectIn(pHolder.get()), nullptr);
    EXPECT_TRUE(UIEffect::HasPrefab("Glow"));

    // Again: the old copy is destroyed, the cached asset gives the new one at once.
    Client().LoadUIEffect(pHolder, "Glow", kNormal, calls.Fn());
    // No frame is pumped here: the prefab was cached by the first load. Effects have no pool, so
    // the old copy is destroyed and a new one is made.
    ASSERT_EQ(calls.lst.size(), 2u);
    EXPECT_TRUE(pFirst->IsDestroyed());
    EXPECT_EQ(Wrapped(pHolder), calls.lst[1]);

    Client().ClearUIEffect(pHolder);
    EXPECT_TRUE(calls.lst[1]->IsDestroyed());
    EXPECT_EQ(Wrapped(pHolder), nullptr);
    EXPECT_FALSE(pHolder->data.has_value());
    EXPECT_EQ(pHolder->dataParam1, 42);  // the ids of a model stay

    auto pStaged = Holder(128, 128);
    Client().LoadUIEffect(pStaged, "Glow", kTexture, calls.Fn());
    ASSERT_EQ(calls.lst.size(), 3u);
    Morvane::UI::UIRenderTextureUnit* pUnit = Stage().GetModel(pStaged.get());
    ASSERT_NE(pUnit, nullptr);
    // Effects are marked as not being models and hang under a root of their own on the stage.
    EXPECT_FALSE(pUnit->bModel);
    EXPECT_EQ(pUnit->Go()->transform()->parent(), Stage().EffectRoot());
    Client().ClearUIEffect(pStaged);
    EXPECT_EQ(Stage().GetModel(pStaged.get()), nullptr);

    Calls failed;
    Client().LoadUIEffect(nullptr, "Glow", kNormal, failed.Fn());
    EXPECT_TRUE(log.Contains("LoadUIEffect Error. Glow", Platform::ILogSink::Level::Error));
    EXPECT_EQ(failed.lst, (std::vector<SceneObject*>{nullptr}));
}

// The run's figures: each preview shown counts under where it shows (0 in the interface, 1 on
// the stage), and the stage's pass counts each unit it rendered while bound.
TEST_F(UIModelTest, RunReportCountsShownPreviewsByLoadTypeAndTheStagesRenders) {
    Stage().StartUp();
    Engine::RunReport& report = Engine::RunReport::Instance();
    // The report belongs to the whole process and may already hold counts of earlier tests, so
    // every check uses the difference from these starting values.
    const int nInterface = report.Counted("preview shown in the interface");
    const int nStage = report.Counted("preview shown on the stage");
    Calls calls;
    Client().LoadUIEffect(nullptr, "Glow", kNormal, calls.Fn());  // nothing to show on
    auto pHolder = Holder();
    Client().LoadUIEffect(pHolder, "Glow", kNormal, calls.Fn());
    // Two callbacks are awaited, as the load without a holder has already called back with null.
    // It counts as a callback but not as a shown preview.
    ASSERT_TRUE(PumpUntil([&] { return calls.lst.size() == 2; }));
    EXPECT_EQ(report.Counted("preview shown in the interface") - nInterface, 1);
    EXPECT_EQ(report.Counted("preview shown on the stage") - nStage, 0);

    auto pStaged = Holder(128, 128);
    Client().LoadUIEffect(pStaged, "Glow", kTexture, calls.Fn());
    ASSERT_EQ(calls.lst.size(), 3u);
    EXPECT_EQ(report.Counted("preview shown in the interface") - nInterface, 1);
    EXPECT_EQ(report.Counted("preview shown on the stage") - nStage, 1);
    const int nRendered = report.Counted("stage preview rendered");
    // Each tick renders the one bound unit once, so two ticks add 2. After the clear a third tick
    // adds nothing.
    TickUI();
    TickUI();
    EXPECT_EQ(report.Counted("stage preview rendered") - nRendered, 2) << "one render of the one unit each pass";
    Client().ClearUIEffect(pStaged);
    TickUI();
    EXPECT_EQ(report.Counted("stage preview rendered") - nRendered, 2) << "the pass ran on with no unit bound";
}

// One effect is removed by its owner and the other loses its holder, both before the shared asset
// arrives. Neither may make a copy then, nor call back.
TEST_F(UIModelTest, EffectRemovedOrHolderGoneBeforeItsLoadLeavesNoCopy) {
    const size_t nLive = SceneObject::LiveCount();
    auto pRemoved = std::make_shared<UIEffect>();
    auto pHolder = Holder();
    Calls calls;
    pRemoved->LoadActor(pHolder, "Glow", kNormal, calls.Fn());
    pRemoved->DestroyActor(pHolder.get());  // taken off before its asset arrived

    auto pGone = Holder();
    Client().LoadUIEffect(pGone, "Glow", kNormal, calls.Fn());
    pGone->Dispose();

    ASSERT_TRUE(PumpUntil([] { return UIEffect::HasPrefab("Glow"); }));
    // Any copy that was made and destroyed at once leaves the count only when the queue has run.
    SceneObject::ProcessDestroyQueue();
    EXPECT_TRUE(calls.lst.empty());
    EXPECT_EQ(pRemoved->gameObj(), nullptr);
    EXPECT_EQ(SceneObject::LiveCount(), nLive);
    EXPECT_TRUE(PumpUntil([] { return !Platform::AssetBundle::IsLoaded("effect/ui/glow.bin"); }));
}

// A change of world drops the loads still running; an effect waiting on one must go with it,
// not keep itself alive through the step it left for the load's end.
TEST_F(UIModelTest, EffectWhoseLoadIsDroppedIsFreed) {
    auto pHolder = Holder();
    Calls calls;
    std::weak_ptr<UIEffect> wpEffect;
    {
        auto pEffect = std::make_shared<UIEffect>();
        wpEffect = pEffect;
        pEffect->LoadActor(pHolder, "Glow", kNormal, calls.Fn());
    }
    ASSERT_FALSE(wpEffect.expired()) << "the running load keeps it";
    // Dropping the load has to release the step stored for its end, and with it the last
    // reference. If the effect held that step itself, the two would keep each other alive and
    // wpEffect would not expire.
    models->Cleanup(false);
    EXPECT_TRUE(wpEffect.expired());
    EXPECT_TRUE(calls.lst.empty());
    EXPECT_FALSE(pHolder->data.has_value());
}

TEST_F(UIModelTest, WrapperAnimationPlaysTheNamedClip) {
    auto pHolder = Holder();
    SceneObject* pShown = SceneObject::Create("shown");
    SceneObject* pChild = SceneObject::Create("fx", pShown->transform());
    auto* pAnimation = pChild->AddComponent<Platform::Animation>();
    // The clip sits on a child, not on the wrapped object, so playing it requires a search through
    // the children. An unknown clip and a null holder are passed over, which leaves "open" as the
    // only clip played.
    pAnimation->AddClip("open");
    pHolder->SetNativeObject(std::make_shared<Platform::UI::GoWrapper>(pShown));
    Client().PlayGoWrapperAnimation(pHolder, "open");
    Client().PlayGoWrapperAnimation(pHolder, "missing");
    Client().PlayGoWrapperAnimation(nullptr, "open");
    EXPECT_EQ(pAnimation->playedClips(), (std::vector<std::string>{"open"}));
}

}  // namespace

// -- the previews as the scripts call them --

class ExportingState : public Platform::Lua::LuaState {
protected:
    void ExportClasses() override { Morvane::UI::LuaExports::ExportAll(*this); }
};

// Scripts with every export and the facade started on them, over the previews above.
class UIModelLuaTest : public UIModelTest {
protected:
    void SetUp() override {
        UIModelTest::SetUp();
        // The state opens over the finished preview setup, and the facade starts last because it
        // needs the open state.
        ASSERT_TRUE(lua.Open());
        Client().StartUp(&lua);
    }
    void TearDown() override {
        // The reverse of SetUp: the facade lets go of the state before it closes, and the previews
        // are released after that.
        Client().Dispose();
        lua.Close();
        UIModelTest::TearDown();
    }
    Platform::Lua::CallResult Run(const std::string& strChunk) {
        // A failing chunk is reported here with its Lua error, and the result is still returned,
        // so callers may add an ASSERT of their own to stop.
        Platform::Lua::CallResult r = lua.DoString(strChunk);
        EXPECT_TRUE(r.bOk) << r.strError;
        return r;
    }
    Platform::Lua::LuaValue Eval(const std::string& strExpr) {
        Platform::Lua::CallResult r = Run("return " + strExpr);
        return r.bOk && !r.values.empty() ? r.values[0] : Platform::Lua::LuaValue();
    }
    // The holder the script made and put under the root, from the C++ side.
    static std::shared_ptr<Platform::UI::GGraph> ScriptHolder() {
        // Looks the holder up by name, so it finds something only after a chunk starting with
        // kMakeHolder has run.
        return Platform::UI::GRoot::inst().GetChild<Platform::UI::GGraph>("preview");
    }
    // Sets the globals h, calls, got and loaded afresh on every run. It ends in a space, so the
    // call under test can simply be appended.
    static constexpr const char* kMakeHolder =
        "h = UIKit.GGraph.New('preview'); h:SetSize(200, 300); UIKit.GRoot.inst:AddChild(h); calls = 0; "
        "loaded = function(o) calls = calls + 1; got = o end ";

    ExportingState lua;
};

// The prefix carries its own separator: a dot for the static functions, a colon for methods that
// need the facade as self. Everything else in the chunks is the same, so both entries have to
// behave alike.
TEST_F(UIModelLuaTest, BothEntriesShowAndClearTheScriptsHolder) {
    // The same calls through the static functions and through the facade's methods.
    for (const char* szPrefix : {"Morvane.UI.UIInterface.", "Morvane.UI.UIClient.Instance:"}) {
        SCOPED_TRACE(szPrefix);
        UIModel::Cleanup();
        NewWorld();
        const std::string P = szPrefix;
        ASSERT_TRUE(Run(std::string(kMakeHolder) + P + "LoadUIModel(h, 101, 0, 501, 0, 0, true, 'show', loaded, 1.5)").bOk);
        auto pHolder = ScriptHolder();
        ASSERT_NE(pHolder, nullptr);
        EXPECT_EQ(Eval("h.dataParam1").AsInt(), 1);
        EXPECT_EQ(Eval("h.dataParam2").AsInt(), 5);
        ASSERT_TRUE(AnswerBattle("Morvane002", {"dummy_seat01"}));
        ASSERT_TRUE(AnswerBattle("Hero001"));
        EXPECT_EQ(Eval("calls").AsInt(), 1);
        EXPECT_EQ(Eval("got ~= nil and got:IsAlive()").AsBool(), true) << "the shown object reaches the script";
        UIModel* pModel = UIModel::ModelIn(pHolder.get());
        ASSERT_NE(pModel, nullptr);
        SceneObject* pCreature = pModel->goMorvane->gameObj();
        EXPECT_EQ(Wrapped(pHolder), pCreature);

        // Uses up the trigger of the load, so that the animator is settled before the script asks
        // for "win".
        pCreature->GetComponent<Platform::Animator>()->Update(0.f);
        ASSERT_TRUE(Run(P + "PlayUIModelAnimation(h, 'win'); " + P + "SetUIModelColor(h, 0.5, 1)").bOk);
        EXPECT_TRUE(pCreature->GetComponent<Platform::Animator>()->IsTriggerPending("win"));

        ASSERT_TRUE(Run(P + "ClearUIModel(h)").bOk);
        // Runs the pending destruction before the script's handle is asked whether its object is
        // still alive.
        SceneObject::ProcessDestroyQueue();
        EXPECT_EQ(Eval("h.dataParam1").AsInt(), 0);
        EXPECT_EQ(UIModel::ModelIn(pHolder.get()), nullptr);
        EXPECT_EQ(Eval("got:IsAlive()").AsBool(), false) << "battle copies are destroyed, the handle sees it";

        ASSERT_TRUE(Run(P + "LoadUIEffect(h, 'Glow', 0, loaded)").bOk);
        // The model load accounts for the first call, so 2 means that the effect has arrived.
        ASSERT_TRUE(PumpUntil([&] { return Eval("calls").AsInt() == std::optional<int64_t>(2); }));
        EXPECT_NE(UIModel::EffectIn(pHolder.get()), nullptr);
        ASSERT_TRUE(Run(P + "ClearUIEffect(h); " + P + "ClearAllUIModel()").bOk);
        EXPECT_EQ(UIModel::EffectIn(pHolder.get()), nullptr);
        // ClearAllUIModel empties the effect cache as well, so the second pass has to load Glow
        // from its bundle again.
        EXPECT_FALSE(UIEffect::HasPrefab("Glow"));
        // The next pass creates another holder named "preview"; with this one still under the
        // root, the lookup by name could return the wrong one.
        pHolder->RemoveFromParent();
    }
}

// A wrong kind of object and a value that is no object at all fail with different messages, and
// both stop the call before a model is requested. Only nil is let through, to be handled like a
// missing holder from C++.
TEST_F(UIModelLuaTest, HolderArgumentsAreChecked) {
    struct Case { const char* szName; const char* szHolder; const char* szError; };
    const Case kCases[] = {
        {"the root is no graph", "UIKit.GRoot.inst", "graph expected, got root"},
        {"a number", "7", "bad argument #1"},
        {"a table", "{}", "bad argument #1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        auto r = Run(std::string("local ok, err = pcall(Morvane.UI.UIInterface.LoadUIHeroModel, ") + c.szHolder +
                     ", 101, 0, 0, true, '', nil); return ok, err");
        ASSERT_EQ(r.values.size(), 2u);
        EXPECT_EQ(r.values[0].AsBool(), false);
        EXPECT_NE(r.values[1].AsString().value_or("").find(c.szError), std::string::npos) << r.values[1].AsString().value_or("");
    }
    EXPECT_TRUE(queue.requests.empty());
    // nil is the missing holder of the call itself: logged, and the callback gets nil.
    ASSERT_TRUE(Run("called = false; Morvane.UI.UIInterface.LoadUIHeroModel(nil, 101, 0, 0, true, '', "
                    "function(o) called = (o == nil) end)").bOk);
    EXPECT_EQ(Eval("called").AsBool(), true);
    EXPECT_TRUE(log.Contains("LoadUIModel Error By heroid(101) "));
}

TEST_F(UIModelLuaTest, HolderDisposedByTheScriptWhileLoadingIsLeftAlone) {
    ASSERT_TRUE(Run(std::string(kMakeHolder) + "Morvane.UI.UIInterface.LoadUIHeroModel(h, 101, 0, 0, true, 'show', loaded)").bOk);
    auto pHolder = ScriptHolder();
    ASSERT_NE(pHolder, nullptr);
    ASSERT_TRUE(Run("h:Dispose()").bOk);
    EXPECT_EQ(Eval("h.isDisposed").AsBool(), true);
    // Counted after the disposal and before the answer, so that a model copy still alive at the
    // end would show.
    const size_t nLive = SceneObject::LiveCount();
    ASSERT_TRUE(AnswerBattle("Hero001"));
    SceneObject::ProcessDestroyQueue();
    // The model was delivered, yet the script's callback stays silent and the disposed holder
    // receives neither data nor a wrapper.
    EXPECT_EQ(Eval("calls").AsInt(), 0);
    EXPECT_EQ(SceneObject::LiveCount(), nLive);
    EXPECT_FALSE(pHolder->data.has_value());
    EXPECT_EQ(Wrapped(pHolder), nullptr);
}

TEST_F(UIModelLuaTest, ToolkitObjectsAsTheScriptsSeeThem) {
    ASSERT_TRUE(Run(std::string(kMakeHolder) + "h.name = 'preview'; h:SetXY(3, 4)").bOk);
    EXPECT_EQ(Eval("UIKit.GRoot.inst:GetChild('preview').kind").AsString(), "graph");
    EXPECT_EQ(Eval("UIKit.GRoot.inst:GetChild('preview').y").AsNumber(), 4.0);
    // Child indices start at 0, as in C++ and unlike Lua tables; the holder is the only child.
    EXPECT_EQ(Eval("UIKit.GRoot.inst:GetChildAt(0).width").AsNumber(), 200.0);
    EXPECT_EQ(Eval("UIKit.GRoot.inst.numChildren").AsInt(), 1);
    EXPECT_TRUE(Eval("UIKit.GRoot.inst:GetChild('none')").IsNil());
    // Only set fields give a value: a dataParam3 that was never assigned reads as nil and raises
    // no error.
    EXPECT_TRUE(Eval("h.dataParam3").IsNil());
    auto r = lua.DoString("return pcall(function() h.width = 5 end)");
    ASSERT_TRUE(r.bOk);
    EXPECT_EQ(r.values[0].AsBool(), false) << "sizes change through SetSize only";
    r = lua.DoString("return pcall(function() h:GetChild('x') end)");
    EXPECT_EQ(r.values[0].AsBool(), false) << "a graph has no children";
    // The root is shared between tests, so the script's holder is taken off it again.
    ScriptHolder()->RemoveFromParent();
}
