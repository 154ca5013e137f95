// Names come from downloaded tables and Lua: the UTF-8 walk of the hash must stay inside any
// byte sequence, valid or not, and never trap.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/FName.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string_view strText(reinterpret_cast<const char*>(pData), nSize);
    const int32_t nHash = Util::FName::HashOf(strText);
    // ASCII input is one unit per byte: the hash must then agree with the plain recurrence.
    bool bAscii = true;
    uint32_t h = 0;
    for (size_t i = 0; i < nSize; ++i) {
        if (pData[i] >= 0x80) {
            bAscii = false;
            break;
        }
        h = h * 31u + pData[i];
    }
    if (bAscii && static_cast<int32_t>(h) != nHash) __builtin_trap();
    return 0;
}
