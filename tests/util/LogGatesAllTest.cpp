// The widest configuration: every level and the network channel.
#ifndef LOG_MORVANE
#define LOG_MORVANE
#endif
#ifndef LOG_NETMSG
#define LOG_NETMSG
#endif
#include "util/EngineLogger.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"

namespace {

TEST(LogGates, AllLevelsWhenLogMorvane) {
    TestSupport::LogCapture capture;
    MLOG_INFO("i");
    MLOG_WARN_FMT("w{0}", 1);
    MLOG_ERROR("e");
    MLOG_NET("n");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].level, Platform::ILogSink::Info);
    EXPECT_EQ(lines[1].level, Platform::ILogSink::Warning);
    EXPECT_EQ(lines[1].strText, "w1");
    EXPECT_EQ(lines[2].level, Platform::ILogSink::Error);
    EXPECT_EQ(lines[3].level, Platform::ILogSink::Warning);  // net messages log as warnings
}

}  // namespace
