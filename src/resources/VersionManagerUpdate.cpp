// The update half of VersionManager: the version limits from the SDK configuration, the check
// chain against the update server, the resumable package download and the unpack into the
// update folder. Everything here runs on the main thread as routines on the caller's host.

#include <openssl/evp.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "util/EngineLogger.h"
#include "core/EventDefine.h"
#include "core/EventDispatcher.h"
#include "platform/engine/Component.h"
#include "platform/engine/WebRequest.h"
#include "platform/vexa/Vexa.h"
#include "resources/IUpdatePlatform.h"
#include "resources/VersionManager.h"
#include "platform/vexa/TreeMove.h"
#include "util/Utils.h"
#include "util/Formatter.h"
#include "util/PathUtil.h"

namespace fs = std::filesystem;
using Engine::EventDefine;

namespace {

// Empty pieces are kept and the result has at least one element: "a,,b" gives three parts, "a,"
// gives two, and an empty string gives one empty part. Callers therefore check the part count
// before they index.
std::vector<std::string> Split(const std::string& s, char c) {
    std::vector<std::string> out;
    size_t nStart = 0;
    for (;;) {
        const size_t n = s.find(c, nStart);
        out.push_back(s.substr(nStart, n == std::string::npos ? std::string::npos : n - nStart));
        if (n == std::string::npos) return out;
        nStart = n + 1;
    }
}

// A decimal integer in [nMin, nMax] with optional surrounding blanks and sign; nullopt otherwise.
std::optional<int64_t> ParseInteger(const std::string& s, int64_t nMin, int64_t nMax) {
    // The value is read into 64 bits before the range test, so 3000000000 is refused for a 32-bit
    // caller instead of wrapping to a negative number.
    int64_t v = 0;
    if (!Util::Utils::TryParseNumber(s, v) || v < nMin || v > nMax) return std::nullopt;
    return v;
}

// Text that is no number, or one outside 32 bits, becomes 0, so a caller cannot tell "abc" from
// "0". Where that matters it has to test for 0 itself, as PackageVersionMatches does.
int32_t ToInt32(const std::string& s) {
    return static_cast<int32_t>(ParseInteger(s, INT32_MIN, INT32_MAX).value_or(0));
}

// Breaks go wherever they stand, not just at the end: "1.2,\r\n1005" becomes "1.2,1005".
std::string RemoveLineBreaks(std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
    return s;
}

void Dispatch(int nEvent) { Engine::EventDispatcher::GameWorld().DispatchEvent(nEvent); }

// A package name from the server becomes a file name: a plain name only.
bool IsPlainFileName(const std::string& s) {
    // No separator is in the accepted set and a leading dot is refused, so the name stays inside
    // the folder it is joined to. With ".source" and ".tmp" added, the longest name is 211 bytes,
    // under the 255 that common file systems allow.
    if (s.empty() || s.front() == '.' || s.size() > 200) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

// "downinfo" names a file beside the descriptor on the server.
bool IsSafeDownInfo(const std::string& s) {
    // The text is pasted into a URL, where '?' would start a query, '#' a fragment, and '%' an
    // escape such as "%2F" that stands for a slash. ".." is refused anywhere, so "a..b" fails too.
    if (s.empty() || s.find('/') != std::string::npos || s.find("..") != std::string::npos) return false;
    return std::none_of(s.begin(), s.end(), [](char c) {
        return c == '\\' || c == '?' || c == '#' || c == '%' || static_cast<unsigned char>(c) < 0x20;
    });
}

// 32 bytes written as hex make 64 digits. Upper case passes here, but the comparison with
// FileSha256 is exact, so the text must go through Lower as well.
bool IsSha256Hex(const std::string& s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Lower-case hex SHA-256 of a file; empty when it cannot be read.
std::string FileSha256(const std::string& strPath) {
    // The file is hashed in pieces, so a large package never has to fit in memory.
    std::ifstream in(strPath, std::ios::binary);
    if (!in) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
        // EVP_MD_CTX_free accepts null, so this one branch serves both a failed allocation and a
        // failed initialisation.
        EVP_MD_CTX_free(ctx);
        return {};
    }
    std::vector<char> buf(64 * 1024);
    // The last, short read sets the end and fail flags but still reports its bytes through gcount,
    // so they are hashed before the loop stops. A file of 150000 bytes is read as 65536, 65536 and
    // 18928.
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        if (in.gcount() > 0) EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(in.gcount()));
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int nLen = 0;
    // Reaching the end of the file is what tells a complete read from one stopped by an error;
    // without this test a half-read file would yield a plausible but wrong hash.
    const bool bOk = in.eof() && EVP_DigestFinal_ex(ctx, md, &nLen) == 1;
    EVP_MD_CTX_free(ctx);
    if (!bOk) return {};
    static const char* kHex = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, high half first: 0xAF becomes "af".
    for (unsigned int i = 0; i < nLen; ++i) {
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 15];
    }
    return out;
}

// -1 stands for a missing or unreadable file, while 0 is a real empty file. Download depends on
// the difference: below 0 it creates the file, at 0 it goes on with it.
int64_t FileLength(const std::string& strPath) {
    std::error_code ec;
    const auto n = fs::file_size(strPath, ec);
    return ec ? -1 : static_cast<int64_t>(n);
}

