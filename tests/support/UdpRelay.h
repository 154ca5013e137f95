#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace TestSupport {

// A lossy UDP relay on loopback: clients send to 127.0.0.1:Port() and the relay forwards to
// 127.0.0.1:target, dropping a set share of datagrams in both directions, holding some back for
// a while (so they also arrive out of order) and sending some twice (the copy held back too). One client address at a time. Deterministic
// for a given seed. Stop (or the destructor) ends its thread.
class UdpRelay {
public:
    struct Options {
        double fDropShare = 0.2;    // 0..1, each direction
        double fDelayShare = 0.1;   // share of the forwarded datagrams held back
        int nMaxDelayMs = 30;       // a held datagram waits 1..nMaxDelayMs
        double fDuplicateShare = 0.0;  // share of the forwarded datagrams that also arrive a second time
        uint32_t nSeed = 12345;
        // Called on the relay's thread for every datagram before the shares apply (bToTarget:
        // client to target); true drops it. Lets a test lose chosen datagrams.
        std::function<bool(bool bToTarget, const uint8_t* p, size_t n)> fnDrop;
    };

    UdpRelay() = default;
    ~UdpRelay();
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    bool Start(uint16_t nTargetPort, const Options& options);
    void Stop();
    uint16_t Port() const { return m_nPort; }
    uint64_t Forwarded() const { return m_nForwarded.load(); }
    uint64_t Dropped() const { return m_nDropped.load(); }
    uint64_t Duplicated() const { return m_nDuplicated.load(); }

private:
    void Loop();

    int m_nFront = -1;     // socket the client talks to
    int m_nBack = -1;      // socket that talks to the target
    uint16_t m_nPort = 0;
    uint16_t m_nTarget = 0;
    Options m_options;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<uint64_t> m_nForwarded{0};
    std::atomic<uint64_t> m_nDropped{0};
    std::atomic<uint64_t> m_nDuplicated{0};
};

}  // namespace TestSupport
