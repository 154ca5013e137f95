/*
 * Keeps log lines in memory and answers queries about them, holding one mutex for each access so
 * that threads can log while a test reads.
 */
#include "support/LogCapture.h"

namespace TestSupport {

void LogCapture::Write(Level level, std::string_view message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back({level, std::string(message)});
}

// Returns a copy made under the lock, so the caller can walk it while new lines keep arriving.
std::vector<LogCapture::Line> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

bool LogCapture::Contains(const std::string& strPart, int nLevel) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Line& l : m_lines)
        if ((nLevel == 0 || l.level == nLevel) && l.strText.find(strPart) != std::string::npos) return true;
    return false;
}

size_t LogCapture::Count(int nLevel) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const Line& l : m_lines)
        if (nLevel == 0 || l.level == nLevel) ++n;
    return n;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

}  // namespace TestSupport
