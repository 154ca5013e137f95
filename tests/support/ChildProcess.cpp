/*
 * Spawns a program with its stdout on a pipe and its stderr in a temporary file. Bytes from the
 * pipe gather in m_pending; ReadLine cuts them into lines and appends each to m_history, which
 * WaitForLine searches first and Describe prints. m_pid and m_exitStatus together hold the child's
 * state: a positive pid is a child not yet reaped, -1 with a status is a reaped one, and -1
 * without a status one that never started. Kill and Describe do the reaping, and both reset m_pid
 * so that a pid is not used again afterwards.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace TestSupport {

bool ChildProcess::OnPath(const std::string& strProgram) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        std::error_code ec;
        // Empty PATH entries are skipped. The error_code overload makes a directory that cannot be
        // examined count as "not here" instead of throwing.
        if (!dir.empty() && std::filesystem::exists(std::filesystem::path(dir) / strProgram, ec)) return true;
    }
    return false;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    if (argv.empty()) return;
    for (const std::string& a : argv) m_strCommand += (m_strCommand.empty() ? "" : " ") + a;
    // stderr into a file, not a pipe: nobody reads it while the test runs, and a full pipe would
    // stop a talkative child.
    char szErr[] = "/tmp/morvane-child-stderr-XXXXXX";
    // mkstemp writes the real name over the X's, so szErr is a usable path only after this call.
    // If it fails, m_strErrPath stays empty and the child's stderr goes to /dev/null.
    const int fdErr = mkstemp(szErr);
    if (fdErr >= 0) m_strErrPath = szErr;
    int fds[2];
    if (pipe(fds) != 0) {
        if (fdErr >= 0) close(fdErr);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (fdErr >= 0) {
        posix_spawn_file_actions_adddup2(&actions, fdErr, STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fdErr);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end with a null pointer. Its other entries point into argv's
    // strings, which outlive the spawn call.
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end: while it stays open, read never reports the end of
    // the output, even after the child has exited.
    close(fds[1]);
    if (fdErr >= 0) close(fdErr);
    // posix_spawnp returns the error number itself. Leaving here keeps m_pid at -1, which is what
    // Started() tests.
    if (rc != 0) {
        close(fds[0]);
        return;
    }
    m_pid = pid;
    m_fdOut = fds[0];
}

ChildProcess::~ChildProcess() {
    Kill();
    if (!m_strErrPath.empty()) std::remove(m_strErrPath.c_str());
}

void ChildProcess::Kill() {
    if (m_pid > 0) {
        // SIGKILL cannot be caught or ignored, so the blocking wait below ends. A child that has
        // exited but was not reaped still owns its pid, so the signal cannot hit another process.
        kill(m_pid, SIGKILL);
        int status = 0;
        if (waitpid(m_pid, &status, 0) == m_pid && !m_exitStatus) m_exitStatus = status;
        m_pid = -1;
    }
    if (m_fdOut >= 0) {
        close(m_fdOut);
        m_fdOut = -1;
    }
}

bool ChildProcess::Signal(int nSignal) {
    // A reaped child's pid may already be another process's.
    if (m_pid <= 0 || m_exitStatus) return false;
    return kill(m_pid, nSignal) == 0;
}

std::string ChildProcess::ErrorOutput() const {
    if (m_strErrPath.empty()) return {};
    std::ifstream in(m_strErrPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> ChildProcess::WaitForLine(const std::string& strPrefix, std::chrono::milliseconds limit) {
    // Lines consumed by earlier reads count too, so asking twice for the same prefix gives the
    // same line again.
    for (const std::string& str : m_history) {
        if (str.rfind(strPrefix, 0) == 0) return str;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // Waits in slices of 100 ms, so the total can overrun the limit by about one slice. With a
        // limit of 0 only the history is searched.
        auto line = ReadLine(std::chrono::milliseconds(100));
        if (line && line->rfind(strPrefix, 0) == 0) return line;
        // A missing line alone may just be a slice that ran out; only together with the ended
        // output is there nothing more to come.
        if (!line && m_bOutEnded) return std::nullopt;
    }
    return std::nullopt;
}

std::string ChildProcess::Describe(const std::string& strName) {
    std::string strHow;
    if (m_pid <= 0 && !m_exitStatus) {
        strHow = "could not be run";
    } else {
        if (m_pid > 0 && !m_exitStatus) {
            // An ended stdout usually means the child is exiting: give it a moment to be reaped.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_bOutEnded ? 2000 : 0);
            // WNOHANG returns at once while the child runs. With stdout still open this checks
            // once; after its end it checks every 10 ms for up to 2 seconds.
            do {
                int status = 0;
                if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                    m_exitStatus = status;
                    m_pid = -1;
                    break;
                }
                if (std::chrono::steady_clock::now() >= until) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } while (true);
        }
        if (!m_exitStatus) {
            strHow = "is still running";
        } else if (WIFEXITED(*m_exitStatus)) {
            strHow = "exited with status " + std::to_string(WEXITSTATUS(*m_exitStatus));
        } else if (WIFSIGNALED(*m_exitStatus)) {
            strHow = "was ended by signal " + std::to_string(WTERMSIG(*m_exitStatus));
        } else {
            strHow = "ended";
        }
    }
    std::string strOut;
    // Only complete lines taken by ReadLine appear here; text still in m_pending is left out.
    for (const std::string& str : m_history) strOut += "  " + str + "\n";
    std::string strErr = ErrorOutput();
    if (!strErr.empty() && strErr.back() != '\n') strErr += '\n';
    return strName + " (" + m_strCommand + ") " + strHow + "\n-- its stderr:\n" + (strErr.empty() ? "  (nothing)\n" : strErr) +
           "-- its stdout:\n" + (strOut.empty() ? "  (nothing)\n" : strOut);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Buffered lines go out before the pipe is touched: one read of "a\nb\nc" serves two calls
        // with "a" and "b", and "c" waits for its line feed or the end of the output.
        const size_t nl = m_pending.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_pending.substr(0, nl);
            m_pending.erase(0, nl + 1);
            m_history.push_back(line);
            return line;
        }
        if (m_fdOut < 0 || m_bOutEnded) return std::nullopt;
        // A zero timeout still looks once at what is already there.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A negative timeout would make poll wait without limit.
        if (left.count() < 0) left = std::chrono::milliseconds(0);
        pollfd pfd{m_fdOut, POLLIN, 0};
        const int rc = poll(&pfd, 1, static_cast<int>(left.count()));
        if (rc <= 0) {
            // An interrupted poll starts over with the time that is left, since the deadline is
            // fixed on entry.
            if (rc < 0 && errno == EINTR) continue;
            return std::nullopt;
        }
        char buf[4096];
        const ssize_t n = read(m_fdOut, buf, sizeof(buf));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_bOutEnded = true;
            if (m_pending.empty()) return std::nullopt;
            // A last line without its line feed is still a line.
            std::string line;
            // The swap also empties m_pending, so the next call finds the output ended and returns
            // nullopt instead of this line again.
            line.swap(m_pending);
            m_history.push_back(line);
            return line;
        }
        m_pending.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace TestSupport
