/*
 * Answers calls by method name from an SdkProfile and delivers the replies they cause on later
 * frames. A typed call goes through Begin, which records and checks it, then NextResult, which
 * picks the answer, then QueueReplies, which hands the profile's replies to Post. Post keeps
 * m_lstPending sorted by due frame, and Tick advances m_nFrame and gives the due replies to the
 * current handler. Failures leave through Fail, which marks the newest call record before
 * throwing. Without later Ticks, queued replies stay pending.
 */
#include "platform/sdk/AndroidActivity.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"
#include "platform/sdk/PackedParam.h"

namespace Platform {
namespace {

// A package file name the reader accepts: relative, '/'-separated, no empty, "." or ".."
// segment, no backslash, no drive letter, no NUL. Everything else is refused before the disk
// is touched, so a name from a script or an update can never leave the package folder.
bool IsSafePackageName(std::string_view strName) {
    // A leading slash would make the name absolute, and std::filesystem's operator/ then drops the
    // folder on its left.
    if (strName.empty() || strName.front() == '/') return false;
    if (strName.find('\\') != std::string_view::npos || strName.find('\0') != std::string_view::npos) return false;
    // On Windows a drive prefix such as "C:" also replaces the folder when the paths are joined.
    if (strName.size() >= 2 && strName[1] == ':') return false;
    size_t nStart = 0;
    while (true) {
        const size_t nEnd = strName.find('/', nStart);
        const std::string_view seg = strName.substr(nStart, nEnd == std::string_view::npos ? std::string_view::npos : nEnd - nStart);
        // Segments are compared whole, so "a..b" passes while "a/../b" does not. A trailing slash,
        // as in "ui/", leaves an empty last segment and is refused too.
        if (seg.empty() || seg == "." || seg == "..") return false;
        if (nEnd == std::string_view::npos) return true;
        nStart = nEnd + 1;
    }
}

std::string Signature(const std::vector<SdkArg>& args, SdkType eReturns) {
    std::string str = "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) str += ",";
        str += SdkTypeName(args[i].Type());
    }
    return str + ") " + SdkTypeName(eReturns);
}

// "$N": argument N; "$$x": the literal "$x"; anything else as it is.
std::string Substitute(const std::string& strItem, const std::vector<SdkArg>& args) {
    if (strItem.size() < 2 || strItem[0] != '$') return strItem;
    if (strItem[1] == '$') return strItem.substr(1);
    size_t nIndex = 0;
    for (size_t i = 1; i < strItem.size(); ++i) {
        // At most three digits are read: "$12" gives index 12, while "$1234" and "$1x" come back
        // unchanged as plain text.
        if (strItem[i] < '0' || strItem[i] > '9' || i > 3) return strItem;
        nIndex = nIndex * 10 + static_cast<size_t>(strItem[i] - '0');
    }
    // An index past the last argument gives empty text rather than the placeholder itself.
    return nIndex < args.size() ? args[nIndex].ToText() : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
AndroidActivity::ReplyHandle& AndroidActivity::ReplyHandle::operator=(ReplyHandle&& other) noexcept {
    // Without this test, moving a handle onto itself would clear the handler it stands for.
    if (this != &other) {
        // The handler held so far is released before the other id is taken over; zeroing the
        // source then leaves one owner, so the handler isn't cleared when the moved-from handle
        // goes.
        Reset();
        m_nId = other.m_nId;
        other.m_nId = 0;
    }
    return *this;
}

void AndroidActivity::ReplyHandle::Reset() {
    if (m_nId != 0) ClearHandler(m_nId);
    m_nId = 0;
}

bool AndroidActivity::ReplyHandle::IsActive() const {
    // Turns false as soon as another handler is installed, even though this handle still keeps its
    // old id.
    return m_nId != 0 && Instance().m_nHandlerId == m_nId;
}

// ---------------------------------------------------------------------------------------------
AndroidActivity& AndroidActivity::Instance() {
    // Never destroyed: a reply handle held by a scene object that the scene's own static
    // teardown destroys must still find the activity to clear its handler.
    static AndroidActivity* const s_pInstance = new AndroidActivity();
    return *s_pInstance;
}

AndroidActivity::AndroidActivity() : m_profile(SdkProfile::Default()) {}

void AndroidActivity::SetProfile(SdkProfile profile) {
    m_profile = std::move(profile);
    // Both counters index into the profile's failure and result rules, so a new profile has to
    // start from its first attempt and first result.
    m_dicCallCount.clear();
    m_dicResultCount.clear();
}

bool AndroidActivity::LoadProfile(std::string_view strJson) {
    std::string strError;
    std::optional<SdkProfile> profile = SdkProfile::Parse(strJson, &strError);
    if (!profile) {
        Debug::LogError("SDK profile is " + strError + ", the default profile is used");
        SetProfile(SdkProfile::Default());
        return false;
    }
    SetProfile(std::move(*profile));
    return true;
}

bool AndroidActivity::LoadProfileFile(const std::string& strPath) {
    std::ifstream file(strPath, std::ios::binary);
    std::ostringstream text;
    if (file) text << file.rdbuf();
    // An empty file is not an error here: inserting an empty buffer sets the fail bit on text, not
    // on file, so the empty text goes on to Parse.
    if (!file || file.bad()) {
        Debug::LogError("SDK profile " + strPath + " cannot be read, the default profile is used");
        SetProfile(SdkProfile::Default());
        return false;
    }
    std::string strError;
    std::optional<SdkProfile> profile = SdkProfile::Parse(text.str(), &strError);
    if (!profile) {
        Debug::LogError("SDK profile " + strPath + " is " + strError + ", the default profile is used");
        SetProfile(SdkProfile::Default());
        return false;
    }
    SetProfile(std::move(*profile));
    Debug::Log("SDK profile " + strPath + " loaded");
    return true;
}

// ---------------------------------------------------------------------------------------------
void AndroidActivity::Fail(const std::string& strMessage) {
    // Relies on Begin having already appended the current call, and on nothing else being recorded
    // before the call ends; otherwise the wrong record would be marked.
    m_lstCalls.back().bFailed = true;
    throw SdkCallError(strMessage);
}

const SdkMethodEntry& AndroidActivity::Begin(const std::string& strMethod, const std::vector<SdkArg>& args,
                                            SdkType eAsked) {
    // Recorded ahead of the checks, so refused calls show up in Calls() too, and Fail has a record
    // to mark.
    m_lstCalls.push_back({strMethod, args, m_nFrame, false});
    if (!m_profile.bActivity) Fail("java.lang.NullPointerException: there is no current activity");
    const SdkMethodEntry* pEntry = m_profile.Find(strMethod);
    if (!pEntry) Fail("java.lang.NoSuchMethodError: no method " + strMethod);
    // A JNI lookup matches the whole signature, result included: a bridge that passes an
    // integer where the activity takes a text finds no method, and so does it here.
    bool bMatch = pEntry->eReturns == eAsked;
    // An entry without an argument list accepts any arguments; its result type must still match.
    if (bMatch && pEntry->args) {
        bMatch = pEntry->args->size() == args.size();
        for (size_t i = 0; bMatch && i < args.size(); ++i) bMatch = (*pEntry->args)[i] == args[i].Type();
    }
    if (!bMatch) Fail("java.lang.NoSuchMethodError: no method " + strMethod + Signature(args, eAsked));
    // Counted only once the signature matches, so mistyped calls don't use up injected failures.
    // With nFailCount 2, attempts 0 and 1 fail and the third call succeeds; a negative count fails
    // every time.
    const int nAttempt = m_dicCallCount[strMethod]++;
    if (pEntry->strFail && (pEntry->nFailCount < 0 || nAttempt < pEntry->nFailCount)) Fail(*pEntry->strFail);
    return *pEntry;
}

const nlohmann::json* AndroidActivity::NextResult(const std::string& strMethod, const SdkMethodEntry& entry) {
    const int nIndex = m_dicResultCount[strMethod]++;
    if (entry.results.empty()) return nullptr;
    // The last result repeats once the list is used up: with two results, calls get the first, the
    // second, then the second again. The pointer refers into m_profile, so it must be read before
    // the profile is replaced.
    return &entry.results[std::min(static_cast<size_t>(nIndex), entry.results.size() - 1)];
}

void AndroidActivity::QueueReplies(const SdkMethodEntry& entry, const std::vector<SdkArg>& args) {
    for (const SdkReplyEntry& reply : entry.replies) {
        std::vector<std::string> items;
        items.reserve(reply.items.size());
        for (const std::string& strItem : reply.items) items.push_back(Substitute(strItem, args));
        Post(reply.strOperation, items, reply.nDelayFrames);
    }
}

void AndroidActivity::Call(const std::string& strMethod, const std::vector<SdkArg>& args) {
    const SdkMethodEntry& entry = Begin(strMethod, args, SdkType::Void);
    // The value is dropped, but the call still advances the method's result count.
    NextResult(strMethod, entry);
    QueueReplies(entry, args);
}

bool AndroidActivity::CallBool(const std::string& strMethod, const std::vector<SdkArg>& args) {
    const SdkMethodEntry& entry = Begin(strMethod, args, SdkType::Bool);
    const nlohmann::json* pResult = NextResult(strMethod, entry);
    QueueReplies(entry, args);
    // Reading pResult after QueueReplies works because queueing only touches m_lstPending, not the
    // profile. With no results listed the answer is false.
    return pResult && pResult->get<bool>();
}

int32_t AndroidActivity::CallInt(const std::string& strMethod, const std::vector<SdkArg>& args) {
    const SdkMethodEntry& entry = Begin(strMethod, args, SdkType::Int);
    const nlohmann::json* pResult = NextResult(strMethod, entry);
    QueueReplies(entry, args);
    return pResult ? static_cast<int32_t>(pResult->get<int64_t>()) : 0;
}

std::optional<std::string> AndroidActivity::CallString(const std::string& strMethod, const std::vector<SdkArg>& args) {
    const SdkMethodEntry& entry = Begin(strMethod, args, SdkType::String);
    const nlohmann::json* pResult = NextResult(strMethod, entry);
    QueueReplies(entry, args);
    // No listed result means empty text, whereas an explicit JSON null means a null string;
    // callers can tell the two apart.
    if (!pResult) return std::string();
    if (pResult->is_null()) return std::nullopt;
    return pResult->get<std::string>();
}

std::optional<std::vector<uint8_t>> AndroidActivity::CallBytes(const std::string& strMethod,
                                                               const std::vector<SdkArg>& args) {
    const SdkMethodEntry& entry = Begin(strMethod, args, SdkType::Bytes);
    std::optional<std::vector<uint8_t>> result;
    if (entry.bPackageSource) {
        // Checked before any answer, so an unsafe name fails the same way whatever the profile says.
        const std::string& strName = *args.front().String();
        if (!IsSafePackageName(strName)) Fail("java.io.FileNotFoundException: refused package name " + strName);
    }
    // A listed result takes precedence over the package, and an explicit null leaves result empty
    // without reading a file. The package is consulted only when the entry lists no results.
    if (const nlohmann::json* pResult = NextResult(strMethod, entry)) {
        if (!pResult->is_null()) {
            const std::string& str = pResult->get_ref<const std::string&>();
            result.emplace(str.begin(), str.end());
        }
    } else if (entry.bPackageSource) {
        // Raises when the file is missing, before QueueReplies is reached, so a failed read sends
        // no replies.
        result = ReadPackageFile(*args.front().String());
    }
    QueueReplies(entry, args);
    return result;
}

std::vector<uint8_t> AndroidActivity::ReadPackageFile(const std::string& strName) {
    // Files given inside the profile hide those of the same name on disk. The name must already
    // have passed IsSafePackageName, since it is joined to the folder below without another check.
    if (const auto it = m_profile.files.find(strName); it != m_profile.files.end())
        return std::vector<uint8_t>(it->second.begin(), it->second.end());
    const std::string strFolder =
        m_profile.strPackageFolder.empty() ? Application::packageAssetsPath() : m_profile.strPackageFolder;
    const std::filesystem::path path = std::filesystem::path(strFolder) / strName;
    std::error_code ec;
    // An empty folder would make the path relative to the working directory, so it counts as not
    // found. The error_code overload turns lookup errors into false instead of a filesystem
    // exception, and directories are rejected as well.
    if (strFolder.empty() || !std::filesystem::is_regular_file(path, ec))
        Fail("java.io.FileNotFoundException: " + strName);
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) Fail("java.io.IOException: " + strName + " cannot be read");
    return bytes;
}

// ---------------------------------------------------------------------------------------------
AndroidActivity::ReplyHandle AndroidActivity::SetReplyHandler(ReplyHandler handler) {
    m_handler = std::move(handler);
    // Ids start at 1 and are not reused, so an old handle can't match a newer handler. An empty
    // handler gets id 0, and its handle stands for nothing.
    m_nHandlerId = m_handler ? m_nNextHandlerId++ : 0;
    return ReplyHandle(m_nHandlerId);
}

void AndroidActivity::ClearHandler(uint64_t nId) {
    AndroidActivity& self = Instance();
    if (self.m_nHandlerId != nId) return;  // a newer handler took over; it is not ours to clear
    self.m_handler = nullptr;
    self.m_nHandlerId = 0;
}

bool AndroidActivity::Post(const std::string& strOperation, const std::vector<std::string>& items, int nDelayFrames) {
    std::optional<std::string> strPacked = PackedParam::Pack(items);
    if (!strPacked) {
        Debug::LogError("SDK reply " + strOperation + " dropped: its items cannot be packed");
        return false;
    }
    // The delay is at least one frame: at frame 10, a delay of 0 or less is due at 11, so a reply
    // never arrives within the call that caused it.
    SdkReply reply{m_profile.strReplyObject, strOperation, std::move(*strPacked),
                   m_nFrame + std::max(1, nDelayFrames), false};
    // Inserting after equal due frames keeps the order sent. With replies due at 5, 7 and 7, a new
    // one due at 7 goes last and one due at 6 goes second.
    const auto it = std::upper_bound(m_lstPending.begin(), m_lstPending.end(), reply.nDueFrame,
                                     [](int64_t nDue, const SdkReply& r) { return nDue < r.nDueFrame; });
    m_lstPending.insert(it, std::move(reply));
    return true;
}

void AndroidActivity::Tick() {
    if (m_bDelivering) {
        Debug::LogWarning("SDK activity: Tick inside a reply delivery ignored");
        return;
    }
    ++m_nFrame;
    // Take the due replies out first: a handler that calls the activity queues replies for
    // later frames, and those must not join this batch.
    const auto itEnd = std::find_if(m_lstPending.begin(), m_lstPending.end(),
                                    [this](const SdkReply& r) { return r.nDueFrame > m_nFrame; });
    // Moving the batch into its own vector also keeps the loop's iterators valid, because a Post
    // from a handler inserts into m_lstPending and may reallocate it.
    std::vector<SdkReply> due(std::make_move_iterator(m_lstPending.begin()), std::make_move_iterator(itEnd));
    m_lstPending.erase(m_lstPending.begin(), itEnd);

    m_bDelivering = true;
    for (SdkReply& reply : due) {
        // A copy: the handler may replace or clear itself while it runs.
        const ReplyHandler handler = m_handler;
        // This says that a handler existed, not that it succeeded: a reply whose handler throws
        // still counts as delivered. It is set before the copy goes into the record.
        reply.bDelivered = static_cast<bool>(handler);
        m_lstReplies.push_back(reply);
        if (!handler) {
            Debug::LogWarning("SendMessage: object " + reply.strObject + " not found, reply " + reply.strOperation +
                              " dropped");
            continue;
        }
        // An exception must not leave the loop: the remaining replies are already out of
        // m_lstPending and would be lost, and m_bDelivering would stay set, making later Ticks
        // return early.
        try {
            handler(reply);
        } catch (const std::exception& e) {
            Debug::LogError("SDK reply " + reply.strOperation + " failed: " + e.what());
        } catch (...) {
            Debug::LogError("SDK reply " + reply.strOperation + " failed");
        }
    }
    m_bDelivering = false;
}

// ---------------------------------------------------------------------------------------------
std::vector<SdkCall> AndroidActivity::CallsTo(std::string_view strMethod) const {
    std::vector<SdkCall> calls;
    for (const SdkCall& call : m_lstCalls)
        if (call.strMethod == strMethod) calls.push_back(call);
    return calls;
}

void AndroidActivity::ClearRecord() {
    m_lstCalls.clear();
    m_lstReplies.clear();
}

void AndroidActivity::ResetForTest() {
    SetProfile(SdkProfile::Default());
    // SetProfile keeps pending replies, so they are dropped separately.
    m_lstPending.clear();
    ClearRecord();
    m_handler = nullptr;
    // m_nNextHandlerId keeps its value, so a handle from before the reset can't clear a handler
    // registered afterwards.
    m_nHandlerId = 0;
    m_nFrame = 0;
    m_bDelivering = false;
}

}  // namespace Platform
