/*
 * Unpacks a zip or tar archive into a folder in stages, so that the destination's files are
 * touched only after the whole archive has been read. Validate walks the headers and lists the
 * entries, Extract reads the archive again and writes the data to a staging folder beside the
 * destination, and MoveTreeInto renames the files into place. The second pass is held to the first
 * one's list, entry by entry. Failures travel as negative VEXA_ERR codes, success as the number of
 * files written.
 */
#include "platform/vexa/Vexa.h"
#include "platform/vexa/TreeMove.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/engine/Debug.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kDefaultMaxEntries = 100000;
// 4 GiB, that is 4294967296 bytes; the int64_t operand keeps the shift from overflowing an int.
constexpr int64_t kDefaultMaxBytes = int64_t{4} << 30;
// Atomic, so limits can be set on one thread while another unpacks. Each pass reads what it needs
// once at its start and keeps those values.
std::atomic<int64_t> g_nMaxEntries{kDefaultMaxEntries};
std::atomic<int64_t> g_nMaxBytes{kDefaultMaxBytes};

void LogError(const std::string& s) { Platform::Debug::LogError("Vexa: " + s); }

// The entry path as a safe relative path, or nullopt. A trailing "/" (folders) and one leading
// "./" (tar made with "-C dir .") are accepted; "." alone is the archive root.
std::optional<std::string> SafeRelative(const char* pPath, bool& bRoot) {
    // bRoot separates the two results that carry no usable path: the archive root, which callers
    // skip, and nullopt, which they refuse. With the trims below, ./a/b/ becomes a/b.
    bRoot = false;
    if (!pPath) return std::nullopt;
    std::string s(pPath);
    if (s.rfind("./", 0) == 0) s.erase(0, 2);
    while (!s.empty() && s.back() == '/') s.pop_back();
    if (s.empty() || s == ".") {
        bRoot = true;
        return s;
    }
    // A backslash is refused on every platform, because Windows would take it as a separator and
    // the segment check below splits only on the forward slash.
    if (s.front() == '/' || s.find('\\') != std::string::npos) return std::nullopt;
    if (s.size() >= 2 && s[1] == ':') return std::nullopt;  // "C:x" and "C:/x"
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    size_t nStart = 0;
    // Each segment is tested by itself, so a/../b and a//b are refused while a..b passes.
    while (nStart <= s.size()) {
        size_t nEnd = s.find('/', nStart);
        if (nEnd == std::string::npos) nEnd = s.size();
        const std::string_view seg(s.data() + nStart, nEnd - nStart);
        if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
        nStart = nEnd + 1;
    }
    return s;
}

// Owns the libarchive handle for one pass. A failed open is logged and leaves a null, which is
// what both passes test; on success the destructor frees it on every return path.
struct Reader {
    archive* a = nullptr;
    explicit Reader(const char* pPath) {
        a = archive_read_new();
        archive_read_support_format_zip(a);
        archive_read_support_format_tar(a);
        archive_read_support_filter_gzip(a);
        archive_read_support_filter_none(a);
        if (archive_read_open_filename(a, pPath, 64 * 1024) != ARCHIVE_OK) {
            LogError(std::string("cannot open ") + pPath + ": " + (archive_error_string(a) ? archive_error_string(a) : "?"));
            archive_read_free(a);
            a = nullptr;
        }
    }
    ~Reader() {
        if (a) archive_read_free(a);
    }
};

struct Entry {
    std::string strPath;
    bool bDir = false;
};

