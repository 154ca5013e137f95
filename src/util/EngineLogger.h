#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "util/Formatter.h"

namespace Engine {

// The client's one logging facade: the engine log at four levels, and "local.log" in the
// persistent data path. Which levels exist is fixed at build time by LOG_MORVANE (all),
// LOGW_MORVANE (warnings and errors), LOGE_MORVANE (errors) and LOG_NETMSG (network messages);
// an operation of a disabled level is not declared at all. Code calls the MLOG_* macros below,
// which also drop the evaluation of their arguments when the level is compiled out.
// Every operation may be called from any thread.
class EngineLogger {
public:
    enum LOG_LEVEL { INFO = 1, WARNING = 2, ERROR = 3, EXCEPTION = 4 };

#if defined(LOG_MORVANE)
    static void Log(std::string_view message) { DoLog(INFO, message); }
    template <class... A> static void LogFormat(std::string_view f, A&&... a) { DoLogFormat(INFO, f, std::forward<A>(a)...); }
#endif
#if defined(LOG_MORVANE) || defined(LOGW_MORVANE)
    static void LogWarning(std::string_view message) { DoLog(WARNING, message); }
    template <class... A> static void LogWarningFormat(std::string_view f, A&&... a) { DoLogFormat(WARNING, f, std::forward<A>(a)...); }
#endif
#if defined(LOG_MORVANE) || defined(LOGW_MORVANE) || defined(LOGE_MORVANE)
    static void LogError(std::string_view message) { DoLog(ERROR, message); }
    template <class... A> static void LogErrorFormat(std::string_view f, A&&... a) { DoLogFormat(ERROR, f, std::forward<A>(a)...); }
#endif
#if defined(LOG_NETMSG)
    static void LogNetMsg(std::string_view message) { DoLog(WARNING, message); }
    template <class... A> static void LogNetMsgFormat(std::string_view f, A&&... a) { DoLogFormat(WARNING, f, std::forward<A>(a)...); }
#endif

    // Appends one record to "local.log". Never throws: a failed append is reported once to the
    // engine log and the line is lost.
    static void LogLocal(std::string_view message);
    template <class... A> static void LogLocalFormat(std::string_view f, A&&... a) { LogLocal(Util::Format(f, std::forward<A>(a)...)); }

    // Level 1 -> information, 2 -> warning, 3 and 4 -> error; any other level is ignored.
    static void DoLog(int nLevel, std::string_view message);
    template <class... A> static void DoLogFormat(int nLevel, std::string_view f, A&&... a) { DoLog(nLevel, Util::Format(f, std::forward<A>(a)...)); }

    // Local wall-clock milliseconds (local date and time read as if UTC) minus 1472300000000.
    static int64_t GetMilliSecond();
    // The local log file's path: empty until the first local line.
    static std::string strLocalPath();
    // The client's own thread numbers: the main thread is 1, others 2, 3, ... in order of first use.
    static int CurrentThreadId();

    // -- tests --
    // Replaces the wall clock: returns local milliseconds since 1970 (before the offset). Empty restores it.
    static void SetLocalClockForTest(std::function<int64_t()> fnClock);
    static void ResetLocalPathForTest();
};

}  // namespace Engine

// Gated call sites. A disabled level compiles to a dead branch: nothing is evaluated, yet the
// arguments still count as used, so -Werror builds stay quiet in every configuration.
#define MORVANE_LOG_DISABLED_(...) do { if (false) { ::Engine::EngineLogger::DoLogFormat(0, __VA_ARGS__); } } while (0)

#if defined(LOG_MORVANE)
#define MLOG_INFO(msg) ::Engine::EngineLogger::Log(msg)
#define MLOG_INFO_FMT(...) ::Engine::EngineLogger::LogFormat(__VA_ARGS__)
#else
#define MLOG_INFO(msg) MORVANE_LOG_DISABLED_(msg)
#define MLOG_INFO_FMT(...) MORVANE_LOG_DISABLED_(__VA_ARGS__)
#endif
#if defined(LOG_MORVANE) || defined(LOGW_MORVANE)
#define MLOG_WARN(msg) ::Engine::EngineLogger::LogWarning(msg)
#define MLOG_WARN_FMT(...) ::Engine::EngineLogger::LogWarningFormat(__VA_ARGS__)
#else
#define MLOG_WARN(msg) MORVANE_LOG_DISABLED_(msg)
#define MLOG_WARN_FMT(...) MORVANE_LOG_DISABLED_(__VA_ARGS__)
#endif
#if defined(LOG_MORVANE) || defined(LOGW_MORVANE) || defined(LOGE_MORVANE)
#define MLOG_ERROR(msg) ::Engine::EngineLogger::LogError(msg)
#define MLOG_ERROR_FMT(...) ::Engine::EngineLogger::LogErrorFormat(__VA_ARGS__)
#else
#define MLOG_ERROR(msg) MORVANE_LOG_DISABLED_(msg)
#define MLOG_ERROR_FMT(...) MORVANE_LOG_DISABLED_(__VA_ARGS__)
#endif
#if defined(LOG_NETMSG)
#define MLOG_NET(msg) ::Engine::EngineLogger::LogNetMsg(msg)
#define MLOG_NET_FMT(...) ::Engine::EngineLogger::LogNetMsgFormat(__VA_ARGS__)
#else
#define MLOG_NET(msg) MORVANE_LOG_DISABLED_(msg)
#define MLOG_NET_FMT(...) MORVANE_LOG_DISABLED_(__VA_ARGS__)
#endif