// remove_all does not count a missing path as an error, so calling this for a folder that was
// never made logs nothing.
void RemoveAll(const std::string& strPath) {
    std::error_code ec;
    fs::remove_all(strPath, ec);
    if (ec) MLOG_ERROR_FMT("VersionManager: cannot delete {0}: {1}", strPath, ec.message());
}

// Installs the unpacked tree all or nothing: the installed folder is copied (as hard links, so
// cheaply and without touching its files) into a folder beside it, the package's files move into
// that copy, and the copy is swapped in by two renames. Until the second rename the installed
// version stays whole; a start after a crash between the renames finishes or rolls back the swap
// (VersionManager::RecoverInstall). False (logged) on any failure, the installed folder unchanged.
bool InstallTree(const fs::path& staged, const fs::path& installed) {
    // Both folders are siblings of the installed one, because a rename swaps a directory in one
    // step only within a file system.
    const fs::path next = installed.string() + Engine::VersionManager::STR_INSTALL_NEXT_SUFFIX;
    const fs::path old = installed.string() + Engine::VersionManager::STR_INSTALL_OLD_SUFFIX;
    std::error_code ec;
    // An earlier attempt that was cut short may have left this folder; its files would otherwise
    // end up mixed into the new version.
    fs::remove_all(next, ec);
    if (fs::exists(installed, ec)) {
        // A hard link shares its data with the installed file. Package files must therefore
        // replace names in the copy; writing into a linked file would change the installed version
        // too.
        fs::copy(installed, next, fs::copy_options::recursive | fs::copy_options::create_hard_links, ec);
        if (ec) {
            // Another file system under the folder (or no hard links at all): a plain copy.
            fs::remove_all(next, ec);
            fs::copy(installed, next, fs::copy_options::recursive, ec);
        }
        if (ec) {
            // The message is logged before the cleanup, since remove_all reuses ec and would
            // overwrite the reason.
            MLOG_ERROR_FMT("OnUnCompressPackage :cannot copy the installed files: {0}", ec.message());
            fs::remove_all(next, ec);
            return false;
        }
    }
    std::string strError;
    if (!Platform::Vexa::MoveTreeInto(staged, next, strError)) {
        MLOG_ERROR("OnUnCompressPackage :" + strError);
        fs::remove_all(next, ec);
        return false;
    }
    // A directory cannot be renamed onto one that still has content, so a leftover from an earlier
    // swap has to go before the installed folder is set aside.
    fs::remove_all(old, ec);
    if (fs::exists(installed)) {
        fs::rename(installed, old, ec);
        if (ec) {
            MLOG_ERROR_FMT("OnUnCompressPackage :cannot set the installed files aside: {0}", ec.message());
            fs::remove_all(next, ec);
            return false;
        }
    }
    // From the rename above until this one there is no installed folder under its own name; this
    // is the gap that RecoverInstall handles at the next start.
    fs::rename(next, installed, ec);
    if (ec) {
        MLOG_ERROR_FMT("OnUnCompressPackage :cannot put the new files in place: {0}", ec.message());
        std::error_code ecBack;
        // Puts the old version back under its name. On a first install there is no old folder, so
        // this rename just fails and its error is ignored.
        fs::rename(old, installed, ecBack);
        fs::remove_all(next, ecBack);
        return false;
    }
    // The new version is already in place, so a failed delete is only logged and the install still
    // counts as done. The next install clears the leftover before its own swap.
    fs::remove_all(old, ec);
    if (ec) MLOG_ERROR_FMT("VersionManager: cannot delete {0}: {1}", old.string(), ec.message());
    return true;
}

}  // namespace

namespace Engine {

// The steps of the update, with access to the manager's fields. Each routine holds the
// manager's liveness token weakly and ends quietly once the manager is gone.
struct VersionManager::UpdateSteps {
    using Alive = std::weak_ptr<int>;

    // Counts a download or unpack routine for as long as its frame lives, however it ends.
    struct Busy {
        // Tells the destructor whether pVM may still be touched: a routine's frame can outlive the
        // manager, and the pointer alone would not show it.
        Alive wpAlive;
        VersionManager* pVM;
        Busy(Alive a, VersionManager* p) : wpAlive(std::move(a)), pVM(p) { ++pVM->m_nUpdateRoutines; }
        ~Busy() {
            if (!wpAlive.expired()) --pVM->m_nUpdateRoutines;
        }
        // A copy would lower the counter a second time for a single increase, and
        // RunDownloadUpdateRes could then let two downloads run together.
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
    };

    // The text is stored before the event goes out, so a listener can already read it through
    // LastUpdateFailure. An empty text is not logged but still leaves a general message there.
    static void Fail(const std::string& strLog) {
        if (!strLog.empty()) MLOG_ERROR(strLog);
        if (HasInstance()) Instance().m_strLastUpdateFailure = strLog.empty() ? "the update check failed" : strLog;
        Dispatch(EventDefine::STR_NEW_VERSION_CHECK_FAIL);
    }

