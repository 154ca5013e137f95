#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/AsyncOperation.h"

namespace Platform {

// The engine's loader for files inside the package ("jar:file://" URLs) and local "file://"
// URLs, completing on a later frame like a web request. Other schemes fail (WebRequest does
// the network). Main thread only.
class PackageRequest : public AsyncOperation {
public:
    static std::shared_ptr<PackageRequest> Get(const std::string& strURL);

    const std::string& url() const { return m_strURL; }
    const std::string& error() const { return m_strError; }  // empty on success; the engine's words
    bool missing() const { return m_bMissing; }  // failed because the file is not there
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::string text() const { return std::string(m_bytes.begin(), m_bytes.end()); }

private:
    void Execute() override;
    std::string m_strURL;
    std::string m_strError;
    bool m_bMissing = false;
    std::vector<uint8_t> m_bytes;
};

}  // namespace Platform
