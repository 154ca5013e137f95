// bundle-builder: turns a JSON description into "SBF1" bundles.
//   bundle-builder <description.json> <out-dir>     build every bundle and manifest
//   bundle-builder --list <bundle>                  print the header: name, then "asset type size" lines
//   bundle-builder --deps <manifest-bundle> <name>  print a bundle's dependencies, one a line
// Description: {"bundles": [{"path", "name"?, "deps"?: [...], "assets": [source...]}],
//               "manifests": [{"path", "folder"}]}
// An asset source is {"name", "type", one of "file" | "text" | "json"} or {"dir", "type",
// "prefix"?} (every file below the folder, named prefix + its relative path). Files are read
// relative to the description's folder and may not leave it; output paths may not leave out-dir.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/AssetBundle.h"
#include "platform/engine/BundleWriter.h"
#include "util/PathUtil.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Deriving from std::runtime_error lets the single handler in main report it together with JSON
// and filesystem exceptions: one line on standard error and exit status 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Binary mode keeps the bytes exactly as stored. An empty file gives an empty vector; a file that
// cannot be opened throws.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path.string());
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Joins a path from the description to its base and turns an empty result from Join into a
// Failure. szWhat is the description key to show in the message.
std::string Below(const std::string& strBase, const std::string& strRel, const char* szWhat) {
    auto p = Util::PathUtil::Join(strBase, strRel);
    if (!p) throw Failure(std::string(szWhat) + " is not a safe relative path: " + strRel);
    return *p;
}

Platform::AssetType TypeOf(const json& src) {
    Platform::AssetType e;
    // The tests run left to right, so get<std::string>() sees only a string, and e is returned
    // only after ParseAssetType has reported success.
    if (!src.contains("type") || !src["type"].is_string() || !Platform::ParseAssetType(src["type"].get<std::string>(), e))
        throw Failure("asset source without a known type: " + src.dump());
    return e;
}

// Adds one asset, or one for each file when the source has "dir". "dir" is tested first, so name,
// file, text and json are ignored beside it.
void AddSource(Platform::BundleWriter& writer, const json& src, const std::string& strSrcDir) {
    const Platform::AssetType eType = TypeOf(src);
    if (src.contains("dir")) {
        const fs::path dir = Below(strSrcDir, src["dir"].get<std::string>(), "dir");
        const std::string strPrefix = src.value("prefix", std::string());
        std::vector<fs::path> lst;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) lst.push_back(e.path());
        std::sort(lst.begin(), lst.end());  // a stable order keeps rebuilt bundles identical
        // The prefix is put in front without a separator: with prefix "ui/", the file icons/a.png
        // below dir becomes "ui/icons/a.png", but with "ui" it becomes "uiicons/a.png".
        // generic_string() gives forward slashes on every platform, so asset names do not depend
        // on where the bundle was built.
        for (const auto& p : lst) writer.Add(strPrefix + fs::relative(p, dir).generic_string(), eType, ReadFile(p));
        return;
    }
    if (!src.contains("name") || !src["name"].is_string()) throw Failure("asset source without a name: " + src.dump());
    const std::string strName = src["name"].get<std::string>();
    // If several content keys are present, file wins over text and text over json. A json value is
    // serialised again by dump(), so its original spacing is not kept.
    if (src.contains("file")) writer.Add(strName, eType, ReadFile(Below(strSrcDir, src["file"].get<std::string>(), "file")));
    else if (src.contains("text")) writer.Add(strName, eType, src["text"].get<std::string>());
    else if (src.contains("json")) writer.Add(strName, eType, src["json"].dump());
    else throw Failure("asset " + strName + " has no file, text or json");
}