    // Links the steps of the check: on success the reply goes to fnNext, on failure strErrorLog is
    // filled with the URL and reported. fnNext is a plain function pointer and carries no state,
    // so what a later step needs, such as m_nUpdateTarget, is kept in the manager's fields.
    static void StartGet(VersionManager& vm, Platform::Component* pHost, const std::string& strURL,
                         void (*fnNext)(VersionManager&, Platform::Component*, const std::vector<uint8_t>&),
                         const char* strErrorLog) {
        Alive wpAlive = vm.m_pUpdateAlive;
        std::weak_ptr<Platform::Component> wpHost = pHost->Weak();
        VersionManager* pVM = &vm;
        const uint64_t nId = pHost->StartRoutine(HttpRequest::OnHttpGet(
            strURL,
            [wpAlive, wpHost, pVM, fnNext](const std::vector<uint8_t>& bytes) {
                // The reply may come frames later, so manager and host are both tested again. The
                // locked pointer also keeps the host alive while the next step starts its own
                // request on it. If either is gone the check ends without an event.
                auto pHostNow = wpHost.lock();
                if (wpAlive.expired() || !pHostNow) return;
                fnNext(*pVM, pHostNow.get(), bytes);
            },
            [wpAlive, strURL, strErrorLog] {
                if (wpAlive.expired()) return;
                Fail(Util::Format(strErrorLog, strURL));
            }));
        // The GET always waits at least one frame, so 0 means the host refused it (inactive).
        if (nId == 0) Fail(Util::Format(strErrorLog, strURL));
    }

    // This address already ends in the application version, which SetVersionLimit appended.
    static std::string Base(const VersionManager& vm) { return vm.m_strUpdateURL; }

    // Step 4-6: the newest version text.
    static void OnLoadSuitableResVersion(VersionManager& vm, Platform::Component* pHost, const std::vector<uint8_t>& bytes) {
        const std::optional<int32_t> nNewest = ParseNewestResVersion(bytes);
        if (!nNewest) {
            Fail("OnLoadSuitableResVersion: no version in the reply");
            return;
        }
        // A configured limit can only lower the target, and an entry below 1000 is ignored. With
        // 1012 as the newest version, a limit of 1008 gives 1008, a limit of 1020 gives 1012, and
        // a limit of 5 gives 1012.
        int32_t nLimit = *nNewest;
        const auto it = vm.m_mapLimitResVersion.find(vm.GetAppVersion());
        if (it != vm.m_mapLimitResVersion.end() && it->second >= 1000) nLimit = it->second;
        const int32_t nTarget = std::min(*nNewest, nLimit);
        const int32_t nCurrent = vm.GetResVersion();
        // An installed version above the target also ends here, so lowering the limit does not
        // take a device back to an older version.
        if (nCurrent >= nTarget) {
            Dispatch(EventDefine::STR_NEW_VERSION_CHECK_NONE);
            return;
        }
        // Kept for the steps that follow: the next URL is built from it, the offer event carries
        // it, and PackageVersionMatches holds the unpacked package to it. For target 1008 the
        // request below asks for "/1008/ResVersion1008.xml" under the base address.
        vm.m_nUpdateTarget = nTarget;
        StartGet(vm, pHost, Util::Format("{0}/{1:d}/ResVersion{2:d}.xml", Base(vm), nTarget, nTarget), &OnLoadResVersionByStepUpdate,
                 "OnLoadResVersionByStepUpdate Error URL {0} ");
    }

    // Step 8: the descriptor names the package description for the installed version.
    static void OnLoadResVersionByStepUpdate(VersionManager& vm, Platform::Component* pHost, const std::vector<uint8_t>& bytes) {
        std::string strError;
        // The descriptor has one entry per starting version, so the installed version selects the
        // package rather than the target.
        const std::string strDownInfo = ParseDownInfo(bytes, vm.GetResVersion(), strError);
        if (strDownInfo.empty()) {
            Fail(strError);
            return;
        }
        StartGet(vm, pHost, Util::Format("{0}/{1:d}/{2}", Base(vm), vm.m_nUpdateTarget, strDownInfo), &OnLoadResNewVersionByStepUpdate,
                 "OnLoadResVersionByStepUpdatePackage Error URL {0} ");
    }

    // Step 10: the package description; ends in 306 or 308.
    static void OnLoadResNewVersionByStepUpdate(VersionManager& vm, Platform::Component*, const std::vector<uint8_t>& bytes) {
        std::string strError;
        const std::optional<PackageInfo> info = ParsePackageDescription(bytes, HttpRequest::Settings().bRequireSha256, strError);
        if (!info) {
            Fail(strError);
            return;
        }
        // The fields are filled only after the whole description has passed. After a refusal they
        // stay as RunUpdateRes cleared them, and RunDownloadUpdateRes then finds no offer.
        vm.m_strResPackageDataURL = info->strURL;
        vm.m_strResPackageName = info->strName;
        vm.m_nResPackageSize = info->nSize;
        vm.m_strResPackageSha256 = info->strSha256;
        // The check ends here and nothing is fetched yet; the download begins when
        // RunDownloadUpdateRes is called.
        Engine::EventDispatcher::GameWorld().DispatchEvent(EventDefine::STR_NEW_VERSION_CHECK_UPDATE, vm.m_nUpdateTarget,
                                                           vm.m_nResPackageSize);
    }

