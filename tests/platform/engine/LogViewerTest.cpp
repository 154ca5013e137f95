/*
 * Feeds command lines to the log viewer by typing and through a pipe, and checks which ones reach
 * the handler and in what order. Lines run inside FrameDriver::Frame, so a test has to push frames
 * before it looks at lstRun, where the handler records what it took. The pipe is read on the
 * reader's own time, so those tests poll with FramesUntil instead of counting frames. IsReading
 * and PendingCount together tell when no more work is to come.
 */
#include "platform/engine/LogViewer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "LogViewerFixture.h"
#include "platform/engine/FrameDriver.h"

namespace {

using Platform::FrameDriver;
using Platform::LogViewer;

// Frames until every typed line has had its turn: a frame runs lines only within its budget, so a
// slow machine may spread them over a few frames. Bounded by a deadline.
void FrameUntilNonePending() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do FrameDriver::Frame(1.f / 60.f);
    while (LogViewer::PendingCount() != 0 && std::chrono::steady_clock::now() < deadline);
}

class LogViewerTest : public TestEngine::LogViewerFixture {
protected:
    // An ASSERT in a helper leaves only the helper, so the test body runs on after a short write,
    // marked as failed.
    void Write(const std::string& s) { ASSERT_EQ(write(m_nWrite, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    // Closing this end gives the reader its end of input. The -1 keeps TearDown from closing the
    // same descriptor number twice.
    void CloseWriteEnd() {
        close(m_nWrite);
        m_nWrite = -1;
    }
};

TEST_F(LogViewerTest, TypedLinesWaitUntilTheyCanRunAndKeepTheirOrder) {
    bTaking = false;  // nothing can run them yet (no battle world)
    LogViewer::Type("smog 5,5");
    LogViewer::Type("");
    LogViewer::Type(std::string(LogViewer::kMaxLine + 1, 'x'));
    LogViewer::Type("debugplayer");
    // A handler that returns false leaves the line queued, so these frames must neither run nor
    // lose anything.
    for (int i = 0; i < 3; ++i) FrameDriver::Frame(1.f / 60.f);
    EXPECT_TRUE(lstRun.empty());
    EXPECT_EQ(LogViewer::PendingCount(), 2u) << "the empty and the over-long line are not kept";
    bTaking = true;
    FrameUntilNonePending();
    EXPECT_EQ(lstRun, (std::vector<std::string>{"smog 5,5", "debugplayer"}));
    EXPECT_EQ(LogViewer::PendingCount(), 0u);
    FrameDriver::Frame(1.f / 60.f);
    EXPECT_EQ(lstRun.size(), 2u) << "each line runs once";
}

TEST_F(LogViewerTest, AHandlerThatThrowsDropsItsLineAndTheFrameGoesOn) {
    // Replaces the fixture's handler, so bTaking has no say in this test.
    LogViewer::SetCommandHandler([this](const std::string& s) {
        if (s == "bad") throw std::runtime_error("broken");
        lstRun.push_back(s);
        return true;
    });
    LogViewer::Type("bad");
    LogViewer::Type("good");
    FrameUntilNonePending();
    EXPECT_EQ(lstRun, std::vector<std::string>{"good"});
}

TEST_F(LogViewerTest, LinesReadFromAPipeRunInOrderAndTheEndOfInputEndsReading) {
    OpenPipe();
    ASSERT_TRUE(LogViewer::StartReading(m_nRead));
    EXPECT_FALSE(LogViewer::StartReading(m_nRead)) << "one reader at a time";
    LogViewer::Type("first");
    // The chunk stops inside a word: "sho" has to be held until "wcircle 50" completes it, and the
    // \r must not stay on "trace -1".
    Write("trace -1\r\nsho");
    ASSERT_TRUE(FramesUntil([&] { return lstRun.size() >= 2; })) << lstRun.size();
    Write("wcircle 50\n\n" + std::string(LogViewer::kMaxLine + 10, 'y') + "\nhiddenui\nlast without newline");
    CloseWriteEnd();
    // Both conditions are needed: reading can be over while its last lines still wait for a frame.
    ASSERT_TRUE(FramesUntil([&] { return !LogViewer::IsReading() && LogViewer::PendingCount() == 0; }));
    EXPECT_EQ(lstRun, (std::vector<std::string>{"first", "trace -1", "showcircle 50", "hiddenui", "last without newline"}));
}

TEST_F(LogViewerTest, AnOpenPipeWithNothingInItNeitherBlocksTheFramesNorTheStop) {
    OpenPipe();
    ASSERT_TRUE(LogViewer::StartReading(m_nRead));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) FrameDriver::Frame(1.f / 60.f);
    EXPECT_TRUE(LogViewer::IsReading());
    LogViewer::StopReading();
    EXPECT_FALSE(LogViewer::IsReading());
    // Generous for a loaded machine; a reader blocked in read() would never return at all.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The read end is still open here, as the fixture closes it in TearDown, so the write
    // succeeds; nobody takes the line.
    Write("after the stop\n");
    FrameDriver::Frame(1.f / 60.f);
    EXPECT_TRUE(lstRun.empty());
}

TEST_F(LogViewerTest, AClosedOrEmptyInputEndsReadingAtOnce) {
    OpenPipe();
    CloseWriteEnd();
    ASSERT_TRUE(LogViewer::StartReading(m_nRead));
    ASSERT_TRUE(FramesUntil([] { return !LogViewer::IsReading(); }));
    EXPECT_TRUE(lstRun.empty());
    // Stopping a reader that has already ended by itself must do no harm.
    LogViewer::StopReading();
    EXPECT_FALSE(LogViewer::StartReading(-1)) << "no descriptor";
}

}  // namespace
