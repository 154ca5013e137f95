/*
 * Replaces a file's contents in one step: the bytes go to a sibling temporary file, are forced to
 * disk, and only then take over the target's name.
 */
#include "config/ConfigSerializer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace Config {

bool ConfigSerializer::WriteFileAtomically(const std::string& strPath, const std::vector<uint8_t>& bytes,
                                           std::string* pError) {
    // The temporary name is unique per process, so two tools writing the same table never share one.
    const std::string strTemp = strPath + ".tmp" + std::to_string(::getpid());
    // The error_code overload keeps remove from throwing, also when fopen failed and there is
    // nothing to delete.
    auto fail = [&](const std::string& strWhy) {
        std::error_code ec;
        std::filesystem::remove(strTemp, ec);
        if (pError) *pError = strPath + ": " + strWhy;
        return false;
    };
    FILE* pFile = std::fopen(strTemp.c_str(), "wb");
    if (!pFile) return fail(std::strerror(errno));
    const bool bWritten = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    // Synced before the rename, or a crash could leave the target's name on incomplete data.
    const bool bFlushed = std::fflush(pFile) == 0 && ::fsync(::fileno(pFile)) == 0;
    // Saved here because fclose may overwrite errno.
    const int nSavedErrno = errno;
    const bool bClosed = std::fclose(pFile) == 0;
    if (!bWritten || !bFlushed || !bClosed) return fail(std::strerror(nSavedErrno ? nSavedErrno : EIO));
    std::error_code ec;
    std::filesystem::rename(strTemp, strPath, ec);
    if (ec) return fail(ec.message());
    return true;
}

}  // namespace Config