    // The record beside a partial download: which package it belongs to. A partial file of
    // another package (or of a changed one) must not be resumed into this one.
    static std::string SourceRecord(const std::string& strURL, int64_t nLength, const std::string& strSha) {
        // Address, length and hash must all agree for a resume. If the server replaces the package
        // under the same address with one of another length or hash, the text differs and the old
        // bytes are dropped.
        return strURL + "\n" + std::to_string(nLength) + "\n" + strSha + "\n";
    }
    static std::string ReadText(const std::string& strPath) {
        // A missing record reads as an empty string. That never equals a real record, which has at
        // least its line breaks, so a partial file without a record is not resumed.
        std::ifstream in(strPath, std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
    }
    static bool WriteText(const std::string& strPath, const std::string& strText) {
        const std::string strTemp = strPath + ".tmp";
        {
            // The inner block closes the stream before the rename, which Windows may refuse for an
            // open file. Because the text arrives under a temporary name, an interrupted write
            // does not leave half a record under the real one.
            std::ofstream out(strTemp, std::ios::binary | std::ios::trunc);
            out << strText;
            if (!out.flush()) return false;
        }
        std::error_code ec;
        fs::rename(strTemp, strPath, ec);
        return !ec;
    }

    // The arguments are taken by value because they are kept in the routine's frame across waits;
    // a reference to the manager's strings could change or dangle meanwhile. After each wait the
    // token is tested before pVM is used again.
    static Platform::Routine Download(Alive wpAlive, VersionManager* pVM, std::weak_ptr<Platform::Component> wpHost, std::string strURL,
                                      std::string strSavePath, std::string strSha) {
        const Busy busy(wpAlive, pVM);
        const std::string strUpdateDir = pVM->m_strPersistentDataPath + STR_UPDATE_DIR;
        const std::string strSourcePath = strSavePath + ".source";

        // 1. The length request: only the head is read.
        int64_t nTotal = -1;
        {
            // Polled, a frame at a time: a server that is slow to answer must not hold the frame.
            Platform::WebStream head;
            if (!head.Start(strURL, 0, DOWNLOAD_TIMEOUT_MS)) {
                Fail("OnDownloadPackage Connect Error One " + head.error());
                co_return;
            }
            for (Platform::WebStream::Progress e = head.PollOpen(); e != Platform::WebStream::Progress::Ready; e = head.PollOpen()) {
                if (e == Platform::WebStream::Progress::Failed) {
                    Fail("OnDownloadPackage Connect Error One " + head.error());
                    co_return;
                }
                co_await Platform::WaitFrame{};
                if (wpAlive.expired()) co_return;
            }
            if (head.statusCode() != 200) {
                Fail("OnDownloadPackage Connect Error One HTTP status " + std::to_string(head.statusCode()));
                co_return;
            }
            nTotal = head.contentLength();
            // The total is needed later to recognise a finished file, to match the record, to
            // report progress and to detect a short or overlong body, so a reply without a length
            // cannot be used.
            if (nTotal < 0) {
                Fail("OnDownloadPackage Connect Error One the reply carries no length");
                co_return;
            }
        }

        // 2. The data request, resuming a partial file of the same package.
        const std::string strSource = SourceRecord(strURL, nTotal, strSha);
        int64_t nHave = FileLength(strSavePath);
        // A file is resumed only if its record matches and it is not longer than the package. With
        // 300000 of 1000000 bytes and an equal record the download goes on at 300000; with any
        // other record it starts from nothing.
        if (nHave >= 0 && (ReadText(strSourcePath) != strSource || nHave > nTotal)) {
            MLOG_ERROR_FMT("OnDownloadPackage: discarding a partial file of another package ({0} bytes)", nHave);
            std::error_code ec;
            fs::remove(strSavePath, ec);
            nHave = -1;
        }
        if (nHave < 0) {
            // The empty file and its record are made before any data arrives, so an interruption
            // at any later point leaves a partial file that can be matched to its package.
            std::ofstream create(strSavePath, std::ios::binary | std::ios::trunc);
            if (!create || !WriteText(strSourcePath, strSource)) {
                RemoveAll(strUpdateDir);
                Fail("OnDownloadPackage Write Error cannot create " + strSavePath);
                co_return;
            }
            nHave = 0;
        }
        // No byte is left to ask for, so the second request is skipped. This happens when an
        // earlier run got the whole file but did not unpack it. The full progress event is still
        // sent before the check.
        if (nHave == nTotal) {
            Engine::EventDispatcher::GameWorld().DispatchEvent(EventDefine::STR_NEW_VERSION_POINT_DOWN_SYNC, nTotal, nTotal);
            VerifyAndUnpack(*pVM, wpHost, strSavePath, strSha);
            co_return;
        }
        Platform::WebStream stream;
        if (!stream.Start(strURL, nHave, DOWNLOAD_TIMEOUT_MS)) {
            Fail("OnDownloadPackage Connect Error Two " + stream.error());
            co_return;
        }
        for (Platform::WebStream::Progress e = stream.PollOpen(); e != Platform::WebStream::Progress::Ready; e = stream.PollOpen()) {
            if (e == Platform::WebStream::Progress::Failed) {
                Fail("OnDownloadPackage Connect Error Two " + stream.error());
                co_return;
            }
            co_await Platform::WaitFrame{};
            if (wpAlive.expired()) co_return;
        }
        bool bAppend = false;
        // A 206 must continue exactly where the file ends: for 300000 of 1000000 bytes the range
        // has to start at 300000 and name 1000000 as its total, or the appended bytes would land
        // in the wrong place. A 206 to a request from the start falls through to the last branch
        // and fails.
        if (nHave > 0 && stream.statusCode() == 206) {
            if (stream.contentRangeStart() != nHave || stream.contentRangeTotal() != nTotal) {
                Fail("OnDownloadPackage Connect Error Two the reply's range does not continue the file");
                co_return;
            }
            bAppend = true;
        } else if (stream.statusCode() == 200) {
            // The server ignored the Range (or there was none): the body is the whole package.
            if (stream.contentLength() >= 0 && stream.contentLength() != nTotal) {
                Fail("OnDownloadPackage Connect Error Two the package changed length");
                co_return;
            }
        } else {
            if (stream.statusCode() == 416) {
                std::error_code ec;
                fs::remove(strSavePath, ec);  // the server disowns the partial file: start over next time
            }
            Fail("OnDownloadPackage Connect Error Two HTTP status " + std::to_string(stream.statusCode()));
            co_return;
        }
        // The open mode and the starting count belong together: after a 206 the file is extended
        // and counting begins at nHave, after a 200 it is emptied and counting begins at 0, even
        // if a partial file was there.
        std::ofstream file(strSavePath, std::ios::binary | (bAppend ? std::ios::app : std::ios::trunc));
        if (!file) {
            RemoveAll(strUpdateDir);
            Fail("OnDownloadPackage Write Error cannot open " + strSavePath);
            co_return;
        }
        int64_t nWritten = bAppend ? nHave : 0;

        // 3-6. One chunk read and written per frame, with a progress event after each. Frames
        // in which nothing arrived only wait: the read time-out counts from the last bytes.
        std::vector<uint8_t> buffer(static_cast<size_t>(DOWNLOAD_CHUNK));
        for (;;) {
            // Returns a positive byte count, 0 at the end of the body, a negative value on error,
            // or the marker for nothing yet. The marker is handled first so that it is not taken
            // for one of the others. A package of 1000000 bytes needs at least 8 reads.
            int64_t nRead = stream.ReadAvailable(buffer.data(), DOWNLOAD_CHUNK, DOWNLOAD_READ_TIMEOUT_MS);
            while (nRead == Platform::WebStream::kNoDataYet) {
                co_await Platform::WaitFrame{};
                if (wpAlive.expired()) co_return;
                nRead = stream.ReadAvailable(buffer.data(), DOWNLOAD_CHUNK, DOWNLOAD_READ_TIMEOUT_MS);
            }
            if (nRead < 0) {
                // The text is copied before the stream is closed and then serves as the failure
                // message.
                const std::string strError = stream.error();
                stream.Close();
                file.close();
                Fail(strError);  // the partial file stays for the next attempt
                co_return;
            }
            if (nRead == 0) {
                // The file is closed first, so that the size taken from disk and the hash computed
                // later cover all its bytes. A body that ended early leaves the file in place, and
                // the next attempt resumes it.
                stream.Close();
                file.close();
                if (nWritten != nTotal || FileLength(strSavePath) != nTotal) {
                    Fail(Util::Format("OnDownloadPackage: the package ended at {0} of {1} bytes", nWritten, nTotal));
                    co_return;
                }
                VerifyAndUnpack(*pVM, wpHost, strSavePath, strSha);
                co_return;
            }
            // Tested before the write, so the file does not grow past the announced length. What
            // has arrived cannot be the announced package, so the whole update folder goes and the
            // next attempt starts afresh.
            if (nWritten + nRead > nTotal) {
                stream.Close();
                file.close();
                RemoveAll(strUpdateDir);
                Fail("OnDownloadPackage Write Error the server sent more than the announced length");
                co_return;
            }
            file.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(nRead));
            // Flushing each chunk brings a full disk to light in this frame rather than at the
            // close, and leaves the bytes counted so far in the file for a resume if the
            // application ends.
            file.flush();
            if (!file) {
                stream.Close();
                file.close();
                RemoveAll(strUpdateDir);
                Fail("OnDownloadPackage Write Error cannot write " + strSavePath);
                co_return;
            }
            nWritten += nRead;
            Engine::EventDispatcher::GameWorld().DispatchEvent(EventDefine::STR_NEW_VERSION_POINT_DOWN_SYNC, nWritten, nTotal);
            co_await Platform::WaitFrame{};
            if (wpAlive.expired()) co_return;
        }
    }