// First pass: every header, no data written. Returns 0 or a negative code.
int Validate(const char* pSrc, std::vector<Entry>& lstEntries) {
    Reader r(pSrc);
    if (!r.a) return VEXA_ERR_OPEN;
    const int64_t nMaxEntries = VexaGetMaxEntries();
    const int64_t nMaxBytes = VexaGetMaxTotalBytes();
    int64_t nTotal = 0;
    archive_entry* e = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(r.a, &e);
        if (rc == ARCHIVE_EOF) break;
        // ARCHIVE_WARN still delivers a usable entry, so only worse results end the pass.
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
            // libarchive gives no text for a file cut between two entries: say what was read.
            const char* szWhy = archive_error_string(r.a);
            LogError(std::string("bad archive header in ") + pSrc + " after " +
                     (lstEntries.empty() ? std::string("its start") : std::to_string(lstEntries.size()) + " entries (last " + lstEntries.back().strPath + ")") +
                     ": " + (szWhy ? szWhy : "the file ends where the next entry should begin (cut short?)"));
            // With no entry listed yet the file is reported as one that cannot be opened as an
            // archive; after at least one it counts as damaged.
            return lstEntries.empty() ? VEXA_ERR_OPEN : VEXA_ERR_CORRUPT;
        }
        const char* pName = archive_entry_pathname(e);
        const mode_t type = archive_entry_filetype(e);
        // Hard links are tested separately, because a tar hard link can report itself as a regular
        // file.
        if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(e) || archive_entry_symlink(e)) {
            LogError(std::string("refused entry that is not a plain file or folder: ") + (pName ? pName : "?"));
            return VEXA_ERR_UNSAFE;
        }
        bool bRoot = false;
        std::optional<std::string> rel = SafeRelative(pName, bRoot);
        if (!rel) {
            LogError(std::string("refused unsafe entry path: ") + (pName ? pName : "(none)"));
            return VEXA_ERR_UNSAFE;
        }
        if (static_cast<int64_t>(lstEntries.size()) >= nMaxEntries) {
            LogError("too many entries");
            return VEXA_ERR_TOO_LARGE;
        }
        // Some entries carry no size in their header; those are counted only by Extract, as their
        // data arrives.
        if (type == AE_IFREG && archive_entry_size_is_set(e)) {
            const int64_t n = archive_entry_size(e);
            // Comparing with the room left avoids overflow in the sum: with a limit of 100 and 60
            // used, an entry of 50 exceeds the 40 remaining. A negative size is refused too.
            if (n < 0 || n > nMaxBytes - nTotal) {
                LogError("the package unpacks to more than the allowed size");
                return VEXA_ERR_TOO_LARGE;
            }
            nTotal += n;
        }
        if (bRoot) {
            if (type != AE_IFDIR) return VEXA_ERR_UNSAFE;
            // The root is not listed, and Extract skips it as well, which keeps its index in step
            // with this list.
            continue;
        }
        lstEntries.push_back({*rel, type == AE_IFDIR});
        archive_read_data_skip(r.a);
    }
    return 0;
}

// Second pass: data into the staging folder, counting bytes as they are written (a header's
// size can lie). Returns the number of files or a negative code.
int Extract(const char* pSrc, const fs::path& staging, const std::vector<Entry>& lstEntries) {
    Reader r(pSrc);
    if (!r.a) return VEXA_ERR_OPEN;
    const int64_t nMaxBytes = VexaGetMaxTotalBytes();
    int64_t nTotal = 0;
    int nFiles = 0;
    size_t nIndex = 0;
    archive_entry* e = nullptr;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const int rc = archive_read_next_header(r.a, &e);
        if (rc == ARCHIVE_EOF) break;
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return VEXA_ERR_CORRUPT;
        bool bRoot = false;
        std::optional<std::string> rel = SafeRelative(archive_entry_pathname(e), bRoot);
        if (bRoot) continue;
        // The archive must read back exactly as validated.
        if (!rel || nIndex >= lstEntries.size() || lstEntries[nIndex].strPath != *rel) return VEXA_ERR_CORRUPT;
        // The index advances for files and folders alike, since Validate listed both in archive
        // order.
        const Entry& entry = lstEntries[nIndex++];
        const fs::path target = staging / entry.strPath;
        std::error_code ec;
        if (entry.bDir) {
            fs::create_directories(target, ec);
            if (ec) {
                LogError("cannot create " + target.string() + ": " + ec.message());
                return VEXA_ERR_WRITE;
            }
            continue;
        }
        // Archives may list a file without its folders, so the parents are made here. The error
        // code is not tested, because opening the file below fails if the folder is missing.
        fs::create_directories(target.parent_path(), ec);
        if (fs::is_directory(target)) {
            LogError("a file and a folder share the name " + entry.strPath);
            return VEXA_ERR_UNSAFE;
        }
        // Truncates, so when an archive lists the same file twice the later data replaces the
        // earlier.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) {
            LogError("cannot write " + target.string());
            return VEXA_ERR_WRITE;
        }
        for (;;) {
            const la_ssize_t n = archive_read_data(r.a, buffer.data(), buffer.size());
            if (n == 0) break;
            if (n < 0) {
                LogError(std::string("damaged entry ") + entry.strPath + " in " + pSrc + ": " +
                         (archive_error_string(r.a) ? archive_error_string(r.a) : "its data ends early"));
                return VEXA_ERR_CORRUPT;
            }
            // Checked before the write, so the staging folder never receives more than the allowed
            // total.
            if (n > nMaxBytes - nTotal) {
                LogError("the package unpacks to more than the allowed size");
                return VEXA_ERR_TOO_LARGE;
            }
            nTotal += n;
            out.write(buffer.data(), n);
            if (!out) {
                LogError("cannot write " + target.string());
                return VEXA_ERR_WRITE;
            }
        }
        // Closing flushes what is still buffered, so a disk that fills up at the very end is
        // noticed only by the test after it.
        out.close();
        if (!out) return VEXA_ERR_WRITE;
        ++nFiles;
    }
    // Catches an archive that ends sooner on this pass than it did during validation.
    if (nIndex != lstEntries.size()) return VEXA_ERR_CORRUPT;
    return nFiles;
}

