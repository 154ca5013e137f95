#include "platform/bs/RaknetPlugins.h"

#include <enet/enet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bs/RaknetMemory.h"
#include "platform/bs/RaknetResend.h"
#include "platform/engine/Debug.h"

namespace {

constexpr uint32_t kHeadSize = 4;
constexpr size_t kSendQueueReserve = 256;  // sends queued between two service passes before the queue grows

struct Callbacks {
    HandleReadCallBack cbRead = nullptr;
    OnConnectCallBack cbConnect = nullptr;
    OnConnectFailCallBack cbConnectFail = nullptr;
    OnDisConnectCallBack cbDisconnect = nullptr;
};

// One received ENet event, taken out of the host under the lock and reported without it.
struct Event {
    enum Kind { Connected, ConnectFailed, Lost, Packet } kind;
    int nError = 0;
    ENetPacket* pPacket = nullptr;  // owned until reported
};

class Module {
public:
    // -- owning thread --
    void Load();
    void Unload();
    bool Init(const Callbacks& cbs, bool bThread, bool bIpv6);
    bool Connect(const char* szHost, uint32_t nPort);
    void Disconnect();
    void Update();
    void Send(const uint8_t* pData, uint32_t nLength, int16_t nType);
    void Dispose();
    void SetTimeout(bool bLong);
    // -- any thread --
    int32_t State() const { return m_nState.load(std::memory_order_acquire); }
    bool Stopping() const { return m_bStop.load(std::memory_order_acquire); }

private:
    bool OnServiceThread() const { return m_bThreadRunning && std::this_thread::get_id() == m_threadId; }
    void ServiceLoop();
    // Flushes queued sends and takes pending events; the lock must be held.
    void PumpLocked(std::vector<Event>& events);
    void Report(std::vector<Event>& events, const Callbacks& cbs);
    void DestroyHostLocked();
    void ApplyTimeoutLocked();
    void DropQueuedSends();
    // Wakes the service thread out of its wait (a send, a disconnect, a stop).
    void Wake();
    // Sleeps until the socket has data, Wake is called, or ENet's next timer is due.
    void WaitForWork(int nSocket, int nWaitMs);
    // Sets the service thread's timer to fire nDelayMs from now; with bEarlierOnly, only when
    // that is sooner than what is already set. The lock must be held.
    void ArmTimerLocked(uint32_t nDelayMs, bool bEarlierOnly);
    // A send straight from the caller's thread, when the host is free: false leaves it to the queue.
    bool TrySendDirect(ENetPacket* pPacket);

    mutable std::mutex m_mutex;  // guards everything below but the atomics and the send queue
    int m_nWakeFd = -1;          // eventfd the service thread waits on beside the socket
    int m_nTimerFd = -1;         // timerfd for ENet's next resend or ping, so a send need not wake the thread
    int64_t m_nTimerDueMs = 0;   // monotonic ms the timer is set for; guarded by m_mutex
    std::atomic<bool> m_bWakePending{false};  // a wake is already written and not yet read
    std::mutex m_sendMutex;                   // guards m_sends only: a send never waits for a service pass
    std::vector<ENetPacket*> m_sends;         // made by Send, handed to ENet by the next pass
    std::vector<ENetPacket*> m_sending;       // service side of the swap (keeps its capacity)
    bool m_bLoaded = false;
    Callbacks m_cbs;
    bool m_bThreadMode = true;
    bool m_bIpv6 = false;
    bool m_bLongTimeout = false;
    ENetHost* m_pHost = nullptr;  // touched only under m_mutex
    ENetPeer* m_pPeer = nullptr;
    RaknetConnectWatch m_watch;  // guarded by m_mutex
    bool m_bDisconnectAsked = false;
    bool m_bLocalClose = false;  // we closed the link: its loss is not reported
    std::thread m_thread;
    std::thread::id m_threadId;
    bool m_bThreadRunning = false;
    std::atomic<bool> m_bStop{false};
    std::atomic<int32_t> m_nState{RAKNET_STATE_NONE};
};

Module& TheModule() {
    // Never destroyed: a service thread may still be running while static destructors run.
    static Module* s_pModule = new Module();
    return *s_pModule;
}

void Module::Load() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bLoaded) return;
    // The link's steady traffic then takes nothing from the heap (see RaknetMemory.h).
    if (!Raknet_EnetMemoryInstalled()) Platform::Debug::LogError("Raknet: ENet's block pool is not installed, ENet uses the heap");
    if (enet_initialize() != 0) {
        Platform::Debug::LogError("Raknet: enet_initialize failed");
        return;
    }
    if (m_nWakeFd < 0) m_nWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_nWakeFd < 0) Platform::Debug::LogError("Raknet: eventfd failed, the service thread polls every pass");
    if (m_nTimerFd < 0) m_nTimerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_nTimerFd < 0) Platform::Debug::LogError("Raknet: timerfd failed, every send wakes the service thread");
    m_sends.reserve(kSendQueueReserve);
    m_sending.reserve(kSendQueueReserve);
    m_bLoaded = true;
}

