// A pawn takes its renderer's own material instance when its model is set up, not on the first
// frame that asks for a mode: the frames after it then change modes and run a hit's effects on
// that instance without taking any heap, and what each mode shows is what it showed before.
#include <gtest/gtest.h>

#include "actors/PawnRenderComponent.h"
#include "actors/PlayerPawn.h"
#include "platform/engine/Renderer.h"
#include "support/ActorWorld.h"
#include "util/alloc/AllocationCount.h"

namespace {

using Engine::PlayerPawn;
using Engine::RenderType;
using Platform::Color;
using Platform::Material;
using Platform::Renderer;
using Platform::Vector3;

class PawnMaterialTaken : public ActorTest::ActorWorld {
protected:
    // A pawn with its model in, and the renderer that model draws with.
    PlayerPawn* PawnWithModel(const std::string& strName, Renderer** ppRenderer) {
        PlayerPawn* pPawn = pWorld->SpawnActor<PlayerPawn>(strName, Vector3(3, 0, 4), Platform::Quaternion::identity);
        EXPECT_TRUE(models.Answer(strName, ActorTest::MakeModel(strName, {"dummy_head_0"})));
        *ppRenderer = pPawn->gameObj() ? pPawn->gameObj()->GetComponentInChildren<Renderer>(true) : nullptr;
        return pPawn;
    }
    // The modes and a hit's wave, as the battle's frames run them on one pawn.
    static void RunModesAndAWave(PlayerPawn* pPawn) {
        pPawn->SetRenderType(RenderType::NORMAL);
        pPawn->SetRenderType(RenderType::TRANSPARENT);
        pPawn->RenderShakeEffect(Vector3(1, 0, 0));
        pPawn->SetRenderType(RenderType::HIDE);
        pPawn->SetRenderType(RenderType::NORMAL);
    }
};

TEST_F(PawnMaterialTaken, TheModelBringsTheInstanceAndLaterModesAndAWaveTakeNoHeap) {
    // A first pawn runs the same calls once, so that what a process does once (names resolved to
    // ids, the run report's counters) is done before the pawn that is measured.
    Renderer* pWarmRen = nullptr;
    RunModesAndAWave(PawnWithModel("warm", &pWarmRen));

    Renderer* pRen = nullptr;
    PlayerPawn* pPawn = PawnWithModel("hero", &pRen);
    ASSERT_NE(pRen, nullptr);
    ASSERT_NE(pPawn->GetRenderComp(), nullptr);
    EXPECT_TRUE(pRen->HasMaterialInstance()) << "taken with the model, before any mode is asked for";
    Material* pInstance = pRen->material();
    EXPECT_EQ(pPawn->GetRenderComp()->Mat(), pInstance);
    EXPECT_FALSE(pInstance->HasProperty("_Color")) << "taking it writes no mode";
    EXPECT_EQ(pInstance->renderQueue(), 2000);

    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    pPawn->SetRenderType(RenderType::NORMAL);  // the mode it has: the same instance, unchanged
    const bool bUnchanged = !pInstance->HasProperty("_Color");
    pPawn->SetRenderType(RenderType::TRANSPARENT);
    pPawn->RenderShakeEffect(Vector3(1, 0, 0));
    const uint64_t nTaken = Util::AllocationCount::ThisThread() - nBefore;
    EXPECT_EQ(nTaken, 0u);
    EXPECT_TRUE(bUnchanged);

    EXPECT_EQ(pRen->material(), pInstance) << "every mode went to the instance taken with the model";
    EXPECT_EQ(pInstance->renderQueue(), 3000);
    const Color kHalf = pInstance->GetColor("_Color");
    EXPECT_FLOAT_EQ(kHalf.r, 0.5f);
    EXPECT_FLOAT_EQ(kHalf.a, 0.5f);
    EXPECT_EQ(pInstance->GetFloat("_SrcBlend"), 5.f);
    EXPECT_EQ(pInstance->GetFloat("_DstBlend"), 10.f);
    EXPECT_EQ(pInstance->GetFloat("_ZWrite"), 0.f);
    EXPECT_TRUE(pInstance->IsKeywordEnabled("WAVE"));
    EXPECT_FLOAT_EQ(pInstance->GetFloat("_Scale"), 0.15f);
    EXPECT_EQ(pInstance->GetVector("_Dir"), Platform::Vector4(1, 0, 0, 0));
    // The other pawn's instance and the model's shared material saw none of it.
    EXPECT_NE(pWarmRen->material(), pInstance);
    EXPECT_EQ(pWarmRen->material()->renderQueue(), 2000) << "the warm pawn ended on the normal mode";
    Renderer* pTemplateRen = nullptr;
    PlayerPawn* pThird = PawnWithModel("third", &pTemplateRen);
    ASSERT_NE(pThird, nullptr);
    EXPECT_FALSE(pTemplateRen->material()->HasProperty("_Color")) << "a fresh copy of the shared material";
    EXPECT_FALSE(pTemplateRen->material()->IsKeywordEnabled("WAVE"));
}

// The instance the renderer drew with is dropped (a new shared material): the next mode change
// takes the renderer's new instance and shows on it.
TEST_F(PawnMaterialTaken, ADroppedInstanceIsTakenAgainWhenTheModeChanges) {
    Renderer* pRen = nullptr;
    PlayerPawn* pPawn = PawnWithModel("hero", &pRen);
    ASSERT_NE(pRen, nullptr);
    std::shared_ptr<Material> pOld = pRen->sharedMaterial();  // kept alive to look at it after
    ASSERT_TRUE(pRen->HasMaterialInstance());
    auto pSkin = std::make_shared<Material>("skin", Platform::Shader::Fallback());
    pRen->SetSharedMaterial(pSkin);
    pOld.reset();
    ASSERT_FALSE(pRen->HasMaterialInstance());
    pPawn->SetRenderType(RenderType::HIDE);
    ASSERT_TRUE(pRen->HasMaterialInstance());
    Material* pNew = pRen->material();
    EXPECT_EQ(pPawn->GetRenderComp()->Mat(), pNew);
    EXPECT_EQ(pNew->renderQueue(), 3000);
    EXPECT_EQ(pNew->GetColor("_Color").a, 0.f);
    EXPECT_FALSE(pSkin->HasProperty("_Color")) << "the shared material itself is never written";
}

}  // namespace
