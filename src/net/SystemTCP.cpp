#include "net/SystemTCP.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <new>
#include <thread>

// asio's fences are fine under ThreadSanitizer in practice; g++ only warns that it cannot see them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtsan"
#endif
#include <asio.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "util/EngineLogger.h"
#include "core/IGameInstance.h"
#include "net/Connection.h"
#include "net/SocketEventHandler.h"

namespace NetDriver {

namespace {
constexpr size_t kSpareWrites = 8;  // written buffers kept for reuse; a burst past it goes back to the heap

// Memory for the operations of the write path: the post from the sender's thread and the write
// it starts. asio recycles operation memory only for its own threads, so every send made from
// the main thread (the heart beat, a request) would otherwise take its post from the heap. Writes
// run one at a time, so two slots cover them; anything else, or larger, goes to the heap. Any
// thread: taken on one thread, given back on another.
class WriteOpMemory {
public:
    void* Allocate(size_t nSize) {
        if (nSize <= kSlotSize) {
            for (Slot& slot : m_slots) {
                if (!slot.bInUse.exchange(true, std::memory_order_acquire)) return slot.bytes;
            }
        }
        return ::operator new(nSize);
    }
    void Deallocate(void* p) {
        for (Slot& slot : m_slots) {
            if (p == slot.bytes) {
                slot.bInUse.store(false, std::memory_order_release);
                return;
            }
        }
        ::operator delete(p);
    }

private:
    static constexpr size_t kSlotSize = 512;
    struct Slot {
        alignas(std::max_align_t) unsigned char bytes[kSlotSize];
        std::atomic<bool> bInUse{false};
    };
    std::array<Slot, 2> m_slots;
};

template <class T>
struct WriteOpAllocator {
    using value_type = T;
    WriteOpMemory* pMemory;
    explicit WriteOpAllocator(WriteOpMemory* p) : pMemory(p) {}
    template <class U>
    WriteOpAllocator(const WriteOpAllocator<U>& other) : pMemory(other.pMemory) {}
    T* allocate(size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "the slots are aligned as malloc's");
        return static_cast<T*>(pMemory->Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) { pMemory->Deallocate(p); }
    template <class U>
    bool operator==(const WriteOpAllocator<U>& other) const { return pMemory == other.pMemory; }
    template <class U>
    bool operator!=(const WriteOpAllocator<U>& other) const { return pMemory != other.pMemory; }
};
}  // namespace

// One connect's I/O: the platform socket, its io_context and the thread running it, and the
// write queue. Completion handlers hold a raw pointer: the owner joins the thread before the
// link goes, so no handler outlives it.
struct SystemTCP::Link {
    // Before the io_context: operations still queued when it goes give their memory back here.
    WriteOpMemory writeOpMemory;
    asio::io_context io;
    asio::ip::tcp::socket sock{io};
    std::thread thread;
    std::mutex writeMutex;
    std::deque<std::vector<uint8_t>> writes;  // front is in flight while `writing`
    std::vector<std::vector<uint8_t>> spare;  // written buffers, for the next sends to fill (at most kSpareWrites)
    bool writing = false;
};

SystemTCP::SystemTCP() = default;

SystemTCP::~SystemTCP() { ClearSocket(); }

SocketEventHandler* SystemTCP::Handler() const {
    Connection* pContext = Context();
    return pContext != nullptr ? pContext->EventHandler() : nullptr;
}

bool SystemTCP::CasState(SOCKET_STATUS from, SOCKET_STATUS to) {
    int expected = static_cast<int>(from);
    return m_mState.compare_exchange_strong(expected, static_cast<int>(to), std::memory_order_acq_rel);
}

SocketErrorType SystemTCP::KindOf(const std::error_code& ec) {
    switch (ec.value()) {
        case ECONNREFUSED: return SocketErrorType::ConnectionRefused;
        case ECONNRESET: return SocketErrorType::ConnectionReset;
        case ECONNABORTED: return SocketErrorType::ConnectionAborted;
        case ENETUNREACH:
        case EHOSTUNREACH: return SocketErrorType::ConnectionNetworkUnreachable;
        case ENOTSOCK: return SocketErrorType::SocketException;
        default: return SocketErrorType::ConnectionUnknow;
    }
}

bool SystemTCP::Connect(const std::string& host, int port) {
    if (Isconnecting()) {
        MLOG_ERROR("TCP Connecting!!!");
        return false;
    }
    if (Isconnected(true)) {
        MLOG_ERROR("TCP Already Connected!!!");
        return false;
    }
    if (host.empty()) {
        MLOG_ERROR("System Connect Host Is IsNullOrEmpty!!!");
        return false;
    }
    std::string strAddress;
    bool bIPv6 = false;
    if (!Domain2IP(host, strAddress, bIPv6)) {
        MLOG_ERROR("SystemTCP Socket.Domain2IP Fail.");
        if (SocketEventHandler* pHandler = Handler()) {
            pHandler->OnConnectFail(SocketErrorType::ConnectionUnknow);
        }
        return false;
    }
    ClearSocket();

    // A connect that cannot even start is reported as a connect failure, so the connection's
    // reconnect logic runs instead of the state staying Connecting for ever.
    auto failStart = [this](const std::string& strWhat, const std::error_code& ec) {
        MLOG_ERROR_FMT(strWhat, ec.message());
        if (ec == std::errc::permission_denied) {
            MLOG_ERROR("AccessDenied!");
        }
        m_mState.store(static_cast<int>(SOCKET_STATUS::NONE), std::memory_order_release);
        if (SocketEventHandler* pHandler = Handler()) {
            pHandler->OnConnectFail(SocketErrorType::ConnectionUnknow);
        }
        return false;
    };

    auto link = std::make_shared<Link>();
    std::error_code ec;
    const asio::ip::address address = asio::ip::make_address(strAddress, ec);
    if (ec || port <= 0 || port > 65535) {
        return failStart("socket create failed {0}", ec ? ec : std::make_error_code(std::errc::invalid_argument));
    }
    link->sock.open(bIPv6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), ec);
    if (ec) {
        return failStart("socket create failed {0}", ec);
    }
    const asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(port));

    const uint64_t nAttempt = m_nAttempt.fetch_add(1, std::memory_order_acq_rel) + 1;
    m_bConnectedFlag.store(false, std::memory_order_release);
    m_mState.store(static_cast<int>(SOCKET_STATUS::CONNECTING), std::memory_order_release);
    if (SocketEventHandler* pHandler = Handler()) {
        pHandler->OnStartConnect();
    }
    Link* pLink = link.get();
    link->sock.async_connect(endpoint, [this, pLink, nAttempt](const std::error_code& e) { ProcessConnect(pLink, nAttempt, e); });
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        m_link = link;
    }
    try {
        link->thread = std::thread([link] {
            try {
                link->io.run();
            } catch (const std::exception& e) {
                MLOG_ERROR_FMT("SystemTCP I/O thread: {0}", e.what());
            }
        });
    } catch (const std::system_error& e) {
        {
            std::lock_guard<std::mutex> lock(m_linkMutex);
            m_link.reset();
        }
        m_nAttempt.fetch_add(1, std::memory_order_acq_rel);
        return failStart("socket connectasync failed {0}", e.code());
    }

    Engine::TimerManager* pTimers = Engine::IGameInstance::Installed() ? Engine::IGameInstance::Installed()->GetTimerManager() : nullptr;
    if (pTimers != nullptr) {
        m_bOwnTimeout = false;
        pTimers->SetTimer(TIMEOUT, Engine::Act<>::Keyed(this, nAttempt, [this, nAttempt] { ConnectTimeOutCallBack(nAttempt); }),
                          m_timerOwner.Token());
    } else {
        m_bOwnTimeout = true;
        m_fTimeoutLeft = TIMEOUT;
    }
    return true;
}