void Module::Wake() {
    if (m_nWakeFd < 0) return;
    // One pending wake is enough: the thread reads the counter before it looks at the queue.
    if (m_bWakePending.exchange(true, std::memory_order_acq_rel)) return;
    const uint64_t nOne = 1;
    if (::write(m_nWakeFd, &nOne, sizeof(nOne)) < 0 && errno != EAGAIN) {
        m_bWakePending.store(false, std::memory_order_release);
    }
}

namespace {
int64_t MonotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

void Module::ArmTimerLocked(uint32_t nDelayMs, bool bEarlierOnly) {
    if (m_nTimerFd < 0) return;
    const int64_t nDue = MonotonicMs() + nDelayMs;
    if (bEarlierOnly && m_nTimerDueMs != 0 && m_nTimerDueMs <= nDue) return;
    m_nTimerDueMs = nDue;
    itimerspec spec{};
    // Absolute, and never zero: a zero value would disarm the timer instead of firing it.
    spec.it_value.tv_sec = static_cast<time_t>(nDue / 1000);
    spec.it_value.tv_nsec = static_cast<long>((nDue % 1000) * 1000000);
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    ::timerfd_settime(m_nTimerFd, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void Module::WaitForWork(int nSocket, int nWaitMs) {
    pollfd fds[3];
    nfds_t nCount = 0;
    if (nSocket >= 0) fds[nCount++] = {nSocket, POLLIN, 0};
    if (m_nWakeFd >= 0) fds[nCount++] = {m_nWakeFd, POLLIN, 0};
    if (m_nTimerFd >= 0) fds[nCount++] = {m_nTimerFd, POLLIN, 0};
    if (nCount == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    // With the timer, a send made straight from another thread moves the deadline without a
    // wake-up; the poll's own time-out is then only a backstop.
    const int nTimeoutMs = m_nTimerFd >= 0 ? static_cast<int>(kRaknetIdleWaitMs) : nWaitMs;
    if (::poll(fds, nCount, nTimeoutMs) <= 0) return;
    uint64_t nValue = 0;
    if (m_nTimerFd >= 0) {
        while (::read(m_nTimerFd, &nValue, sizeof(nValue)) > 0) {
        }
    }
    if (m_nWakeFd >= 0) {
        // Drained first, cleared after: a wake written in between is then either read here with
        // its send already queued for the coming pass, or left pending and written again. The
        // other order could swallow a wake and leave the flag set, so the next send wrote none
        // and waited for the time-out.
        while (::read(m_nWakeFd, &nValue, sizeof(nValue)) > 0) {
        }
        m_bWakePending.store(false, std::memory_order_release);
    }
}

bool Module::TrySendDirect(ENetPacket* pPacket) {
    if (!m_bThreadMode || m_nTimerFd < 0 || OnServiceThread()) return false;
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || m_pHost == nullptr || m_pPeer == nullptr || State() != RAKNET_STATE_CONNECTED) return false;
    {
        // Sends already queued go first: the link is ordered.
        std::lock_guard<std::mutex> sendLock(m_sendMutex);
        if (!m_sends.empty()) return false;
    }
    if (enet_peer_send(m_pPeer, 0, pPacket) != 0) {
        enet_packet_destroy(pPacket);
        Platform::Debug::LogError("Raknet: enet_peer_send failed, packet dropped");
        return true;
    }
    m_watch.BeforeService(m_pPeer);
    enet_host_flush(m_pHost);
    m_watch.BeforeService(m_pPeer);
    // The service thread sleeps on; its timer is brought forward when this send's resend is due sooner.
    ArmTimerLocked(m_watch.NextServiceDelay(m_pPeer), true);
    return true;
}

void Module::DropQueuedSends() {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    for (ENetPacket* pPacket : m_sends) enet_packet_destroy(pPacket);
    m_sends.clear();
}

void Module::Unload() {
    Dispose();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bLoaded) return;
    enet_deinitialize();
    m_bLoaded = false;
}

bool Module::Init(const Callbacks& cbs, bool bThread, bool bIpv6) {
    if (OnServiceThread()) {
        Platform::Debug::LogError("Raknet_Init called from the module's own thread");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bLoaded) {
        Platform::Debug::LogError("Raknet_Init: module not loaded");
        return false;
    }
    m_cbs = cbs;
    m_bThreadMode = bThread;
    m_bIpv6 = bIpv6;
    return true;
}

void Module::ApplyTimeoutLocked() {
    if (m_pPeer == nullptr) return;
    // ENet's own defaults wait up to 30 s; a battle wants to notice a dead link sooner.
    if (m_bLongTimeout) {
        enet_peer_timeout(m_pPeer, 32, 10000, 30000);
    } else {
        enet_peer_timeout(m_pPeer, 32, 5000, 10000);
    }
}

bool Module::Connect(const char* szHost, uint32_t nPort) {
    const int32_t nState = State();
    if (nState == RAKNET_STATE_CONNECTING || nState == RAKNET_STATE_CONNECTED) return false;
    if (OnServiceThread()) {
        Platform::Debug::LogError("Raknet_Connect called from the module's own thread");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_bLoaded || m_cbs.cbRead == nullptr) {
            Platform::Debug::LogError("Raknet_Connect: module not loaded or not initialised");
            return false;
        }
        if (m_bIpv6) {
            // The ENet build we carry speaks IPv4 only; failing here reports a connect failure.
            Platform::Debug::LogError("Raknet_Connect: IPv6 is not supported by this transport");
            return false;
        }
        if (szHost == nullptr || nPort == 0 || nPort > 65535) {
            Platform::Debug::LogError("Raknet_Connect: bad address");
            return false;
        }
    }
    // A previous link that failed or was lost: forget it before making the new one.
    Dispose();

    ENetAddress address{};
    if (enet_address_set_host_ip(&address, szHost) != 0) {
        Platform::Debug::LogError(std::string("Raknet_Connect: not a numeric address: ") + szHost);
        return false;
    }
    address.port = static_cast<enet_uint16>(nPort);

    std::lock_guard<std::mutex> lock(m_mutex);
    m_pHost = enet_host_create(nullptr, 1, 1, 0, 0);
    if (m_pHost == nullptr) {
        Platform::Debug::LogError("Raknet_Connect: enet_host_create failed");
        return false;
    }
    m_pPeer = enet_host_connect(m_pHost, &address, 1, 0);
    if (m_pPeer == nullptr) {
        Platform::Debug::LogError("Raknet_Connect: enet_host_connect failed");
        DestroyHostLocked();
        return false;
    }
    ApplyTimeoutLocked();
    m_watch.Reset();
    DropQueuedSends();
    m_bDisconnectAsked = false;
    m_bLocalClose = false;
    m_bStop.store(false, std::memory_order_release);
    m_nState.store(RAKNET_STATE_CONNECTING, std::memory_order_release);
    if (m_bThreadMode) {
        m_bThreadRunning = true;
        m_thread = std::thread([this] { ServiceLoop(); });
        m_threadId = m_thread.get_id();
    }
    return true;
}

void Module::Disconnect() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pPeer == nullptr) return;
    const int32_t nState = State();
    if (nState != RAKNET_STATE_CONNECTED && nState != RAKNET_STATE_CONNECTING) return;
    m_bDisconnectAsked = true;
    m_bLocalClose = true;
    m_nState.store(RAKNET_STATE_DISCONNECT, std::memory_order_release);
    Wake();
}

