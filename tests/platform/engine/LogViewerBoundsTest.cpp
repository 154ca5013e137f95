// The log viewer's command field under a batch of lines: how many run in a frame, how many may
// wait, which lines count as none, and the longest line it takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LogViewerFixture.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/LogViewer.h"
#include "support/LogCapture.h"

namespace {

using Platform::FrameDriver;
using Platform::LogViewer;

class LogViewerBounds : public TestEngine::LogViewerFixture {
protected:
    void TearDown() override {
        if (m_writer.joinable()) m_writer.join();
        LogViewerFixture::TearDown();
    }
    // Feeds the text into a pipe that the field reads, from a thread (a large text fills the
    // pipe before the reader drains it), and closes it at the end.
    void Pipe(std::string strText) {
        OpenPipe();
        ASSERT_TRUE(LogViewer::StartReading(m_nRead));
        m_writer = std::thread([this, s = std::move(strText)] {
            size_t nAt = 0;
            while (nAt < s.size()) {
                const ssize_t n = write(m_nWrite, s.data() + nAt, s.size() - nAt);
                if (n <= 0) break;
                nAt += static_cast<size_t>(n);
            }
            close(m_nWrite);
            m_nWrite = -1;
        });
    }
    static std::vector<std::string> Numbered(size_t nCount) {
        std::vector<std::string> lst;
        for (size_t i = 0; i < nCount; ++i) lst.push_back("debugplayer " + std::to_string(i));
        return lst;
    }

    std::thread m_writer;
};

TEST_F(LogViewerBounds, ABatchOfLinesRunsABoundedShareEachFrameInOrder) {
    const std::vector<std::string> lstTyped = Numbered(LogViewer::kMaxPerFrame * 3 + 5);
    for (const std::string& s : lstTyped) LogViewer::Type(s);
    FrameDriver::Frame(1.f / 60.f);
    EXPECT_GE(lstRun.size(), 1u);
    EXPECT_LE(lstRun.size(), LogViewer::kMaxPerFrame) << "one frame ran the whole batch";
    EXPECT_EQ(LogViewer::PendingCount(), lstTyped.size() - lstRun.size());
    ASSERT_TRUE(FramesUntil([&] { return LogViewer::PendingCount() == 0; }));
    EXPECT_EQ(lstRun, lstTyped);
}

// A line that takes long uses up its frame: the lines behind it wait for the next one.
TEST_F(LogViewerBounds, ASlowLineLeavesTheRestForTheNextFrame) {
    LogViewer::SetCommandHandler([this](const std::string& s) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(LogViewer::kFrameBudgetMs + 2);
        while (std::chrono::steady_clock::now() < until) {
        }
        lstRun.push_back(s);
        return true;
    });
    for (const std::string& s : Numbered(3)) LogViewer::Type(s);
    FrameDriver::Frame(1.f / 60.f);
    EXPECT_EQ(lstRun.size(), 1u);
    FrameDriver::Frame(1.f / 60.f);
    EXPECT_EQ(lstRun.size(), 2u);
}

// Nothing takes lines before a battle world exists: an endless pipe must not grow the field.
TEST_F(LogViewerBounds, LinesPastTheBoundAreDroppedAndCountedInOneLine) {
    struct Case { const char* szName; bool bPiped; };
    const Case kCases[] = {{"typed", false}, {"piped", true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        SetUp();
        TestSupport::LogCapture log;
        bTaking = false;
        constexpr size_t kOver = 777;
        const std::vector<std::string> lstAll = Numbered(LogViewer::kMaxPending + kOver);
        if (c.bPiped) {
            std::string strText;
            for (const std::string& s : lstAll) strText += s + "\n";
            Pipe(std::move(strText));
            ASSERT_TRUE(FramesUntil([] { return !LogViewer::IsReading(); }));
        } else {
            for (const std::string& s : lstAll) LogViewer::Type(s);
            LogViewer::StopReading();
        }
        EXPECT_EQ(LogViewer::PendingCount(), LogViewer::kMaxPending);
        EXPECT_TRUE(log.Contains("LogViewer: 777 command lines dropped: at most 4096 wait to run")) << "the count is told";
        size_t nDropLines = 0;
        for (const auto& line : log.Lines()) nDropLines += line.strText.find("dropped") != std::string::npos ? 1 : 0;
        EXPECT_EQ(nDropLines, 1u) << "one line for all of them";
        bTaking = true;
        ASSERT_TRUE(FramesUntil([] { return LogViewer::PendingCount() == 0; }));
        EXPECT_EQ(lstRun, std::vector<std::string>(lstAll.begin(), lstAll.begin() + LogViewer::kMaxPending)) << "the first ones are kept";
        // Once there is room again lines are taken again.
        LogViewer::Type("hiddenui");
        FrameDriver::Frame(1.f / 60.f);
        EXPECT_EQ(lstRun.back(), "hiddenui");
        TearDown();
        lstRun.clear();
    }
}

TEST_F(LogViewerBounds, LinesOfSpacesAloneAreNoCommands) {
    for (const char* sz : {" ", "   ", "\t", " \t "}) LogViewer::Type(sz);
    LogViewer::Type(" smog 5,5");
    Pipe("  \n\t\n \r\nsmog 1,1\n   ");
    ASSERT_TRUE(FramesUntil([] { return !LogViewer::IsReading() && LogViewer::PendingCount() == 0; }));
    EXPECT_EQ(lstRun, (std::vector<std::string>{" smog 5,5", "smog 1,1"}));
}

// The longest line the field takes is 1024 bytes, typed or piped; a longer one is dropped alone.
TEST_F(LogViewerBounds, ALineOfExactlyTheLimitRunsAndALongerOneIsDropped) {
    TestSupport::LogCapture log;
    const std::string strLimit = "smog " + std::string(LogViewer::kMaxLine - 5, '1');
    const std::string strOver = "smog " + std::string(LogViewer::kMaxLine - 4, '2');
    ASSERT_EQ(strLimit.size(), 1024u);
    LogViewer::Type(strLimit);
    LogViewer::Type(strOver);
    Pipe(strLimit + "\n" + strOver + "\nhiddenui\n" + strLimit);
    ASSERT_TRUE(FramesUntil([] { return !LogViewer::IsReading() && LogViewer::PendingCount() == 0; }));
    EXPECT_EQ(lstRun, (std::vector<std::string>{strLimit, strLimit, "hiddenui", strLimit}));
    size_t nWarnings = 0;
    for (const auto& line : log.Lines()) nWarnings += line.strText.find("longer than 1024") != std::string::npos ? 1 : 0;
    EXPECT_EQ(nWarnings, 2u) << "one for the typed and one for the piped over-long line";
}

}  // namespace
