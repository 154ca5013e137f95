#include "actors/PlayerPawnPosPath.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "PlayerPawnFixture.h"
#include "actors/PlayerIndicator.h"
#include "support/MathExpect.h"

namespace {

using Engine::PlayerPawn;
using Engine::PlayerPawnPosPathType;
using Platform::Vector3;

class PawnPaths : public PawnTest::PlayerPawnWorld {
protected:
    // The local pawn standing on its controller at (3, 0, 3), its ring loaded.
    PlayerPawn* Standing() {
        PutActors({PawnRow(1001, 1)});
        PlayerPawn* p = MakePawn(7, 1, 1001);
        AnswerModel("Character/CharIndicator", {});
        return p;
    }
    static bool RingShown(PlayerPawn* p) { return p->GetIndicator()->gameObj()->activeSelf(); }
    // Steps of dt until the path ends (or fSeconds pass): the highest height and when it was.
    struct Flight { float fPeak = 0, fPeakAt = 0, fLandedAt = -1; };
    Flight Fly(PlayerPawn* p, float fSeconds, float dt = 0.01f) {
        Flight f;
        float t = 0;
        while (t < fSeconds) {
            Frame(p, dt);
            t += dt;
            if (p->Position().y > f.fPeak) {
                f.fPeak = p->Position().y;
                f.fPeakAt = t;
            }
            if (!p->PosPath()->IsRunning()) {
                f.fLandedAt = t;
                break;
            }
        }
        return f;
    }
};

TEST_F(PawnPaths, ThrowNumbers) {
    struct Case { const char* strName; bool bJump; float fTime, fGravity, fPeak; };
    const Case kCases[] = {
        {"hit-fly of 1 s", false, 1.f, 0.f, 1.0f},
        {"hit-fly of 0.5 s", false, 0.5f, 0.f, 1.0f},
        {"jump 0.5 for 1 s", true, 1.f, 0.5f, 1.25f},
    };
    PlayerPawn* p = Standing();
    ASSERT_NE(p, nullptr);
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.strName);
        if (k.bJump) {
            p->TakeJump(k.fTime, k.fGravity);
        } else {
            p->TakeHitFly(k.fTime);
        }
        EXPECT_FALSE(RingShown(p)) << "hidden in the air";
        const Flight f = Fly(p, 2 * k.fTime);
        EXPECT_NEAR(f.fPeak, k.fPeak, 2e-3f);
        EXPECT_NEAR(f.fPeakAt, k.fTime / 2, 0.011f);
        EXPECT_NEAR(f.fLandedAt, k.fTime, 0.011f);
        EXPECT_EQ(p->Position(), Vector3(3, 0, 3)) << "landed on the controller";
        EXPECT_TRUE(RingShown(p)) << "shown again at landing";
    }
}

TEST_F(PawnPaths, LandingWhileDeadKeepsTheRingsHidden) {
    PlayerPawn* p = Standing();
    ASSERT_NE(p, nullptr);
    p->TakeJump(0.5f, 0.5f);
    p->TakeDead(3);
    Fly(p, 1.f);
    EXPECT_FALSE(p->PosPath()->IsRunning());
    EXPECT_FALSE(RingShown(p));
}

// Out 0.5 along the hit direction at half the time, back on the controller by the end; the
// follow speed does not see the push.
TEST_F(PawnPaths, WobbleOutAndBack) {
    PlayerPawn* p = Standing();
    ASSERT_NE(p, nullptr);
    p->TakeHitFly(0);  // makes the path object; a throw of no time is over at once
    ASSERT_NE(p->PosPath(), nullptr);
    EXPECT_FALSE(p->PosPath()->IsRunning());
    p->PosPath()->Begin(p, PlayerPawnPosPathType::SINMOVE, p->Position(), Vector3(1, 0, 0), 0.3f, 0.5f, nullptr);
    Frame(p, 0.075f);
    Frame(p, 0.075f);
    EXPECT_TRUE(TestSupport::Vec3Near(p->Position(), Vector3(3.5f, 0, 3), 1e-4f));
    Frame(p, 0.075f);
    EXPECT_EQ(p->Velocity(), Vector3::zero) << "measured from the snapped position";
    Frame(p, 0.075f);
    EXPECT_FALSE(p->PosPath()->IsRunning());
    Frame(p, 0.01f);
    EXPECT_EQ(p->Position(), Vector3(3, 0, 3));
}