    // The downloaded package against its announced hash, then the unpack step. False after a 308.
    static bool VerifyAndUnpack(VersionManager& vm, const std::weak_ptr<Platform::Component>& wpHost, const std::string& strSavePath,
                                const std::string& strSha) {
        // An empty hash means the description had none, which ParsePackageDescription allows only
        // when the settings do not require one. A file that cannot be read hashes to an empty
        // string and so fails the comparison.
        if (!strSha.empty()) {
            const std::string strGot = FileSha256(strSavePath);
            if (strGot != strSha) {
                std::error_code ec;
                // File and record both go. If they stayed, the next attempt would find a file of
                // full length, skip the request and fail on the same bytes again.
                fs::remove(strSavePath, ec);
                fs::remove(strSavePath + ".source", ec);
                Fail(Util::Format("OnDownloadPackage: sha256 mismatch, expected {0}, got {1}", strSha, strGot));
                return false;
            }
        }
        // With the host gone there is nothing to run the unpack on. No event is sent, and the
        // package stays on disk for a later download call to find complete.
        auto pHost = wpHost.lock();
        if (!pHost) return false;
        vm.RunCompressPackage(pHost.get());
        return true;
    }

    // The package's own "Update.ver" must name this application and the version that was offered:
    // installed otherwise, the next launch would take the whole update folder for another
    // application's and delete it.
    static bool PackageVersionMatches(VersionManager& vm, const std::string& strPath) {
        std::ifstream in(strPath, std::ios::binary);
        std::string strText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        strText = RemoveLineBreaks(strText);
        const std::vector<std::string> parts = Split(strText, ',');
        // For application version "1.2.0" and target 1008 the file must begin "1.2.0,1008";
        // further fields are ignored. The test for a target other than 0 matters because
        // unreadable version text also parses as 0 and would match a manager that has not run a
        // check.
        const bool bOk = parts.size() >= 2 && parts[0] == vm.GetAppVersion() &&
                         VersionManager::ParseResVersion(parts[1]) == vm.m_nUpdateTarget && vm.m_nUpdateTarget != 0;
        if (!bOk) {
            MLOG_ERROR_FMT("OnUnCompressPackage :the package's Update.ver reads \"{0}\", expected \"{1},{2}\"", strText,
                           vm.GetAppVersion(), vm.m_nUpdateTarget);
        }
        return bOk;
    }

