// What a spawn allocates in a battle world: a model's first spawn takes a copy its template keeps
// ready, and the same model spawned again reuses the actor and its object without allocating.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actors/GameActor.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "util/alloc/AllocationCount.h"
#include "world/World.h"

namespace {

using Platform::Quaternion;
using Platform::SceneObject;
using Platform::Vector3;

// An effect-like actor: its object under the world's effect root.
class SpawnProbe : public Engine::GameActor {
public:
    Engine::ActorRoot RootKind() const override { return Engine::ActorRoot::Effect; }
    int ModelLoadType() const override { return 3; }
};

std::shared_ptr<SceneObject> MakeEffect(const std::string& strName) {
    auto pTemplate = SceneObject::CreateTemplate(strName);
    auto pMaterial = std::make_shared<Platform::Material>("fx", Platform::Shader::Fallback());
    pTemplate->AddComponent<Platform::Renderer>(pMaterial);
    SceneObject::Create("sparks", pTemplate->transform())->AddComponent<Platform::Renderer>(pMaterial);
    return pTemplate;
}

class WorldSpawnAlloc : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::FrameDriver::ResetForTest();
        Engine::WorldContext ctx;
        ctx.worldType = Engine::WorldType::Battle;
        pWorld = std::make_unique<Engine::World>(ctx);
        // Answers at once, as a loaded bundle does, and counts the requests.
        pWorld->SetModelRequester([this](int, const std::string& strName, int, Engine::ModelLoadDone fnDone) {
            lstRequested.push_back(strName);
            fnDone(strName == kModel ? pTemplate : nullptr);
        });
        pWorld->InitWorld();
    }
    void TearDown() override {
        pWorld->Cleanup();
        pWorld.reset();
        Platform::FrameDriver::ResetForTest();
    }
    // The name is made once: as a game's table rows do, the spawn is handed a kept string.
    SpawnProbe* Spawn() { return pWorld->SpawnActor<SpawnProbe>(kModel, Vector3(1, 0, 2), Quaternion::identity); }

    const std::string kModel = "Effect/hit_spark_effect";
    std::shared_ptr<SceneObject> pTemplate = MakeEffect("hit_spark_effect");
    std::unique_ptr<Engine::World> pWorld;
    std::vector<std::string> lstRequested;
};

TEST_F(WorldSpawnAlloc, AFirstSpawnTakesTheTemplatesReservedCopy) {
    SceneObject::ReserveClones(*pTemplate, 2);
    SpawnProbe* pFirst = Spawn();
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pFirst->gameObj(), nullptr);
    EXPECT_EQ(pFirst->gameObj()->name(), "hit_spark_effect(Clone)");
    EXPECT_EQ(pFirst->gameObj()->transform()->parent(), pWorld->transEffectRoot());
    EXPECT_EQ(SceneObject::ReservedClones(*pTemplate), 1u);
    // A second live one of the model finds the template cached and takes the other copy.
    SpawnProbe* pSecond = Spawn();
    ASSERT_NE(pSecond, nullptr);
    ASSERT_NE(pSecond->gameObj(), nullptr);
    EXPECT_NE(pSecond->gameObj(), pFirst->gameObj());
    EXPECT_EQ(SceneObject::ReservedClones(*pTemplate), 0u);
    EXPECT_EQ(lstRequested, std::vector<std::string>{kModel}) << "the cached template was asked for again";
}

TEST_F(WorldSpawnAlloc, ASecondSpawnOfTheSameModelAllocatesNothing) {
    SpawnProbe* pFirst = Spawn();
    ASSERT_NE(pFirst, nullptr);
    SceneObject* pObject = pFirst->gameObj();
    ASSERT_NE(pObject, nullptr);
    pWorld->DestroyActor(pFirst);
    EXPECT_FALSE(pObject->activeSelf()) << "a pooled actor's object stays shown";
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    SpawnProbe* pAgain = Spawn();
    const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
    EXPECT_EQ(pAgain, pFirst) << "the pool did not give the actor back";
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(pAgain->gameObj(), pObject);
    EXPECT_TRUE(pObject->activeSelf());
    EXPECT_EQ(nAllocs, 0u) << "the second spawn allocated beyond what the first made";
    EXPECT_EQ(lstRequested.size(), 1u);
}

}  // namespace
