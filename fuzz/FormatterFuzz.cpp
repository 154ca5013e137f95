// Composite format texts come from downloaded tables: no pattern may crash or throw.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/Formatter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string_view strFormat(reinterpret_cast<const char*>(pData), nSize);
    (void)Util::Format(strFormat, 1, -2.5, "text", 3u, true);
    return 0;
}