    static Platform::Routine Unpack(Alive wpAlive, VersionManager* pVM) {
        const Busy busy(wpAlive, pVM);
        // The event goes out a frame before the work, because the unpack call below blocks until
        // it returns; listeners get that frame to show the new state.
        Dispatch(EventDefine::STR_NEW_VERSION_COMPRESS_SYNC);
        co_await Platform::WaitFrame{};
        if (wpAlive.expired()) co_return;
        VersionManager& vm = *pVM;
        const std::string strVersionDir = vm.m_strPersistentDataPath + STR_VERSION_DIR;
        const std::string strUpdateDir = vm.m_strPersistentDataPath + STR_UPDATE_DIR;
        const std::string strStaging = strUpdateDir + "/unpack";
        std::error_code ec;
        // Ensures that the installed folder and its parent exist before InstallTree copies and
        // renames them.
        fs::create_directories(strVersionDir, ec);
        // Zero or more means success and a negative value is the reason for failure. Starting at
        // -99 makes a missing unpacker count as a failure without a branch of its own.
        int nResult = -99;
        try {
            // The package goes to a staging folder first: only a complete, checked tree reaches
            // the update folder, swapped in whole.
            fs::remove_all(strStaging, ec);
            if (Engine::IUpdatePlatform* pPlatform = Engine::IUpdatePlatform::Get()) {
                nResult = pPlatform->TOOLUnCompress(vm.m_strResPackagePath, strStaging);
            } else {
                MLOG_ERROR("OnUnCompressPackage :no unpacker installed");
            }
            // Each check runs only while the result is still good, so the first failure keeps its
            // code: the tool's own, then -20 for a missing "Update.ver", -22 for one that names
            // another version, and -21 for a failed install.
            if (nResult >= 0 && !fs::is_regular_file(fs::path(strStaging) / "Update.ver")) {
                MLOG_ERROR("OnUnCompressPackage :the package holds no Update.ver");
                nResult = -20;
            }
            if (nResult >= 0 && !PackageVersionMatches(vm, strStaging + "/Update.ver")) nResult = -22;
            if (nResult >= 0 && !InstallTree(strStaging, strVersionDir)) nResult = -21;
        } catch (const std::exception& e) {
            MLOG_ERROR(std::string("OnUnCompressPackage :") + e.what());
            nResult = -99;
        }
        if (nResult < 0) {
            try {
                // If a listener throws, the update folder is still removed before the exception
                // travels on.
                Engine::EventDispatcher::GameWorld().DispatchEvent(EventDefine::STR_NEW_VERSION_COMPRESS_FAIL, nResult);
            } catch (...) {
                RemoveAll(strUpdateDir);
                throw;
            }
        }
        RemoveAll(strUpdateDir);  // the package goes in every case
        if (nResult >= 0) {
            Dispatch(EventDefine::STR_NEW_VERSION_CHECK_SUCCESS);
            // 0 marks the cached number as not read, so the call after it picks up the version
            // just installed instead of returning the old one.
            vm.m_nResVersion = 0;
            vm.GetResVersion();
        }
    }
};

// The reply is comma-separated text of which only the second field counts: "1.2.0,1012\r\n" gives
// 1012. A UTF-8 byte order mark and trailing blanks are removed first.
std::optional<int32_t> VersionManager::ParseNewestResVersion(const std::vector<uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    text = RemoveLineBreaks(text);
    const std::vector<std::string> parts = Split(text, ',');
    if (text.empty() || parts.size() < 2 || parts[1].empty()) return std::nullopt;
    // A field that is present but no number gives 0 rather than nullopt, so the caller sees a very
    // low version, not a failed reply.
    return ToInt32(parts[1]);
}

std::string VersionManager::ParseDownInfo(const std::vector<uint8_t>& bytes, int32_t nInstalled, std::string& strError) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        strError = std::string("OnLoadResVersionByStepUpdate ") + r.description();
        return {};
    }
    const pugi::xml_node app = doc.document_element().child("AppName");
    if (!app) {
        strError = "OnLoadResVersionByStepUpdate: no AppName";
        return {};
    }
    // The id is compared as text, so "01005" does not match an installed 1005. The first matching
    // element decides, and if its "downinfo" is empty the search stops with the same message as
    // for no entry at all.
    const std::string strCurrent = std::to_string(nInstalled);
    for (pugi::xml_node n = app.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || strCurrent != n.attribute("id").value()) continue;
        const std::string strDownInfo = n.attribute("downinfo").value();
        if (strDownInfo.empty()) break;
        if (!IsSafeDownInfo(strDownInfo)) {
            strError = Util::Format("OnLoadResVersionByStepUpdate: refused downinfo \"{0}\"", strDownInfo);
            return {};
        }
        return strDownInfo;
    }
    strError = Util::Format("OnLoadResVersionByStepUpdate: no package from version {0}", strCurrent);
    return {};
}