// A move toward a pawn that walks on arrives where the pawn is in the arrival frame; a frame
// longer than what remains overshoots once, the next frame stands on the target.
TEST_F(PawnPaths, IndependentMoveTowardAMovingTarget) {
    PlayerPawn* p = Standing();
    PlayerPawn* pTarget = MakePawn(8, 1, 1001);
    ASSERT_NE(pTarget, nullptr);
    Engine::Controller* cTarget = pTarget->GetController();
    cTarget->SetLocation(Vector3(8, 0, 3));
    pTarget->Tick(0.1f);
    p->TakeMoveIndependent(pTarget->GetPlayerController(), Vector3::zero, 0.5f);
    for (int i = 0; i < 5; ++i) {
        cTarget->SetLocation(cTarget->Position() + Vector3(0, 0, 0.2f));
        Platform::Time::AdvanceFrame(0.1f);
        pTarget->Tick(0.1f);
        p->Tick(0.1f);
    }
    EXPECT_TRUE(TestSupport::Vec3Near(p->Position(), pTarget->Position(), 1e-3f));
    EXPECT_EQ(p->PosPath()->RunType(), PlayerPawnPosPathType::MOVEINDEPENDENT) << "ends only by its message";
    EXPECT_GT(p->Rotation().eulerAngles().y, 0.f) << "turned toward the target";

    // Fixed point, 0.3 s, a frame of 0.2 s leaves 0.1 s: the step covers twice the rest and
    // overshoots; the next frame, past the time, stands on the target.
    const Vector3 target(3, 0, 9);
    p->TakeMoveIndependent(nullptr, target, 0.3f);
    const Vector3 start = p->Position();
    Frame(p, 0.2f);
    EXPECT_TRUE(TestSupport::Vec3Near(p->Position(), target * 2.f - start, 1e-3f));
    Frame(p, 0.2f);
    EXPECT_TRUE(TestSupport::Vec3Near(p->Position(), target, 1e-5f));
    p->TakeMoveIndependentEnd();
    EXPECT_FALSE(p->PosPath()->IsRunning());
}

// Each end hook stops only its own kind; a throw replaced by another path shows the rings again.
TEST_F(PawnPaths, EndsMatchTheirKindAndReplacementShowsTheRings) {
    PlayerPawn* p = Standing();
    ASSERT_NE(p, nullptr);
    p->TakeHitFly(1);
    p->TakeJump(1, 0.5f);  // the jump replaces the throw
    p->TakeHitFlyEnd();    // the throw's state ends: not the jump
    EXPECT_EQ(p->PosPath()->RunType(), PlayerPawnPosPathType::JUMP_Y);
    p->TakeMoveIndependentEnd();
    EXPECT_EQ(p->PosPath()->RunType(), PlayerPawnPosPathType::JUMP_Y);
    EXPECT_FALSE(RingShown(p));
    p->TakeMoveIndependent(nullptr, Vector3(5, 0, 5), 1);  // replaces the jump
    EXPECT_TRUE(RingShown(p)) << "nobody hides the rings any more";
    p->TakeJumpEnd();
    EXPECT_EQ(p->PosPath()->RunType(), PlayerPawnPosPathType::MOVEINDEPENDENT);
    p->TakeJump(1, 0.5f);
    p->TakeHitFly(0);  // no time: over at once, and the jump it replaced is gone too
    EXPECT_FALSE(p->PosPath()->IsRunning());
    EXPECT_TRUE(RingShown(p));
    p->TakeJump(1, 0.5f);
    p->TakeJumpEnd();
    EXPECT_FALSE(p->PosPath()->IsRunning());
    EXPECT_TRUE(RingShown(p));
}

// A pawn back from the pool starts with no path, so a wobble is not refused.
TEST_F(PawnPaths, ReusedPawnStartsWithoutAPath) {
    PlayerPawn* p = Standing();
    ASSERT_NE(p, nullptr);
    p->TakeMoveIndependent(nullptr, Vector3(5, 0, 5), 1);
    Engine::PlayerPawnPosPath* pPath = p->PosPath();
    pWorld->DestroyActor(p);
    EXPECT_FALSE(pPath->IsRunning());
}

}  // namespace
