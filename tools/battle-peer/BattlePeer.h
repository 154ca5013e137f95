#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct _ENetHost;
struct _ENetPeer;

namespace TestSupport {

// A battle server for tests: an ENet host on 127.0.0.1 (a free port) speaking whole battle
// packets (4-byte header: total length and id, little-endian, then the body). It runs its own
// service thread; tests either drive it directly (send, wait for a packet, drop the link) or
// hand it a script of steps. Every wait is bounded; Stop (or the destructor) ends the thread.
class BattlePeer {
public:
    struct Packet {
        uint16_t nMsgID = 0;
        std::vector<uint8_t> bytes;  // the whole packet, header included
        std::vector<uint8_t> Body() const { return std::vector<uint8_t>(bytes.begin() + (bytes.size() >= 4 ? 4 : bytes.size()), bytes.end()); }
    };
    struct Step {
        enum Kind { Expect, Send, SendRaw, Drop, Wait } kind = Expect;
        int nMsgID = 0;                 // Expect: the id to wait for; Send: the id to frame
        std::vector<uint8_t> bytes;     // Send: the body; SendRaw: the whole datagram payload
        int nTimeoutMs = 5000;          // Expect: how long to wait; Wait: how long to pause
    };

    BattlePeer() = default;
    ~BattlePeer();
    BattlePeer(const BattlePeer&) = delete;
    BattlePeer& operator=(const BattlePeer&) = delete;

    // Binds 127.0.0.1 on nPort (0: a free port) and starts the service thread.
    bool Start(uint16_t nPort = 0);
    // Before Start. true (the default): this end bounds its resends as ours does; false: it
    // keeps ENet's own resend timing, as a battle server that does not share our change.
    void SetBoundResends(bool bBound) { m_bBoundResends = bBound; }
    void Stop();
    uint16_t Port() const { return m_nPort; }

    // -- any thread --
    bool WaitForClient(int nTimeoutMs);
    bool HasClient() const { return m_bClient.load(); }
    int ConnectCount() const { return m_nConnects.load(); }
    void SendMessage(int nMsgID, const std::vector<uint8_t>& body, bool bReliable = true);
    void SendRaw(const std::vector<uint8_t>& bytes);
    void DropLink();  // closes the client's link from the server side
    // The next packet with that id (any id when -1), removing it and everything received
    // before it; none within the time-out: nullopt.
    std::optional<Packet> WaitForPacket(int nMsgID, int nTimeoutMs);
    std::vector<Packet> TakeReceived();
    // Calls fn for every packet on the service thread instead of queueing it (null: queue again).
    void SetPacketHook(std::function<void(const Packet&)> fn);

    // Runs the steps in order on the caller's thread; false (with Error()) at the first that fails.
    bool RunScript(const std::vector<Step>& steps);
    const std::string& Error() const { return m_strError; }

    static std::vector<uint8_t> Frame(int nMsgID, const std::vector<uint8_t>& body);

private:
    struct Command {
        enum Kind { SendPacket, Disconnect } kind;
        std::vector<uint8_t> bytes;
        bool bReliable = true;
    };
    void Loop();

    _ENetHost* m_pHost = nullptr;  // service thread only after Start
    _ENetPeer* m_pClient = nullptr;
    uint16_t m_nPort = 0;
    bool m_bBoundResends = true;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bClient{false};
    std::atomic<int> m_nConnects{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Packet> m_received;
    std::deque<Command> m_commands;
    std::function<void(const Packet&)> m_fnHook;
    std::string m_strError;
};

}  // namespace TestSupport
