#pragma once
#include <string>
#include <string_view>

namespace Platform {

// Where the engine's log goes. Tests install a capturing sink; the default one writes to stderr.
class ILogSink {
public:
    enum Level { Info = 1, Warning = 2, Error = 3 };
    virtual ~ILogSink() = default;
    virtual void Write(Level level, std::string_view message) = 0;  // any thread
};

// The engine log: callable from any thread.
class Debug {
public:
    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    // A pause the scripts ask for, as a debugger would take it. Headless nothing is attached and
    // the run goes on: the request is counted and noted in the log, not reported as an error.
    static void Break();
    static int BreakRequests();  // since the start of the process

    // nullptr restores the stderr sink. The caller keeps ownership; once SetSink returns, no
    // thread is writing to the previous sink any more. A sink must not log through Debug itself.
    static void SetSink(ILogSink* pSink);
    // The stderr sink drops lines below this level (the build's gates decide what reaches it).
    static void SetStderrLevel(ILogSink::Level level);
};

}  // namespace Platform