std::optional<VersionManager::PackageInfo> VersionManager::ParsePackageDescription(const std::vector<uint8_t>& bytes, bool bRequireSha256,
                                                                                   std::string& strError) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        strError = std::string("OnLoadResNewVersionByStepUpdate Fail By LoadXml Error. ") + r.description();
        return std::nullopt;
    }
    const pugi::xml_node mode = doc.document_element().child("mode");
    if (!mode) {
        strError = "OnLoadResNewVersionByStepUpdate: no mode";
        return std::nullopt;
    }
    PackageInfo info;
    // pugixml gives an empty string for an absent attribute, so a missing name or address needs no
    // test of its own and is refused by the checks below.
    info.strURL = mode.attribute("packet").value();
    info.strName = mode.attribute("packetname").value();
    // A size that is no number or does not fit 32 bits becomes 0 and is refused below along with
    // zero and negative sizes.
    info.nSize = static_cast<int32_t>(ParseInteger(mode.attribute("packetsize").value(), INT32_MIN, INT32_MAX).value_or(0));
    // The attribute itself is kept because its text cannot tell absent from empty. An empty
    // "sha256" is refused as malformed, while an absent one is refused only when a hash is
    // required.
    const pugi::xml_attribute shaAttr = mode.attribute("sha256");
    info.strSha256 = Lower(shaAttr.value());
    if (!IsPlainFileName(info.strName)) {
        strError = Util::Format("OnLoadResNewVersionByStepUpdate: refused package name \"{0}\"", info.strName);
        return std::nullopt;
    }
    if (!HttpRequest::IsAllowedUpdateURL(info.strURL)) {
        strError = Util::Format("OnLoadResNewVersionByStepUpdate: refused package address \"{0}\"", info.strURL);
        return std::nullopt;
    }
    // A size of 0 would announce nothing to fetch: the launcher's question would lead nowhere.
    if (info.nSize <= 0) {
        strError = "OnLoadResNewVersionByStepUpdate: no package size";
        return std::nullopt;
    }
    if (shaAttr && !IsSha256Hex(info.strSha256)) {
        strError = "OnLoadResNewVersionByStepUpdate: malformed sha256";
        return std::nullopt;
    }
    if (!shaAttr && bRequireSha256) {
        strError = "OnLoadResNewVersionByStepUpdate: the package carries no sha256";
        return std::nullopt;
    }
    return info;
}

void VersionManager::SetVersionLimit(const std::string& strUpdateURL, const std::string& strLimitAppVersion,
                                     const std::string& strLimitResVersion, const std::string& strReviewAppVersion,
                                     const std::string& strAppStoreURL) {
    std::string strURL = strUpdateURL;
    m_strLimitAppVersion = strLimitAppVersion;
    // "1.2.0:1008;1.3.0:1012" gives two entries. Items without a colon are skipped, and a version
    // listed twice keeps its last value. An empty string leaves the limits from an earlier call in
    // force instead of clearing them.
    if (!strLimitResVersion.empty()) {
        m_mapLimitResVersion.clear();
        for (const std::string& item : Split(strLimitResVersion, ';')) {
            const std::vector<std::string> kv = Split(item, ':');
            if (kv.size() >= 2) m_mapLimitResVersion[kv[0]] = ToInt32(kv[1]);
        }
    }
    m_strReviewAppVersion = strReviewAppVersion;
    m_strAppStoreURL = strAppStoreURL;
    if (strURL.empty()) {
        strURL = STR_UPDATE_URL_ANDROID;
        MLOG_ERROR_FMT("UpdateURL Is Empty, use default ({0})", strURL);
    }
    // The server keeps a separate tree for each application version, so the version becomes part
    // of the base address used by all later requests of the check.
    m_strUpdateURL = Util::Format("{0}/{1}", strURL, GetAppVersion());
}

