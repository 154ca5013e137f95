#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "platform/engine/AudioSource.h"
#include "platform/engine/BundleWriter.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Time.h"
#include "platform/uikit/GRoot.h"
#include "resources/SoundManager.h"
#include "support/FakeConfigFileSource.h"
#include "support/ResourceEnv.h"

namespace TestSupport {

// A sound manager over a package of its own: the sound manifest and, for each clip named
// ("sfx/hit"), the bundle "voice/sfx/hit.bin" holding a two-second clip "hit". A test puts its
// tables into files, writes its clips and any further bundles, then starts the manager.
class SoundWorld : public ::testing::Test {
protected:
    void WriteClips(std::initializer_list<const char*> clips) {
        env.WritePackageBundle("android/sound/sound", Platform::BundleWriter("sound").AddManifest({}));
        for (const char* sz : clips) {
            const std::string strBundle = std::string("voice/") + sz + ".bin";
            const std::string strAsset = std::string(sz).substr(std::string(sz).rfind('/') + 1);
            env.WritePackageBundle("android/sound/" + strBundle,
                                   Platform::BundleWriter(strBundle).Add(strAsset, Platform::AssetType::Audio, R"({"length": 2})"));
        }
    }
    void StartManager() {
        sound = std::make_shared<Engine::SoundManager>();
        sound->Init();
        sound->InitManifest();
    }
    void TearDown() override {
        if (sound) sound->Dispose();
        sound.reset();
        Platform::UI::Stage::inst().ResetForTest();
    }

    // Frames until the condition holds (bounded); the manager ticks after each, as in the game.
    bool PumpUntil(const std::function<bool()>& fnDone, int nMaxFrames = 60) {
        for (int i = 0; i < nMaxFrames; ++i) {
            if (fnDone()) return true;
            env.Frames(1);
            sound->Tick(Platform::Time::deltaTime());
        }
        return fnDone();
    }
    // Game time moves on by whole frames of fSeconds.
    void Advance(float fSeconds) {
        Platform::FrameDriver::RunFixed(1, fSeconds);
        sound->Tick(fSeconds);
    }
    static bool Playing(const Engine::SoundEffectHandle& h) {
        return h && h.Get()->audioSource() && h.Get()->audioSource()->isPlaying() && !h.Get()->bDestroy;
    }
    Engine::SoundEffectHandle PlayAndWait(int nId, bool bForceNotLoop = true) {
        Engine::SoundEffectHandle h = sound->PlayEffect(nId, bForceNotLoop);
        EXPECT_TRUE(h) << nId;
        EXPECT_TRUE(PumpUntil([&] { return sound->LoadingCount() == 0; })) << nId;
        return h;
    }

    ScopedConfigFiles files;
    ResourceEnv env;
    std::shared_ptr<Engine::SoundManager> sound;
};

}  // namespace TestSupport
