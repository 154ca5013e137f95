/*
 * Reads a whole package or local file into memory in one blocking pass, reporting failure through
 * the error text rather than by throwing.
 */
#include "platform/engine/PackageRequest.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/engine/Application.h"

namespace Platform {

std::shared_ptr<PackageRequest> PackageRequest::Get(const std::string& strURL) {
    auto p = std::make_shared<PackageRequest>();
    p->m_strURL = strURL;
    // The URL must be set first, since Execute reads it.
    p->Schedule();
    return p;
}

void PackageRequest::Execute() {
    const bool bUrl = m_strURL.rfind("jar:file://", 0) == 0 || m_strURL.rfind("file://", 0) == 0;
    const auto strPath = bUrl ? Application::ResolvePackagePath(m_strURL) : std::nullopt;
    if (!strPath) {
        m_strError = "Unsupported URL";
        return;
    }
    std::error_code ec;
    // Set only when the lookup itself worked, so a failed check is not reported as a missing file.
    m_bMissing = !std::filesystem::exists(*strPath, ec) && !ec;
    std::ifstream in(*strPath, std::ios::binary);
    if (!in) {
        m_strError = "Cannot connect to destination host";  // what the engine says for a missing file
        return;
    }
    m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        // Drops a partial read.
        m_bytes.clear();
        m_strError = "read error";
    }
}

}  // namespace Platform
