// The SDK configuration text and the time texts inside it come from the platform SDK: any bytes
// must read without a crash, a refused text must change nothing, and a time that parses must
// land inside the years the reader accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/engine/Application.h"
#include "ui/SDKConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string_view strText(reinterpret_cast<const char*>(pData), nSize);

    SDKNotices notices;
    notices.strMaintainContent = "kept";
    const SDKNotices before = notices;
    SDKVersionLimits limits;
    limits.strUpdateURL = "kept";
    const SDKVersionLimits limitsBefore = limits;
    if (!SDKConfig::Apply(strText, Platform::RuntimePlatform::Android, notices, limits)) {
        if (!(notices == before) || !(limits == limitsBefore)) __builtin_trap();
    }

    if (const auto nMs = SDKConfig::ParseTime(strText)) {
        // Years 1 to 9999 with an offset of at most 14:59.
        constexpr int64_t kMin = -62135596800LL * 1000 - 15LL * 3600 * 1000;
        constexpr int64_t kMax = 253402300800LL * 1000 + 15LL * 3600 * 1000;
        if (*nMs < kMin || *nMs > kMax) __builtin_trap();
    }
    return 0;
}
