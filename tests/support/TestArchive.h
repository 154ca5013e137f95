#pragma once
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// Builds zip or tar.gz packages for tests, with any entry a hostile package could hold.
struct ArchiveItem {
    enum Kind { File, Dir, Symlink, Hardlink };
    ArchiveItem(std::string path, std::string data = {}, Kind k = File, std::string link = {})
        : strPath(std::move(path)), strData(std::move(data)), kind(k), strLink(std::move(link)) {}
    std::string strPath;  // written as given, even when unsafe ("../x", "/abs")
    std::string strData;  // file content
    Kind kind = File;
    std::string strLink;  // link target
};

enum class ArchiveFormat { Zip, TarGz };

// False when libarchive refused to write it.
bool WriteArchive(const std::string& strFile, ArchiveFormat format, const std::vector<ArchiveItem>& lstItems);

}  // namespace TestSupport
