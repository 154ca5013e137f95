/*
 * Finds a resource file in the writable update folder first and in the application package second,
 * and tracks which resource version is in use. Init builds the path strings that the other methods
 * join names to, so it has to run before them. At start-up an install that was cut short is
 * settled before the version record is compared with the running application, and a record that
 * does not match drops the whole update folder. On Android a routine copies the files the package
 * lists into that folder, one per request, and writes a marker last so that a finished copy is not
 * repeated.
 */
#include "resources/VersionManager.h"

#include "util/Utils.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <sys/stat.h>

#include "core/ILauncher.h"
#include "resources/ResourceConfigFileSource.h"
#include "util/EngineLogger.h"
#include "platform/engine/Application.h"
#include "platform/engine/Component.h"
#include "platform/engine/PackageRequest.h"
#include "util/PathUtil.h"

namespace Engine {
namespace fs = std::filesystem;

namespace {

// The bytes go into a local vector first, so the caller's vector keeps its content on any failure.
// An empty file is a success with no bytes.
bool ReadWholeFile(const std::string& strPath, std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (!fs::is_regular_file(strPath, ec)) return false;
    std::ifstream in(strPath, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    bytes = std::move(data);
    return true;
}

// strchr also matches the terminator of szChars, so zero bytes in the text are removed along with
// the listed characters.
std::string RemoveChars(std::string s, const char* szChars) {
    s.erase(std::remove_if(s.begin(), s.end(), [&](char c) { return std::strchr(szChars, c) != nullptr; }), s.end());
    return s;
}

// Empty fields are kept: "a,,b" gives "a", "", "b", a trailing separator gives an empty last
// field, and an empty text gives one empty field. The result therefore has at least one element,
// and callers check its size before reading a second.
std::vector<std::string> Split(const std::string& s, char ch) {
    std::vector<std::string> lst;
    size_t nStart = 0;
    for (;;) {
        const size_t n = s.find(ch, nStart);
        lst.push_back(s.substr(nStart, n == std::string::npos ? std::string::npos : n - nStart));
        if (n == std::string::npos) return lst;
        nStart = n + 1;
    }
}

std::string Trim(const std::string& s) {
    auto bSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    size_t b = 0, e = s.size();
    while (b < e && bSpace(s[b])) ++b;
    while (e > b && bSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

}  // namespace

// What the copy routine needs, held by value. The routine waits across frames, and the manager may
// be gone before it ends, so it reads paths and versions from here and not from members.
struct VersionManager::CopyJob {
    std::string strWWWDataPath;
    std::string strVersionPath;
    std::string strAppVersion;
    int32_t nAppResVersion = 0;
    Action sucess;
    Action fail;
    ProgressAction process;
};

void VersionManager::Init() {
    // The table loader reads through this lookup from now on (it stays across a re-created manager).
    ConfigFileSource::SetDefault(std::make_shared<ResourceConfigFileSource>());
    const std::string& strData = Platform::Application::dataPath();
    const std::string& strPersistent = Platform::Application::persistentDataPath();
    m_strDataPath = strData;
    m_strWWWDataPath = "jar:file://" + strData + "!/assets";
    m_strAndroidABLoadFromFileDataPath = strData + "!assets";
    m_strPersistentDataPath = strPersistent;
    m_strWWWPersistentDataPath = "file://" + strPersistent + "/";
    m_strPersistentDataVersionPath = strPersistent + STR_VERSION_DIR;
    m_strWWWPersistentDataVersionPath = m_strWWWPersistentDataPath + STR_VERSION_DIR;
}

// With bAllowABPath a safe name gives true in every case: when the update folder lacks the file,
// the package path is returned without a check that the package holds it. Without bAllowABPath,
// true means a regular file was found in the update folder, and strFilePath is left alone on
// false.
bool VersionManager::IsResFileExist(const std::string& strFileName, std::string& strFilePath, bool bAllowABPath) {
    if (!Util::PathUtil::IsSafeRelative(strFileName)) {
        MLOG_ERROR_FMT("IsResFileExist refused unsafe name: {0}", strFileName);
        return false;
    }
    // The joined path (as PathUtil::Join makes it) is built in kept storage: in the caller's
    // string when it is written in every case, else in this thread's scratch. A caller that
    // keeps its string for each open then makes none. A regular file (through links), asked
    // without a path object: every bundle open asks here.
    thread_local std::string t_strScratch;
    const bool bInPlace = bAllowABPath && &strFileName != &strFilePath;
    std::string& strTry = bInPlace ? strFilePath : t_strScratch;
    strTry.assign(m_strPersistentDataVersionPath);
    if (!strTry.empty() && strTry.back() != '/') strTry.push_back('/');
    strTry.append(strFileName);
    struct stat st {};
    if (::stat(strTry.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (!bInPlace) strFilePath.assign(strTry);
        return true;
    }
    if (bAllowABPath) {
        strTry.clear();
        if (!bInPlace) strFilePath.clear();
        strFilePath.reserve(m_strAndroidABLoadFromFileDataPath.size() + 1 + strFileName.size());
        strFilePath.append(m_strAndroidABLoadFromFileDataPath).append("/").append(strFileName);
        return true;
    }
    return false;
}

// A file present in the update folder decides the result: if it cannot be read, the package copy
// is not tried in its place.
bool VersionManager::ReadFileAllBytes(const std::string& strResPath, std::vector<uint8_t>& bytes) {
    std::string strPath;
    if (IsResFileExist(strResPath, strPath, false)) return ReadWholeFile(strPath, bytes);
    // IsResFileExist gives false both for an absent file and for a refused name, so the name is
    // tested again before it reaches the package.
    if (!Util::PathUtil::IsSafeRelative(strResPath)) return false;
    auto data = Platform::Application::ReadPackageFile(strResPath);
    if (!data) return false;
    bytes = std::move(*data);
    return true;
}

std::optional<std::vector<uint8_t>> VersionManager::ReadFileAllBytes(const std::string& strResPath) {
    std::vector<uint8_t> bytes;
    if (!ReadFileAllBytes(strResPath, bytes)) return std::nullopt;
    return bytes;
}

std::string VersionManager::GetAppVersion() const {
    const ILauncherVersion* pVersion = ILauncherVersion::Installed();
    return pVersion != nullptr ? pVersion->AppVersion() : std::string();
}

int32_t VersionManager::ParseResVersion(const std::string& strText) {
    // int.TryParse rules: blanks around, an optional sign, decimal digits, 32-bit range; else 0.
    return Util::Utils::GetInt(strText);
}

// Removes line ends and splits at commas, so "1.2.0,57\n" becomes "1.2.0" and "57", the
// application version and then the resource version. The result is empty only when the file cannot
// be read; callers check the number of fields.
std::optional<std::vector<std::string>> VersionManager::ReadVersionFile() const {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(m_strPersistentDataPath + STR_VERSION_FILE, bytes)) return std::nullopt;
    return Split(RemoveChars(std::string(bytes.begin(), bytes.end()), "\r\n"), ',');
}

// Tells how far an install got by which folders exist. An old folder beside an installed one is
// left-over, and an old folder alone is the last complete version.
void VersionManager::RecoverInstall() {
    const fs::path installed = m_strPersistentDataVersionPath;
    const fs::path next = m_strPersistentDataVersionPath + STR_INSTALL_NEXT_SUFFIX;
    const fs::path old = m_strPersistentDataVersionPath + STR_INSTALL_OLD_SUFFIX;
    std::error_code ec;
    if (fs::exists(old, ec)) {
        if (fs::exists(installed, ec)) {
            fs::remove_all(old, ec);  // the new folder made it into place: only the clean-up was left
        } else {
            fs::rename(old, installed, ec);  // cut between the renames: the old version comes back
            MLOG_ERROR_FMT("VersionManager: an interrupted install was rolled back{0}", ec ? ": " + ec.message() : "");
        }
    }
    // Whatever still lies under the next name never reached its place, so it is discarded in both
    // outcomes above and also when there was no old folder.
    if (fs::exists(next, ec)) fs::remove_all(next, ec);
}

void VersionManager::InitAndCheckResVersion() {
    // Recovery has to precede the version check: DeleteResDir looks only at the installed folder,
    // so an old version renamed back afterwards would escape the check.
    RecoverInstall();
    std::error_code ec;
    // Without a record there is nothing to compare, so the update folder and the version number
    // stay as they are.
    if (!fs::exists(m_strPersistentDataPath + STR_VERSION_FILE, ec)) return;
    const auto parts = ReadVersionFile();
    if (parts && parts->size() >= 2 && (*parts)[0] == GetAppVersion()) {
        m_nResVersion = ParseResVersion((*parts)[1]);
        return;
    }
    // Another application version (or a damaged record): nothing of the old resources may stay.
    // A record that names no version at all was cut short or hand-edited: say so, since what the
    // update folder held is gone with it.
    if (!parts || parts->size() < 2) {
        // The "+ 1" skips the first character of the constant, which is otherwise appended
        // directly to a folder path. An empty file arrives here as one empty field, which tells
        // "empty" from "damaged".
        MLOG_ERROR_FMT("VersionManager: {0} is {1}; the update folder is dropped", STR_VERSION_FILE + 1,
                       parts && parts->size() == 1 && (*parts)[0].empty() ? "empty" : "damaged (no application and resource version)");
    }
    DeleteResDir();
}

// A cached number that is neither 0 nor the package's is returned without touching the disk. With
// package version 10, a cached 12 is returned at once, while a cached 10 or 0 has the record read
// again, so a record written since then is noticed. A missing record, or one of another
// application version, falls back to the package's number, which is 0 when no launcher version is
// installed.
int32_t VersionManager::GetResVersion() {
    const int32_t nPackage = ILauncherVersion::Installed() ? ILauncherVersion::Installed()->AppResVersion() : 0;
    if (m_nResVersion != 0 && m_nResVersion != nPackage) return m_nResVersion;
    const auto parts = ReadVersionFile();
    if (parts && parts->size() >= 2 && (*parts)[0] == GetAppVersion()) {
        m_nResVersion = ParseResVersion((*parts)[1]);
        return m_nResVersion;
    }
    m_nResVersion = nPackage;
    return m_nResVersion;
}

void VersionManager::DeleteResDir() {
    std::error_code ec;
    if (!fs::exists(m_strPersistentDataVersionPath, ec)) return;
    // A failure can leave part of the tree behind; it is logged and not reported to the caller.
    fs::remove_all(m_strPersistentDataVersionPath, ec);
    if (ec) MLOG_ERROR_FMT("DeleteResDir {0} fail: {1}", m_strPersistentDataVersionPath, ec.message());
}

// Writes a neighbouring ".tmp" file and renames it over the target, so a failed write leaves the
// previous content in place. The parent folder must exist already, and two writers of one path
// would share the same temporary name.
bool VersionManager::WriteFileAtomic(const std::string& strPath, const std::string& strContent) {
    const std::string strTmp = strPath + ".tmp";
    std::error_code ec;
    {
        std::ofstream out(strTmp, std::ios::binary | std::ios::trunc);
        if (out) out.write(strContent.data(), static_cast<std::streamsize>(strContent.size()));
        // The stream buffers, so a full disk may show only at the flush; testing it here keeps a
        // short file from being renamed into place. The stream is closed before the temporary file
        // is removed.
        if (!out || !out.flush()) {
            out.close();
            fs::remove(strTmp, ec);
            MLOG_ERROR_FMT("write {0} fail", strPath);
            return false;
        }
    }
    fs::rename(strTmp, strPath, ec);
    if (ec) {
        fs::remove(strTmp, ec);
        MLOG_ERROR_FMT("write {0} fail: {1}", strPath, ec.message());
        return false;
    }
    return true;
}

// The routine outlives nothing it needs, but the manager may be disposed while it waits.
void VersionManager::SetDecompressFailure(std::string strWhy) {
    if (HasInstance()) Instance().m_strLastDecompressFailure = std::move(strWhy);
}

void VersionManager::CheckAndRunDecompressFile(Platform::Component* pHost, Action sucess, Action fail,
                                               ProgressAction process) {
    std::error_code ec;
    // The marker is the last file a copy writes, so its absence means that no copy has finished
    // and the whole list is run again. On other platforms sucess is called directly, before this
    // method returns.
    if (Platform::Application::platform() == Platform::RuntimePlatform::Android &&
        !fs::exists(m_strPersistentDataVersionPath + STR_DECOMPRESS_FILE, ec)) {
        RunDecompressFile(pHost, std::move(sucess), std::move(fail), std::move(process));
        return;
    }
    if (sucess) sucess();
}

void VersionManager::RunDecompressFile(Platform::Component* pHost, Action sucess, Action fail, ProgressAction process) {
    // Without a host no routine starts, and neither callback is called.
    if (!pHost) return;
    // The values follow the field order of CopyJob, so a field added or moved there has to be
    // matched here.
    CopyJob job{m_strWWWDataPath, m_strPersistentDataVersionPath, GetAppVersion(),
                ILauncherVersion::Installed() ? ILauncherVersion::Installed()->AppResVersion() : 0, std::move(sucess), std::move(fail), std::move(process)};
    pHost->StartRoutine(DecompressRoutine(std::move(job)));
}

// The job is taken by value so that it lives in the coroutine's frame; a reference would dangle
// once RunDecompressFile returned at the first wait.
Platform::Routine VersionManager::DecompressRoutine(CopyJob job) {
    std::error_code ec;
    // The error is not examined here: a folder that could not be made shows up when the first
    // entry is created or written.
    fs::create_directories(job.strVersionPath, ec);
    const std::string strListURL = job.strWWWDataPath + STR_DECOMPRESS_FILE;
    auto pList = Platform::PackageRequest::Get(strListURL);
    while (!pList->isDone()) co_await Platform::WaitFrame{};
    if (!pList->error().empty()) {
        MLOG_ERROR_FMT("{0} OnDecompressFile Load Fail. {1}", strListURL, pList->error());
        SetDecompressFailure(Util::Format("the package's copy list {0} could not be read ({1})", STR_DECOMPRESS_FILE + 1,
                                          pList->error()));
        if (job.fail) job.fail();
        co_return;
    }
    // The text is copied out because the request is released next, and it is kept to the end
    // because it becomes the marker's content.
    const std::string strList = RemoveChars(pList->text(), "\r");
    pList.reset();
    const std::vector<std::string> lstLines = Split(strList, '\n');
    // Blank lines count too. "dir,a\nfile,a/b\n" has 3 lines: progress reports 1 of 3 and 2 of 3,
    // then the empty third is skipped before the callback, so the last report need not reach the
    // total.
    const int32_t nCount = static_cast<int32_t>(lstLines.size());
    bool bFailed = false;
    for (int32_t i = 0; i < nCount && !bFailed; ++i) {
        const std::vector<std::string> parts = Split(Trim(lstLines[static_cast<size_t>(i)]), ',');
        if (parts.size() < 2) continue;
        if (job.process) job.process(i + 1, nCount);
        const std::string& strOp = parts[0];
        const std::string& strRel = parts[1];
        if (strOp != "dir" && strOp != "file") continue;
        // Join yields no path for a name it refuses, and one such name fails the whole copy
        // instead of being skipped.
        const auto strTarget = Util::PathUtil::Join(job.strVersionPath, strRel);
        if (!strTarget) {
            MLOG_ERROR_FMT("OnDecompressFile refused unsafe name: {0}", strRel);
            SetDecompressFailure(Util::Format("the copy list names an unsafe path {0}", strRel));
            bFailed = true;
            break;
        }
        if (strOp == "dir") {
            // A folder that already exists is no error, which lets a repeated copy pass over the
            // results of an earlier one.
            fs::create_directories(*strTarget, ec);
            if (ec) {
                MLOG_ERROR_FMT("OnDecompressFile create {0} fail: {1}", *strTarget, ec.message());
                SetDecompressFailure(Util::Format("the folder {0} could not be made ({1})", strRel, ec.message()));
                bFailed = true;
            }
            continue;
        }
        const std::string strFileURL = job.strWWWDataPath + "/" + strRel;
        // Files are fetched one after another, so only one file's bytes are held at a time.
        auto pFile = Platform::PackageRequest::Get(strFileURL);
        while (!pFile->isDone()) co_await Platform::WaitFrame{};
        if (!pFile->error().empty()) {
            // A file the package lists but cannot give would be missing for good: fail the copy.
            MLOG_ERROR_FMT("{0} OnDecompressFile Load Fail. {1}", strFileURL, pFile->error());
            // The engine's words for a missing file speak of a host: the window names the cause.
            SetDecompressFailure(pFile->missing() ? Util::Format("the package has no {0} (the file is missing)", strRel)
                                                  : Util::Format("the package has no {0} ({1})", strRel, pFile->error()));
            bFailed = true;
            break;
        }
        // The writer makes no folders, so a "dir" line has to come before the files inside it
        // unless the folder is already there.
        if (!WriteFileAtomic(*strTarget, std::string(pFile->bytes().begin(), pFile->bytes().end()))) {
            SetDecompressFailure(Util::Format("{0} could not be written to the update folder", strRel));
            bFailed = true;
        }
    }
    // The version record goes first and the marker last: success is reported only when both exist.
    if (!bFailed) {
        // The "||" stops at the first failure, so the marker is not written after a failed version
        // record. The record has the form ReadVersionFile splits, such as "1.2.0,57".
        bFailed = !WriteFileAtomic(job.strVersionPath + "/Update.ver",
                                   job.strAppVersion + "," + std::to_string(job.nAppResVersion)) ||
                  !WriteFileAtomic(job.strVersionPath + STR_DECOMPRESS_FILE, strList);
        if (bFailed) SetDecompressFailure("the update folder's version record could not be written");
    }
    if (bFailed) {
        // Files copied so far stay in the folder. As this run wrote no marker, a later
        // CheckAndRunDecompressFile that finds none starts again from the first line.
        if (job.fail) job.fail();
        co_return;
    }
    // Set before sucess runs, so the callback already finds the new number; skipped when the
    // manager was disposed during the copy, though sucess is still called.
    if (HasInstance()) Instance().m_nResVersion = job.nAppResVersion;
    if (job.sucess) job.sucess();
}

}  // namespace Engine
