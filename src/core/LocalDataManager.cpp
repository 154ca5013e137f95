/*
 * Keeps text settings in an ordered map and moves them between memory and one file. Init sets the
 * folder and then loads; loading runs each line through Unescape and leaves keys already in the
 * map alone. AddLocalData, which the GetOrDefault forms also use to store a default, raises
 * m_bChange. SaveSetting, called at once or later from Tick, turns the whole map into text and
 * swaps it in through a temp file. The flag drops only after that swap or in Clear, so a failed
 * save stays due for a later Tick.
 */
#include "core/LocalDataManager.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "util/EngineLogger.h"
#include "platform/engine/Application.h"
#include "platform/engine/Time.h"
#include "util/Utils.h"

namespace Engine {

LocalDataManager* LocalDataManager::_instance = nullptr;

// A second store takes Instance() over from the first, which does not get it back when the second
// is destroyed.
LocalDataManager::LocalDataManager() { _instance = this; }

LocalDataManager::~LocalDataManager() {
    // An older store going away must not unset a newer one that has replaced it.
    if (_instance == this) _instance = nullptr;
}

LocalDataManager* LocalDataManager::Instance() { return _instance; }

std::string LocalDataManager::SettingPath() const { return m_strLocalDataDir + "/" + STR_SETTING_FILE; }

void LocalDataManager::Init() {
    // The folder has to be set first, since LoadSetting builds its path from it.
    m_strLocalDataDir = Platform::Application::persistentDataPath();
    LoadSetting();
}

// -- escaping --------------------------------------------------------------------------------------

namespace {
// Works in one pass over the input, so the backslashes it adds are not escaped again. With bComma
// the text a,b becomes a\cb; without it the comma stays. Bytes of multi-byte UTF-8 characters
// never equal these ASCII characters and pass through unchanged.
std::string EscapeWith(std::string_view strText, bool bComma) {
    std::string out;
    out.reserve(strText.size());
    for (char ch : strText) {
        switch (ch) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case ',':
                if (bComma) out += "\\c";
                else out += ',';
                break;
            default: out += ch;
        }
    }
    return out;
}
}  // namespace

std::string LocalDataManager::EscapeValue(std::string_view strValue) { return EscapeWith(strValue, true); }
std::string LocalDataManager::EscapeKey(std::string_view strKey) { return EscapeWith(strKey, false); }

// Reverses both escape forms. Each known pair is consumed whole, so an escaped backslash followed
// by the letter n gives a backslash and an n, not a line break.
std::string LocalDataManager::Unescape(std::string_view strText) {
    if (strText.find('\\') == std::string_view::npos) return std::string(strText);
    std::string out;
    out.reserve(strText.size());
    for (size_t i = 0; i < strText.size(); ++i) {
        const char ch = strText[i];
        // A lone backslash at the very end has no partner and is kept as it is.
        if (ch != '\\' || i + 1 == strText.size()) {
            out += ch;
            continue;
        }
        switch (strText[i + 1]) {
            case '\\': out += '\\'; ++i; break;
            case 'n': out += '\n'; ++i; break;
            case 'r': out += '\r'; ++i; break;
            case 'c': out += ','; ++i; break;
            default: out += ch;  // not ours: keep the backslash, the next character follows as usual
        }
    }
    return out;
}

// -- file --------------------------------------------------------------------------------------------

void LocalDataManager::LoadSetting() {
    const std::string strPath = SettingPath();
    std::error_code ec;
    // With the error code overload a failed check does not throw; it counts as a missing file and
    // loads nothing.
    if (!std::filesystem::exists(strPath, ec)) return;
    try {
        std::ifstream in(strPath, std::ios::binary);
        if (!in) {
            MLOG_ERROR_FMT("LocalDataManager: cannot open {0}: {1}", strPath, std::strerror(errno));
            return;
        }
        std::ostringstream buf;
        // An empty file sets the fail bit on buf, not on in, so it passes the check below and
        // loads as empty text.
        buf << in.rdbuf();
        if (in.bad()) {
            MLOG_ERROR_FMT("LocalDataManager: cannot read {0}", strPath);
            return;
        }
        LoadFromText(buf.str());
    } catch (const std::exception& e) {
        MLOG_ERROR(e.what());
    }
}

