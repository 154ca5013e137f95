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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        auto line = m_pChild->ReadLine(std::chrono::milliseconds(100));
        if (!line) continue;
        if (line->rfind("PORT ", 0) == 0) {
            m_nPort = static_cast<uint16_t>(std::atoi(line->c_str() + 5));
            return m_nPort != 0;
        }
    }
    m_strError = "no PORT line from the battle peer";
    return false;
}

}  // namespace TestSupport
