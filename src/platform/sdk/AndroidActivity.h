#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/SdkProfile.h"

namespace Platform {

// What a failing call into the activity raises (no activity, no such method or signature, the
// profile's injected failure, a refused or missing package file). The bridge catches it and
// logs "CallJava " followed by what().
class SdkCallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One call into the activity, as recorded for tests.
struct SdkCall {
    std::string strMethod;
    std::vector<SdkArg> args;
    int64_t nFrame = 0;    // the activity's frame when the call was made
    bool bFailed = false;  // the call raised
};

// One reply of the activity: addressed to a scene object, naming one of its operations, with
// one packed text (PackedParam).
struct SdkReply {
    std::string strObject;
    std::string strOperation;
    std::string strPacked;
    int64_t nDueFrame = 0;   // delivered by the Tick that reaches this frame
    bool bDelivered = false;  // false in the record: nobody was listening, the reply was dropped
};

// The desktop stand-in for the application's current Android activity. Methods are called by
// name with text, integer and flag arguments and answer at once with a typed result; replies
// are queued and reach the registered handler on a later frame, when Tick is called. A JSON
// profile (SdkProfile) says what every method gives, which replies follow with which delay,
// and which calls fail. Every call is recorded. Nothing handed in is ever opened, run or
// fetched: store addresses, package paths and texts are only recorded. The one exception is a
// package file read, which reads a file below the package folder by a checked relative name.
// Main thread only, like the engine's messages to scene objects.
class AndroidActivity {
public:
    using ReplyHandler = std::function<void(const SdkReply& reply)>;

    // Clears the handler it stands for when it goes, unless another handler replaced it.
    class ReplyHandle {
    public:
        ReplyHandle() = default;
        explicit ReplyHandle(uint64_t nId) : m_nId(nId) {}
        ReplyHandle(ReplyHandle&& other) noexcept : m_nId(other.m_nId) { other.m_nId = 0; }
        ReplyHandle& operator=(ReplyHandle&& other) noexcept;
        ReplyHandle(const ReplyHandle&) = delete;
        ReplyHandle& operator=(const ReplyHandle&) = delete;
        ~ReplyHandle() { Reset(); }
        void Reset();
        bool IsActive() const;

    private:
        uint64_t m_nId = 0;  // 0: stands for nothing
    };

    static AndroidActivity& Instance();

    // -- profile --
    // Replaces the behaviour; pending replies (already sent) stay queued, per-method call
    // counts start again.
    void SetProfile(SdkProfile profile);
    // False when the text is not a JSON object: the default profile is installed, with a log line.
    bool LoadProfile(std::string_view strJson);
    // False when the file cannot be read or is not a JSON object: the default profile is
    // installed, with a log line naming the file.
    bool LoadProfileFile(const std::string& strPath);
    const SdkProfile& Profile() const { return m_profile; }

    // -- calls (each raises SdkCallError on failure) --
    void Call(const std::string& strMethod, const std::vector<SdkArg>& args = {});
    bool CallBool(const std::string& strMethod, const std::vector<SdkArg>& args = {});
    int32_t CallInt(const std::string& strMethod, const std::vector<SdkArg>& args = {});
    std::optional<std::string> CallString(const std::string& strMethod, const std::vector<SdkArg>& args = {});  // nullopt: null
    std::optional<std::vector<uint8_t>> CallBytes(const std::string& strMethod, const std::vector<SdkArg>& args = {});  // nullopt: null

    // -- replies --
    // One handler at a time (the bridge's scene object); a new one replaces the old. The handle
    // clears it when it goes, so a reply never reaches a handler whose owner is gone.
    [[nodiscard]] ReplyHandle SetReplyHandler(ReplyHandler handler);
    bool HasReplyHandler() const { return static_cast<bool>(m_handler); }
    // A reply the activity sends of its own accord (a download finished, a sync, a logout).
    // False, with a log line, when the items cannot be packed.
    bool Post(const std::string& strOperation, const std::vector<std::string>& items, int nDelayFrames = 1);
    // One frame: the frame number advances and every reply due by then is delivered, oldest
    // due first, then in the order sent. Whoever drives frames calls it once per frame (the
    // bridge's per-frame update, or a test); the activity keeps its own frame count so that
    // tests need no engine clock.
    void Tick();
    int64_t Frame() const { return m_nFrame; }
    size_t PendingReplies() const { return m_lstPending.size(); }

    // -- record --
    const std::vector<SdkCall>& Calls() const { return m_lstCalls; }
    std::vector<SdkCall> CallsTo(std::string_view strMethod) const;
    const std::vector<SdkReply>& Replies() const { return m_lstReplies; }  // delivered or dropped
    void ClearRecord();

    // -- tests --
    // Default profile, no handler, nothing pending or recorded, frame 0.
    void ResetForTest();

private:
    AndroidActivity();
    // Records the call and checks it against the profile; raises when it must fail.
    const SdkMethodEntry& Begin(const std::string& strMethod, const std::vector<SdkArg>& args, SdkType eAsked);
    // The result of the call (the entry's next one) and the replies that follow it.
    const nlohmann::json* NextResult(const std::string& strMethod, const SdkMethodEntry& entry);
    void QueueReplies(const SdkMethodEntry& entry, const std::vector<SdkArg>& args);
    std::vector<uint8_t> ReadPackageFile(const std::string& strName);  // raises when missing
    [[noreturn]] void Fail(const std::string& strMessage);
    static void ClearHandler(uint64_t nId);

    SdkProfile m_profile;
    std::map<std::string, int, std::less<>> m_dicCallCount;    // calls that reached a method, failed or not, since the profile was set
    std::map<std::string, int, std::less<>> m_dicResultCount;  // results given per method (failed calls take none)
    std::vector<SdkReply> m_lstPending;  // sorted by due frame, then by the order sent
    std::vector<SdkCall> m_lstCalls;
    std::vector<SdkReply> m_lstReplies;
    ReplyHandler m_handler;
    uint64_t m_nHandlerId = 0;      // id of the handle standing for m_handler
    uint64_t m_nNextHandlerId = 1;
    int64_t m_nFrame = 0;
    bool m_bDelivering = false;     // inside Tick's delivery: a nested Tick is refused
};

}  // namespace Platform
