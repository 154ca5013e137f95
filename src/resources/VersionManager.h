#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/TSingleton.h"

#include "platform/engine/Routine.h"
#include "resources/HttpRequest.h"

namespace Platform { class Component; }

namespace Engine {

// Where a resource file is on this device, and which resource version is installed. A file is
// taken from the update folder (persistent path + "/Version") when it is there, else from the
// application package. Keeps "Update.ver" (application version, resource version) and runs the
// first-run copy of the files the package lists in "DecompressFile.ver".
// Every relative name is checked before it touches a path: absolute names, backslashes and
// "."/".." or empty segments are refused (logged, treated as missing).
// Main thread only.
class VersionManager : public Util::TSingleton<VersionManager> {
public:
    using Action = std::function<void()>;
    using ProgressAction = std::function<void(int32_t nValue, int32_t nMax)>;

    static constexpr const char* STR_DECOMPRESS_FILE = "/DecompressFile.ver";
    static constexpr const char* STR_VERSION_FILE = "/Version/Update.ver";
    static constexpr const char* STR_VERSION_DIR = "/Version";
    static constexpr const char* STR_UPDATE_DIR = "/Update";
    // Beside the update folder during an install: the new tree being made, and the old one set
    // aside while the new one is renamed into place.
    static constexpr const char* STR_INSTALL_NEXT_SUFFIX = ".next";
    static constexpr const char* STR_INSTALL_OLD_SUFFIX = ".old";
    static constexpr const char* STR_RES_FILE_NAME = "MaxResVersion.txt";
    static constexpr int WEB_GET_TIMEOUT = 30;  // seconds

    void Init() override;  // the path set-up

    // -- lookup --
    // True and the update-folder path when the file is there; else, with bAllowABPath, true and
    // the in-package bundle path (unchecked: the bundle open finds out); else false with
    // strFilePath untouched. An unsafe name is false in every case.
    bool IsResFileExist(const std::string& strFileName, std::string& strFilePath, bool bAllowABPath);
    // The whole file from the update folder, else from the package; false when neither has it
    // (a read error counts as missing). Nothing is cached.
    bool ReadFileAllBytes(const std::string& strResPath, std::vector<uint8_t>& bytes);
    std::optional<std::vector<uint8_t>> ReadFileAllBytes(const std::string& strResPath);

    // -- versions --
    std::string GetAppVersion() const;  // the launcher's application version, unchanged
    int32_t GetResVersion();            // the installed resource version (the package's when none)
    // At every launch: keeps the update folder when "Update.ver" names this application
    // version (and takes its resource version), deletes it when it names another or is damaged.
    void InitAndCheckResVersion();  // runs RecoverInstall first
    // An install cut short: a new tree never swapped in is dropped; a swap cut between its two
    // renames is finished (the new folder is in place) or rolled back (it is not).
    void RecoverInstall();
    void DeleteResDir();

    // -- first-run copy --
    // On Android while the marker "DecompressFile.ver" is missing from the update folder: the
    // copy, as a routine on pHost. Otherwise sucess at once.
    void CheckAndRunDecompressFile(Platform::Component* pHost, Action sucess, Action fail, ProgressAction process);
    // The copy, whatever the platform and marker. No host: nothing happens and no callback comes.
    // Success only when every listed file and folder made it and "Update.ver" and the marker are
    // written; any failure calls fail and leaves no marker, so the next launch copies again.
    void RunDecompressFile(Platform::Component* pHost, Action sucess, Action fail, ProgressAction process);

    // -- paths --
    const std::string& dataPath() const { return m_strDataPath; }
    const std::string& wwwDataPath() const { return m_strWWWDataPath; }
    const std::string& persistentDataPath() const { return m_strPersistentDataPath; }
    const std::string& wwwPersistentDataPath() const { return m_strWWWPersistentDataPath; }
    const std::string& persistentDataVersionPath() const { return m_strPersistentDataVersionPath; }
    const std::string& wwwPersistentDataVersionPath() const { return m_strWWWPersistentDataVersionPath; }
    const std::string& androidABLoadFromFileDataPath() const { return m_strAndroidABLoadFromFileDataPath; }

    // "Update.ver" split into its comma-separated parts (CR and LF removed); nullopt when missing.
    std::optional<std::vector<std::string>> ReadVersionFile() const;
    // The resource version text as a 32-bit integer; 0 when it is not a number.
    static int32_t ParseResVersion(const std::string& strText);
    // Writes the file through a temporary name and a rename; false (and a log line) on failure.
    static bool WriteFileAtomic(const std::string& strPath, const std::string& strContent);

private:
    friend class Util::TSingleton<VersionManager>;
    VersionManager() = default;

    struct CopyJob;
    static Platform::Routine DecompressRoutine(CopyJob job);
    static void SetDecompressFailure(std::string strWhy);

    std::string m_strDataPath;
    std::string m_strWWWDataPath;                  // "jar:file://" + data path + "!/assets"
    std::string m_strPersistentDataPath;
    std::string m_strWWWPersistentDataPath;        // "file://" + persistent path + "/"
    std::string m_strPersistentDataVersionPath;    // the update folder
    std::string m_strWWWPersistentDataVersionPath; // m_strWWWPersistentDataPath + "/Version"
    std::string m_strAndroidABLoadFromFileDataPath; // data path + "!assets"
    int32_t m_nResVersion = 0;                     // cached installed resource version; 0: none read

