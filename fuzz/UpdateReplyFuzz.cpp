// Feeds arbitrary bytes to the parsers of the update server's replies. Whatever the bytes, an
// accepted reply only ever names a plain file and an allowed address.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/VersionManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::vector<uint8_t> bytes(pData, pData + nSize);
    (void)Engine::VersionManager::ParseNewestResVersion(bytes);
    std::string strError;
    const std::string strDownInfo = Engine::VersionManager::ParseDownInfo(bytes, 1005, strError);
    if (!strDownInfo.empty() && (strDownInfo.find('/') != std::string::npos || strDownInfo.find("..") != std::string::npos)) std::abort();
    if (strDownInfo.empty() && strError.empty()) std::abort();  // every refusal says why
    const auto info = Engine::VersionManager::ParsePackageDescription(bytes, false, strError);
    if (info) {
        if (info->nSize <= 0 || info->strName.empty() || info->strName[0] == '.' ||
            info->strName.find_first_of("/\\") != std::string::npos || !HttpRequest::IsAllowedUpdateURL(info->strURL))
            std::abort();
    }
    return 0;
}
