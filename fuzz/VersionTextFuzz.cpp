// The version text asset and the SDK's packed replies come from outside the program: any bytes
// must parse without trapping, and what parses must satisfy the formats' own rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/EngineLauncherRes.h"
#include "ui/SDKInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string_view strText(reinterpret_cast<const char*>(pData), nSize);

    const Engine::AppVersionInfo info = Engine::EngineLauncherRes::ParseVersionText(strText);
    // A value never holds a line break or an '=' (it ends at either), nor a carriage return.
    if (info.strAppVersion.find_first_of("\r\n=") != std::string::npos) __builtin_trap();
    if (info.strAppVersion.size() > nSize) __builtin_trap();

    if (auto items = SDKInterface::UnpackReply(strText)) {
        // Re-packing the items must give the input back exactly.
        std::string strPacked;
        if (items->size() > 99) __builtin_trap();
        strPacked += static_cast<char>('0' + items->size() / 10);
        strPacked += static_cast<char>('0' + items->size() % 10);
        for (const std::string& strItem : *items) {
            if (strItem.size() > 9999) __builtin_trap();
            const size_t n = strItem.size();
            strPacked += static_cast<char>('0' + n / 1000);
            strPacked += static_cast<char>('0' + n / 100 % 10);
            strPacked += static_cast<char>('0' + n / 10 % 10);
            strPacked += static_cast<char>('0' + n % 10);
            strPacked += strItem;
        }
        if (strPacked != strText) __builtin_trap();
    }
    return 0;
}
