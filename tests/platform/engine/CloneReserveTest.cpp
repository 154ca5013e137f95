// Copies of a template made ahead at a load, and material instances: what a first spawn in the
// middle of a fight still allocates when it takes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/FrameDriver.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "util/alloc/AllocationCount.h"

using namespace Platform;

namespace {

// An effect's shape: a root with a renderer, two children, one of them with a child of its own.
std::shared_ptr<SceneObject> MakeTemplate() {
    auto pTemplate = SceneObject::CreateTemplate("hit_spark_effect");
    auto pMaterial = std::make_shared<Material>("spark", Shader::Fallback());
    pMaterial->SetColor("_TintColor", Color(1, 0.5f, 0.25f, 1));
    pTemplate->AddComponent<Renderer>(pMaterial);
    SceneObject* pGlow = SceneObject::Create("glow", pTemplate->transform());
    pGlow->transform()->SetLocalPosition(Vector3(0, 1, 0));
    pGlow->AddComponent<Renderer>(pMaterial);
    SceneObject* pTrail = SceneObject::Create("trail", pTemplate->transform());
    SceneObject::Create("trail_tip", pTrail->transform())->SetActive(false);
    return pTemplate;
}

// Names, activity, local positions and component kinds, depth first.
void Describe(const SceneObject& o, std::vector<std::string>& lstOut) {
    std::string str = o.name() + (o.activeSelf() ? " on" : " off") + " y" + std::to_string(o.transform()->localPosition().y);
    for (const auto& p : o.components()) str += std::string(" ") + p->TypeName();
    lstOut.push_back(str);
    for (int i = 0; i < o.transform()->childCount(); ++i) Describe(*o.transform()->GetChild(i)->gameObject(), lstOut);
}
std::vector<std::string> Describe(const SceneObject& o) {
    std::vector<std::string> lst;
    Describe(o, lst);
    return lst;
}

class CloneReserve : public ::testing::Test {
protected:
    void SetUp() override { FrameDriver::ResetForTest(); }
    void TearDown() override { FrameDriver::ResetForTest(); }
};

TEST_F(CloneReserve, AReservedCopyIsTheCopyInstantiateWouldMakeAndCostsNoAllocation) {
    auto pTemplate = MakeTemplate();
    // A copy made at the time, for comparison; its destruction leaves the scene's lists sized.
    SceneObject* pPlain = SceneObject::Instantiate(*pTemplate);
    const std::vector<std::string> lstPlain = Describe(*pPlain);
    SceneObject::DestroyImmediate(pPlain);

    SceneObject::ReserveClones(*pTemplate, 2);
    EXPECT_EQ(SceneObject::ReservedClones(*pTemplate), 2u);
    const size_t nLiveBefore = SceneObject::LiveCount();
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    SceneObject* pCopy = SceneObject::Instantiate(*pTemplate);
    const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(nAllocs, 0u) << "a reserved copy was copied again or its placing grew a list";
    EXPECT_EQ(SceneObject::ReservedClones(*pTemplate), 1u);
    EXPECT_EQ(Describe(*pCopy), lstPlain);
    EXPECT_EQ(pCopy->name(), "hit_spark_effect(Clone)");
    EXPECT_TRUE(pCopy->IsInScene());
    EXPECT_EQ(SceneObject::LiveCount(), nLiveBefore + lstPlain.size());
    // Its own object, not the template's nor the other reserved copy's.
    EXPECT_NE(pCopy, pTemplate.get());
    SceneObject* pSecond = SceneObject::Instantiate(*pTemplate);
    EXPECT_NE(pSecond, pCopy);
    EXPECT_EQ(SceneObject::ReservedClones(*pTemplate), 0u);
    pCopy->transform()->GetChild(0)->SetLocalPosition(Vector3(0, 7, 0));
    EXPECT_EQ(Describe(*pSecond), lstPlain) << "two copies share a node";
}

TEST_F(CloneReserve, OnceTheReserveIsTakenInstantiateCopiesAsBefore) {
    auto pTemplate = MakeTemplate();
    SceneObject::ReserveClones(*pTemplate, 1);
    SceneObject* pReserved = SceneObject::Instantiate(*pTemplate);
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    SceneObject* pCopied = SceneObject::Instantiate(*pTemplate);
    EXPECT_GT(Util::AllocationCount::ThisThread() - nBefore, 0u) << "no copy was made for an empty reserve";
    ASSERT_NE(pCopied, nullptr);
    EXPECT_EQ(Describe(*pCopied), Describe(*pReserved));
    // Under a parent the copy keeps its local place, reserved or not.
    SceneObject* pParent = SceneObject::Create("effect");
    pParent->transform()->SetPosition(Vector3(5, 0, 0));
    SceneObject::ReserveClones(*pTemplate, 1);
    SceneObject* pChild = SceneObject::Instantiate(*pTemplate, pParent->transform());
    ASSERT_NE(pChild, nullptr);
    EXPECT_EQ(pChild->transform()->parent(), pParent->transform());
    EXPECT_FLOAT_EQ(pChild->transform()->position().x, 5.f);
}

TEST_F(CloneReserve, ATemplateGoneTakesItsReservedCopiesWithIt) {
    auto pTemplate = MakeTemplate();
    const size_t nLive = SceneObject::LiveCount();
    SceneObject::ReserveClones(*pTemplate, 3);
    EXPECT_EQ(SceneObject::LiveCount(), nLive) << "a reserved copy counts as in the scene";
    std::weak_ptr<SceneObject> wpTemplate = pTemplate;
    pTemplate.reset();
    EXPECT_TRUE(wpTemplate.expired());
    FrameDriver::Frame(0.016f);  // nothing of the copies is walked or destroyed twice
    EXPECT_EQ(SceneObject::LiveCount(), nLive);
}

// A reserved copy's renderer makes its instance with no heap, and the instance is what a copy
// made then would have: the shared material as it is at the first access, not at the reserve.
TEST_F(CloneReserve, AReservedCopysFirstMaterialAccessTakesTheReadyInstance) {
    auto pTemplate = MakeTemplate();
    Material* pShared = pTemplate->GetComponent<Renderer>()->sharedMaterial().get();
    SceneObject::ReserveClones(*pTemplate, 3);
    pShared->SetColor("_TintColor", Color(0, 1, 0, 1));  // after the reserve
    SceneObject* pCopy = SceneObject::Instantiate(*pTemplate);
    auto* pRenderer = pCopy->GetComponent<Renderer>();
    auto* pGlow = pCopy->transform()->GetChild(0)->gameObject()->GetComponent<Renderer>();
    ASSERT_NE(pRenderer, nullptr);
    ASSERT_NE(pGlow, nullptr);
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    Material* pInstance = pRenderer->material();
    Material* pGlowInstance = pGlow->material();
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "a reserved copy's instance was made at its access";
    ASSERT_NE(pInstance, nullptr);
    EXPECT_NE(pInstance, pShared);
    EXPECT_NE(pInstance, pGlowInstance) << "two renderers share an instance";
    EXPECT_EQ(pInstance->name(), "spark (Instance)");
    EXPECT_EQ(pInstance->GetColor("_TintColor"), Color(0, 1, 0, 1));
    EXPECT_EQ(pRenderer->material(), pInstance);
    pInstance->SetColor("_TintColor", Color(1, 0, 0, 1));
    EXPECT_EQ(pShared->GetColor("_TintColor"), Color(0, 1, 0, 1)) << "the instance is the renderer's own";
    EXPECT_EQ(pGlowInstance->GetColor("_TintColor"), Color(0, 1, 0, 1));

    // Given another shared material before its first access, the renderer instances that one.
    SceneObject* pSecond = SceneObject::Instantiate(*pTemplate);
    auto* pSecondRenderer = pSecond->GetComponent<Renderer>();
    auto pOther = std::make_shared<Material>("other", Shader::Fallback());
    pOther->SetFloat("_Cutoff", 0.25f);
    pSecondRenderer->SetSharedMaterial(pOther);
    Material* pOtherInstance = pSecondRenderer->material();
    ASSERT_NE(pOtherInstance, nullptr);
    EXPECT_EQ(pOtherInstance->name(), "other (Instance)");
    EXPECT_FLOAT_EQ(pOtherInstance->GetFloat("_Cutoff"), 0.25f);
    EXPECT_FALSE(pOtherInstance->HasProperty(Shader::PropertyToID("_TintColor")));
    // A property the shared material gained after the reserve is in the instance too.
    pShared->SetFloat("_Cutoff", 0.5f);
    Material* pThirdInstance = SceneObject::Instantiate(*pTemplate)->GetComponent<Renderer>()->material();
    ASSERT_NE(pThirdInstance, nullptr);
    EXPECT_FLOAT_EQ(pThirdInstance->GetFloat("_Cutoff"), 0.5f);
    EXPECT_EQ(pThirdInstance->GetColor("_TintColor"), Color(0, 1, 0, 1));
    // A copy made past the reserve has no ready instance, and clones as before.
    SceneObject* pPlain = SceneObject::Instantiate(*pTemplate);
    const uint64_t nPlainBefore = Util::AllocationCount::ThisThread();
    Material* pPlainInstance = pPlain->GetComponent<Renderer>()->material();
    EXPECT_GT(Util::AllocationCount::ThisThread() - nPlainBefore, 0u);
    ASSERT_NE(pPlainInstance, nullptr);
    EXPECT_EQ(pPlainInstance->GetColor("_TintColor"), Color(0, 1, 0, 1));
}

// An instance copies its properties in one allocation per kind, however many it has.
TEST(MaterialInstance, CopiesEveryPropertyInAllocationsThatDoNotGrowWithTheirCount) {
    std::vector<uint64_t> lstAllocs;
    for (const int nProperties : {1, 4, 16}) {
        SCOPED_TRACE(std::to_string(nProperties) + " properties of each kind");
        Material original("a_material_with_a_long_name", Shader::Fallback());
        for (int i = 0; i < nProperties; ++i) {
            original.SetFloat(1000 + i * 7, static_cast<float>(i));
            original.SetVector(2000 - i * 5, Vector4(static_cast<float>(i), 1, 2, 3));
        }
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        std::shared_ptr<Material> pInstance = original.CloneInstance();
        lstAllocs.push_back(Util::AllocationCount::ThisThread() - nBefore);
        EXPECT_EQ(pInstance->name(), "a_material_with_a_long_name (Instance)");
        for (int i = 0; i < nProperties; ++i) {
            EXPECT_FLOAT_EQ(pInstance->GetFloat(1000 + i * 7), static_cast<float>(i));
            EXPECT_EQ(pInstance->GetVector(2000 - i * 5), Vector4(static_cast<float>(i), 1, 2, 3));
        }
        EXPECT_FALSE(pInstance->HasProperty(999));
        // The instance is its own: a change stays with it.
        pInstance->SetFloat(1000, 42.f);
        EXPECT_FLOAT_EQ(original.GetFloat(1000), 0.f);
    }
    EXPECT_EQ(lstAllocs[0], lstAllocs[1]);
    EXPECT_EQ(lstAllocs[1], lstAllocs[2]);
    EXPECT_LE(lstAllocs[2], 4u) << "the object, its name and one list of each kind";
}

// Properties stay found by id whatever order they were set in, and a set replaces.
TEST(MaterialInstance, PropertiesSetInAnyOrderAreFoundAndReplaced) {
    Material m("m", Shader::Fallback());
    const int ids[] = {50, 10, 40, 20, 30, 10};
    for (int i = 0; i < 6; ++i) m.SetFloat(ids[i], static_cast<float>(i));
    EXPECT_FLOAT_EQ(m.GetFloat(10), 5.f);
    EXPECT_FLOAT_EQ(m.GetFloat(20), 3.f);
    EXPECT_FLOAT_EQ(m.GetFloat(50), 0.f);
    EXPECT_FLOAT_EQ(m.GetFloat(35), 0.f);
    m.SetColor(7, Color(0.1f, 0.2f, 0.3f, 0.4f));
    Vector4* pColor = m.FindVector(7);
    ASSERT_NE(pColor, nullptr);
    pColor->w = 0.9f;
    EXPECT_FLOAT_EQ(m.GetColor(7).a, 0.9f);
    EXPECT_EQ(m.FindVector(8), nullptr);
}

}  // namespace
