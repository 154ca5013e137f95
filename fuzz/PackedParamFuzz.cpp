// SDK replies arrive as packed text from the platform: any text must read without a crash, the
// strict reading must agree with what Pack makes, and both readings must agree on good input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/sdk/PackedParam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string_view strPacked(reinterpret_cast<const char*>(pData), nSize);
    const auto lenient = Platform::PackedParam::Unpack(strPacked);
    const auto strict = Platform::PackedParam::TryUnpack(strPacked);
    if (strict) {
        if (*strict != lenient) std::abort();
        const auto repacked = Platform::PackedParam::Pack(*strict);
        if (!repacked || *repacked != strPacked) std::abort();
    }
    return 0;
}
