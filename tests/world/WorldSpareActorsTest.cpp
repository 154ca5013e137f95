// Actors a battle world keeps ready before the fight: spare actors taken by spawns that find
// nothing pooled, the pool's names kept without copies, the map's spares for what broken cells
// leave, and the participants' attributes kept in place.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actors/FxActor.h"
#include "actors/PlayerPawn.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "util/alloc/AllocationCount.h"
#include "world/GamePlayerState.h"
#include "world/World.h"
#include "TerrainFixture.h"

namespace {

using Platform::Quaternion;
using Platform::SceneObject;
using Platform::Vector3;

// An effect-like actor that counts its lives: what a spare must not differ from a new one in.
class SpareProbe : public Engine::GameActor {
public:
    Engine::ActorRoot RootKind() const override { return Engine::ActorRoot::Effect; }
    int ModelLoadType() const override { return 3; }
    void BeginPlay() override {
        GameActor::BeginPlay();
        ++nBeginPlay;
    }
    int nBeginPlay = 0;
};

class OtherProbe : public SpareProbe {};

class WorldSpareActors : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::FrameDriver::ResetForTest();
        Engine::WorldContext ctx;
        ctx.worldType = Engine::WorldType::Battle;
        pWorld = std::make_unique<Engine::World>(ctx);
        pWorld->SetModelRequester([this](int, const std::string& strName, int, Engine::ModelLoadDone fnDone) {
            lstRequested.push_back(strName);
            fnDone(strName == kModel ? pTemplate : nullptr);
        });
        pWorld->InitWorld();
        auto pMaterial = std::make_shared<Platform::Material>("fx", Platform::Shader::Fallback());
        pTemplate->AddComponent<Platform::Renderer>(pMaterial);
    }
    void TearDown() override {
        if (pWorld) pWorld->Cleanup();
        pWorld.reset();
        Platform::FrameDriver::ResetForTest();
    }
    template <class T = SpareProbe>
    T* Spawn(const std::string& strName, const Vector3& pos = Vector3(1, 0, 2)) {
        return pWorld->SpawnActor<T>(strName, pos, Quaternion::identity);
    }
    size_t Spares() const { return pWorld->SpareActorCount(typeid(SpareProbe)); }

    const std::string kModel = "Effect/skill_hit_spark_effect_long_name";
    std::shared_ptr<SceneObject> pTemplate = SceneObject::CreateTemplate("skill_hit_spark");
    std::unique_ptr<Engine::World> pWorld;
    std::vector<std::string> lstRequested;
};

TEST_F(WorldSpareActors, ASpawnTakesASpareThatActsAsANewActor) {
    pWorld->KeepSpareActors<SpareProbe>(2);
    ASSERT_EQ(Spares(), 2u);
    const size_t nListed = pWorld->GetActorCount();
    SpareProbe* pA = Spawn(kModel);
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(Spares(), 1u);
    EXPECT_EQ(pWorld->GetActorCount(), nListed + 1) << "a spare is listed once it is spawned, not before";
    EXPECT_EQ(pA->GetName(), kModel);
    EXPECT_EQ(pA->GetWorld(), pWorld.get());
    EXPECT_EQ(pA->Position(), Vector3(1, 0, 2));
    EXPECT_EQ(pA->nBeginPlay, 1);
    EXPECT_FALSE(pA->Recycled());
    ASSERT_NE(pA->gameObj(), nullptr);
    EXPECT_EQ(pA->gameObj()->transform()->parent(), pWorld->transEffectRoot());
    // Another class keeps its own spares: this one takes none of SpareProbe's.
    OtherProbe* pOther = Spawn<OtherProbe>(kModel);
    ASSERT_NE(pOther, nullptr);
    EXPECT_EQ(Spares(), 1u);
    EXPECT_EQ(pWorld->SpareActorCount(typeid(OtherProbe)), 0u);
    // Past the spares, actors are made as before; the pool still comes first.
    SpareProbe* pB = Spawn(kModel);
    SpareProbe* pC = Spawn(kModel);
    EXPECT_EQ(Spares(), 0u);
    ASSERT_NE(pC, nullptr);
    EXPECT_EQ(pC->GetName(), kModel);
    pWorld->DestroyActor(pB);
    pWorld->DestroyActor(pA);
    EXPECT_EQ(Spawn(kModel), pB) << "the pool is first in, first out";
    EXPECT_EQ(Spawn(kModel), pA);
    EXPECT_EQ(pA->nBeginPlay, 2);
}

