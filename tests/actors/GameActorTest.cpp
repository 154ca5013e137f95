/*
 * Drives pooled actors through loading, hiding, reuse and cleanup, with model loads that finish
 * when the test says so. A spawn makes the world send a request; the fake loader stores it with
 * its completion, and the test answers it by index with a template or null. The completion then
 * fills the world's model cache and builds the actor's scene object, so the order of spawns,
 * answers and destroys decides each outcome. Indexes count from the first request after the
 * fixture's setup, and a name that is already cached adds no request.
 */
#include "actors/GameActor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "support/LogCapture.h"
#include "world/World.h"

namespace {

using Engine::GameActor;
using Engine::World;
using Platform::Quaternion;
using Platform::SceneObject;
using Platform::Vector3;

// RootKind decides which world root the scene object is parented to, and the 3 from ModelLoadType
// comes back as nType in the loader's requests. The tests check both.
class EffectActor : public GameActor {
public:
    Engine::ActorRoot RootKind() const override { return Engine::ActorRoot::Effect; }
    int ModelLoadType() const override { return 3; }
};

// Holds the world's model requests until the test answers them.
struct FakeLoader {
    // A request stays in the list after it is answered, so indexes never shift and the same
    // completion can be run a second time.
    struct Request { int nType; std::string strName; int nLoadIndex; Engine::ModelLoadDone fnDone; };
    std::vector<Request> requests;
    Engine::ModelRequester Requester() {
        // The lambda keeps a pointer to this loader, so the loader must outlive the world that
        // holds the lambda. The fixture declares it before pWorld, and members are destroyed in
        // reverse order.
        return [this](int nType, const std::string& strName, int nLoadIndex, Engine::ModelLoadDone fnDone) {
            requests.push_back(Request{nType, strName, nLoadIndex, std::move(fnDone)});
        };
    }
    void Answer(size_t i, std::shared_ptr<SceneObject> pLoaded) {
        // The completion is copied out first: running it may request another model, and the
        // push_back could then move the vector's elements while one of them is executing. An index
        // with no request throws from at().
        auto fn = requests.at(i).fnDone;
        fn(std::move(pLoaded));
    }
};

class GameActorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::FrameDriver::ResetForTest();
        Engine::WorldContext ctx;
        ctx.worldType = Engine::WorldType::Battle;
        pWorld = std::make_unique<World>(ctx);
        // The requester is in place before InitWorld, so no load can start without it. Tests count
        // requests from 0, which holds as long as InitWorld requests nothing itself.
        pWorld->SetModelRequester(loader.Requester());
        pWorld->InitWorld();
        pTemplate = SceneObject::CreateTemplate("fx_fire");
    }
    void TearDown() override {
        // The check allows for tests that have already freed the world. A test may also have
        // called Cleanup itself, so a second call has to be harmless.
        if (pWorld) pWorld->Cleanup();
        pWorld.reset();
        Platform::FrameDriver::ResetForTest();
    }
    EffectActor* Spawn(const std::string& strName = "fx_fire", Vector3 pos = Vector3(1, 0, 2)) {
        return pWorld->SpawnActor<EffectActor>(strName, pos, Quaternion::identity);
    }
    FakeLoader loader;
    std::unique_ptr<World> pWorld;
    std::shared_ptr<SceneObject> pTemplate;
};

TEST_F(GameActorFixture, LoadCreatesTheObjectUnderItsRootAndFillsTheCache) {
    EffectActor* pActor = Spawn();
    int nLoaded = 0;
    // Registered while the load is pending, so this callback has to wait for the answer; the one
    // registered further down finds an object and runs inside OnLoaded.
    pActor->OnLoaded([&] { ++nLoaded; });
    ASSERT_EQ(loader.requests.size(), 1u);
    EXPECT_EQ(loader.requests[0].nType, 3);
    EXPECT_EQ(loader.requests[0].strName, "fx_fire");
    EXPECT_EQ(pActor->gameObj(), nullptr);
    loader.Answer(0, pTemplate);
    ASSERT_NE(pActor->gameObj(), nullptr);
    EXPECT_EQ(pActor->gameObj()->transform()->parent(), pWorld->transEffectRoot());
    EXPECT_EQ(pActor->gameObj()->transform()->position(), Vector3(1, 0, 2));
    EXPECT_EQ(nLoaded, 1);
    int nNow = 0;
    pActor->OnLoaded([&] { ++nNow; });
    EXPECT_EQ(nNow, 1) << "with a scene object the callback runs at once";
    // The next actor of that name takes the cached template without a load.
    EffectActor* pSecond = Spawn("fx_fire", Vector3(5, 0, 5));
    EXPECT_EQ(loader.requests.size(), 1u);
    ASSERT_NE(pSecond->gameObj(), nullptr);
    // Both actors come from one template, yet each needs its own object, or moving the second
    // would move the first.
    EXPECT_NE(pSecond->gameObj(), pActor->gameObj());
    EXPECT_EQ(pSecond->gameObj()->transform()->position(), Vector3(5, 0, 5));
}