void LocalDataManager::LoadFromText(std::string_view strView) {
    if (strView.size() >= 3 && static_cast<unsigned char>(strView[0]) == 0xEF &&
        static_cast<unsigned char>(strView[1]) == 0xBB && static_cast<unsigned char>(strView[2]) == 0xBF)
        strView.remove_prefix(3);
    std::string strText(strView);
    // Only raw carriage returns go, as from files with CRLF line ends; an escaped one is still a
    // backslash and an r here and is restored by Unescape.
    std::erase(strText, '\r');

    size_t nStart = 0;
    // The bound includes the size itself so that a last line without a line break is read too;
    // after a final break this gives one empty line, which has no comma and is skipped.
    while (nStart <= strText.size()) {
        size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos) nEnd = strText.size();
        const std::string_view line(strText.data() + nStart, nEnd - nStart);
        nStart = nEnd + 1;
        // Splitting comes before unescaping, while commas inside the value are still hidden as \c.
        // Key a,b with value 1,2 is stored as a,b,1\c2 and splits back into exactly these two.
        const size_t nComma = line.rfind(',');
        if (nComma == std::string_view::npos) continue;
        std::string strKey = Unescape(line.substr(0, nComma));
        if (m_mapData.count(strKey)) continue;  // the first line of a key wins
        std::string strValue = Unescape(line.substr(nComma + 1));
        // Loading does not raise m_bChange, so reading the file alone causes no save.
        m_mapData.emplace(strKey, LocalData{strKey, std::move(strValue)});
    }
}

std::string LocalDataManager::BuildText() const {
    std::string strText;
    for (const auto& [strKey, data] : m_mapData) {
        strText += EscapeKey(data.strName);
        strText += ',';
        strText += EscapeValue(data.strValue);
        strText += '\n';
    }
    // An empty map gives empty text without the mark, so saving it leaves a file of zero bytes.
    if (!strText.empty()) strText.insert(0, "\xEF\xBB\xBF");
    return strText;
}