    // -- resource update --
public:
    // The hot update's members live here, grouped (see VersionManagerUpdate.cpp).
    // The check, download and unpack of resource updates; their outcome comes as EventDefine
    // events 304-312 through EventDispatcher::GameWorld(). Main thread only; the routines run on
    // the host component passed in and end with it. Transport settings: HttpRequest::SetSettings.
    static constexpr const char* STR_UPDATE_URL_WINDOWS = "https://update.morvane.invalid/Update/Windows";
    static constexpr const char* STR_UPDATE_URL_ANDROID = "https://update.morvane.invalid/Update/Android";
    static constexpr const char* STR_UPDATE_URL_IOS = "https://update.morvane.invalid/Update/IOS";
    static constexpr int DOWNLOAD_TIMEOUT_MS = 5000;     // length and data requests: connect and response
    static constexpr int DOWNLOAD_READ_TIMEOUT_MS = 10000;  // each chunk read
    static constexpr int64_t DOWNLOAD_CHUNK = 131072;    // at most this many bytes per frame

    void SetVersionLimit(const std::string& strUpdateURL, const std::string& strLimitAppVersion,
                         const std::string& strLimitResVersion, const std::string& strReviewAppVersion,
                         const std::string& strAppStoreURL);
    // 1 when the base is older than the target, -1 when newer, 0 when equal.
    static int CompareVersion(const std::string& strVersionBase, const std::string& strVersionTarget);
    void RunUpdateRes(Platform::Component* pHost);          // ends in one of 304, 305, 306, 308
    // After 306: ends in 307, 308 or 312. Ignored (logged) while a download or unpack still runs.
    void RunDownloadUpdateRes(Platform::Component* pHost);
    // The unpack step alone: 311, then 307 or 312 with the unpack tool's code, or -20 when the
    // package holds no "Update.ver", -21 when its files could not be moved into place, -99 when
    // the tool raised an error. The installed version stays as it was on every failure.
    void RunCompressPackage(Platform::Component* pHost);
    static Platform::Routine OnHttpGet(std::string strURL, HttpRequest::BytesAction actionSuccess, HttpRequest::FailAction actionFail);
    static Platform::Routine OnHttpPost(std::string strURL, HttpRequest::FormFields formFields, HttpRequest::TextAction actionSuccess,
                                        HttpRequest::FailAction actionFail);

    // -- update server replies (outside input; pure, so tests and fuzzing reach them) --
    // The newest version from "MaxResVersion.txt"; nullopt without a non-empty second field.
    static std::optional<int32_t> ParseNewestResVersion(const std::vector<uint8_t>& bytes);
    // The descriptor's "downinfo" for the installed version, checked; empty (strError: the log
    // line) when the XML is bad, has no entry for that version, or names anything but a plain file.
    static std::string ParseDownInfo(const std::vector<uint8_t>& bytes, int32_t nInstalled, std::string& strError);
    struct PackageInfo {
        std::string strURL;     // "packet": an allowed update address
        std::string strName;    // "packetname": a plain file name
        int32_t nSize = 0;      // "packetsize": above 0
        std::string strSha256;  // "sha256" in lower-case hex; empty when absent
    };
    // The package description, checked; nullopt (strError: the log line) when it is not offered.
    static std::optional<PackageInfo> ParsePackageDescription(const std::vector<uint8_t>& bytes, bool bRequireSha256,
                                                              std::string& strError);

    const std::string& strUpdateURL() const { return m_strUpdateURL; }
    void SetstrUpdateURL(const std::string& s) { m_strUpdateURL = s; }
    const std::string& strLimitAppVersion() const { return m_strLimitAppVersion; }
    void SetstrLimitAppVersion(const std::string& s) { m_strLimitAppVersion = s; }
    const std::string& strReviewAppVersion() const { return m_strReviewAppVersion; }
    void SetstrReviewAppVersion(const std::string& s) { m_strReviewAppVersion = s; }
    const std::string& strAppStoreURL() const { return m_strAppStoreURL; }
    void SetstrAppStoreURL(const std::string& s) { m_strAppStoreURL = s; }
    const std::map<std::string, int32_t>& LimitResVersions() const { return m_mapLimitResVersion; }
    // The log line of the last check or download that ended in 308; empty before any.
    const std::string& LastUpdateFailure() const { return m_strLastUpdateFailure; }
    // What the last first-run copy that failed could not do, naming the file; empty before any.
    const std::string& LastDecompressFailure() const { return m_strLastDecompressFailure; }

private:
    struct UpdateSteps;  // the routines and checks, in VersionManagerUpdate.cpp
    friend struct UpdateSteps;
    std::string m_strUpdateURL;             // configured URL + "/" + application version
    std::string m_strLimitAppVersion;       // minimum application version; empty: none
    std::map<std::string, int32_t> m_mapLimitResVersion;  // application version -> highest resource version
    std::string m_strReviewAppVersion;
    std::string m_strAppStoreURL;
    std::string m_strResPackageDataURL;     // absolute package address ("packet")
    std::string m_strResPackageName;        // plain file name ("packetname")
    std::string m_strResPackagePath;        // persistent path + "/Update/" + name
    int32_t m_nResPackageSize = 0;          // announced bytes ("packetsize")
    std::string m_strResPackageSha256;      // lower-case hex, empty when the description has none
    int32_t m_nUpdateTarget = 0;            // the version the running check leads to
    std::shared_ptr<int> m_pUpdateAlive = std::make_shared<int>(0);  // routines hold it weakly
    int m_nUpdateRoutines = 0;              // download and unpack routines alive; one package at a time
    std::string m_strLastUpdateFailure;     // what the last 308 was about, for the player's message
    std::string m_strLastDecompressFailure; // what stopped the last first-run copy, for the same
};

}  // namespace Engine
