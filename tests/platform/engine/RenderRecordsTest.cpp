/*
 * Exercises animator triggers, per-renderer material instances and a camera's mapping between
 * world, viewport and screen. Each test builds objects in the one global scene, acts on them and
 * reads back the state they keep; the fixture resets the frame driver on both sides so that one
 * test's objects do not reach the next. The camera figures rest on defaults that no test sets: a
 * screen of 1280 by 720 and a vertical view angle of 60 degrees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/engine/Animator.h"
#include "platform/engine/Camera.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Mathf.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Transform.h"

namespace {

using namespace Platform;

class RenderRecords : public ::testing::Test {
protected:
    void SetUp() override { FrameDriver::ResetForTest(); }
    void TearDown() override { FrameDriver::ResetForTest(); }
};

TEST_F(RenderRecords, TriggerStaysPendingUntilResetOrConsumed) {
    auto* pAnimator = SceneObject::Create("a")->AddComponent<Animator>();
    pAnimator->SetTrigger("jump");
    // A trigger is a flag, not a counter: after two calls a single reset leaves nothing pending.
    pAnimator->SetTrigger("jump");
    EXPECT_TRUE(pAnimator->GetBool("jump"));
    pAnimator->ResetTrigger("jump");
    EXPECT_FALSE(pAnimator->IsTriggerPending("jump"));
    // Both are fired with no Update between them, so one Update has to consume the two. "jump" is
    // missing from the played list because it was reset before any Update ran.
    pAnimator->SetTrigger("a");
    pAnimator->SetTrigger("b");
    pAnimator->Update(0.1f);
    EXPECT_EQ(pAnimator->PlayedTriggers(), (std::vector<std::string>{"a", "b"})) << "consumed in firing order";
    EXPECT_FALSE(pAnimator->GetBool("a"));
    // Written through the hash and read through the name, so both forms must reach the same
    // parameter. The hash depends on letter case.
    pAnimator->SetFloat(Animator::StringToHash("Speed"), 3.f);
    EXPECT_EQ(pAnimator->GetFloat("Speed"), 3.f);
    EXPECT_EQ(Animator::StringToHash("Speed"), Animator::StringToHash("Speed"));
    EXPECT_NE(Animator::StringToHash("Speed"), Animator::StringToHash("speed"));
}

TEST_F(RenderRecords, MaterialInstanceBelongsToOneRendererAndClonesShareTheirOriginal) {
    auto pShared = std::make_shared<Material>("skin", Shader::Fallback());
    pShared->SetColor("_Color", Color::white);
    auto pTemplate = SceneObject::CreateTemplate("hero");
    pTemplate->AddComponent<Renderer>(pShared);
    SceneObject* pA = SceneObject::Instantiate(*pTemplate);
    SceneObject* pB = SceneObject::Instantiate(*pTemplate);
    auto* pRenA = pA->GetComponent<Renderer>();
    auto* pRenB = pB->GetComponent<Renderer>();
    // Must be asked before material(), because that call is what creates the instance.
    EXPECT_FALSE(pRenA->HasMaterialInstance());
    Material* pMatA = pRenA->material();
    ASSERT_NE(pMatA, nullptr);
    EXPECT_EQ(pRenA->material(), pMatA) << "made once";
    pMatA->SetColor("_Color", Color::red);
    EXPECT_EQ(pShared->GetColor("_Color"), Color::white);
    // This call makes B's own instance from the shared material, which is still white because the
    // red went only into A's instance.
    EXPECT_EQ(pRenB->material()->GetColor("_Color"), Color::white);
    // Once an instance exists, sharedMaterial() returns it too, so the original can no longer be
    // reached through this renderer.
    EXPECT_EQ(pRenA->sharedMaterial().get(), pMatA);
    EXPECT_EQ(Renderer().material(), nullptr) << "no material, no instance";
}

TEST_F(RenderRecords, ViewportProjectionAndTheMainCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    SceneObject* pObject = SceneObject::Create("Main Camera");
    auto* pCamera = pObject->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), nullptr) << "untagged";
    pCamera->SetMainCameraTag(true);
    EXPECT_EQ(Camera::main(), pCamera);
    pObject->transform()->SetPosition(Vector3(0, 10, 0));
    pObject->transform()->SetRotation(Quaternion::Euler(90, 0, 0));  // looking straight down
    // The camera sits 10 above the origin and looks at it, so the origin falls in the middle of
    // the view. The z of a viewport point is the distance along the view in world units, here 10.
    const Vector3 centre = pCamera->WorldToViewportPoint(Vector3(0, 0, 0));
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.z, 10.f, 1e-4f);
    // Pitched down by 90 degrees, the camera's up points along world +z. Half the view angle is 30
    // degrees, so the top edge at distance 10 lies at 10 * tan(30), about 5.77.
    const float fTop = 10.f * std::tan(30.f * Mathf::Deg2Rad);  // world z at the top edge
    EXPECT_NEAR(pCamera->WorldToViewportPoint(Vector3(0, 0, fTop)).y, 1.f, 1e-4f);
    const Vector3 screen = pCamera->WorldToScreenPoint(Vector3(0, 0, 0));
    EXPECT_NEAR(screen.x, 640.f, 1e-3f);
    EXPECT_NEAR(screen.y, 360.f, 1e-3f);
    pObject->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr) << "an inactive camera is not the main one";
    // Activated again first, so that the null below comes from the destruction and not from
    // inactivity.
    pObject->SetActive(true);
    SceneObject::DestroyImmediate(pObject);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(RenderRecords, ScreenPointsGoBackToTheWorldPointsTheyCameFrom) {
    SceneObject* pObject = SceneObject::Create("Camera");
    auto* pCamera = pObject->AddComponent<Camera>();
    pObject->transform()->SetPosition(Vector3(1, 10, -2));
    pObject->transform()->SetRotation(Quaternion::Euler(30, 45, 0));
    struct Case { const char* szName; bool bOrtho; Vector3 world; };
    const Case kCases[] = {{"perspective, centre", false, Vector3(1, 10, -2) + pObject->transform()->forward() * 5.f},
                           {"perspective, off-centre", false, Vector3(3, 4, 5)},
                           {"orthographic", true, Vector3(-2, 6, 4)}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        pCamera->orthographic = c.bOrtho;
        // The z of the screen point carries the depth. Without it ScreenToWorldPoint could only
        // give a ray, not the one point that was projected.
        const Vector3 screen = pCamera->WorldToScreenPoint(c.world);
        const Vector3 back = pCamera->ScreenToWorldPoint(screen);
        EXPECT_NEAR(back.x, c.world.x, 1e-3f);
        EXPECT_NEAR(back.y, c.world.y, 1e-3f);
        EXPECT_NEAR(back.z, c.world.z, 1e-3f);
    }
    // Orthographic: the screen's corners lie orthographicSize above and below the centre,
    // whatever the depth.
    pObject->transform()->SetRotation(Quaternion::identity);
    pCamera->orthographicSize = 3.6f;
    // The top right corner: half the height is 3.6 and half the width is 3.6 * 1280 / 720 = 6.4,
    // both added to the camera's position (1, 10, -2). The camera is still orthographic from the
    // last case.
    const Vector3 corner = pCamera->ScreenToWorldPoint(Vector3(1280, 720, 7));
    EXPECT_NEAR(corner.x, 1 + 6.4f, 1e-4f);
    EXPECT_NEAR(corner.y, 10 + 3.6f, 1e-4f);
    EXPECT_NEAR(corner.z, -2 + 7.f, 1e-4f);
}

}  // namespace
