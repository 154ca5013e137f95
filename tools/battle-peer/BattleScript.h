#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BattlePeer.h"

namespace BattlePeerTool {

class BattleAuthority;
class BattleFight;

// A whole battle as the battle server plays it, over the peer's link: the token check, the entry
// sequence (begin, roster, match length, start), then the fight (BattleFight) until it names
// the winner; then it waits for the client to close the link. Heart beats are echoed, move and
// hold requests go to the authority, cast requests to the fight. Variants: the in-house test
// battle (24000 and 24001 first, the test token), a reconnect mid-battle (the link is dropped
// once halfway; the returning client gets 20006 and the entry again with the time already
// played, and the fight goes on) and hostile packets (bodies that do not decode, unknown ids,
// bad headers) before the fight, a server that goes for good halfway (the link dropped, the port
// closed, nothing answers the client's attempts; or, told so, back on the same port for the
// client's next attempt) and a slow link (each heart beat echoed late).
class BattleScript {
public:
    struct Options {
        std::string strRole = "role-7";    // the PsUser the token request must carry
        std::string strToken = "room-3";   // the Token it must carry (the test token in the test battle)
        bool bInsideTest = false;
        bool bReconnect = false;
        bool bHostile = false;
        bool bGone = false;                // halfway: drop the link and stop listening
        // With bGone: once this is set (a signal), listen on the same port again and take the
        // client back as bReconnect does. Null: gone for good.
        const std::atomic<bool>* pBack = nullptr;
        int nSlowBeatsMs = 0;              // each heart beat echoed this much later (0: at once)
        uint32_t nLocalId = 7;
        int nTimeoutMs = 20000;            // for each client step
    };

    BattleScript(TestSupport::BattlePeer& peer, BattleAuthority& authority, BattleFight& fight, Options options);
    ~BattleScript();
    // Plays the battle; false with Error() at the first step the client missed.
    bool Run();
    const std::string& Error() const { return m_strError; }
    // What the client did during the fight: move or hold requests.
    int Moves() const { return m_nMoves.load(); }

private:
    void OnPacket(const TestSupport::BattlePeer::Packet& p);  // peer's service thread
    std::optional<TestSupport::BattlePeer::Packet> Expect(int nMsgID);
    bool Entry(bool bReturning, uint32_t nBattleTime);
    void Hostile();
    bool WaitFight(uint32_t nUntilMs);  // until the fight has played that long or is over
    void SendLateBeats();               // the slow link's echoes that are due
    bool Fail(const std::string& strWhy);

    TestSupport::BattlePeer& m_peer;
    BattleAuthority& m_authority;
    BattleFight& m_fight;
    Options m_options;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<TestSupport::BattlePeer::Packet> m_received;  // everything but moves, holds, casts and beats
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::vector<uint8_t>>> m_lateBeats;  // guarded by m_mutex
    std::string m_strError;
    std::atomic<int> m_nMoves{0};
};

}  // namespace BattlePeerTool