// Turns the bool and message of MoveTreeInto into a log line and a code.
int MoveIntoPlace(const fs::path& staging, const fs::path& dest) {
    std::string strError;
    if (Platform::Vexa::MoveTreeInto(staging, dest, strError)) return 0;
    LogError(strError);
    return VEXA_ERR_MOVE;
}

}  // namespace

// Returns the number of files, which is 0 for an archive holding only folders, or a negative code.
// The catch keeps C++ exceptions, such as those thrown by the filesystem calls, from crossing the
// C interface.
extern "C" int TOOLUnCompress(const char* strSrcFile, const char* strDestDire) {
    if (!strSrcFile || !strDestDire || !*strSrcFile || !*strDestDire) return VEXA_ERR_ARGUMENT;
    try {
        std::vector<Entry> lstEntries;
        if (const int rc = Validate(strSrcFile, lstEntries); rc < 0) return rc;

        fs::path dest(strDestDire);
        while (dest.has_relative_path() && !dest.has_filename()) dest = dest.parent_path();  // "a/b/" -> "a/b"
        // The staging folder is a sibling of the destination, so a/b is staged in
        // a/b.vexa-staging. That normally puts both on one volume, which the later renames need.
        const fs::path staging = fs::path(dest.string() + ".vexa-staging");
        std::error_code ec;
        // Clears what an interrupted run may have left, since leftovers would be moved into place
        // along with the new files.
        fs::remove_all(staging, ec);
        fs::create_directories(staging, ec);
        if (ec) {
            LogError("cannot create the staging folder " + staging.string() + ": " + ec.message());
            return VEXA_ERR_WRITE;
        }
        int rc = Extract(strSrcFile, staging, lstEntries);
        if (rc >= 0) {
            const int nFiles = rc;
            rc = MoveIntoPlace(staging, dest);
            if (rc == 0) rc = nFiles;
        }
        // Runs after success and failure alike. Its error is ignored, so a failed cleanup does not
        // change the result.
        fs::remove_all(staging, ec);
        return rc;
    } catch (const std::exception& ex) {
        LogError(std::string("unpack failed: ") + ex.what());
        return VEXA_ERR_WRITE;
    }
}

extern "C" void VexaSetLimits(int64_t nMaxEntries, int64_t nMaxTotalBytes) {
    // Zero or a negative value restores the default, each limit on its own.
    g_nMaxEntries = nMaxEntries > 0 ? nMaxEntries : kDefaultMaxEntries;
    g_nMaxBytes = nMaxTotalBytes > 0 ? nMaxTotalBytes : kDefaultMaxBytes;
}

extern "C" int64_t VexaGetMaxEntries() { return g_nMaxEntries; }
extern "C" int64_t VexaGetMaxTotalBytes() { return g_nMaxBytes; }

namespace Platform::Vexa {

bool MoveTreeInto(const fs::path& from, const fs::path& to, std::string& strError) {
    std::error_code ec;
    std::vector<fs::path> lstFiles, lstDirs;
    // The listing is finished before the first rename, so the iterator never walks a tree that is
    // being changed. An error ends the loop with ec set and is reported below, before anything is
    // moved.
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), from, ec);
        if (ec) break;
        if (it->is_directory(ec)) lstDirs.push_back(rel);
        else if (!ec) lstFiles.push_back(rel);
        if (ec) break;
    }
    if (ec) {
        strError = "cannot list " + from.string() + ": " + ec.message();
        return false;
    }
    std::sort(lstFiles.begin(), lstFiles.end());
    // The whole relative path is compared, so sub/Update.ver keeps its sorted place. The stable
    // partition leaves the others in order: Update.ver, a, b becomes a, b, Update.ver.
    std::stable_partition(lstFiles.begin(), lstFiles.end(), [](const fs::path& p) { return p != fs::path("Update.ver"); });
    fs::create_directories(to, ec);
    if (ec || !fs::is_directory(to)) {
        strError = "cannot create " + to.string();
        return false;
    }
    // Folders are made from their own list, so empty ones reach the destination too.
    for (const fs::path& d : lstDirs) {
        fs::create_directories(to / d, ec);
        if (ec) {
            strError = "cannot create " + (to / d).string() + ": " + ec.message();
            return false;
        }
    }
    for (const fs::path& f : lstFiles) {
        const fs::path target = to / f;
        fs::create_directories(target.parent_path(), ec);
        // A folder in the way is reported, not replaced, so its contents are kept.
        if (fs::is_directory(target)) {
            strError = "a folder stands where the file goes: " + target.string();
            return false;
        }
        // Rename replaces an existing file but does not copy between volumes; if the two trees are
        // on different ones it fails here.
        fs::rename(from / f, target, ec);
        if (ec) {
            strError = "cannot move " + f.string() + " into place: " + ec.message();
            return false;
        }
    }
    return true;
}

}  // namespace Platform::Vexa
