#pragma once
// What the log viewer's tests share: a command handler that records the lines it takes (or
// refuses them while bTaking is false), frames run until a condition holds, and a pipe the field
// reads as it reads standard input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/FrameDriver.h"
#include "platform/engine/LogViewer.h"

namespace TestEngine {

class LogViewerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::FrameDriver::ResetForTest();
        Platform::LogViewer::SetCommandHandler([this](const std::string& s) {
            if (!bTaking) return false;
            lstRun.push_back(s);
            return true;
        });
    }
    void TearDown() override {
        Platform::FrameDriver::ResetForTest();
        for (int* pFd : {&m_nRead, &m_nWrite}) {
            if (*pFd >= 0) close(*pFd);
            *pFd = -1;
        }
    }
    // Frames until cond holds or the deadline passes: the reader runs on its own time.
    bool FramesUntil(const std::function<bool()>& cond, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!cond()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            Platform::FrameDriver::Frame(1.f / 60.f);
            usleep(500);
        }
        return true;
    }
    void OpenPipe() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        m_nRead = fds[0];
        m_nWrite = fds[1];
    }

    bool bTaking = true;
    std::vector<std::string> lstRun;
    int m_nRead = -1, m_nWrite = -1;
};

}  // namespace TestEngine