void Module::Send(const uint8_t* pData, uint32_t nLength, int16_t nType) {
    if (State() != RAKNET_STATE_CONNECTED) {
        Platform::Debug::LogError("Raknet_SendMsg: not connected, packet dropped");
        return;
    }
    if (pData == nullptr && nLength != 0) return;
    // Reliable classes become ENet's reliable channel traffic (ordered within the one channel);
    // unreliable ones go sequenced (1) or unsequenced (0). The packet is made here, the body's
    // only copy, and the service thread just hands it to the peer.
    enet_uint32 nFlags = 0;
    if (nType >= 2) {
        nFlags = ENET_PACKET_FLAG_RELIABLE;
    } else if (nType == 0) {
        nFlags = ENET_PACKET_FLAG_UNSEQUENCED;
    }
    ENetPacket* pPacket = enet_packet_create(pData, nLength, nFlags);
    if (pPacket == nullptr) {
        Platform::Debug::LogError("Raknet_SendMsg: enet_packet_create failed, packet dropped");
        return;
    }
    // On the caller's thread when the host is free: the packet leaves now and the service
    // thread is not woken, so a round trip costs one wake-up (the reply's), as with ENet alone.
    if (TrySendDirect(pPacket)) return;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_sends.push_back(pPacket);
    }
    Wake();
}