void SystemTCP::OnUpdate(float fElpaseTime) {
    if (!m_bOwnTimeout || !Isconnecting()) {
        return;
    }
    m_fTimeoutLeft -= fElpaseTime;
    if (m_fTimeoutLeft < 0) {
        m_bOwnTimeout = false;
        ConnectTimeOutCallBack(m_nAttempt.load(std::memory_order_acquire));
    }
}

void SystemTCP::ConnectTimeOutCallBack(uint64_t nAttempt) {
    if (!Current(nAttempt)) {
        return;  // a later connect or a close replaced the attempt this timer was armed for
    }
    if (!CasState(SOCKET_STATUS::CONNECTING, SOCKET_STATUS::NONE)) {
        return;  // the completion won the race
    }
    if (SocketEventHandler* pHandler = Handler()) {
        pHandler->OnTimeout(SocketErrorType::ConnectTimeout);
    }
    ClearSocket();
}

void SystemTCP::ProcessConnect(Link* pLink, uint64_t nAttempt, const std::error_code& ec) {
    if (!Current(nAttempt) || ec == asio::error::operation_aborted) {
        return;
    }
    if (ec) {
        _OnSocketError(ec);
        return;
    }
    if (m_Buffer.empty()) {
        m_Buffer.resize(static_cast<size_t>(bufferLength));
    }
    if (!CasState(SOCKET_STATUS::CONNECTING, SOCKET_STATUS::CONNECTED)) {
        return;  // the time-out won the race; its close follows
    }
    m_bConnectedFlag.store(true, std::memory_order_release);
    if (SocketEventHandler* pHandler = Handler()) {
        pHandler->OnConnected();
    }
    std::error_code ignored;
    pLink->sock.set_option(asio::ip::tcp::no_delay(true), ignored);
    StartReceive(pLink, nAttempt);
}

