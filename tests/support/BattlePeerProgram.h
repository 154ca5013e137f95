#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace TestSupport {

// The battle peer as its own program (tools/battle-peer), started on loopback for a test and
// killed when the object goes. Start waits for its "PORT <n>" line.
class BattlePeerProgram {
public:
    // strProgram: the built program's path; args after it, e.g. {"--authority", maskPath}.
    bool Start(const std::string& strProgram, const std::vector<std::string>& args, int nTimeoutMs = 10000);
    uint16_t Port() const { return m_nPort; }
    const std::string& Error() const { return m_strError; }

private:
    std::unique_ptr<ChildProcess> m_pChild;
    uint16_t m_nPort = 0;
    std::string m_strError;
};

}  // namespace TestSupport