void Module::PumpLocked(std::vector<Event>& events) {
    if (m_pHost == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        m_sending.swap(m_sends);
    }
    const bool bCanSend = m_pPeer != nullptr && State() == RAKNET_STATE_CONNECTED;
    for (ENetPacket* pPacket : m_sending) {
        if (!bCanSend) {
            enet_packet_destroy(pPacket);
        } else if (enet_peer_send(m_pPeer, 0, pPacket) != 0) {
            enet_packet_destroy(pPacket);
            Platform::Debug::LogError("Raknet: enet_peer_send failed, packet dropped");
        }
    }
    m_sending.clear();
    if (m_pPeer != nullptr) m_watch.BeforeService(m_pPeer);
    if (m_bDisconnectAsked && m_pPeer != nullptr) {
        enet_peer_disconnect(m_pPeer, 0);
        m_bDisconnectAsked = false;
    }

    ENetEvent ev;
    int nResult = enet_host_service(m_pHost, &ev, 0);
    while (nResult > 0) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT:
                if (State() == RAKNET_STATE_CONNECTING) {
                    m_watch.OnConnected(ev.peer);
                    m_nState.store(RAKNET_STATE_CONNECTED, std::memory_order_release);
                    events.push_back({Event::Connected, 0, nullptr});
                }
                break;
            case ENET_EVENT_TYPE_DISCONNECT: {
                const int32_t nState = State();
                m_pPeer = nullptr;
                if (m_bLocalClose) {
                    m_nState.store(RAKNET_STATE_DISCONNECT, std::memory_order_release);
                } else if (nState == RAKNET_STATE_CONNECTING) {
                    m_nState.store(RAKNET_STATE_CONNECT_FAIL, std::memory_order_release);
                    events.push_back({Event::ConnectFailed, RAKNET_ERROR_TIMEOUT, nullptr});
                } else {
                    // ENet reports a time-out with data 0; a peer's own close carries what it sent.
                    const bool bTimeout = ev.data == 0;
                    m_nState.store(bTimeout ? RAKNET_STATE_TIMEOUT : RAKNET_STATE_DISCONNECT, std::memory_order_release);
                    events.push_back({Event::Lost, bTimeout ? RAKNET_ERROR_TIMEOUT : RAKNET_ERROR_REMOTE_CLOSE, nullptr});
                }
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE:
                if (m_bLocalClose || State() != RAKNET_STATE_CONNECTED) {
                    enet_packet_destroy(ev.packet);
                } else {
                    m_watch.OnReceived();
                    events.push_back({Event::Packet, 0, ev.packet});
                }
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
        nResult = enet_host_check_events(m_pHost, &ev);
    }
    if (nResult < 0) Platform::Debug::LogError("Raknet: enet_host_service failed");
    // enet_host_service returns with the first event it reads, before it sends the
    // acknowledgements of what it read: left alone they wait for our next send or timer, and the
    // server takes the delay for round-trip time or resends.
    if (m_pHost != nullptr && m_pPeer != nullptr && !enet_list_empty(&m_pPeer->acknowledgements)) {
        enet_host_flush(m_pHost);
    }
}

void Module::Report(std::vector<Event>& events, const Callbacks& cbs) {
    for (Event& ev : events) {
        if (Stopping()) {
            if (ev.pPacket != nullptr) enet_packet_destroy(ev.pPacket);
            continue;
        }
        switch (ev.kind) {
            case Event::Connected:
                if (cbs.cbConnect) cbs.cbConnect();
                break;
            case Event::ConnectFailed:
                if (cbs.cbConnectFail) cbs.cbConnectFail(ev.nError);
                break;
            case Event::Lost:
                if (cbs.cbDisconnect) cbs.cbDisconnect(ev.nError);
                break;
            case Event::Packet: {
                const uint8_t* pData = ev.pPacket->data;
                const size_t nLength = ev.pPacket->dataLength;
                // The peer is outside our control: only a packet whose header states its own
                // length is a battle packet.
                if (nLength < kHeadSize || nLength > 0xFFFF) {
                    Platform::Debug::LogError("Raknet: dropped a packet shorter than its header or too long");
                } else {
                    const uint32_t nHeadLen = static_cast<uint32_t>(pData[0]) | (static_cast<uint32_t>(pData[1]) << 8);
                    const uint16_t nType = static_cast<uint16_t>(pData[2] | (pData[3] << 8));
                    if (nHeadLen != nLength) {
                        Platform::Debug::LogError("Raknet: dropped a packet whose header length differs from its size");
                    } else if (cbs.cbRead) {
                        cbs.cbRead(pData, static_cast<uint32_t>(nLength), nType);
                    }
                }
                enet_packet_destroy(ev.pPacket);
                break;
            }
        }
        ev.pPacket = nullptr;
    }
    events.clear();
}

