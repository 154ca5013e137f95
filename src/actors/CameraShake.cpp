#include "actors/CameraShake.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "actors/ViewInfo.h"
#include "util/EngineLogger.h"

namespace Engine {

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

float ReadFloat(const nlohmann::json& j, const char* strKey) {
    auto it = j.find(strKey);
    if (it == j.end() || it->is_null()) return 0;
    if (!it->is_number()) throw std::invalid_argument(strKey);
    const float f = it->get<float>();
    if (!std::isfinite(f)) throw std::invalid_argument(strKey);
    return f;
}

FFOscillator ReadOsc(const nlohmann::json& j, const char* strKey) {
    auto it = j.find(strKey);
    if (it == j.end() || it->is_null()) return {};
    if (!it->is_object()) throw std::invalid_argument(strKey);
    const float fInit = ReadFloat(*it, "initOffsetType");
    return FFOscillator(ReadFloat(*it, "amplitude"), ReadFloat(*it, "frequency"),
                        fInit == 1 ? InitOffsetType::RANDOM : InitOffsetType::ZERO);
}

const nlohmann::json& Group(const nlohmann::json& j, const char* strKey) {
    static const nlohmann::json kEmpty = nlohmann::json::object();
    auto it = j.find(strKey);
    if (it == j.end() || it->is_null()) return kEmpty;
    if (!it->is_object()) throw std::invalid_argument(strKey);
    return *it;
}
}  // namespace

float FFOscillator::UpdateOffset(const FFOscillator& osc, float& fPhase, float fDeltaTime) {
    if (osc.amplitude == 0) return 0;
    fPhase += osc.frequency * fDeltaTime * 2.f * kPi;
    return osc.amplitude * std::sin(fPhase);
}

float FFOscillator::GetInitialOffset(const FFOscillator& osc, std::mt19937& random) {
    if (osc.initOffsetType != InitOffsetType::RANDOM) return 0;
    std::uniform_real_distribution<float> dist(0.f, kTwoPi);
    return dist(random);
}

std::optional<CameraShake> CameraShake::FromJson(std::string_view strText) {
    try {
        const nlohmann::json j = nlohmann::json::parse(strText.begin(), strText.end());
        if (!j.is_object()) throw std::invalid_argument("not an object");
        CameraShake shake;
        shake.duration = ReadFloat(j, "duration");
        shake.blendInTime = ReadFloat(j, "blendInTime");
        shake.blendOutTime = ReadFloat(j, "blendOutTime");
        const nlohmann::json& rot = Group(j, "rot");
        shake.rot = FROscillator{ReadOsc(rot, "pitch"), ReadOsc(rot, "yaw"), ReadOsc(rot, "roll")};
        const nlohmann::json& loc = Group(j, "loc");
        shake.loc = FVOscillator{ReadOsc(loc, "x"), ReadOsc(loc, "y"), ReadOsc(loc, "z")};
        shake.fov = ReadOsc(j, "fov");
        return shake;
    } catch (const std::exception& e) {
        MLOG_ERROR_FMT("camera shake asset unreadable: {0}", e.what());
        return std::nullopt;
    }
}

std::mt19937& CameraModifier_CameraShake::Random() {
    static std::mt19937 s_random(0x5eed);
    return s_random;
}

CameraModifier_CameraShake::CameraModifier_CameraShake(const CameraShake& shake) : config(shake) { Init(); }

void CameraModifier_CameraShake::Init() {
    std::mt19937& random = Random();
    rotSinOffset = Platform::Vector3(FFOscillator::GetInitialOffset(config.rot.pitch, random),
                                     FFOscillator::GetInitialOffset(config.rot.yaw, random),
                                     FFOscillator::GetInitialOffset(config.rot.roll, random));
    locSinOffset = Platform::Vector3(FFOscillator::GetInitialOffset(config.loc.x, random),
                                     FFOscillator::GetInitialOffset(config.loc.y, random),
                                     FFOscillator::GetInitialOffset(config.loc.z, random));
    FOVSinOffset = FFOscillator::GetInitialOffset(config.fov, random);
    oscRemainingTime = config.duration;
    if (config.blendInTime > 0) {
        isBlendIn = true;
        curBlendInTime = 0;
    }
}

void CameraModifier_CameraShake::ModifyCamera(float fDeltaSeconds, ViewInfo& viewInfo) {
    if (oscRemainingTime > 0) oscRemainingTime = std::max(0.f, oscRemainingTime - fDeltaSeconds);
    if (isBlendIn) curBlendInTime += fDeltaSeconds;
    if (isBlendOut) curBlendOutTime += fDeltaSeconds;
    if (oscRemainingTime == 0) return;  // over; removed by the manager right after
    if (oscRemainingTime > 0 && oscRemainingTime < config.blendOutTime) {
        isBlendOut = true;
        curBlendOutTime = config.blendOutTime - oscRemainingTime;
    }
    if (isBlendIn && curBlendInTime > config.blendInTime) isBlendIn = false;
    if (isBlendOut && curBlendOutTime > config.blendOutTime) {
        curBlendOutTime = config.blendOutTime;
        return;
    }
    const float fIn = isBlendIn ? curBlendInTime / config.blendInTime : 1.f;
    const float fOut = isBlendOut ? 1.f - curBlendOutTime / config.blendOutTime : 1.f;
    const float w = std::min(fIn, fOut);
    if (!(w > 0)) return;
    const Platform::Vector3 locOffset(FFOscillator::UpdateOffset(config.loc.x, locSinOffset.x, fDeltaSeconds) * w,
                                      FFOscillator::UpdateOffset(config.loc.y, locSinOffset.y, fDeltaSeconds) * w,
                                      FFOscillator::UpdateOffset(config.loc.z, locSinOffset.z, fDeltaSeconds) * w);
    const Platform::Vector3 rotOffset(FFOscillator::UpdateOffset(config.rot.pitch, rotSinOffset.x, fDeltaSeconds) * w,
                                      FFOscillator::UpdateOffset(config.rot.yaw, rotSinOffset.y, fDeltaSeconds) * w,
                                      FFOscillator::UpdateOffset(config.rot.roll, rotSinOffset.z, fDeltaSeconds) * w);
    viewInfo.location = viewInfo.location + viewInfo.rotation * locOffset;
    viewInfo.rotation = viewInfo.rotation * Platform::Quaternion::Euler(rotOffset);
}

}  // namespace Engine