void SystemTCP::StartReceive(Link* pLink, uint64_t nAttempt) {
    if (!Current(nAttempt)) {
        return;
    }
    pLink->sock.async_read_some(asio::buffer(m_Buffer.data(), m_Buffer.size()),
                                [this, pLink, nAttempt](const std::error_code& ec, size_t n) { ProcessReceive(pLink, nAttempt, ec, n); });
}

void SystemTCP::ProcessReceive(Link* pLink, uint64_t nAttempt, const std::error_code& ec, size_t nBytes) {
    if (!Current(nAttempt) || ec == asio::error::operation_aborted) {
        return;
    }
    if (ec == asio::error::eof || (!ec && nBytes == 0)) {
        m_bConnectedFlag.store(false, std::memory_order_release);
        if (SocketEventHandler* pHandler = Handler()) {
            pHandler->OnDisconnect(SocketErrorType::RemoteClose);
        }
        return;
    }
    if (ec) {
        m_bConnectedFlag.store(false, std::memory_order_release);
        _OnSocketError(ec);
        return;  // no further receive
    }
    if (Connection* pContext = Context()) {
        pContext->ReceiveBytes(static_cast<int64_t>(nBytes));
    }
    if (SocketEventHandler* pHandler = Handler()) {
        pHandler->OnRead(m_Buffer.data(), 0, static_cast<int>(nBytes));
    }
    StartReceive(pLink, nAttempt);
}

void SystemTCP::_OnSocketError(const std::error_code& ec) {
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
        return;
    }
    const bool bTimedOut = ec == asio::error::timed_out;
    const SocketErrorType kind = KindOf(ec);
    SocketEventHandler* pHandler = Handler();
    if (CasState(SOCKET_STATUS::CONNECTING, SOCKET_STATUS::NONE)) {
        if (pHandler != nullptr) {
            if (bTimedOut) {
                pHandler->OnTimeout(SocketErrorType::ConnectTimeout);
            } else {
                pHandler->OnConnectFail(kind);
            }
        }
        return;
    }
    if (pHandler == nullptr) {
        return;
    }
    if (bTimedOut) {
        pHandler->OnTimeout(SocketErrorType::ReceriveTimeout);
        return;
    }
    if (State() == SOCKET_STATUS::CLOSED) {
        return;
    }
    if (kind == SocketErrorType::SocketException) {
        pHandler->OnSocketException();
    } else {
        pHandler->OnConnectFail(kind);
    }
}

