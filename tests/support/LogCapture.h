#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/Debug.h"

namespace TestSupport {

// Captures the engine log while alive, so a test can assert the expected warning or error.
class LogCapture : public Platform::ILogSink {
public:
    struct Line { Level level; std::string strText; };

    LogCapture() { Platform::Debug::SetSink(this); }
    ~LogCapture() override { Platform::Debug::SetSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void Write(Level level, std::string_view message) override;

    std::vector<Line> Lines() const;
    // True when some line at the level (any level when 0) contains the text.
    bool Contains(const std::string& strPart, int nLevel = 0) const;
    size_t Count(int nLevel = 0) const;
    void Clear();

private:
    mutable std::mutex m_mutex;  // network threads log too
    std::vector<Line> m_lines;
};

}  // namespace TestSupport
