/*
 * Checks that a source keeps its settings in range as they are set, and that playing needs a clip,
 * with plays and stops counted apart.
 */
#include "platform/engine/AudioSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/engine/Asset.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"

namespace {

TEST(AudioSource, SettingsStayInTheEngineRanges) {
    Platform::AudioSource s;
    struct Case { const char* szName; float fIn; float fVolume; float fPan; };
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    // NaN fails every ordered comparison, so a clamp's result depends on how its comparisons are
    // written; both setters must give the low end, 0 for volume and -1 for pan.
    for (const Case& c : {Case{"inside", 0.4f, 0.4f, 0.4f}, Case{"above", 7.f, 1.f, 1.f}, Case{"below", -2.f, 0.f, -1.f},
                          Case{"NaN reads as the low end", fNaN, 0.f, -1.f}}) {
        SCOPED_TRACE(c.szName);
        s.SetVolume(c.fIn);
        s.SetPanStereo(c.fIn);
        EXPECT_FLOAT_EQ(s.volume(), c.fVolume);
        EXPECT_FLOAT_EQ(s.panStereo(), c.fPan);
    }
    s.SetPriority(300);
    EXPECT_EQ(s.priority(), 256);
    s.SetPriority(-1);
    EXPECT_EQ(s.priority(), 0);
    s.SetReverbZoneMix(5.f);
    EXPECT_FLOAT_EQ(s.reverbZoneMix(), 1.1f);
    s.SetPitch(-9.f);
    EXPECT_FLOAT_EQ(s.pitch(), -3.f);
}

TEST(AudioSource, PlaysOnlyWithAClipUntilStopped) {
    Platform::FrameDriver::ResetForTest();
    auto* pSource = Platform::SceneObject::Create("speaker")->AddComponent<Platform::AudioSource>();
    // The first Play has no clip and must leave the count at 0, so the final count of 1 belongs to
    // the second call alone.
    pSource->Play();
    EXPECT_FALSE(pSource->isPlaying());
    EXPECT_EQ(pSource->playCount(), 0);
    pSource->SetClip(std::make_shared<Platform::AudioClip>("hit", 1.5f));
    pSource->Play();
    EXPECT_TRUE(pSource->isPlaying());
    pSource->Stop();
    EXPECT_FALSE(pSource->isPlaying());
    EXPECT_EQ(pSource->playCount(), 1);
    EXPECT_EQ(pSource->stopCount(), 1);
    Platform::FrameDriver::ResetForTest();
}

}  // namespace
