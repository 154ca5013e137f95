// The version text asset comes from outside the program: any bytes must parse without
// trapping, and what parses must satisfy the format's own rules. (The SDK's packed replies have
// their own target, PackedParamFuzz.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/EngineLauncherRes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string_view strText(reinterpret_cast<const char*>(pData), nSize);

    const Engine::AppVersionInfo info = Engine::EngineLauncherRes::ParseVersionText(strText);
    // A value never holds a line break or an '=' (it ends at either), nor a carriage return.
    if (info.strAppVersion.find_first_of("\r\n=") != std::string::npos) __builtin_trap();
    if (info.strAppVersion.size() > nSize) __builtin_trap();

    return 0;
}
