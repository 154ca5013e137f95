/*
 * Checks the logger's two outputs: a local file with time and thread number per line, and the
 * engine log, chosen by level. The file tests run in a temporary folder, with a fixed clock where
 * the text is compared.
 */
#include "util/EngineLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/engine/Application.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using Engine::EngineLogger;

class LocalLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_strOldPath = Platform::Application::persistentDataPath();
        Platform::Application::SetPersistentDataPath(m_dir.Str());
        // The logger keeps the path it once worked out, so it must be reset after the folder
        // changes.
        EngineLogger::ResetLocalPathForTest();
    }
    void TearDown() override {
        EngineLogger::SetLocalClockForTest(nullptr);
        EngineLogger::ResetLocalPathForTest();
        Platform::Application::SetPersistentDataPath(m_strOldPath);
    }
    TestSupport::TempDir m_dir;
    std::string m_strOldPath;
};

// 2016-08-27 12:13:21.500 local time, read as if it were UTC.
constexpr int64_t kLocal20160827_121321_500 = 1472300001500LL;

TEST_F(LocalLogTest, RecordHasOffsetTimeTwoDigitThreadAndSeparator) {
    EngineLogger::SetLocalClockForTest([] { return kLocal20160827_121321_500; });
    // The path stays empty until the first write works it out.
    EXPECT_EQ(EngineLogger::strLocalPath(), "");
    EngineLogger::LogLocal("msg");
    EXPECT_EQ(EngineLogger::strLocalPath(), m_dir.Str() + "/local.log");
    EXPECT_EQ(m_dir.Read("local.log"), "1500 01 : msg\n");

    EngineLogger::LogLocalFormat("second {0:D2}", 3);
    EXPECT_EQ(m_dir.Read("local.log"), "1500 01 : msg\n1500 01 : second 03\n");
}

TEST_F(LocalLogTest, OtherThreadsGetTheirOwnNumbers) {
    EngineLogger::SetLocalClockForTest([] { return kLocal20160827_121321_500; });
    int nWorker = 0;
    std::thread t([&] { nWorker = EngineLogger::CurrentThreadId(); EngineLogger::LogLocal("w"); });
    // The join must come before nWorker and the file are read, as the worker writes both.
    t.join();
    EXPECT_EQ(EngineLogger::CurrentThreadId(), 1);
    // Only a lower bound is checked, since the worker's exact number isn't fixed.
    EXPECT_GE(nWorker, 2);
    char want[32];
    std::snprintf(want, sizeof want, "1500 %02d : w\n", nWorker);
    EXPECT_EQ(m_dir.Read("local.log"), want);
}

TEST_F(LocalLogTest, RealClockIsAfterTheEpochOffset) {
    // Any run after 2016 gives a positive time; a sign or unit slip would not.
    const int64_t n = EngineLogger::GetMilliSecond();
    EXPECT_GT(n, 300000000000LL);   // more than ~9.5 years after 2016-08-27
    // This bound is about 158 years in milliseconds; a time in microseconds would exceed it.
    EXPECT_LT(n, 5000000000000LL);
}

TEST_F(LocalLogTest, FailedAppendIsReportedOnceAndDoesNotThrow) {
    // A missing folder fails for every user, root included (a read-only one would not).
    Platform::Application::SetPersistentDataPath(m_dir.Str() + "/missing/folder");
    EngineLogger::ResetLocalPathForTest();
    TestSupport::LogCapture capture;
    EXPECT_NO_THROW(EngineLogger::LogLocal("a"));
    EXPECT_NO_THROW(EngineLogger::LogLocal("b"));
    // Both writes fail, but only the first is reported, so a bad folder can't flood the engine
    // log.
    EXPECT_EQ(capture.Count(Platform::ILogSink::Error), 1u);
    EXPECT_TRUE(capture.Contains("local.log", Platform::ILogSink::Error));
}

TEST_F(LocalLogTest, LinesFromManyThreadsNeverInterleave) {
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Each thread writes 100 copies of its own letter, 'a' to 'h', so a mixed line shows
            // up as a second letter or a wrong length.
            const std::string strLine(100, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) EngineLogger::LogLocal(strLine);
        });
    for (auto& t : threads) t.join();
    const std::string strAll = m_dir.Read("local.log");
    size_t nCount = 0, nPos = 0;
    while (nPos < strAll.size()) {
        const size_t nEnd = strAll.find('\n', nPos);
        ASSERT_NE(nEnd, std::string::npos);
        const std::string strLine = strAll.substr(nPos, nEnd - nPos);
        const size_t nMsg = strLine.find(" : ");
        ASSERT_NE(nMsg, std::string::npos);
        // Skips the three characters of " : " to reach the message.
        const std::string strMsg = strLine.substr(nMsg + 3);
        ASSERT_EQ(strMsg.size(), 100u);
        EXPECT_EQ(strMsg.find_first_not_of(strMsg[0]), std::string::npos);
        ++nCount;
        nPos = nEnd + 1;
    }
    // 8 x 200 is 1600 lines; fewer would mean lost writes.
    EXPECT_EQ(nCount, static_cast<size_t>(kThreads * kLines));
}

TEST(EngineLogger, LevelsRouteToTheEngineLog) {
    struct Case { int nLevel; int nWantSinkLevel; };  // 0: written nowhere
    // Levels 3 and 4 both go to Error, and those outside 1 to 4 are dropped.
    const Case kCases[] = {{0, 0}, {1, Platform::ILogSink::Info}, {2, Platform::ILogSink::Warning},
                           {3, Platform::ILogSink::Error}, {4, Platform::ILogSink::Error}, {5, 0}, {-1, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nLevel);
        // A fresh capture per case starts its count at zero.
        TestSupport::LogCapture capture;
        EngineLogger::DoLogFormat(c.nLevel, "lvl {0}", c.nLevel);
        if (c.nWantSinkLevel == 0) {
            EXPECT_EQ(capture.Count(), 0u);
        } else {
            ASSERT_EQ(capture.Count(), 1u);
            EXPECT_EQ(capture.Lines()[0].level, c.nWantSinkLevel);
            EXPECT_EQ(capture.Lines()[0].strText, "lvl " + std::to_string(c.nLevel));
        }
    }
}

}  // namespace