// Parts compare as numbers and missing ones count as 0: "1.9" against "1.10" gives 1, and "1.2"
// against "1.2.0" gives 0. The sign is the reverse of strcmp, with a positive result meaning that
// the first version is the older.
int VersionManager::CompareVersion(const std::string& strVersionBase, const std::string& strVersionTarget) {
    const std::vector<std::string> a = Split(strVersionBase, '.');
    const std::vector<std::string> b = Split(strVersionTarget, '.');
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int32_t x = i < a.size() ? ToInt32(a[i]) : 0;
        const int32_t y = i < b.size() ? ToInt32(b[i]) : 0;
        if (x > y) return -1;
        if (x < y) return 1;
    }
    return 0;
}

void VersionManager::RunUpdateRes(Platform::Component* pHost) {
    if (IUpdatePlatform* pPlatform = IUpdatePlatform::Get(); pPlatform != nullptr && pPlatform->IsNormalPlatform()) {
        Dispatch(EventDefine::STR_NEW_VERSION_CHECK_NONE);
        return;
    }
    // With application version 1.2.0 and a minimum of 1.3.0 the comparison gives 1, and the check
    // ends before any request: a resource update cannot raise the application version.
    if (!m_strLimitAppVersion.empty() && CompareVersion(GetAppVersion(), m_strLimitAppVersion) > 0) {
        Dispatch(EventDefine::STR_NEW_VERSION_BIG_VERSION_UPDATE);
        return;
    }
    // The current time changes the address from one second to the next, so a cache on the way does
    // not answer with an old version list.
    const std::string strURL = Util::Format("{0}/{1}{2}", m_strUpdateURL, STR_RES_FILE_NAME,
                                            Util::Format("?t={0}", static_cast<int64_t>(std::time(nullptr))));
    if (!pHost) {
        UpdateSteps::Fail("RunUpdateRes: no host object");
        return;
    }
    if (!HttpRequest::IsAllowedUpdateURL(m_strUpdateURL)) {
        UpdateSteps::Fail(Util::Format("RunUpdateRes: refused update address \"{0}\"", m_strUpdateURL));
        return;
    }
    // A new check forgets the last offer: a download after a refused description must not
    // fetch an older package.
    m_strResPackageDataURL.clear();
    m_strResPackageName.clear();
    m_strResPackageSha256.clear();
    m_nResPackageSize = 0;
    // Starts the chain of three requests: version list, descriptor, package description. Each step
    // starts the next one or ends the check with an event.
    UpdateSteps::StartGet(*this, pHost, strURL, &UpdateSteps::OnLoadSuitableResVersion, "OnLoadSuitableResVersion Error URL {0} ");
}

void VersionManager::RunDownloadUpdateRes(Platform::Component* pHost) {
    if (!pHost) return;
    if (m_nUpdateRoutines > 0) {
        // A second consent while the first download runs would write the same file twice over.
        MLOG_ERROR("RunDownloadUpdateRes: a download is already running");
        return;
    }
    const std::string strUpdateDir = m_strPersistentDataPath + STR_UPDATE_DIR;
    // The check vetted these already; a caller that skipped it must not name a file or host.
    if (!IsPlainFileName(m_strResPackageName) || !HttpRequest::IsAllowedUpdateURL(m_strResPackageDataURL)) {
        UpdateSteps::Fail("OnDownloadPackage Connect Error One no package was offered");
        return;
    }
    std::error_code ec;
    // An error is not looked at here; if the folder is missing, Download cannot create its file
    // and reports that.
    fs::create_directories(strUpdateDir, ec);
    m_strResPackagePath = strUpdateDir + "/" + m_strResPackageName;
    // The token is handed over as a weak pointer, so a running download does not make it look as
    // if the manager were still alive.
    pHost->StartRoutine(UpdateSteps::Download(m_pUpdateAlive, this, pHost->Weak(), m_strResPackageDataURL, m_strResPackagePath,
                                              m_strResPackageSha256));
}

// The routine counter is deliberately not tested here: when Download gets this far through
// VerifyAndUnpack, its own frame is still counted, and a test would refuse the unpack of the
// package it has just fetched.
void VersionManager::RunCompressPackage(Platform::Component* pHost) {
    if (!pHost) return;
    pHost->StartRoutine(UpdateSteps::Unpack(m_pUpdateAlive, this));
}

Platform::Routine VersionManager::OnHttpGet(std::string strURL, HttpRequest::BytesAction actionSuccess, HttpRequest::FailAction actionFail) {
    return HttpRequest::OnHttpGet(std::move(strURL), std::move(actionSuccess), std::move(actionFail));
}

Platform::Routine VersionManager::OnHttpPost(std::string strURL, HttpRequest::FormFields formFields, HttpRequest::TextAction actionSuccess,
                                             HttpRequest::FailAction actionFail) {
    return HttpRequest::OnHttpPost(std::move(strURL), std::move(formFields), std::move(actionSuccess), std::move(actionFail));
}

}  // namespace Engine
