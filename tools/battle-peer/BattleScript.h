#pragma once
#include <atomic>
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
// ids, bad headers) between the real ones. During the fight every skill cast of the client
// (10021) is answered as the server would: the cast broadcast (10012) and a hit on the other
// player (10008), stamped with the authority's frame.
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
        int nHitPower = 250;               // what each of the client's casts takes off the other player
        int nTimeoutMs = 20000;            // for each client step
    };

    BattleScript(TestSupport::BattlePeer& peer, BattleAuthority& authority, Options options);
    ~BattleScript();
    // Plays the battle; false with Error() at the first step the client missed.
    bool Run();
    const std::string& Error() const { return m_strError; }
    // What the client did during the fight: move or hold requests, and skill casts answered.
    int Moves() const { return m_nMoves.load(); }
    int Casts() const { return m_nCasts.load(); }

private:
    void OnPacket(const TestSupport::BattlePeer::Packet& p);  // peer's service thread
    std::optional<TestSupport::BattlePeer::Packet> Expect(int nMsgID);
    bool Entry(bool bReturning, uint32_t nBattleTime);
    void Spawns();
    void Hostile();
    void AnswerCast(const TestSupport::BattlePeer::Packet& p);  // peer's service thread
    bool Fail(const std::string& strWhy);

    TestSupport::BattlePeer& m_peer;
    BattleAuthority& m_authority;
    Options m_options;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<TestSupport::BattlePeer::Packet> m_received;  // everything but moves, holds and beats
    std::string m_strError;
    std::atomic<int> m_nMoves{0};
    std::atomic<int> m_nCasts{0};
    uint32_t m_nRemoteLife = 1000;  // service thread only: the other player's health as the casts take it
};

}  // namespace BattlePeerTool
