/*
 * Runs the peer through ChildProcess and takes its port from the first stdout line starting with
 * "PORT ", leaving the reason in m_strError on failure.
 */
#include "support/BattlePeerProgram.h"

#include <chrono>
#include <cstdlib>

namespace TestSupport {

bool BattlePeerProgram::Start(const std::string& strPath, const std::vector<std::string>& args, int nTimeoutMs) {
    std::vector<std::string> argv = {strPath};
    argv.insert(argv.end(), args.begin(), args.end());
    m_pChild = std::make_unique<ChildProcess>(argv);
    if (!m_pChild->Started()) {
        m_strError = "cannot run " + strPath;
        return false;
    }
    if (auto line = m_pChild->WaitForLine("PORT ", std::chrono::milliseconds(nTimeoutMs))) {
        // Skips the five characters of "PORT ", so "PORT 40123" gives 40123. Text without digits
        // gives 0, which counts as no port.
        m_nPort = static_cast<uint16_t>(std::atoi(line->c_str() + 5));
        if (m_nPort != 0) return true;
    }
    m_strError = "no PORT line from the battle peer: " + m_pChild->Describe("the battle peer");
    return false;
}

}  // namespace TestSupport
