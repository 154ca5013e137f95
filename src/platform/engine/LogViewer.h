#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace Platform {

// The in-game log viewer's command field, headless. A line "typed" into it comes from the
// program (Type) or from a file descriptor read on a thread of its own (standard input when it is
// not a terminal); the frame driver hands the lines to the installed handler once per frame, in
// the order they were typed, before the components update.
//
// -- main thread --   everything but the reader.
// -- reader thread -- reads the descriptor, hands whole lines over through a locked queue, and
//                     ends at end of file, on a read error or at StopReading; it never blocks
//                     StopReading for longer than one poll interval.
class LogViewer {
public:
    // False: the line is not taken now (nothing can run it yet); it stays first in the field
    // and is offered again next frame, with every line after it still waiting behind it.
    using CommandHandler = std::function<bool(const std::string& strLine)>;
    static void SetCommandHandler(CommandHandler fnHandler);  // null: lines wait

    static void Type(std::string strLine);  // an empty or blank line is ignored, as the field ignores it
    // Starts reading nFd (standard input: 0) unless it is a terminal or a reader already runs;
    // true when a reader was started. The descriptor stays the caller's.
    static bool StartReading(int nFd);
    static void StopReading();  // joins the reader; lines it had read stay queued
    static bool IsReading();    // a reader runs and has not met the end of its input

    // The frame driver's call: hands waiting lines to the handler, at most kMaxPerFrame of them
    // and no more once kFrameBudgetMs have gone by (one always runs); the rest wait for the next
    // frame, so that a batch of lines neither stalls the frames nor outlasts the run's deadline.
    static void Pump();
    static size_t PendingCount();  // lines typed or read and not yet taken

    static constexpr size_t kMaxLine = 1024;  // longer lines are dropped with a log line: no command is that long
    static constexpr size_t kMaxPerFrame = 32;
    static constexpr int kFrameBudgetMs = 4;
    // Lines waiting at most; those past it are dropped and counted, and the count is told in one
    // line when reading ends (or at StopReading): before a battle world exists nothing takes
    // them, and an endless pipe would otherwise grow without bound.
    static constexpr size_t kMaxPending = 4096;

    static void ResetForTest();  // stops the reader, forgets the lines and the handler
};

}  // namespace Platform
