/*
 * Runs a PlayerCameraManager frame by frame and measures what it does to the world's camera. The
 * fixture aims it at a view that never moves, so any x offset of the camera comes from a shake.
 * Shake assets do not load by themselves: the loader set here stores each request, and a test
 * answers it by calling the stored callback, which starts the shake. Step moves the clock and then
 * updates the camera, so results can be compared with a formula in time. Field of view curves come
 * from a config table written by the test, while clamping and the moving camera actor are called
 * directly.
 */
#include "actors/PlayerCameraManager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "actors/CameraActor.h"
#include "config/ConfigCameraEffect.h"
#include "util/ConstDefine.h"
#include "platform/engine/Camera.h"
#include "support/FxWorld.h"
#include "support/LogCapture.h"
#include "support/MathExpect.h"

namespace {

using Engine::CameraModifier_CameraShake;
using Engine::CameraShake;
using Engine::ConstDefine;
using Engine::FFOscillator;
using Engine::InitOffsetType;
using Engine::PlayerCameraManager;
using Engine::ViewInfo;
using Platform::Quaternion;
using Platform::Vector2;
using Platform::Vector3;

// A view target that looks straight ahead from a fixed point.
class FixedView : public Engine::Actor {
public:
    // X is 0 on purpose for Step, which takes the camera's x as the offset of the shake.
    void CalcCamera(float, ViewInfo& out) override {
        out.location = Vector3(0, 10, -20);
        out.rotation = Quaternion::identity;
    }
};

// A blend time of 0 means no blending at that end. The x offset is a sine of height 1 that starts
// at phase 0, so it is 0 at the start, 1 after one second and 0 again after two.
CameraShake Shake(float fDuration, float fBlendIn = 0, float fBlendOut = 0) {
    CameraShake s;
    s.duration = fDuration;
    s.blendInTime = fBlendIn;
    s.blendOutTime = fBlendOut;
    s.loc.x = FFOscillator(1.f, 0.25f, InitOffsetType::ZERO);  // a quarter cycle per second
    return s;
}

class CameraTest : public ActorTest::FxWorld {
protected:
    void SetUp() override {
        FxWorld::SetUp();
        Platform::Time::AdvanceFrame(1.f);  // a clock at 0 reads as "never started" to the timers
        pTarget = pWorld->SpawnActor<FixedView>("view", Vector3::zero, Quaternion::identity);
        pMgr = std::make_unique<PlayerCameraManager>(nullptr);
        pMgr->SetViewTarget(pTarget);
        // Keeps the callback and loads nothing, so a test decides when an asset arrives and
        // whether it can be read. Both lists grow together: pendingLoads[i] answers the request
        // for lstLoads[i].
        pMgr->SetShakeLoader([this](int nId, PlayerCameraManager::ShakeDone fnDone) {
            lstLoads.push_back(nId);
            pendingLoads.push_back(std::move(fnDone));
        });
    }
    void TearDown() override {
        // The manager goes first because its view target belongs to the world that the base class
        // then takes down.
        pMgr.reset();
        FxWorld::TearDown();
    }
    // One camera frame; the camera's x offset from the unshaken view.
    float Step(float dt) {
        // The clock has to move before the update, so that timers in the manager see the time of
        // this frame.
        Platform::Time::AdvanceFrame(dt);
        pMgr->UpdateCamera(dt);
        return pCamera->transform()->position().x;
    }
    // Writes the rows as a binary config file into the test's file store. Call it before a curve
    // is asked for.
    void PutCurves(const std::vector<std::pair<int, std::string>>& lstCurves) {
        Config::ConfigCameraEffect t;
        for (const auto& [nId, strData] : lstCurves) {
            Config::ConfigCameraEffectUnit u;
            u.Id = nId;
            u.Data = strData;
            t.Data().Set(nId, u);
        }
        tables.Files().Put("Configs/ConfigCameraEffect.bin", t.ToBytes());
    }
    FixedView* pTarget = nullptr;
    std::unique_ptr<PlayerCameraManager> pMgr;
    std::vector<int> lstLoads;
    std::vector<PlayerCameraManager::ShakeDone> pendingLoads;
};

TEST_F(CameraTest, ShakeAssetLoadsOncePerIdAndIsKept) {
    pMgr->PlayCameraShake(7);
    pMgr->PlayCameraShake(7);
    EXPECT_EQ(lstLoads, std::vector<int>{7}) << "one load while it is on its way";
    // The callback starts the shake right away, without a camera frame in between.
    pendingLoads[0](Shake(2));
    EXPECT_EQ(pMgr->ModifierCount(), 1u) << "the second request started no second shake";
    pMgr->PlayCameraShake(7);
    EXPECT_EQ(lstLoads.size(), 1u) << "kept: no second load";
    EXPECT_EQ(pMgr->ModifierCount(), 2u);
    pMgr->PlayCameraShake(8);
    pendingLoads[1](std::nullopt);
    EXPECT_EQ(pMgr->ModifierCount(), 2u) << "an unreadable asset starts nothing";
    pMgr->PlayCameraShake(8);
    // The three loads are 7, 8 and 8 again: a failed load leaves nothing behind, neither an asset
    // nor a mark that one is on its way.
    EXPECT_EQ(lstLoads.size(), 3u) << "and the next request loads again";
}

TEST_F(CameraTest, ShakeWithBlendOutAppliesFullWeightThenFades) {
    pMgr->PlayCameraShake(1);
    pendingLoads[0](Shake(2, 0, 0.5f));
    // x = sin(phase) * w with the phase a quarter turn per second.
    for (int i = 1; i <= 150; ++i) {
        // The blend-out begins at 2 - 0.5 = 1.5 s, so the first 150 frames carry full weight; at
        // 1.5 s x is sin(0.75 pi), about 0.707.
        const float t = static_cast<float>(i) * 0.01f;
        const float x = Step(0.01f);
        EXPECT_NEAR(x, std::sin(t * 0.5f * 3.1415927f), 1e-3f) << t;
    }
    for (int i = 151; i < 200; ++i) {
        const float t = static_cast<float>(i) * 0.01f;
        // The weight is the time left divided by the blend-out time: at 1.75 s it is 1 - (0.5 -
        // 0.25) / 0.5 = 0.5.
        const float w = 1.f - ((0.5f - (2.f - t)) / 0.5f);
        EXPECT_NEAR(Step(0.01f), std::sin(t * 0.5f * 3.1415927f) * w, 2e-3f) << t;
    }
    // The frame sum lands a rounding step either side of 2 s.
    for (int i = 0; i < 2 && pMgr->ModifierCount() != 0; ++i) Step(0.01f);
    EXPECT_EQ(pMgr->ModifierCount(), 0u) << "over after 2 s, removed in the same frame";
    EXPECT_NEAR(pCamera->transform()->position().x, 0.f, 1e-6f);
}

TEST_F(CameraTest, ZeroDurationShakeGoesAtOnceAndLoopingShakeStaysUntilDeath) {
    pMgr->PlayCameraShake(1);
    pendingLoads[0](Shake(0));
    EXPECT_EQ(Step(0.02f), 0.f) << "removed without moving the camera";
    EXPECT_EQ(pMgr->ModifierCount(), 0u);
    pMgr->PlayCameraShake(2);
    // A negative duration never runs out: 500 frames of 0.02 s make 10 s and the shake is still
    // there. Only the manager's TakeDead removes it.
    pendingLoads[1](Shake(-1));
    for (int i = 0; i < 500; ++i) Step(0.02f);
    EXPECT_EQ(pMgr->ModifierCount(), 1u);
    pMgr->TakeDead(3);
    EXPECT_EQ(pMgr->ModifierCount(), 0u);
}

// An ended shake is kept for the next one; the next one must play exactly as a new object would,
// with nothing left of the earlier shake's phases, weights or times.
TEST_F(CameraTest, ReusedShakePlaysAsAFreshOne) {
    // Differs from the next shake in height, speed, phase and blend times, so that any value left
    // over from it would change the second curve.
    CameraShake old = Shake(0.05f, 0.5f, 0.5f);
    old.loc.x = FFOscillator(5.f, 3.f, InitOffsetType::RANDOM);
    CameraShake next = Shake(2, 0, 0.5f);
    next.loc.x = FFOscillator(1.f, 0.25f, InitOffsetType::RANDOM);
    auto Play = [&](bool bAfterAnother) {
        // Each run starts with a new manager, which needs its target and loader set again. The
        // lists are emptied so that no callback of the previous manager can be called.
        pMgr = std::make_unique<PlayerCameraManager>(nullptr);
        pMgr->SetViewTarget(pTarget);
        lstLoads.clear();
        pendingLoads.clear();
        pMgr->SetShakeLoader([this](int nId, PlayerCameraManager::ShakeDone fnDone) {
            lstLoads.push_back(nId);
            pendingLoads.push_back(std::move(fnDone));
        });
        if (bAfterAnother) {
            pMgr->PlayCameraShake(1);
            pendingLoads.back()(old);
            for (int i = 0; i < 100 && pMgr->ModifierCount() != 0; ++i) Step(0.01f);
            EXPECT_EQ(pMgr->ModifierCount(), 0u) << "the first shake ended";
        }
        // Seeding has to wait until the first shake is over. That shake draws a random phase too,
        // and with an earlier seed the second one would get a different number than in the fresh
        // run.
        CameraModifier_CameraShake::SeedRandom(7);
        pMgr->PlayCameraShake(2);
        pendingLoads.back()(next);
        std::vector<float> lstX;
        // 250 frames cover 2.5 s, so the end of the shake and the still camera after it are
        // compared as well.
        for (int i = 0; i < 250; ++i) lstX.push_back(Step(0.01f));
        EXPECT_EQ(pMgr->ModifierCount(), 0u) << "over after 2 s";
        return lstX;
    };
    const std::vector<float> lstFresh = Play(false);
    const std::vector<float> lstReused = Play(true);
    ASSERT_EQ(lstFresh.size(), lstReused.size());
    // Compared without a tolerance: the same steps on the same starting values must give the same
    // floats, and a small leftover would hide in a margin.
    for (size_t i = 0; i < lstFresh.size(); ++i) EXPECT_EQ(lstFresh[i], lstReused[i]) << "frame " << i;
    // Guards against two runs that agree only because neither moved the camera.
    EXPECT_NE(lstFresh[10], 0.f) << "the shake moved the camera";
}

TEST_F(CameraTest, RandomPhasesFollowTheSeededSource) {
    CameraShake s = Shake(2);
    s.loc.y = FFOscillator(1, 1, InitOffsetType::RANDOM);
    s.rot.yaw = FFOscillator(1, 1, InitOffsetType::RANDOM);
    CameraModifier_CameraShake::SeedRandom(42);
    CameraModifier_CameraShake a(s);
    // The same seed again right before the second shake, so both draw their phases from the same
    // point of the random sequence.
    CameraModifier_CameraShake::SeedRandom(42);
    CameraModifier_CameraShake b(s);
    EXPECT_EQ(a.LocPhase().y, b.LocPhase().y);
    // The phase of the yaw is kept in the y part of the rotation phases.
    EXPECT_EQ(a.RotPhase().y, b.RotPhase().y);
    EXPECT_EQ(a.LocPhase().x, 0.f) << "ZERO starts at phase 0";
    // Random phases lie within one full turn: 0 is possible, 2 pi is not.
    for (float f : {a.LocPhase().y, a.RotPhase().y}) {
        EXPECT_GE(f, 0.f);
        EXPECT_LT(f, 6.2831855f);
    }
    ViewInfo va, vb;
    for (int i = 0; i < 10; ++i) {
        a.ModifyCamera(0.05f, va);
        b.ModifyCamera(0.05f, vb);
    }
    // A tolerance of 0: equal phases and equal steps must lead to identical positions.
    EXPECT_TRUE(TestSupport::Vec3Near(va.location, vb.location, 0));
}

TEST_F(CameraTest, FieldOfViewCurveReachesEachPointThenTheNormalView) {
    // Each point is a duration in milliseconds and the angle to reach. The second row is the way
    // back to the normal view, which is needed when the manager dies.
    PutCurves({{10000002, "200,35;300,45"}, {ConstDefine::CamFieldOfViewEffectNormal, "100,20"}});
    pCamera->fieldOfView = ConstDefine::CamFieldOfView;
    pMgr->ChangesFieldOfView(10000002);
    Step(0.1f);
    // The curve starts from the normal angle of 20: after 100 of 200 ms it is 20 + (35 - 20) / 2 =
    // 27.5.
    EXPECT_NEAR(pCamera->fieldOfView, 27.5f, 1e-3f) << "halfway through the first point";
    Step(0.1f);
    EXPECT_NEAR(pCamera->fieldOfView, 35.f, 1e-3f);
    Step(0.2f);
    // The second point has its own 300 ms, counted from the end of the first: 200 of them are two
    // thirds of the way from 35 to 45, about 41.67.
    EXPECT_NEAR(pCamera->fieldOfView, 35.f + 10.f * 2.f / 3.f, 1e-3f);
    // 0.31 s into the second point, a little over its 0.3 s, so that rounding cannot leave the
    // curve running.
    Step(0.11f);
    EXPECT_FALSE(pMgr->IsFieldOfViewRunning());
    EXPECT_EQ(pCamera->fieldOfView, ConstDefine::CamFieldOfView) << "the last point reached: normal at once";
    pMgr->ChangesFieldOfView(10000002);
    pMgr->TakeDead(1);
    EXPECT_TRUE(pMgr->IsFieldOfViewRunning()) << "death plays the curve back to normal";
    // An unknown id also stops the curve that is still running from the death above.
    pMgr->ChangesFieldOfView(10000009);
    EXPECT_FALSE(pMgr->IsFieldOfViewRunning());
    EXPECT_EQ(pCamera->fieldOfView, ConstDefine::CamFieldOfView) << "no row: normal at once";
}

TEST_F(CameraTest, ClampKeepsTheLookedAtPointInsideTheMap) {
    ViewInfo view;
    view.rotation = ConstDefine::rotCampA;
    // The way from the looked-at point back to the camera. Taking it off the camera's place gives
    // the looked-at point, which is what the clamp limits.
    const Vector3 offset = view.rotation * Vector3::back * ConstDefine::CamDist;
    view.location = Vector3(0, 0, 10) + offset;  // looks at x 0
    PlayerCameraManager::ClampCameraPos(view, Vector2(0, 0), Vector2(40, 30));
    EXPECT_NEAR(view.location.x - offset.x, 5.8f, 1e-4f);
    EXPECT_NEAR(view.location.z - offset.z, 10.f, 1e-4f);
    view.location = Vector3(40, 3, 30) + offset;
    PlayerCameraManager::ClampCameraPos(view, Vector2(0, 0), Vector2(40, 30));
    // The same margin of 5.8 as on the left: 40 - 5.8 = 34.2. The far z border keeps a margin of
    // 2, so 30 becomes 28, while the z of 10 above was inside and stayed.
    EXPECT_NEAR(view.location.x - offset.x, 34.2f, 1e-4f);
    EXPECT_NEAR(view.location.z - offset.z, 28.f, 1e-4f);
    EXPECT_NEAR(view.location.y, 3.f + offset.y, 1e-4f) << "height untouched";
}

TEST_F(CameraTest, RemovingAModifierWithoutAListIsLogged) {
    CameraModifier_CameraShake shake(Shake(1));
    // The shake was never added and no modifier has been before it, so the manager has no list
    // yet; it must report this and return.
    pMgr->RemoveCameraModifier(&shake);
    EXPECT_TRUE(log.Contains("Remove camera modifier in NULL list!!"));
}

TEST_F(CameraTest, CameraActorArrivesWhenItsTimeIsUp) {
    auto* pStand = pWorld->SpawnActor<Engine::CameraActor>("stand", Vector3::zero, Quaternion::identity);
    pStand->BeginMoveToPos(Vector3::zero, Quaternion::identity, 0.5f, 0, Vector3(10, 0, 0));
    // The clock has not moved since the start, so 0.5 s are left and the step covers 0.1 / 0.5 of
    // the 10 units.
    EXPECT_TRUE(pStand->OnMove(0.1f));
    EXPECT_NEAR(pStand->Position().x, 2.f, 1e-4f) << "0.1 s of 0.5 s left: one fifth of the way";
    // Puts the clock past the 0.5 s, so the next move must land exactly on the goal, not beyond
    // it, and return false for finished.
    Platform::Time::AdvanceFrame(0.6f);
    EXPECT_FALSE(pStand->OnMove(0.6f));
    EXPECT_NEAR(pStand->Position().x, 10.f, 1e-6f);
    ViewInfo view;
    pStand->CalcCamera(0, view);
    // The actor's position is the point looked at; the camera itself stands CamDist behind it,
    // against the viewing direction.
    EXPECT_TRUE(TestSupport::Vec3Near(view.location, Vector3(10, 0, 0) - ConstDefine::rotCampA * Vector3::forward * ConstDefine::CamDist, 1e-4f));
    EXPECT_FALSE(pStand->ViewTarget());
    pStand->BeginMoveToActor(Vector3::zero, Quaternion::identity, 1, 0, nullptr);
    EXPECT_FALSE(pStand->OnMove(0.1f)) << "no controller to move to";
}

}  // namespace