bool SystemTCP::Send(const uint8_t* bytes, int length, PacketReliability) {
    std::shared_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        link = m_link;
    }
    if (!link || bytes == nullptr || length <= 0 || State() != SOCKET_STATUS::CONNECTED ||
        !m_bConnectedFlag.load(std::memory_order_acquire)) {
        return false;
    }
    if (length > bufferLength) {
        MLOG_ERROR("BeginSend is out of range");
        return false;
    }
    if (Connection* pContext = Context()) {
        pContext->SendBytes(length);
    }
    const uint64_t nAttempt = m_nAttempt.load(std::memory_order_acquire);
    bool bStart = false;
    {
        std::lock_guard<std::mutex> lock(link->writeMutex);
        // Into a buffer that has been written already: the heart beat and the lobby's requests
        // then take nothing from the heap once the link has carried a few.
        if (link->spare.empty()) {
            link->writes.emplace_back(bytes, bytes + length);
        } else {
            link->writes.push_back(std::move(link->spare.back()));
            link->spare.pop_back();
            link->writes.back().assign(bytes, bytes + length);
        }
        if (!link->writing) {
            link->writing = true;
            bStart = true;
        }
    }
    if (bStart) {
        Link* pLink = link.get();
        asio::post(link->io, asio::bind_allocator(WriteOpAllocator<void>(&pLink->writeOpMemory),
                                                  [this, pLink, nAttempt] { DoWrite(pLink, nAttempt); }));
    }
    return true;
}

void SystemTCP::DoWrite(Link* pLink, uint64_t nAttempt) {
    const std::vector<uint8_t>* pFront = nullptr;
    {
        std::lock_guard<std::mutex> lock(pLink->writeMutex);
        if (pLink->writes.empty() || !Current(nAttempt)) {
            pLink->writing = false;
            return;
        }
        pFront = &pLink->writes.front();  // deque growth at the back never moves the front
    }
    const WriteOpAllocator<void> alloc(&pLink->writeOpMemory);
    asio::async_write(pLink->sock, asio::buffer(*pFront), asio::bind_allocator(alloc, [this, pLink, nAttempt](const std::error_code& ec, size_t) {
        bool bMore = false;
        {
            std::lock_guard<std::mutex> lock(pLink->writeMutex);
            if (!pLink->writes.empty()) {
                if (pLink->spare.size() < kSpareWrites) pLink->spare.push_back(std::move(pLink->writes.front()));
                pLink->writes.pop_front();
            }
            if (ec) {
                pLink->writes.clear();
            }
            bMore = !pLink->writes.empty();
            pLink->writing = bMore;
        }
        if (ec && ec != asio::error::operation_aborted && Current(nAttempt)) {
            MLOG_ERROR_FMT("SystemTCP send failed {0}", ec.message());
            if (SocketEventHandler* pHandler = Handler()) {
                pHandler->OnSocketException();
            }
            return;
        }
        if (bMore) {
            DoWrite(pLink, nAttempt);
        }
    }));
}

bool SystemTCP::Isconnected(bool bPrecise) {
    std::shared_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        link = m_link;
    }
    if (!link) {
        return false;
    }
    const bool bFlag = State() == SOCKET_STATUS::CONNECTED && m_bConnectedFlag.load(std::memory_order_acquire);
    if (!bFlag || !bPrecise) {
        return bFlag;
    }
    // Readable with nothing to read means the peer has closed.
    pollfd pfd{};
    pfd.fd = link->sock.native_handle();
    pfd.events = POLLIN;
    const int rc = ::poll(&pfd, 1, 1);
    if (rc < 0) {
        MLOG_ERROR_FMT("SystemTCP Isconnected poll failed {0}", errno);
        return false;
    }
    if (rc > 0 && (pfd.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        int nAvailable = 0;
        if (::ioctl(pfd.fd, FIONREAD, &nAvailable) < 0) {
            return false;
        }
        return nAvailable > 0;
    }
    return true;
}

void SystemTCP::ClearSocket() {
    std::shared_ptr<Link> link;
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        link = std::move(m_link);
        m_link.reset();
    }
    if (!link) {
        return;
    }
    m_nAttempt.fetch_add(1, std::memory_order_acq_rel);  // every pending completion is now stale
    m_bConnectedFlag.store(false, std::memory_order_release);
    Link* pLink = link.get();
    asio::post(link->io, [pLink] {
        std::error_code ignored;
        pLink->sock.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        pLink->sock.close(ignored);
    });
    if (link->thread.joinable()) {
        if (link->thread.get_id() == std::this_thread::get_id()) {
            link->thread.detach();  // closing from inside a completion: the thread ends by itself
        } else {
            link->thread.join();
        }
    }
}

void SystemTCP::Clear() {
    m_mState.store(static_cast<int>(SOCKET_STATUS::CLOSED), std::memory_order_release);
    ClearSocket();
}

void SystemTCP::Dispose() {
    Clear();
    SetContext(nullptr);
}

}  // namespace NetDriver
