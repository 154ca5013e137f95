#pragma once
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>

#include "platform/engine/Vector3.h"

namespace Engine {

struct ViewInfo;

enum class InitOffsetType { ZERO = 0, RANDOM = 1 };

// One sine oscillator of a shake.
struct FFOscillator {
    float amplitude = 0;
    float frequency = 0;  // cycles per second
    InitOffsetType initOffsetType = InitOffsetType::ZERO;
    FFOscillator() = default;
    FFOscillator(float fAmplitude, float fFrequency, InitOffsetType eInit)
        : amplitude(fAmplitude), frequency(fFrequency), initOffsetType(eInit) {}

    // 0 for a zero amplitude (the phase stays); else advances the phase (radians) and samples.
    static float UpdateOffset(const FFOscillator& osc, float& fPhase, float fDeltaTime);
    // A random phase in [0, 2 pi) for RANDOM, else 0.
    static float GetInitialOffset(const FFOscillator& osc, std::mt19937& random);
};
struct FROscillator { FFOscillator pitch, yaw, roll; };  // degrees
struct FVOscillator { FFOscillator x, y, z; };           // world units along the view's axes

// A shake asset, delivered as the JSON text of bundle "configobject/{id}":
// {"duration": s, "blendInTime": s, "blendOutTime": s,
//  "rot": {"pitch": {"amplitude", "frequency", "initOffsetType"}, "yaw": .., "roll": ..},
//  "loc": {"x": .., "y": .., "z": ..}, "fov": {..}}. Absent values read as 0.
struct CameraShake {
    float duration = 0;      // seconds; negative: plays until cleared
    float blendInTime = 0;
    float blendOutTime = 0;
    FROscillator rot;
    FVOscillator loc;
    FFOscillator fov;        // not applied to the view

    // Null for text that is not such an object or holds a value of the wrong kind (logged).
    static std::optional<CameraShake> FromJson(std::string_view strText);
};

// Something that disturbs the camera's view each frame until it says it is finished.
class CameraModifier {
public:
    virtual ~CameraModifier() = default;
    virtual void ModifyCamera(float fDeltaSeconds, ViewInfo& viewInfo) = 0;
    virtual bool IsFinished() const = 0;
};

// A playing shake: oscillators with blend-in and blend-out weights.
class CameraModifier_CameraShake : public CameraModifier {
public:
    explicit CameraModifier_CameraShake(const CameraShake& config);
    void Init();  // phases, remaining time, blend-in
    void ModifyCamera(float fDeltaSeconds, ViewInfo& viewInfo) override;
    bool IsFinished() const override { return oscRemainingTime <= 0 && !(config.duration < 0); }
    bool IsLooping() const { return config.duration < 0; }

    // The source of the random initial phases (main thread); tests seed it for a fixed timeline.
    static std::mt19937& Random();
    static void SeedRandom(uint32_t nSeed) { Random().seed(nSeed); }

    float OscRemainingTime() const { return oscRemainingTime; }
    const Platform::Vector3& LocPhase() const { return locSinOffset; }
    const Platform::Vector3& RotPhase() const { return rotSinOffset; }

private:
    CameraShake config;
    float oscRemainingTime = 0;
    bool isBlendIn = false, isBlendOut = false;
    float curBlendInTime = 0, curBlendOutTime = 0;
    Platform::Vector3 locSinOffset;  // phases of x, y, z, radians
    Platform::Vector3 rotSinOffset;  // phases of pitch, yaw, roll
    float FOVSinOffset = 0;
};

}  // namespace Engine