TEST_F(WorldSpareActors, KeepingSparesTopsUpAndBattleWorldsStartWithTheirKinds) {
    pWorld->KeepSpareActors<SpareProbe>(3);
    pWorld->KeepSpareActors<SpareProbe>(2);
    EXPECT_EQ(Spares(), 3u) << "a smaller count keeps what is there";
    Spawn(kModel);
    pWorld->KeepSpareActors<SpareProbe>(3);
    EXPECT_EQ(Spares(), 3u);
    EXPECT_GT(pWorld->SpareActorCount(typeid(Engine::FxActor)), 0u);
    EXPECT_GT(pWorld->SpareActorCount(typeid(Engine::PlayerPawn)), 0u);
    Engine::WorldContext lobby;
    lobby.worldType = Engine::WorldType::Lobby;
    Engine::World lobbyWorld(lobby);
    EXPECT_EQ(lobbyWorld.SpareActorCount(typeid(Engine::FxActor)), 0u) << "the lobby keeps no spares";
    lobbyWorld.Cleanup();
}

// A second live actor of a model, once the model is cached and its copy made ready: the spare
// and the pool's kept entry leave nothing to allocate.
TEST_F(WorldSpareActors, ASpareSpawnOfACachedModelAllocatesNothing) {
    pWorld->KeepSpareActors<SpareProbe>(1);
    SceneObject::ReserveClones(*pTemplate, 2);
    SpareProbe* pFirst = Spawn<OtherProbe>(kModel);  // caches the model and makes the kind's pool entry
    ASSERT_NE(pFirst, nullptr);
    Spawn(kModel + "_other");  // the kind's first actor, under another name: the spare stays
    pWorld->KeepSpareActors<SpareProbe>(1);
    // The effect root has room for more children, and the frame's component list free slots,
    // as a battle's have after its first effects.
    auto pRoomMaterial = std::make_shared<Platform::Material>("room", Platform::Shader::Fallback());
    for (int i = 0; i < 8; ++i) SceneObject::Create("room", pWorld->transEffectRoot())->AddComponent<Platform::Renderer>(pRoomMaterial);
    while (pWorld->transEffectRoot()->childCount() > 1)
        SceneObject::DestroyImmediate(pWorld->transEffectRoot()->GetChild(pWorld->transEffectRoot()->childCount() - 1)->gameObject());
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    SpareProbe* pSecond = Spawn(kModel);
    const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pSecond->GetName(), kModel);
    ASSERT_NE(pSecond->gameObj(), nullptr);
    EXPECT_EQ(Spares(), 0u);
    EXPECT_EQ(nAllocs, 0u) << "a spare's spawn under a new name allocated";
}

// The pool's names view the adopted actor's own: a name handed in as a temporary is gone after
// the spawn, and the pool must still find the actor under an equal name (ASan sees a dangling view).
TEST_F(WorldSpareActors, PoolNamesOutliveTheStringsTheSpawnWasGiven) {
    std::vector<SpareProbe*> lstMade;
    for (int i = 0; i < 40; ++i) {
        lstMade.push_back(Spawn(std::string("Effect/a_name_long_enough_for_the_heap_") + std::to_string(i)));
    }
    Spawn<OtherProbe>(std::string("Effect/a_name_long_enough_for_the_heap_3"));
    for (SpareProbe* p : lstMade) pWorld->DestroyActor(p);
    for (int i = 39; i >= 0; --i) {
        const std::string strName = std::string("Effect/a_name_long_enough_for_the_heap_") + std::to_string(i);
        EXPECT_EQ(pWorld->FindActor(typeid(SpareProbe), strName), lstMade[static_cast<size_t>(i)]) << strName;
    }
    EXPECT_EQ(pWorld->FindActor(typeid(SpareProbe), "Effect/a_name_long_enough_for_the_heap_3"), nullptr);
    EXPECT_EQ(pWorld->FindActor(typeid(OtherProbe), "Effect/a_name_long_enough_for_the_heap_4"), nullptr);
}

// Spares never spawned are freed with the world; those spawned are disposed as any actor.
TEST_F(WorldSpareActors, CleanupFreesUnusedSparesAndDisposesTakenOnes) {
    pWorld->KeepSpareActors<SpareProbe>(4);
    SpareProbe* pTaken = Spawn(kModel);
    ASSERT_NE(pTaken, nullptr);
    ASSERT_NE(pTaken->gameObj(), nullptr);
    Engine::ActorHandle hTaken(pTaken);
    pWorld->Cleanup();
    EXPECT_EQ(Spares(), 0u);
    EXPECT_EQ(pWorld->GetActorCount(), 0u);
    EXPECT_EQ(hTaken.Get(), nullptr);
    pWorld.reset();
}

