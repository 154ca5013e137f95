#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// A child program started for a test (a loopback peer): its stdout is read line by line with a
// deadline, its stderr is kept in a file for the failure message, and the child is killed and
// reaped when the object goes, whatever the test did.
class ChildProcess {
public:
    // argv[0] is looked up on PATH. Started() is false when the program could not be run.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // The next stdout line (without the line feed), or nullopt at the deadline or end of output.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    // The first stdout line (read so far or from now on) that starts with strPrefix; nullopt at
    // the deadline or as soon as the child's stdout ends without one (a peer that crashed or
    // refused to start is not waited for).
    std::optional<std::string> WaitForLine(const std::string& strPrefix, std::chrono::milliseconds limit);
    // Lines read so far, in order (ReadLine adds to it).
    const std::vector<std::string>& History() const { return m_history; }
    // What the child wrote to stderr so far.
    std::string ErrorOutput() const;
    // For a failure message: how the child ended (or that it still runs), its stderr and the
    // stdout read so far. strName names the program ("the battle peer").
    std::string Describe(const std::string& strName);
    void Kill();
    // Sends nSignal to the child while it runs (a peer told to change course); false once it
    // has ended or was reaped.
    bool Signal(int nSignal);

    // True when the program is on PATH.
    static bool OnPath(const std::string& strProgram);

private:
    pid_t m_pid = -1;
    int m_fdOut = -1;
    bool m_bOutEnded = false;          // stdout reached its end: the child closed it or exited
    std::optional<int> m_exitStatus;   // wait status once reaped
    std::string m_strCommand;          // argv joined, for Describe
    std::string m_strErrPath;          // the file stderr goes to; removed with the object
    std::string m_pending;
    std::vector<std::string> m_history;
};

}  // namespace TestSupport