void Module::ServiceLoop() {
    std::vector<Event> events;
    events.reserve(64);
    while (!Stopping()) {
        Callbacks cbs;
        int nSocket = -1;
        int nWaitMs = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            PumpLocked(events);
            cbs = m_cbs;
            if (m_pHost != nullptr && m_pPeer != nullptr) {
                nSocket = static_cast<int>(m_pHost->socket);
                nWaitMs = static_cast<int>(m_watch.NextServiceDelay(m_pPeer));
            } else {
                nWaitMs = 50;  // link gone: nothing to service, a stop wakes the thread
            }
            ArmTimerLocked(static_cast<uint32_t>(nWaitMs), false);
        }
        // Reported without the lock, so a callback may send, ask the state, or disconnect.
        try {
            Report(events, cbs);
        } catch (...) {
            // Nothing may leave the thread's entry; the callbacks catch their own errors.
            Platform::Debug::LogError("Raknet: a callback raised an error");
            for (Event& ev : events) {
                if (ev.pPacket != nullptr) enet_packet_destroy(ev.pPacket);
            }
            events.clear();
        }
        if (Stopping()) break;
        // A packet is read when it arrives, a send wakes the thread at once, and an idle link
        // sleeps until ENet's next resend or ping.
        WaitForWork(nSocket, nWaitMs);
    }
}

void Module::Update() {
    if (m_bThreadMode) return;
    std::vector<Event> events;
    Callbacks cbs;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        PumpLocked(events);
        cbs = m_cbs;
    }
    Report(events, cbs);
}

void Module::DestroyHostLocked() {
    if (m_pHost == nullptr) return;
    if (m_pPeer != nullptr) {
        // Tell the peer at once: no thread is left to finish a graceful close.
        enet_peer_disconnect_now(m_pPeer, 0);
        m_pPeer = nullptr;
    }
    enet_host_flush(m_pHost);
    enet_host_destroy(m_pHost);
    m_pHost = nullptr;
}

void Module::Dispose() {
    if (OnServiceThread()) {
        Platform::Debug::LogError("Raknet_Dispose called from a callback: the thread stops after it");
        m_bStop.store(true, std::memory_order_release);
        return;
    }
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop.store(true, std::memory_order_release);
        worker = std::move(m_thread);
    }
    Wake();
    if (worker.joinable()) worker.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nWakeFd >= 0) {
        // A wake left unread must not stand for the next link's first send.
        uint64_t nValue = 0;
        while (::read(m_nWakeFd, &nValue, sizeof(nValue)) > 0) {
        }
    }
    m_bWakePending.store(false, std::memory_order_release);
    m_bThreadRunning = false;
    m_threadId = std::thread::id();
    DestroyHostLocked();
    DropQueuedSends();
    m_bDisconnectAsked = false;
    m_bLocalClose = false;
    m_nState.store(RAKNET_STATE_NONE, std::memory_order_release);
    m_bStop.store(false, std::memory_order_release);
}

void Module::SetTimeout(bool bLong) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bLongTimeout = bLong;
    ApplyTimeoutLocked();
}

}  // namespace

void Raknet_LoadModule() { TheModule().Load(); }
void Raknet_UnLoadModule() { TheModule().Unload(); }

bool Raknet_Init(HandleReadCallBack cbRead, OnConnectCallBack cbConnect, OnConnectFailCallBack cbConnectFail,
                 OnDisConnectCallBack cbDisconnect, bool bThread, bool ipv6) {
    return TheModule().Init(Callbacks{cbRead, cbConnect, cbConnectFail, cbDisconnect}, bThread, ipv6);
}

int32_t Raknet_GetConnectState() { return TheModule().State(); }
bool Raknet_Connect(const char* host, uint32_t port) { return TheModule().Connect(host, port); }
void Raknet_Disconnect() { TheModule().Disconnect(); }
void Raknet_UpdateMsg() { TheModule().Update(); }
void Raknet_SendMsg(const uint8_t* data, uint32_t length, int16_t type) { TheModule().Send(data, length, type); }
void Raknet_Dispose() { TheModule().Dispose(); }
void Raknet_SetTimeoutTime(bool bLongTime) { TheModule().SetTimeout(bLongTime); }
bool Raknet_IsStopping() { return TheModule().Stopping(); }
