#include "platform/engine/LogViewer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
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
    std::atomic<size_t> nWaiting{0};  // lines in lstPending and lstRead together
    std::atomic<size_t> nDropped{0};  // lines refused since the last report: the field was full
};

Field& TheField() {
    static Field s_field;
    return s_field;
}

// Spaces alone are no command: run, one would reach the server as an empty operator command.
bool IsBlank(const std::string& strLine) {
    return std::all_of(strLine.begin(), strLine.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Counts the line in when the field has room; false (counted as dropped) when it has none.
bool TakeRoom(Field& f) {
    size_t n = f.nWaiting.load();
    do {
        if (n >= LogViewer::kMaxPending) {
            ++f.nDropped;
            return false;
        }
    } while (!f.nWaiting.compare_exchange_weak(n, n + 1));
    return true;
}

void ReportDropped(Field& f) {
    const size_t n = f.nDropped.exchange(0);
    if (n == 0) return;
    Debug::LogWarning("LogViewer: " + std::to_string(n) + " command lines dropped: at most " + std::to_string(LogViewer::kMaxPending) +
                      " wait to run");
}

void Handover(Field& f, std::string&& strLine) {
    if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
    if (IsBlank(strLine) || !TakeRoom(f)) return;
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
    ReportDropped(f);
    f.bReading = false;
}

}  // namespace

void LogViewer::SetCommandHandler(CommandHandler fnHandler) { TheField().fnHandler = std::move(fnHandler); }

void LogViewer::Type(std::string strLine) {
    if (IsBlank(strLine)) return;
    if (strLine.size() > kMaxLine) {
        Debug::LogWarning("LogViewer: a command line longer than 1024 bytes is dropped");
        return;
    }
    if (!TakeRoom(TheField())) return;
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
    ReportDropped(f);  // lines typed past the bound with no reader to tell of them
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
    const auto start = std::chrono::steady_clock::now();
    for (size_t nRun = 0; !f.lstPending.empty() && f.fnHandler && nRun < kMaxPerFrame; ++nRun) {
        if (nRun > 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kFrameBudgetMs)) break;
        bool bTaken = true;
        try {
            bTaken = f.fnHandler(f.lstPending.front());
        } catch (const std::exception& e) {
            // Dropped: offered again, it would fail the same way every frame.
            Debug::LogError(std::string("LogViewer: command failed: ") + e.what());
        }
        if (!bTaken) break;
        f.lstPending.pop_front();
        --f.nWaiting;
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
    f.nWaiting = 0;
    f.nDropped = 0;
}

}  // namespace Platform