// A model asked for by a spawn is answered later: the completion keeps only plain values, so
// asking allocates nothing, and one that arrives after its world left is dropped, even when
// another world now lives where it did.
TEST(WorldModelCompletion, KeptWithoutTheHeapAndDroppedOnceItsWorldLeft) {
    Platform::FrameDriver::ResetForTest();
    std::vector<Engine::ModelLoadDone> lstPending;
    lstPending.reserve(4);
    auto fnRequester = [&lstPending](int, const std::string&, int, Engine::ModelLoadDone fnDone) {
        lstPending.push_back(std::move(fnDone));
    };
    Engine::WorldContext ctx;
    ctx.worldType = Engine::WorldType::Battle;
    const std::string strModel = "Effect/a_model_still_loading_effect";
    auto pTemplate = SceneObject::CreateTemplate("a_model_still_loading");
    {
        auto pWorld = std::make_unique<Engine::World>(ctx);
        pWorld->SetModelRequester(fnRequester);
        pWorld->InitWorld();
        pWorld->KeepSpareActors<SpareProbe>(2);
        pWorld->SpawnActor<SpareProbe>("Effect/warms_the_kinds_table", Vector3::zero, Quaternion::identity);
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        SpareProbe* pActor = pWorld->SpawnActor<SpareProbe>(strModel, Vector3::zero, Quaternion::identity);
        const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
        ASSERT_NE(pActor, nullptr);
        ASSERT_EQ(lstPending.size(), 2u);
        EXPECT_EQ(nAllocs, 0u) << "asking for the model allocated";
        // Answered while the world lives: cached under the actor's name, the object made.
        lstPending[1](pTemplate);
        EXPECT_NE(pWorld->FindCachedModel(strModel), nullptr);
        EXPECT_NE(pActor->gameObj(), nullptr);
        // The first request is still out when the world goes.
        pWorld->Cleanup();
        pWorld.reset();
    }
    auto pNext = std::make_unique<Engine::World>(ctx);
    pNext->SetModelRequester(fnRequester);
    pNext->InitWorld();
    lstPending[0](pTemplate);  // the old world's: must reach neither it nor the new one
    EXPECT_EQ(pNext->FindCachedModel("Effect/warms_the_kinds_table"), nullptr);
    pNext->Cleanup();
    Platform::FrameDriver::ResetForTest();
}

// The map keeps a spare for each cell that leaves remains (walls and gadgets here, not grass),
// made after its own pieces; a broken wall's remains take one.
class TerrainSpares : public TerrainTest::TerrainFixture {};

TEST_F(TerrainSpares, TheMapKeepsASpareForEachCellThatLeavesRemains) {
    const size_t nBefore = pWorld->SpareActorCount(typeid(Engine::MapActor));
    ASSERT_TRUE(Load({"#.g\"", "#.g.", "#..."}));
    EXPECT_EQ(pWorld->SpareActorCount(typeid(Engine::MapActor)), std::max<size_t>(nBefore, 5u));
    const int nWall = Index(0, 0);
    pTerrain->RemoveMask(nWall);
    Engine::MapActor* pRemains = Element(0, 0);
    ASSERT_NE(pRemains, nullptr);
    EXPECT_EQ(pRemains->GetName(), "wall_rem");
    EXPECT_FALSE(pRemains->Recycled());
    EXPECT_EQ(pRemains->Position(), pTerrain->IndexToPosition(nWall));
    EXPECT_EQ(pWorld->SpareActorCount(typeid(Engine::MapActor)), std::max<size_t>(nBefore, 5u) - 1);
}

// Participant attributes: the known keys in place, any others beyond them, all read back as set.
TEST(PlayerStateAttributes, EveryKeyReadsBackWhatWasLastSetInPlaceOrBeyond) {
    Engine::GamePlayerState state;
    std::vector<std::pair<int, float>> lstSet;
    for (int nKey : {1, 2, 6, 7, 8, 9, 10, 11, 12, 100, 3, 4, 5, 13, 14, 15, 200, -1}) {
        const float fValue = static_cast<float>(nKey) * 1.5f + 0.25f;
        state.SetAttribute(nKey, fValue);
        lstSet.emplace_back(nKey, fValue);
    }
    // Overwrites of a key kept in place and of one kept beyond the inline ones.
    state.SetAttribute(2, 77);
    state.SetAttribute(200, -3);
    for (auto& [nKey, fValue] : lstSet) {
        if (nKey == 2) fValue = 77;
        if (nKey == 200) fValue = -3;
    }
    for (const auto& [nKey, fValue] : lstSet) EXPECT_EQ(state.GetAttribute(nKey), fValue) << "key " << nKey;
    EXPECT_EQ(state.GetAttribute(16), 0.f) << "a key never set";
    EXPECT_EQ(state.RotSpeed(), 100 * 1.5f + 0.25f);
    EXPECT_EQ(state.Health(), 77);
}

TEST(PlayerStateAttributes, AFreshStateSetsTheKnownKeysWithoutTheHeap) {
    Engine::PlayerState state;
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    for (int nKey : {2, 1, 9, 6, 7, 8, 10, 11, 12, 100}) state.SetAttribute(nKey, static_cast<float>(nKey));
    for (int nKey : {2, 1, 9}) state.SetAttribute(nKey, static_cast<float>(nKey) + 1);
    const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
    EXPECT_EQ(nAllocs, 0u);
    EXPECT_EQ(state.MaxHealth(), 2);
    EXPECT_EQ(state.Health(), 3);
    EXPECT_EQ(state.GetAttribute(9), 10.f);
    EXPECT_EQ(state.GetAttribute(12), 12.f);
}

}  // namespace