bool LocalDataManager::SaveSetting() {
    const std::string strText = BuildText();

    const std::string strPath = SettingPath();
    // The temp file sits in the same folder as the target, because rename replaces a file in one
    // step only within one file system.
    const std::string strTemp = strPath + ".tmp";
    // Plain POSIX calls: the data must be on disk (fsync) before the rename makes it the settings.
    const int fd = ::open(strTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        MLOG_ERROR_FMT("LocalDataManager: cannot write {0}: {1}", strTemp, std::strerror(errno));
        return false;
    }
    size_t nDone = 0;
    // write may take fewer bytes than asked, so the loop goes on from nDone until all are out; a
    // signal that interrupts it before any byte is written just repeats the call.
    while (nDone < strText.size()) {
        const ssize_t n = ::write(fd, strText.data() + nDone, strText.size() - nDone);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            MLOG_ERROR_FMT("LocalDataManager: cannot write {0}: {1}", strTemp, std::strerror(errno));
            ::close(fd);
            ::unlink(strTemp.c_str());
            return false;
        }
        nDone += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        MLOG_ERROR_FMT("LocalDataManager: cannot flush {0}: {1}", strTemp, std::strerror(errno));
        ::unlink(strTemp.c_str());
        return false;
    }
    // Stopping here leaves the temp file behind, the old settings in place and m_bChange set; the
    // next save truncates that temp file and starts over.
    if (m_fnBeforeRename && !m_fnBeforeRename()) return false;
    if (::rename(strTemp.c_str(), strPath.c_str()) != 0) {
        MLOG_ERROR_FMT("LocalDataManager: cannot replace {0}: {1}", strPath, std::strerror(errno));
        ::unlink(strTemp.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here no longer endangers the old or new file.
    const int dirFd = ::open(m_strLocalDataDir.empty() ? "." : m_strLocalDataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open the folder does not fail the save, as the new file is already in place.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    m_bChange = false;
    return true;
}

// -- settings ----------------------------------------------------------------------------------------

bool LocalDataManager::AddLocalData(const std::string& strKey, const std::string& strValue) {
    return AddLocalData(strKey, strValue, false);
}

bool LocalDataManager::AddLocalData(const std::string& strKey, const std::string& strValue, bool bRightNowSave) {
    // Creates the entry or overwrites it. strName must equal the map key, because BuildText writes
    // strName and not the key. Storing an equal value still marks the store as changed.
    LocalData& data = m_mapData[strKey];
    data.strName = strKey;
    data.strValue = strValue;
    m_bChange = true;
    // The save's result is not passed on: true means stored in memory, and after a failed save
    // m_bChange stays set.
    if (bRightNowSave) SaveSetting();
    return true;
}

std::string LocalDataManager::GetLocalDataStr(const std::string& strKey) const {
    auto it = m_mapData.find(strKey);
    return it == m_mapData.end() ? std::string() : it->second.strValue;
}

// An entry with an empty value still adds to Count() but does not exist here.
bool LocalDataManager::Exists(const std::string& strKey) const { return !GetLocalDataStr(strKey).empty(); }

std::string LocalDataManager::GetOrDefault(const std::string& strKey, const std::string& strDefault) {
    std::string strValue = GetLocalDataStr(strKey);
    if (!strValue.empty()) return strValue;
    // A key stored with an empty value lands here as well, and the default replaces it.
    AddLocalData(strKey, strDefault, true);
    return strDefault;
}

namespace {
// Shared by the number forms. For a missing key with default 30, the store saves the text "30",
// which is then parsed back to 30. Text that does not parse is not overwritten, so it is logged
// again at each read.
template <class T>
T TypedRead(LocalDataManager& store, const std::string& strKey, T def, const std::string& strDefaultText) {
    const std::string strText = store.GetOrDefault(strKey, strDefaultText);
    T value{};
    if (Util::Utils::TryParseNumber(strText, value)) return value;  // invariant form, never the locale
    MLOG_ERROR_FMT("LocalDataManager: setting {0} holds \"{1}\", not a number; using {2}", strKey, strText, strDefaultText);
    return def;
}
}  // namespace

int32_t LocalDataManager::GetOrDefault(const std::string& strKey, int32_t nDefault) {
    return TypedRead(*this, strKey, nDefault, std::to_string(nDefault));
}

int64_t LocalDataManager::GetOrDefault(const std::string& strKey, int64_t nDefault) {
    return TypedRead(*this, strKey, nDefault, std::to_string(nDefault));
}

float LocalDataManager::GetOrDefault(const std::string& strKey, float fDefault) {
    return TypedRead(*this, strKey, fDefault, Util::FloatToString(fDefault, true));
}

// Dropping the flag keeps Tick from writing the empty map over the file. A later AddLocalData
// raises it again, and the next save then replaces the file with only what the map holds by that
// time.
void LocalDataManager::Clear() {
    m_mapData.clear();
    m_bChange = false;
}

void LocalDataManager::Tick() {
    const int64_t nSeconds = static_cast<int64_t>(Platform::Time::time());
    // The fraction is cut off first: 119.9 gives 119 and waits, 120.4 gives 120 and saves. Several
    // ticks may fall in that second, but a successful save clears the flag, so only a new change
    // or a failed save writes again.
    if (m_bChange && nSeconds % DEFAULT_SYNC_TIME_INTERVAL == 0) SaveSetting();
}

}  // namespace Engine
