/*
 * Runs one ENet host on its own service thread and lets other threads talk to it through two
 * queues. Senders push commands under m_mutex; Loop swaps them out, hands them to ENet, then
 * services the host and either queues each incoming packet or gives it to the hook. Waiters sleep
 * on m_cv, which Loop signals on connect, disconnect and receive. The host belongs to the service
 * thread while that runs, so Start creates it before the thread and Stop joins the thread before
 * tearing it down.
 */
#include "BattlePeer.h"

#include <enet/enet.h>

#include <algorithm>

#include "platform/bs/RaknetResend.h"

namespace TestSupport {

// Destroying a std::thread that is still joinable terminates the process, so Stop must run here;
// after an earlier Stop it finds no thread and no host left to release.
BattlePeer::~BattlePeer() { Stop(); }

std::vector<uint8_t> BattlePeer::Frame(int nMsgID, const std::vector<uint8_t>& body) {
    // The length goes in the low 16 bits and the id in the high 16: id 20004 (0x4E24) with a
    // 3-byte body gives 0x4E240007, sent as 07 00 24 4E. The body must stay within 65531 bytes, or
    // its length runs into the id.
    const uint32_t nWord = static_cast<uint32_t>(body.size() + 4) | (static_cast<uint32_t>(nMsgID) << 16);
    // Sized up front: g++ 12 at -O2 misreads an insert after a 4-byte initializer list as an overflow.
    std::vector<uint8_t> out(4 + body.size());
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(nWord >> (8 * i));
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

bool BattlePeer::Start(uint16_t nPort) {
    static const bool s_bInit = enet_initialize() == 0;
    if (!s_bInit) {
        m_strError = "enet_initialize failed";
        return false;
    }
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = nPort;
    m_pHost = enet_host_create(&address, 4, 1, 0, 0);
    if (m_pHost == nullptr) {
        m_strError = "cannot bind 127.0.0.1";
        return false;
    }
    // With nPort 0 the system picks the port, so the real number is read back from the socket.
    ENetAddress bound{};
    enet_socket_get_address(m_pHost->socket, &bound);
    m_nPort = bound.port;
    // Cleared before the thread starts: after an earlier Stop the flag is still true and Loop
    // would return at once.
    m_bStop = false;
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void BattlePeer::Stop() {
    m_bStop = true;
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
    if (m_pHost != nullptr) {
        if (m_pClient != nullptr) enet_peer_disconnect_now(m_pClient, 0);
        enet_host_flush(m_pHost);
        enet_host_destroy(m_pHost);
        m_pHost = nullptr;
        m_pClient = nullptr;
    }
}

void BattlePeer::Loop() {
    while (!m_bStop) {
        std::deque<Command> commands;
        {
            // The swap keeps the lock short, so senders do not wait while ENet works through the
            // batch.
            std::lock_guard<std::mutex> lock(m_mutex);
            commands.swap(m_commands);
        }
        for (Command& c : commands) {
            // Commands that find no client are discarded, not kept for the next one.
            if (m_pClient == nullptr) continue;
            if (c.kind == Command::Disconnect) {
                enet_peer_disconnect(m_pClient, 7);
                continue;
            }
            ENetPacket* p = enet_packet_create(c.bytes.data(), c.bytes.size(), c.bReliable ? ENET_PACKET_FLAG_RELIABLE : 0);
            // ENet takes ownership only when the send succeeds; a refused packet has to be freed
            // here.
            if (enet_peer_send(m_pClient, 0, p) != 0) enet_packet_destroy(p);
        }
        // The server end of the battle link bounds its resends as the client does.
        if (m_bBoundResends) {
            for (size_t i = 0; i < m_pHost->peerCount; ++i) Raknet_BoundResendDelay(&m_pHost->peers[i]);
        }
        ENetEvent ev;
        // Waiting at most 1 ms here keeps queued commands and the stop flag from going unnoticed
        // on an idle link.
        int n = enet_host_service(m_pHost, &ev, 1);
        while (n > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                m_pClient = ev.peer;
                enet_peer_timeout(ev.peer, 32, 10000, 30000);  // loaded test machines and lossy relays are slow
                m_bClient = true;
                ++m_nConnects;
                m_cv.notify_all();
            } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                // The newest connection is the client, so the end of an older peer's link must not
                // clear it.
                if (ev.peer == m_pClient) {
                    m_pClient = nullptr;
                    m_bClient = false;
                }
                m_cv.notify_all();
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                Packet pkt;
                pkt.bytes.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                // Bytes 24 4E at offset 2 give 0x4E24, id 20004. A packet shorter than the header
                // gets id 0.
                pkt.nMsgID = pkt.bytes.size() >= 4 ? static_cast<uint16_t>(pkt.bytes[2] | (pkt.bytes[3] << 8)) : 0;
                enet_packet_destroy(ev.packet);
                std::function<void(const Packet&)> fn;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // The hook is copied under the lock but called after its release: a hook that
                    // answers with SendRaw or SendMessage takes this same non-recursive mutex.
                    fn = m_fnHook;
                    if (!fn) m_received.push_back(std::move(pkt));
                }
                if (fn) fn(pkt);
                m_cv.notify_all();
            }
            n = enet_host_check_events(m_pHost, &ev);
        }
    }
}

bool BattlePeer::WaitForClient(int nTimeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Stop also ends the wait, and the last test of m_bClient turns that wake-up into false.
    return m_cv.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [this] { return m_bClient.load() || m_bStop.load(); }) && m_bClient;
}

void BattlePeer::SendMessage(int nMsgID, const std::vector<uint8_t>& body, bool bReliable) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.push_back({Command::SendPacket, Frame(nMsgID, body), bReliable});
}

void BattlePeer::SendRaw(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.push_back({Command::SendPacket, bytes, true});
}

void BattlePeer::DropLink() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands.push_back({Command::Disconnect, {}, true});
}

std::optional<BattlePeer::Packet> BattlePeer::WaitForPacket(int nMsgID, int nTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (!m_received.empty()) {
            Packet pkt = std::move(m_received.front());
            m_received.pop_front();
            if (nMsgID < 0 || pkt.nMsgID == nMsgID) return pkt;
        }
        // The deadline is set once, so packets with other ids do not extend it. Giving up also
        // needs an empty queue, so a packet that lands right at the time-out is still looked at.
        if (m_cv.wait_until(lock, deadline) == std::cv_status::timeout && m_received.empty()) return std::nullopt;
    }
}

std::vector<BattlePeer::Packet> BattlePeer::TakeReceived() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Packet> out(m_received.begin(), m_received.end());
    m_received.clear();
    return out;
}

void BattlePeer::SetPacketHook(std::function<void(const Packet&)> fn) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fnHook = std::move(fn);
}

// Sends and drops only enter the command queue, so those steps pass even with no client; Expect is
// the one kind that can fail.
bool BattlePeer::RunScript(const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        switch (s.kind) {
            case Step::Expect:
                if (!WaitForPacket(s.nMsgID, s.nTimeoutMs)) {
                    m_strError = "step " + std::to_string(i) + ": no message " + std::to_string(s.nMsgID) + " within " +
                                 std::to_string(s.nTimeoutMs) + " ms";
                    return false;
                }
                break;
            case Step::Send:
                SendMessage(s.nMsgID, s.bytes);
                break;
            case Step::SendRaw:
                SendRaw(s.bytes);
                break;
            case Step::Drop:
                DropLink();
                break;
            case Step::Wait:
                std::this_thread::sleep_for(std::chrono::milliseconds(s.nTimeoutMs));
                break;
        }
    }
    return true;
}

}  // namespace TestSupport