// Works in two passes: first it fills a writer for each bundle and manifest, then it writes them
// all. Errors leave as exceptions, so the only value returned is 0.
int Build(const std::string& strDescription, const std::string& strOut) {
    const json desc = json::parse(ReadFile(strDescription));
    const std::string strSrcDir = fs::path(strDescription).parent_path().string();
    // A description given as a bare file name has an empty parent path; "." then stands for the
    // current folder.
    const std::string strSrcBase = strSrcDir.empty() ? "." : strSrcDir;
    struct Planned { std::string strPath; Platform::BundleWriter writer; };
    std::vector<Planned> lstOut;
    std::map<std::string, std::vector<std::string>> mapDeps;  // bundle path -> deps
    for (const auto& b : desc.at("bundles")) {
        const std::string strPath = b.at("path").get<std::string>();
        // Called only for its exception: a rejected output path stops the build before this
        // bundle's assets are read. The joined path is worked out again when writing.
        Below(strOut, strPath, "path");
        Platform::BundleWriter writer(b.value("name", strPath));
        for (const auto& src : b.at("assets")) AddSource(writer, src, strSrcBase);
        mapDeps[strPath] = b.value("deps", std::vector<std::string>{});
        lstOut.push_back({strPath, std::move(writer)});
    }
    // Manifests come after the whole bundle loop because they select from the finished mapDeps.
    // They are not added to it themselves, so no manifest lists another.
    if (desc.contains("manifests")) {
        for (const auto& m : desc["manifests"]) {
            const std::string strPath = m.at("path").get<std::string>();
            const std::string strFolder = m.at("folder").get<std::string>();
            std::map<std::string, std::vector<std::string>> mapFamily;
            // rfind(strFolder, 0) == 0 means "starts with". For folder "ui/", bundle "ui/icons" is
            // entered as "icons" while "fx/fire" is left out. Only the key is shortened; the
            // dependency names stay as the description gives them.
            for (const auto& [strBundle, lstDeps] : mapDeps)
                if (strBundle.rfind(strFolder, 0) == 0) mapFamily[strBundle.substr(strFolder.size())] = lstDeps;
            Below(strOut, strPath, "path");
            Platform::BundleWriter writer(fs::path(strPath).filename().string());
            writer.AddManifest(mapFamily);
            lstOut.push_back({strPath, std::move(writer)});
        }
    }
    // Everything is read and checked before the first file is written.
    for (const auto& p : lstOut) {
        if (!p.writer.WriteTo(Below(strOut, p.strPath, "path"))) throw Failure("cannot write " + p.strPath);
    }
    std::cout << "bundle-builder: " << lstOut.size() << " bundles in " << strOut << "\n";
    return 0;
}

// A file that cannot be opened throws from ReadFile; a null result means that Parse refused the
// content, with the reason in strError.
std::shared_ptr<Platform::AssetBundle> Open(const std::string& strFile, std::string& strError) {
    return Platform::AssetBundle::Parse(ReadFile(strFile), strError);
}

int List(const std::string& strFile) {
    std::string strError;
    // The bytes are kept in a variable because they are used twice: Parse must accept them first,
    // and only then is the header read from fixed offsets.
    const auto bytes = ReadFile(strFile);
    auto pBundle = Platform::AssetBundle::Parse(bytes, strError);
    if (!pBundle) throw Failure(strError);
    // Sizes come from the header itself, so print them from there.
    const uint32_t nHeader = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
    const json header = json::parse(bytes.begin() + 8, bytes.begin() + 8 + nHeader);
    std::cout << "bundle " << header["bundle"].get<std::string>() << "\n";
    for (const auto& a : header["assets"])
        std::cout << a["name"].get<std::string>() << " " << a["type"].get<std::string>() << " " << a["size"].get<uint64_t>() << "\n";
    return 0;
}

int Deps(const std::string& strFile, const std::string& strName) {
    std::string strError;
    auto pBundle = Open(strFile, strError);
    if (!pBundle) throw Failure(strError);
    auto pManifest = pBundle->LoadAsset<Platform::AssetBundleManifest>("AssetBundleManifest");
    if (!pManifest) throw Failure("no manifest in " + strFile);
    for (const auto& d : pManifest->GetAllDependencies(strName)) std::cout << d << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 2 && args[0] == "--list") return List(args[1]);
        if (args.size() == 3 && args[0] == "--deps") return Deps(args[1], args[2]);
        // A first argument starting with "--" is never taken as a description, so a mistyped
        // option ends at the usage text with status 2 instead of a file error.
        if (args.size() == 2 && args[0].rfind("--", 0) != 0) return Build(args[0], args[1]);
        std::cerr << "usage: bundle-builder <description.json> <out-dir> | --list <bundle> | --deps <manifest> <name>\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "bundle-builder: " << e.what() << "\n";
        return 1;
    }
}
