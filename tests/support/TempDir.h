#pragma once
#include <filesystem>
#include <string>

namespace TestSupport {

// A fresh folder under the system temp folder, removed with everything in it at scope end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string Str() const { return m_path.string(); }
    // Writes (creating folders) a file below the folder; returns its full path.
    std::string Write(const std::string& strRelative, const std::string& strContent) const;
    // The file's whole content, or the empty text when it cannot be read.
    std::string Read(const std::string& strRelative) const;

private:
    std::filesystem::path m_path;
};

}  // namespace TestSupport
