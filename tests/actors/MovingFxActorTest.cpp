/*
 * Checks effects that move by themselves: straight and ballistic projectiles, bouncing balls and a
 * follower. Effect rows set speed, lifetime, delay and follow-up effects; a test launches one row
 * between two points, steps frames and compares speeds, arrival time and last position with
 * hand-worked values. Follow-up effects are not looked up as actors but counted through the model
 * requests they cause. Landings are noticed on frame steps, so times and positions carry
 * tolerances of about a step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "actors/BounceBallFxActor.h"
#include "actors/FollowFxActor.h"
#include "actors/ProjectFxActor.h"
#include "support/FxWorld.h"
#include "support/MathExpect.h"

namespace {

using Engine::BounceBallFxActor;
using Engine::FxActor;
using Engine::ProjectFxActor;
using Engine::TickType;
using Platform::Quaternion;
using Platform::Vector3;

class MovingFx : public ActorTest::FxWorld {
protected:
    void SetUp() override {
        FxWorld::SetUp();
        auto straight = Fx(1, 1, "effect/arrow", 0, 5000);
        // Speed is given in hundredths of a unit per second, so 500 flies at 5 units per second.
        // Delay and lifetime are in milliseconds.
        straight.Speed = 500;
        straight.Endfx = 9;
        auto ballistic = straight;
        ballistic.Id = 2;
        ballistic.Type = 2;
        auto still = Fx(3, 1, "effect/still", 0, 1000);
        auto stillForever = Fx(4, 1, "effect/still", 0, 0);
        auto delayed = straight;
        delayed.Id = 5;
        delayed.Delay = 200;
        auto ball = Fx(6, 6, "effect/ball", 0, 1000);
        ball.GroundedFx = 8;
        ball.Endfx = 9;
        auto keepBall = ball;
        keepBall.Id = 7;
        // A Speed below 1 makes the ball lose horizontal speed at each bounce, while 1 keeps it.
        // Row 6 is left with the value Fx gives it and covers the first case.
        keepBall.Speed = 1;
        auto instantBall = Fx(10, 6, "effect/ball", 0, 0);
        auto delayedBall = Fx(11, 6, "effect/lateball", 200, 1000);
        PutEffects({straight, ballistic, still, stillForever, delayed, ball, keepBall, instantBall, delayedBall, Fx(8, 0, "effect/dust", 0, 100),
                    Fx(9, 0, "effect/boom", 0, 100)});
    }
    template <class T>
    T* Launch(int nId, const Vector3& from, const Vector3& to, Engine::Actor* pTarget = nullptr) {
        std::vector<Engine::Actor*> lst;
        if (pTarget != nullptr) lst.push_back(pTarget);
        FxActor* pFx = pWorld->SpawnFxActor(nId, from, Quaternion::identity, nullptr, 0, 0, to, pTarget ? &lst : nullptr, false);
        // With a target the result is taken from the ticking actors of type T, newest last, and
        // not from the spawn call. Null then means that none is ticking; without a target, null
        // can also mean that the row produced another type.
        if (pTarget != nullptr) {
            auto lstLive = Ticking<T>();
            return lstLive.empty() ? nullptr : lstLive.back();
        }
        return dynamic_cast<T*>(pFx);
    }
    // Frames until the effect ends (bounded); the seconds it took.
    float FlyUntilEnded(Engine::Actor* pFx, float fStep = 0.01f, float fMax = 10.f) {
        float t = 0;
        while (!pFx->Recycled() && t < fMax) {
            // Stored before the frame runs, so it is the last position in flight, up to one step
            // short of the end. An effect that never ends stops the loop at fMax, and the returned
            // time then fails the caller's check.
            lastPos = pFx->Position();
            Frame(fStep);
            t += fStep;
        }
        return t;
    }
    // Effects of a path spawned so far (ended ones included): the model requests made.
    size_t Requests(const std::string& strPath) const {
        size_t n = 0;
        // This equals the number of spawns only while the path's model is unanswered: once it is
        // cached, later spawns send no request. Tests that count dust or boom therefore leave
        // those models unanswered.
        for (const auto& r : models.requests) n += r.strName == strPath;
        return n;
    }
    Vector3 lastPos;
};

TEST_F(MovingFx, StraightProjectileNumbersAndArrival) {
    auto* pFx = Launch<ProjectFxActor>(1, Vector3(0, 1, 0), Vector3(10, 0, 0));
    ASSERT_NE(pFx, nullptr);
    EXPECT_FLOAT_EQ(pFx->GetHSpeed(), 5.f);
    // Covering 10 units at 5 per second takes 2 s, and dropping 1 unit in that time needs -0.5 per
    // second.
    EXPECT_FLOAT_EQ(pFx->GetVSpeed(), -0.5f);
    const float t = FlyUntilEnded(pFx);
    EXPECT_NEAR(t, 2.f, 0.03f);
    EXPECT_NEAR(lastPos.x, 10.f, 0.02f);
    EXPECT_NEAR(lastPos.y, 0.f, 0.02f);
    EXPECT_EQ(Requests("effect/boom"), 1u) << "the end effect, once";
}

TEST_F(MovingFx, BallisticProjectileClimbsAndComesBackDown) {
    auto* pFx = Launch<ProjectFxActor>(2, Vector3(0, 1, 0), Vector3(10, 0, 0));
    ASSERT_NE(pFx, nullptr);
    // The same 2 s flight under a pull of 20: 1 + 19.5 * 2 - 0.5 * 20 * 4 = 0, so it lands on the
    // ground. Halfway it is at 1 + 19.5 - 10 = 10.5.
    EXPECT_FLOAT_EQ(pFx->GetVSpeed(), 19.5f);
    Frames(1.0f, 0.01f);
    EXPECT_GT(pFx->Position().y, 5.f);
    const float t = FlyUntilEnded(pFx) + 1.0f;
    EXPECT_NEAR(t, 2.f, 0.05f);
    // It comes down at about 20 units per second, so one 0.01 s step covers roughly 0.2 in height,
    // which is why this tolerance is wider than in the straight flight.
    EXPECT_NEAR(lastPos.y, 0.f, 0.25f);
}

TEST_F(MovingFx, RecycledTargetLeavesTheProjectileFlyingToWhereItWas) {
    auto* pTarget = pWorld->SpawnActor<FxActor>("target", Vector3(6, 0, 0), Quaternion::identity);
    auto* pFx = Launch<ProjectFxActor>(1, Vector3::zero, Vector3::zero, pTarget);
    ASSERT_NE(pFx, nullptr);
    Frames(0.2f, 0.01f);
    // Moved and destroyed with no frame in between, so the projectile never sees z = 6. It has to
    // keep the last position it read, (6, 0, 0), and not follow an actor that may be reused
    // elsewhere.
    pTarget->SetLocation(Vector3(6, 0, 6));
    pWorld->DestroyActor(pTarget);
    FlyUntilEnded(pFx);
    EXPECT_NEAR(lastPos.x, 6.f, 0.06f);
    EXPECT_NEAR(lastPos.z, 0.f, 0.06f);
}

TEST_F(MovingFx, ProjectileBelowGroundIsPutBackAndEnded) {
    auto* pFx = Launch<ProjectFxActor>(1, Vector3(0, 1, 0), Vector3(10, 0, 0));
    ASSERT_NE(pFx, nullptr);
    // Forced under the ground by hand. The next frame must both lift it to height 0 and end it,
    // far from its goal at x = 10.
    pFx->SetLocation(Vector3(3, -0.5f, 0));
    Frame(0.01f);
    EXPECT_TRUE(pFx->Recycled());
    EXPECT_FLOAT_EQ(pFx->Position().y, 0.f);
}

TEST_F(MovingFx, StillProjectileEndsByItsLifetimeOrAtOnceWithoutOne) {
    auto* pFx = Launch<ProjectFxActor>(3, Vector3::zero, Vector3(5, 0, 0));
    ASSERT_NE(pFx, nullptr);
    // This row sets no Speed, and a flight time worked out from a zero speed would make the
    // vertical speed infinite or not a number.
    EXPECT_TRUE(std::isfinite(pFx->GetVSpeed()));
    Frames(0.5f);
    EXPECT_FALSE(pFx->Recycled());
    EXPECT_TRUE(TestSupport::Vec3Near(pFx->Position(), Vector3::zero));
    Frames(0.6f);
    EXPECT_TRUE(pFx->Recycled()) << "1 s lifetime";
    auto* pForever = Launch<ProjectFxActor>(4, Vector3::zero, Vector3(5, 0, 0));
    ASSERT_NE(pForever, nullptr);
    Frame(0.02f);
    EXPECT_TRUE(pForever->Recycled()) << "nothing else would ever end it";
}

TEST_F(MovingFx, DelayedProjectileAndBallAreShownWhenTheirDelayEnds) {
    FxActor* lstFx[] = {Launch<ProjectFxActor>(5, Vector3(0, 1, 0), Vector3(10, 0, 0)),
                        Launch<BounceBallFxActor>(11, Vector3::zero, Vector3(10, 0, 0))};
    ASSERT_NE(lstFx[0], nullptr);
    ASSERT_NE(lstFx[1], nullptr);
    // The models arrive during the delay, so both objects exist and have to be hidden. The 200 ms
    // delay is still running after 0.1 s and is over after 0.22 s.
    ASSERT_TRUE(models.Answer("effect/arrow", EffectModel("effect/arrow")));
    ASSERT_TRUE(models.Answer("effect/lateball", EffectModel("effect/lateball")));
    for (FxActor* pFx : lstFx) EXPECT_FALSE(pFx->gameObj()->activeSelf());
    Frames(0.1f);
    for (FxActor* pFx : lstFx) EXPECT_FALSE(pFx->gameObj()->activeSelf());
    Frames(0.12f);
    for (FxActor* pFx : lstFx) EXPECT_TRUE(pFx->gameObj()->activeSelf()) << pFx->GetName();
}

TEST_F(MovingFx, BallBouncesTwiceWithGroundEffectsAndEndsAtTheThirdLanding) {
    auto* pBall = Launch<BounceBallFxActor>(6, Vector3::zero, Vector3(4, 0, 0));
    ASSERT_NE(pBall, nullptr);
    // 4 units in the 1 s lifetime give 4 per second, and going up and down in 1 s under a pull of
    // 20 needs a start speed of 10. The first landing cuts 4 to 4 * 0.6 = 2.4.
    EXPECT_FLOAT_EQ(pBall->HorSpeed(), 4.f);
    EXPECT_FLOAT_EQ(pBall->StartVerticalSpeed(), 10.f);
    EXPECT_FLOAT_EQ(pBall->SpeedCutter(), 0.6f) << "Speed below 1";
    // Stops just after the first landing at 1 s, with a little room because of the frame steps.
    // The three flights together take about 3 s.
    Frames(1.02f, 0.01f);
    EXPECT_EQ(pBall->BounceBackCounter(), 1);
    EXPECT_NEAR(pBall->HorSpeed(), 2.4f, 1e-4f);
    EXPECT_EQ(Requests("effect/dust"), 1u);
    const float t = FlyUntilEnded(pBall) + 1.02f;
    EXPECT_NEAR(t, 3.f, 0.1f);  // each landing is found up to a frame late
    EXPECT_EQ(Requests("effect/dust"), 2u) << "no ground effect at the last landing";
    EXPECT_EQ(Requests("effect/boom"), 1u);
}

TEST_F(MovingFx, BallWithSpeedOneKeepsItsHorizontalSpeed) {
    auto* pBall = Launch<BounceBallFxActor>(7, Vector3::zero, Vector3(4, 0, 0));
    ASSERT_NE(pBall, nullptr);
    Frames(1.02f, 0.01f);
    EXPECT_EQ(pBall->BounceBackCounter(), 1);
    EXPECT_FLOAT_EQ(pBall->HorSpeed(), 4.f);
}

TEST_F(MovingFx, BallWithNoFlightTimeOrNoThrowEndsAtOnce) {
    struct Case { const char* strName; int nId; Vector3 to; };
    // Row 10 has no lifetime to divide the distance by, and row 6 is thrown at its own starting
    // point. Both must end in the first frame with finite numbers.
    const Case kCases[] = {{"Time 0", 10, Vector3(4, 0, 0)}, {"zero distance", 6, Vector3::zero}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        auto* pBall = Launch<BounceBallFxActor>(c.nId, Vector3::zero, c.to);
        ASSERT_NE(pBall, nullptr);
        EXPECT_TRUE(std::isfinite(pBall->HorSpeed()));
        Frame(0.02f);
        EXPECT_TRUE(pBall->Recycled());
        EXPECT_TRUE(std::isfinite(pBall->Position().x));
    }
}

TEST_F(MovingFx, FollowerWithoutTargetDoesNotTickAndOneWithATargetFollowsIt) {
    PutEffects({});
    auto* pFx = pWorld->SpawnActor<Engine::FollowFxActor>("effect/follow", Vector3::zero, Quaternion::identity);
    // Spawned by name and initialised by hand, so it needs no effect row; the table is emptied to
    // show that.
    pFx->Init(0, 0, 1, false);
    pFx->SetFollow(nullptr);
    EXPECT_EQ(pFx->tickFunction.TickType, TickType::Tick_None);
    ASSERT_TRUE(models.Answer("effect/follow", EffectModel("effect/follow")));
    Platform::SceneObject* pBone = Platform::SceneObject::Create("bone");
    pBone->transform()->SetPosition(Vector3(3, 2, 1));
    // Setting a target switches ticking on, just as the null above left it off, so a follower with
    // nothing to follow costs no tick.
    pFx->SetFollow(pBone->transform());
    EXPECT_EQ(pFx->tickFunction.TickType, TickType::Tick_EveryFrame);
    Frame(0.02f);
    EXPECT_TRUE(TestSupport::Vec3Near(pFx->gameObj()->transform()->position(), Vector3(3, 2, 1)));
    EXPECT_TRUE(TestSupport::Vec3Near(pFx->Position(), Vector3::zero)) << "only the shown object follows";
    // The follower still refers to this transform. The next frame has to notice that it is gone
    // and leave the shown object at its last place, (3, 2, 1).
    Platform::SceneObject::DestroyImmediate(pBone);
    Frame(0.02f);  // a followed object that is gone is let go
    EXPECT_TRUE(TestSupport::Vec3Near(pFx->gameObj()->transform()->position(), Vector3(3, 2, 1)));
}

}  // namespace