TEST_F(GameActorFixture, OnlyTheLatestLoadCreatesTheObject) {
    EffectActor* pActor = Spawn();
    // Asking for the object while a load is pending sends a second request with a new load index,
    // which makes the first one stale.
    pWorld->FindSceneObject(pActor);
    ASSERT_EQ(loader.requests.size(), 2u);
    EXPECT_NE(loader.requests[0].nLoadIndex, loader.requests[1].nLoadIndex);
    int nLoaded = 0;
    pActor->OnLoaded([&] { ++nLoaded; });
    loader.Answer(0, pTemplate);
    EXPECT_EQ(pActor->gameObj(), nullptr) << "a stale completion only fills the cache";
    EXPECT_EQ(nLoaded, 0);
    EXPECT_EQ(pWorld->FindCachedModel("fx_fire"), pTemplate.get());
    loader.Answer(1, pTemplate);
    EXPECT_NE(pActor->gameObj(), nullptr);
    EXPECT_EQ(nLoaded, 1);
}

TEST_F(GameActorFixture, FailedLoadStillRunsTheCallbacks) {
    EffectActor* pActor = Spawn();
    int nLoaded = 0;
    // Adds 1 when the actor has no object and 100 when it has one, so a total of exactly 1 proves
    // one call, made without an object.
    pActor->OnLoaded([&] { nLoaded += pActor->gameObj() == nullptr ? 1 : 100; });
    loader.Answer(0, nullptr);
    EXPECT_EQ(nLoaded, 1);
    EXPECT_EQ(pWorld->FindCachedModel("fx_fire"), nullptr);
}

TEST_F(GameActorFixture, DestroyedWhileLoadingGetsAHiddenObjectThenReuseShowsIt) {
    EffectActor* pActor = Spawn();
    // The actor goes back to the pool with its load still pending. The answer builds the object
    // anyway, but inactive, so nothing appears for a destroyed actor and the next life finds it
    // ready.
    pWorld->DestroyActor(pActor);
    loader.Answer(0, pTemplate);
    ASSERT_NE(pActor->gameObj(), nullptr);
    EXPECT_FALSE(pActor->gameObj()->activeSelf());
    // Getting the same pointer back proves that the pool reused the actor. The reuse must also
    // apply the new position to the object kept from the earlier life.
    ASSERT_EQ(Spawn("fx_fire", Vector3(7, 0, 7)), pActor);
    EXPECT_TRUE(pActor->gameObj()->activeSelf());
    EXPECT_EQ(pActor->gameObj()->transform()->position(), Vector3(7, 0, 7));
    EXPECT_EQ(loader.requests.size(), 1u) << "a reused actor keeps its object";
}

TEST_F(GameActorFixture, HiddenActorIsVisibleAgainAfterReuse) {
    EffectActor* pActor = Spawn();
    loader.Answer(0, pTemplate);
    pActor->SetActive(false);
    EXPECT_FALSE(pActor->gameObj()->activeSelf());
    EXPECT_TRUE(pActor->WantedActive()) << "with an object the wish is not stored";
    pWorld->DestroyActor(pActor);
    // Destroying the actor keeps its object, still under the effect root. That is why the
    // SetActive(false) of this life has to be undone by the next spawn.
    EXPECT_EQ(pActor->gameObj()->transform()->parent(), pWorld->transEffectRoot());
    EXPECT_EQ(pActor->PendingLoadedCallbacks(), 0u);
    Spawn();
    EXPECT_TRUE(pActor->gameObj()->activeSelf());
}

// A wish to hide stored while the object was still loading belongs to that life only: the next
// life of the pooled actor is shown when its object arrives.
TEST_F(GameActorFixture, AHideWishWithoutAnObjectDoesNotReachTheNextLife) {
    EffectActor* pActor = Spawn();
    pActor->SetActive(false);
    ASSERT_FALSE(pActor->WantedActive());
    pWorld->DestroyActor(pActor);
    ASSERT_EQ(Spawn(), pActor);
    EXPECT_TRUE(pActor->WantedActive());
    // Answers the newest request instead of index 0, because the reuse may have started a load of
    // its own, and an older completion would not create the object.
    loader.Answer(loader.requests.size() - 1, pTemplate);
    ASSERT_NE(pActor->gameObj(), nullptr);
    EXPECT_TRUE(pActor->gameObj()->activeSelf());
}

TEST_F(GameActorFixture, WishWithoutAnObjectIsAppliedWhenItComes) {
    EffectActor* pActor = Spawn();
    pActor->SetActive(false);
    // There is no object to scale yet, so the actor has to remember the value and apply it, like
    // the hide wish, once the model arrives.
    pActor->SetScale(Vector3(2, 2, 2));
    loader.Answer(0, pTemplate);
    EXPECT_FALSE(pActor->gameObj()->activeSelf());
    EXPECT_EQ(pActor->Scale(), Vector3(2, 2, 2));
}

