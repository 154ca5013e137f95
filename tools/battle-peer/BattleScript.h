#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/BattlePeer.h"

namespace BattlePeerTool {

class BattleAuthority;

// A whole battle as the battle server plays it, over the peer's link: the token check, the entry
// sequence (begin, roster, match length, start), the spawns of our hero, another player, a
// monster and a clone, the shared simulation's packets (through the authority), a respawn, kill
// events and the match end; then it waits for the client to close the link. Heart beats are
// echoed. Variants: the in-house test battle (24000 and 24001 first, the test token), a
// reconnect mid-battle (the link is dropped once; the returning client gets 20006 and the entry
// again with the time already played) and hostile packets (bodies that do not decode, unknown
// ids, bad headers) between the real ones.
class BattleScript {
public:
    struct Options {
        std::string strRole = "role-7";    // the PsUser the token request must carry
        std::string strToken = "room-3";   // the Token it must carry (the test token in the test battle)
        bool bInsideTest = false;
        bool bReconnect = false;
        bool bHostile = false;
        uint32_t nLocalId = 7, nRemoteId = 9, nMonsterId = 30, nCloneId = 31;
        uint32_t nLocalCamp = 1, nRemoteCamp = 2;
        uint32_t nGameTime = 180000;       // match length, ms
        int nFightMs = 600;                // simulation run between the spawns and the kills
        int nTimeoutMs = 20000;            // for each client step
    };

    BattleScript(TestSupport::BattlePeer& peer, BattleAuthority& authority, Options options);
    ~BattleScript();
    // Plays the battle; false with Error() at the first step the client missed.
    bool Run();
    const std::string& Error() const { return m_strError; }

private:
    void OnPacket(const TestSupport::BattlePeer::Packet& p);  // peer's service thread
    std::optional<TestSupport::BattlePeer::Packet> Expect(int nMsgID);
    bool Entry(bool bReturning, uint32_t nBattleTime);
    void Spawns();
    void Hostile();
    bool Fail(const std::string& strWhy);

    TestSupport::BattlePeer& m_peer;
    BattleAuthority& m_authority;
    Options m_options;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<TestSupport::BattlePeer::Packet> m_received;  // everything but moves, holds and beats
    std::string m_strError;
};

}  // namespace BattlePeerTool
