#include "platform/engine/Time.h"

#include <gtest/gtest.h>

namespace {

using Platform::Time;

class TimeTest : public ::testing::Test {
protected:
    void SetUp() override { Time::Reset(); }
    void TearDown() override { Time::Reset(); }
};

// A long run must not freeze the clocks: past 2^19 s a float sum no longer moves by 1/60 s, so
// every timer waiting on game time would wait for ever.
TEST_F(TimeTest, ClocksKeepMovingAfterALongRun) {
    for (double fStart : {524288.0, 1048576.0 + 0.25}) {
        SCOPED_TRACE(fStart);
        Time::Reset();
        Time::AdvanceFrame(static_cast<float>(fStart));
        const float fTime = Time::time();
        const float fUnscaled = Time::unscaledTime();
        for (int i = 0; i < 60; ++i) Time::AdvanceFrame(1.0f / 60.0f);
        EXPECT_NEAR(Time::time() - fTime, 1.0, 0.13) << "a second of frames moves game time by a second";
        EXPECT_NEAR(Time::unscaledTime() - fUnscaled, 1.0, 0.13);
        EXPECT_NEAR(Time::realtimeSinceStartup(), fStart + 1.0, 1e-6);
    }
}

TEST_F(TimeTest, ScaleAppliesToGameTimeOnly) {
    Time::SetTimeScale(0.5f);
    Time::AdvanceFrame(0.2f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.1f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.2f);
    EXPECT_FLOAT_EQ(Time::time(), 0.1f);
    EXPECT_FLOAT_EQ(Time::unscaledTime(), 0.2f);
    EXPECT_EQ(Time::frameCount(), 1);
    Time::SetTimeScale(-1.0f);
    Time::AdvanceFrame(0.2f);
    EXPECT_FLOAT_EQ(Time::time(), 0.1f) << "a negative scale reads as 0";
}

}  // namespace
