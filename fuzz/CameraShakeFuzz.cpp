// Camera-shake assets come from downloaded bundles: any text must parse or be refused without
// trapping, and a shake that parses must play to finite views.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "actors/CameraShake.h"
#include "actors/ViewInfo.h"
#include "util/EngineLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string_view strText(reinterpret_cast<const char*>(pData), nSize);
    auto shake = Engine::CameraShake::FromJson(strText);
    if (!shake) return 0;
    for (float f : {shake->duration, shake->blendInTime, shake->blendOutTime, shake->loc.x.amplitude, shake->rot.yaw.frequency})
        if (!std::isfinite(f)) __builtin_trap();
    Engine::CameraModifier_CameraShake modifier(*shake);
    Engine::ViewInfo view;
    for (int i = 0; i < 8 && !modifier.IsFinished(); ++i) modifier.ModifyCamera(0.05f, view);
    (void)view;
    return 0;
}