TEST_F(GameActorFixture, TransformOperationsMoveTheObject) {
    EffectActor* pActor = Spawn();
    loader.Answer(0, pTemplate);
    const Quaternion rot = Quaternion::Euler(0, 90, 0);
    pActor->SetLocation(Vector3(3, 1, 4));
    EXPECT_EQ(pActor->gameObj()->transform()->position(), Vector3(3, 1, 4));
    pActor->SetRotation(rot);
    // Rotations are compared by the angle between them, since rounding makes an exact match of the
    // components unreliable.
    EXPECT_LT(Quaternion::Angle(pActor->gameObj()->transform()->rotation(), rot), 0.01f);
    pActor->SetTransform(Vector3(9, 0, 9), Quaternion::identity);
    EXPECT_EQ(pActor->gameObj()->transform()->position(), Vector3(9, 0, 9));
    pActor->SetScale(Vector3(3, 3, 3));
    EXPECT_EQ(pActor->gameObj()->transform()->localScale(), Vector3(3, 3, 3));
}

TEST_F(GameActorFixture, CompletionsAfterCleanupAreDropped) {
    Spawn();
    int nBattle = 0;
    pWorld->LoadBattleModel(1, "hero", 4, [&](int, const std::shared_ptr<SceneObject>&) { ++nBattle; });
    ASSERT_EQ(loader.requests.size(), 2u);
    pWorld->Cleanup();
    EXPECT_EQ(pWorld->transEffectRoot(), nullptr);
    // The loader still holds both completions after Cleanup. They are run once with the world
    // cleaned up and one of them again with it freed, so a completion has to find out that its
    // world is gone without reading from it.
    loader.Answer(0, pTemplate);
    loader.Answer(1, pTemplate);
    EXPECT_EQ(nBattle, 0);
    pWorld.reset();
    loader.Answer(0, pTemplate);  // the world is freed: still nothing touched
}

TEST_F(GameActorFixture, DisposeDestroysTheObject) {
    EffectActor* pActor = Spawn();
    loader.Answer(0, pTemplate);
    // A weak pointer leaves ownership with the actor and the world. It must expire at Cleanup,
    // before the world itself is freed.
    std::weak_ptr<SceneObject> wpObject = pActor->gameObj()->Weak();
    pWorld->Cleanup();
    EXPECT_TRUE(wpObject.expired());
}

TEST_F(GameActorFixture, BattleModelComesFromTheCacheOrALoad) {
    std::vector<int> indices;
    auto fnDone = [&](int nIndex, const std::shared_ptr<SceneObject>& p) { indices.push_back(p ? nIndex : -100); };
    pWorld->LoadBattleModel(1, "hero", 7, fnDone);
    loader.Answer(0, pTemplate);
    pWorld->LoadBattleModel(1, "hero", 8, fnDone);
    // The first call waits for a load and reports its own index, 7. The second finds the model in
    // the cache and reports -1 instead of the 8 it passed; -100 would mean a null model.
    EXPECT_EQ(indices, (std::vector<int>{7, -1}));
    EXPECT_EQ(loader.requests.size(), 1u);
}

TEST_F(GameActorFixture, PreloadListLoadsLastFirstAndReportsOnce) {
    // Puts one model in the cache through request 0, so the preload requests start at index 1. A
    // null callback is accepted here.
    pWorld->LoadBattleModel(1, "cached", 0, nullptr);
    loader.Answer(0, pTemplate);
    pWorld->AddPreLoadModel(1, "a");
    pWorld->AddPreLoadModel(1, "b");
    pWorld->AddPreLoadModel(1, "a");
    pWorld->AddPreLoadModel(3, "a");
    pWorld->AddPreLoadModel(1, "cached");
    // Five adds leave three entries: the repeated type 1 "a" and the cached model are not listed,
    // while type 3 "a" counts as a different model from type 1 "a".
    ASSERT_EQ(pWorld->GetPreLoadModels().size(), 3u);
    int nDone = 0;
    pWorld->StartPreLoadModel([&] { ++nDone; });
    ASSERT_EQ(loader.requests.size(), 4u);
    EXPECT_EQ(loader.requests[1].strName, "a");
    EXPECT_EQ(loader.requests[1].nType, 3);
    EXPECT_EQ(loader.requests[2].strName, "b");
    EXPECT_EQ(loader.requests[3].strName, "a");
    loader.Answer(1, pTemplate);
    loader.Answer(2, nullptr);
    loader.Answer(3, pTemplate);
    EXPECT_EQ(nDone, 0) << "a failed load stays listed";
    ASSERT_EQ(pWorld->GetPreLoadModels().size(), 1u);
    EXPECT_EQ(pWorld->GetPreLoadModels()[0].strName, "b");
    pWorld->ClearPreLoadModel();
    // With the list cleared there is nothing to wait for, so this callback runs at once. The total
    // of 1 also shows that the first callback never ran.
    pWorld->StartPreLoadModel([&] { ++nDone; });
    EXPECT_EQ(nDone, 1);
}

TEST_F(GameActorFixture, NoLoaderFailsTheLoadWithALogLine) {
    TestSupport::LogCapture capture;
    pWorld->SetModelRequester(nullptr);
    EffectActor* pActor = Spawn("fx_none");
    EXPECT_EQ(pActor->gameObj(), nullptr);
    EXPECT_TRUE(capture.Contains("no model loader for fx_none"));
}

}  // namespace
