#pragma once
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <type_traits>

namespace Engine {

// The figures of one run of the program, which `morvane --stats` prints at its end: how many of
// each battle message the client applied (processed, not merely received), and how often named
// events happened that no message counts (a spectator view reaching its player, a sound effect
// that started playing). It outlives
// every world, so it is a process-wide single instance. Main thread only.
class RunReport {
public:
    // Inline: the per-frame counters ask for it at every count.
    static RunReport& Instance() {
        static RunReport s_report;
        return s_report;
    }
    RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    void OnApplied(int nMsgID);                      // a battle message was processed without error
    void Count(std::string_view strEvent, int n = 1);
    // One part of a joined event name: text, or a whole number written in place. Only built in
    // the braces of a CountJoined call, so the number's text lives as long as the call.
    class NamePart {
    public:
        NamePart(std::string_view str) : m_str(str) {}
        NamePart(const char* sz) : m_str(sz) {}
        NamePart(const std::string& str) : m_str(str) {}
        template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
        NamePart(T n) : m_str(m_szNumber, static_cast<size_t>(std::to_chars(m_szNumber, m_szNumber + sizeof(m_szNumber), n).ptr - m_szNumber)) {}
        NamePart(const NamePart&) = delete;
        NamePart& operator=(const NamePart&) = delete;
        std::string_view View() const { return m_str; }

    private:
        char m_szNumber[24];
        std::string_view m_str;
    };
    // Count of the parts joined, with the name made on the stack: for events counted at each
    // cast, hit or play, whose joined names would go through the heap every time.
    void CountJoined(std::initializer_list<NamePart> parts, int n = 1);
    // A named event counted on a per-frame path: the name is looked up at its first count (and
    // after a Reset), not at every one. Counts the same event as Count(name). Made once per call
    // site (a static), with a name that outlives it (a literal).
    class Counter {
    public:
        explicit constexpr Counter(std::string_view strEvent) : m_strEvent(strEvent) {}
        void Count(int n = 1) {
            // The report is one for the process: once known, a count reads only the epoch, which
            // sits apart from the report (one load, not two in a row).
            if (m_nEpoch != s_nEpoch) Resolve();
            *m_pCount += n;
        }

    private:
        void Resolve();  // out of line: the first count and the first after a Reset
        std::string_view m_strEvent;
        int* m_pCount = nullptr;
        uint64_t m_nEpoch = 0;  // the report's epoch m_pCount belongs to; 0: none yet
    };
    int Applied(int nMsgID) const;
    int Counted(std::string_view strEvent) const;
    // Lines "stats: applied <id> <count>" by id, then "stats: event <name> <count>" by name.
    std::string Describe() const;
    void Reset();

private:
    int& Slot(std::string_view strEvent);  // made at 0 when new
    // Grows at every Reset: counters look their slots up again. The report is one per process.
    static inline uint64_t s_nEpoch = 1;
    // A name or message counted for the first time mid-battle takes its entry from an arena
    // reserved with the report, not from the heap; a Reset gives the arena back whole.
    static constexpr size_t kArenaBytes = 128 * 1024;
    std::unique_ptr<std::byte[]> m_pArenaBuffer;
    std::pmr::monotonic_buffer_resource m_arena;
    std::pmr::map<int, int> m_applied;                              // message id -> times processed
    std::pmr::map<std::pmr::string, int, std::less<>> m_events;     // event name -> times
};

}  // namespace Engine
