/*
 * Makes a uniquely named folder and moves file contents in and out of it in binary mode, so bytes
 * come back unchanged.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace TestSupport {

TempDir::TempDir() {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the buffer must be writable. On failure m_path stays
    // empty and the destructor removes nothing.
    if (char* p = mkdtemp(strTemplate.data())) m_path = p;
}

TempDir::~TempDir() {
    // Takes file system errors that would otherwise throw from the destructor.
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& strRelative, const std::string& strContent) const {
    const std::filesystem::path p = m_path / strRelative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << strContent;
    return p.string();
}

std::string TempDir::Read(const std::string& strRelative) const {
    std::ifstream in(m_path / strRelative, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace TestSupport
