/*
 * Starts a child program with its three standard streams bound to files and waits for it. The
 * bindings are recorded first and carried out in the child, so the caller's own streams stay
 * untouched.
 */
#include "config/ProcessRunner.h"

#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ConfigTest {

int RunProcess(const std::vector<std::string>& args, const std::string& strStdin, const std::string& strStdout,
               const std::string& strStderr) {
    if (args.empty()) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    auto bind = [&](int fd, const std::string& strPath, int nFlags) {
        posix_spawn_file_actions_addopen(&actions, fd, strPath.empty() ? "/dev/null" : strPath.c_str(), nFlags, 0644);
    };
    bind(0, strStdin, O_RDONLY);
    bind(1, strStdout, O_WRONLY | O_CREAT | O_TRUNC);
    bind(2, strStderr, O_WRONLY | O_CREAT | O_TRUNC);
    // The pointers borrow from args, which outlives the call, and the list must end in null.
    std::vector<char*> argv;
    for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The first argument is used as a path, without a PATH search; failure comes back as the
    // return value.
    const int nRc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nRc != 0) return -1;
    int nStatus = 0;
    // A signal can interrupt the wait, so it is repeated.
    while (waitpid(pid, &nStatus, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

}  // namespace ConfigTest
