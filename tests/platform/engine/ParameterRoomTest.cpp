// The room a model's animator and a material instance take ahead, as the model is made: a
// character's first cast, state or hit in the middle of a fight then writes into it. The room
// must not change a value: what is read back is what a list grown on demand gives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Animator.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "util/alloc/AllocationCount.h"
#include "HeroAnimatorStates.h"

using namespace Platform;

namespace {

uint64_t Allocations(const std::function<void()>& fn) {
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    fn();
    return Util::AllocationCount::ThisThread() - nBefore;
}

class ParameterRoom : public ::testing::Test {
protected:
    void SetUp() override { FrameDriver::ResetForTest(); }
    void TearDown() override { FrameDriver::ResetForTest(); }
};

// An instantiated model's animator: its first bools and the triggers of one frame take no heap,
// and the trigger still moves the state machine on the next frame. One without a controller
// (an effect's) takes nothing ahead and still keeps what it is given.
TEST_F(ParameterRoom, AnimatorWithAControllerTakesItsFirstParametersWithoutTheHeap) {
    auto pTemplate = SceneObject::CreateTemplate("hero");
    pTemplate->AddComponent<Animator>()->SetStates(EngineTest::HeroAnimatorStates(0.5f));
    SceneObject* pHero = SceneObject::Instantiate(*pTemplate);
    Animator* pAnimator = pHero->GetComponent<Animator>();
    ASSERT_NE(pAnimator, nullptr);
    FrameDriver::Frame(0.1f);
    ASSERT_EQ(pAnimator->CurrentState()->strName, "idle");

    const uint64_t nTaken = Allocations([&] {
        pAnimator->SetBool("isMove", true);
        pAnimator->SetBool("isRide", true);
        pAnimator->SetBool("isDead", false);
        pAnimator->SetBool("isMove", false);  // written again in place
        pAnimator->SetTrigger("cast");
        pAnimator->SetTrigger("Skill01");  // no state uses it: stays pending beside it
    });
    EXPECT_EQ(nTaken, 0u);
    EXPECT_FALSE(pAnimator->GetBool("isMove"));
    EXPECT_TRUE(pAnimator->GetBool("isRide"));
    EXPECT_FALSE(pAnimator->GetBool("isDead"));
    EXPECT_TRUE(pAnimator->GetBool("cast")) << "pending until the next evaluation";
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(pAnimator->CurrentState()->strName, "cast");

    // A template's animator set up again (a new controller) keeps its room too.
    Animator* pModel = pTemplate->GetComponent<Animator>();
    pModel->SetStates(EngineTest::HeroAnimatorStates(0.25f));
    EXPECT_EQ(Allocations([&] { pModel->SetBool("isMove", true); }), 0u);
    EXPECT_TRUE(pModel->GetBool("isMove"));

    auto pFx = SceneObject::Create("fx_without_controller");
    Animator* pBare = pFx->AddComponent<Animator>();
    pBare->SetBool("glow", true);
    pBare->SetTrigger("play");
    EXPECT_TRUE(pBare->GetBool("glow"));
    EXPECT_TRUE(pBare->GetBool("play"));
}

// A material instance: the properties a hit's effects add after the copy take no heap, the
// wave's keyword turns on and off without it once it was on, and the shared material keeps
// its own values through all of it.
TEST_F(ParameterRoom, MaterialInstanceTakesAHitsPropertiesAndKeywordInItsRoom) {
    const int nTint = Shader::PropertyToID("_TintColor");
    const int nGlow = Shader::PropertyToID("_Glow");
    const int nScale = Shader::PropertyToID("_Scale");
    const int nDir = Shader::PropertyToID("_Dir");
    const int nSrc = Shader::PropertyToID("_SrcBlend");
    auto pShared = std::make_shared<Material>("hero_body", Shader::Fallback());
    pShared->SetColor(nTint, Color(0.5f, 0.5f, 0.5f, 1));
    pShared->SetFloat(nGlow, 2.f);
    pShared->EnableKeyword("FOG");

    std::shared_ptr<Material> pInst = pShared->CloneInstance();
    EXPECT_EQ(pInst->name(), "hero_body (Instance)");
    pInst->EnableKeyword("WAVE");
    pInst->DisableKeyword("WAVE");
    const uint64_t nTaken = Allocations([&] {
        pInst->SetFloat(nScale, 0.15f);
        pInst->SetVector(nDir, Vector4(0, 0, 1, 0));
        pInst->SetFloat(nSrc, 5.f);
        pInst->EnableKeyword("WAVE");
        pInst->DisableKeyword("WAVE");
        pInst->EnableKeyword("WAVE");
    });
    EXPECT_EQ(nTaken, 0u);

    struct Case { const char* szName; const Material* pMat; float fGlow, fScale, fSrc; float fDirZ; bool bWave; };
    const Case kCases[] = {
        {"instance", pInst.get(), 2.f, 0.15f, 5.f, 1.f, true},
        {"shared", pShared.get(), 2.f, 0.f, 0.f, 0.f, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        EXPECT_EQ(c.pMat->GetColor(nTint).r, 0.5f);
        EXPECT_EQ(c.pMat->GetFloat(nGlow), c.fGlow);
        EXPECT_EQ(c.pMat->GetFloat(nScale), c.fScale);
        EXPECT_EQ(c.pMat->GetFloat(nSrc), c.fSrc);
        EXPECT_EQ(c.pMat->GetVector(nDir).z, c.fDirZ);
        EXPECT_EQ(c.pMat->IsKeywordEnabled("WAVE"), c.bWave);
        EXPECT_TRUE(c.pMat->IsKeywordEnabled("FOG")) << "copied with the instance";
    }
    pInst->DisableKeyword("FOG");
    EXPECT_FALSE(pInst->IsKeywordEnabled("FOG"));
    EXPECT_TRUE(pShared->IsKeywordEnabled("FOG"));

    // An empty material's instance stays as light as a copy: no room without properties.
    auto pPlain = std::make_shared<Material>("plain", Shader::Fallback());
    std::shared_ptr<Material> pPlainInst;
    const uint64_t nPlain = Allocations([&] { pPlainInst = pPlain->CloneInstance(); });
    EXPECT_EQ(nPlain, 2u) << "the instance with its name, nothing for lists it does not have";
    EXPECT_EQ(pPlainInst->GetFloat(nGlow), 0.f);
}

}  // namespace
