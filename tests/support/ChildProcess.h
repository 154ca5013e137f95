#pragma once
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// A child program started for a test (a loopback peer): its stdout is read line by line with a
// deadline, and the child is killed and reaped when the object goes, whatever the test did.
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
    // Lines read so far, in order (ReadLine adds to it).
    const std::vector<std::string>& History() const { return m_history; }
    void Kill();

    // True when the program is on PATH.
    static bool OnPath(const std::string& strProgram);

private:
    pid_t m_pid = -1;
    int m_fdOut = -1;
    std::string m_pending;
    std::vector<std::string> m_history;
};

}  // namespace TestSupport
