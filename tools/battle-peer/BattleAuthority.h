#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bs/RtsSimulation.h"

namespace TestSupport { class BattlePeer; }

namespace BattlePeerTool {

class BattleFight;

// The battle server's side of the simulation: runs the same simulation as the client in the
// authority role, applies the client's move and hold requests (10028, 10029), and broadcasts
// its frame packets and orders on the peer's link. With a fight, the fight places the movers
// and takes a turn after every update. Without one (the loopback battle) it walks a remote
// mover between two points and sends a frame-stamped damage message (10008) every few frames,
// stamped with the frame it was sent at, so the client's frame gate can be watched.
// Its own thread; Stop (or the destructor) ends it.
class BattleAuthority {
public:
    struct Options {
        std::vector<uint8_t> mask;        // the whole mask file
        uint32_t nLocalId = 7;            // the client's mover
        uint32_t nRemoteId = 9;           // the mover the authority walks
        float localX = 2.5f, localY = 2.5f;
        float remoteFromX = 4.5f, remoteFromY = 6.5f, remoteToX = 14.5f, remoteToY = 6.5f;
        uint32_t nStampEvery = 10;        // frames between stamped damage messages (0: none)
        bool bOwnHook = true;             // false: the caller takes the peer's packets and forwards the requests
        BattleFight* pFight = nullptr;    // the fight that places and drives the movers (then no walker, no stamps); not owned
    };

    BattleAuthority(TestSupport::BattlePeer& peer, Options options);
    ~BattleAuthority();
    BattleAuthority(const BattleAuthority&) = delete;
    BattleAuthority& operator=(const BattleAuthority&) = delete;

    bool Start(std::string* pWhy);  // false: the mask is not usable
    void Stop();
    uint32_t Frame() const { return m_nFrame.load(); }
    // A client request; only moves and holds are taken. Any thread.
    void OnRequest(uint16_t nMsgID, const std::vector<uint8_t>& body);

private:
    void Loop();
    void Broadcast();

    TestSupport::BattlePeer& m_peer;
    Options m_options;
    RtsSim::RtsSimulation m_sim{RtsSim::RtsSimulation::Role::Authority};  // authority thread only
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<uint32_t> m_nFrame{0};
    struct Request { uint16_t nMsgID; std::vector<uint8_t> body; };
    std::mutex m_mutex;
    std::vector<Request> m_requests;  // from the peer's thread, applied at the next step
};

}  // namespace BattlePeerTool
