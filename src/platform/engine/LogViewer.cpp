#include "platform/engine/LogViewer.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/engine/Debug.h"

namespace Platform {

namespace {

constexpr int kPollMs = 50;  // how long StopReading may wait for the reader to notice

struct Field {
    // -- main thread --
    LogViewer::CommandHandler fnHandler;
    std::deque<std::string> lstPending;  // typed or read, in order, not yet taken
    std::thread reader;

    // -- shared --
    std::mutex mutex;                    // guards lstRead
    std::deque<std::string> lstRead;     // whole lines from the reader
    std::atomic<bool> bReadWaiting{false};  // lstRead may hold lines: the frame skips the lock otherwise
    std::atomic<bool> bStop{false};
    std::atomic<bool> bReading{false};
};

Field& TheField() {
    static Field s_field;
    return s_field;
}

void Handover(Field& f, std::string&& strLine) {
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    if (strLine.empty()) return;
    std::lock_guard<std::mutex> lock(f.mutex);
    f.lstRead.push_back(std::move(strLine));
    f.bReadWaiting = true;
}

void ReadLoop(Field& f, int nFd) {
    std::string strLine;
    bool bTooLong = false;  // the rest of an over-long line is skipped up to its end
    char buf[512];
    while (!f.bStop) {
        pollfd p{nFd, POLLIN, 0};
        const int nReady = poll(&p, 1, kPollMs);
        if (nReady < 0 && errno == EINTR) continue;
        if (nReady < 0 || (p.revents & POLLNVAL) != 0) break;
        if (nReady == 0) continue;
        const ssize_t n = read(nFd, buf, sizeof(buf));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;  // end of input (or an error): nothing more will be typed
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c == '\n') {
                if (!bTooLong) Handover(f, std::move(strLine));
                strLine.clear();
                bTooLong = false;
            } else if (!bTooLong) {
                strLine.push_back(c);
                if (strLine.size() > LogViewer::kMaxLine) {
                    bTooLong = true;
                    strLine.clear();
                    Debug::LogWarning("LogViewer: a command line longer than 1024 bytes is dropped");
                }
            }
        }
    }
    // A last line without its newline still counts: a file's final command is typed in full.
    if (!bTooLong && !f.bStop) Handover(f, std::move(strLine));
    f.bReading = false;
}

}  // namespace

void LogViewer::SetCommandHandler(CommandHandler fnHandler) { TheField().fnHandler = std::move(fnHandler); }

void LogViewer::Type(std::string strLine) {
    if (strLine.empty()) return;
    if (strLine.size() > kMaxLine) {
        Debug::LogWarning("LogViewer: a command line longer than 1024 bytes is dropped");
        return;
    }
    TheField().lstPending.push_back(std::move(strLine));
}

bool LogViewer::StartReading(int nFd) {
    Field& f = TheField();
    if (f.reader.joinable() || nFd < 0 || isatty(nFd)) return false;
    f.bStop = false;
    f.bReading = true;
    f.reader = std::thread([&f, nFd] { ReadLoop(f, nFd); });
    return true;
}

void LogViewer::StopReading() {
    Field& f = TheField();
    f.bStop = true;
    if (f.reader.joinable()) f.reader.join();
    f.bReading = false;
}

bool LogViewer::IsReading() { return TheField().bReading; }

void LogViewer::Pump() {
    Field& f = TheField();
    if (f.bReadWaiting.exchange(false)) {
        std::lock_guard<std::mutex> lock(f.mutex);
        for (std::string& s : f.lstRead) f.lstPending.push_back(std::move(s));
        f.lstRead.clear();
    }
    // Lines are taken in order: a command typed after one that must wait waits behind it.
    while (!f.lstPending.empty() && f.fnHandler) {
        bool bTaken = true;
        try {
            bTaken = f.fnHandler(f.lstPending.front());
        } catch (const std::exception& e) {
            // Dropped: offered again, it would fail the same way every frame.
            Debug::LogError(std::string("LogViewer: command failed: ") + e.what());
        }
        if (!bTaken) break;
        f.lstPending.pop_front();
    }
}

size_t LogViewer::PendingCount() {
    Field& f = TheField();
    std::lock_guard<std::mutex> lock(f.mutex);
    return f.lstPending.size() + f.lstRead.size();
}

void LogViewer::ResetForTest() {
    StopReading();
    Field& f = TheField();
    f.fnHandler = nullptr;
    f.lstPending.clear();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.lstRead.clear();
    f.bReadWaiting = false;
}

}  // namespace Platform
