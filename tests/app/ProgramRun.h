#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

// The built program run as a user runs it, under `timeout`, so that a hang fails the test
// instead of stalling the suite.
namespace TestApp {

struct ProgramRun {
    int nStatus = -1;       // exit status, -1 when it did not exit normally
    std::string strOutput;  // stdout and stderr together
};

inline ProgramRun RunMorvane(const std::string& strArgs, int nTimeoutSeconds) {
    const std::string strCmd = "timeout " + std::to_string(nTimeoutSeconds) + " '" + MORVANE_BIN + "' " + strArgs + " 2>&1";
    ProgramRun run;
    FILE* pPipe = popen(strCmd.c_str(), "r");
    if (pPipe == nullptr) return run;
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof(buf), pPipe)) > 0) run.strOutput.append(buf, n);
    const int nWait = pclose(pPipe);
    if (nWait != -1 && WIFEXITED(nWait)) run.nStatus = WEXITSTATUS(nWait);
    return run;
}

inline bool Has(const ProgramRun& run, const std::string& strPart) { return run.strOutput.find(strPart) != std::string::npos; }
inline int CountOf(const ProgramRun& run, const std::string& strPart) {
    int n = 0;
    for (size_t at = run.strOutput.find(strPart); at != std::string::npos; at = run.strOutput.find(strPart, at + 1)) ++n;
    return n;
}

}  // namespace TestApp
