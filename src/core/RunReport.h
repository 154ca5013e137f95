#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace Engine {

// The figures of one run of the program, which `morvane --stats` prints at its end: how many of
// each battle message the client applied (processed, not merely received), and how often named
// events happened that no message counts (a spectator view reaching its player, a sound effect
// that started playing). It outlives
// every world, so it is a process-wide single instance. Main thread only.
class RunReport {
public:
    static RunReport& Instance();

    void OnApplied(int nMsgID);                      // a battle message was processed without error
    void Count(std::string_view strEvent, int n = 1);
    int Applied(int nMsgID) const;
    int Counted(std::string_view strEvent) const;
    // Lines "stats: applied <id> <count>" by id, then "stats: event <name> <count>" by name.
    std::string Describe() const;
    void Reset();

private:
    std::map<int, int> m_applied;                         // message id -> times processed
    std::map<std::string, int, std::less<>> m_events;     // event name -> times
};

}  // namespace Engine
