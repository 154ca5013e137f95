/*
 * Passes datagrams between a client and a target through two loopback sockets and one worker
 * thread, losing, delaying or doubling some by rolls of a seeded generator. Start binds both
 * sockets and learns the front port before the thread begins. Loop polls both sockets, puts what
 * arrives through route, and sends held datagrams once they are due. Stop joins the thread before
 * closing the sockets, so the thread never polls a closed descriptor. The counters are atomic
 * because other threads may read them while the relay runs.
 */
#include "support/UdpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace TestSupport {

namespace {

// Port 0 lets the system pick a free port. Returns -1 on failure, with no socket left open.
int BindLoopback(uint16_t nPort) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(nPort);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Owns a copy of the bytes, because the receive buffer is reused for the next datagram.
struct Held {
    std::chrono::steady_clock::time_point due;
    bool bToTarget;
    std::vector<uint8_t> bytes;
};

}  // namespace

UdpRelay::~UdpRelay() { Stop(); }

// Needs a stopped relay: assigning to a std::thread that is still joinable terminates the program.
bool UdpRelay::Start(uint16_t nTargetPort, const Options& options) {
    m_options = options;
    m_nTarget = nTargetPort;
    m_nFront = BindLoopback(0);
    m_nBack = BindLoopback(0);
    if (m_nFront < 0 || m_nBack < 0) {
        Stop();
        return false;
    }
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    ::getsockname(m_nFront, reinterpret_cast<sockaddr*>(&addr), &len);
    m_nPort = ntohs(addr.sin_port);
    m_bStop = false;
    m_thread = std::thread([this] { Loop(); });
    return true;
}

// A second call finds nothing to join or close. Datagrams still held back are discarded with the
// thread's locals.
void UdpRelay::Stop() {
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_nFront >= 0) ::close(m_nFront);
    if (m_nBack >= 0) ::close(m_nBack);
    m_nFront = m_nBack = -1;
}

void UdpRelay::Loop() {
    std::mt19937 rng(m_options.nSeed);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    // The distribution needs its upper bound to be at least 1, so a maximum of 0 or less becomes 1
    // ms.
    std::uniform_int_distribution<int> delay(1, m_options.nMaxDelayMs > 0 ? m_options.nMaxDelayMs : 1);
    sockaddr_in client{};
    bool bHaveClient = false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(m_nTarget);
    std::vector<Held> held;
    std::vector<uint8_t> buf(65536);

    auto forward = [&](bool bToTarget, const uint8_t* p, size_t n) {
        if (bToTarget) {
            ::sendto(m_nBack, p, n, 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target));
        } else if (bHaveClient) {
            ::sendto(m_nFront, p, n, 0, reinterpret_cast<const sockaddr*>(&client), sizeof(client));
        }
        ++m_nForwarded;
    };
    // Each share applies to what the earlier steps let through: with the defaults, about 20 of 100
    // datagrams are dropped and about 8 of the other 80 held back. The hook comes first and uses
    // no random number.
    auto route = [&](bool bToTarget, size_t n) {
        if (m_options.fnDrop && m_options.fnDrop(bToTarget, buf.data(), n)) {
            ++m_nDropped;
            return;
        }
        if (share(rng) < m_options.fDropShare) {
            ++m_nDropped;
            return;
        }
        // The copy is queued and the original goes on to the delay roll, so both may be held, each
        // with its own delay.
        if (share(rng) < m_options.fDuplicateShare) {
            ++m_nDuplicated;
            held.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delay(rng)), bToTarget,
                            std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(n))});
        }
        if (share(rng) < m_options.fDelayShare) {
            held.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delay(rng)), bToTarget,
                            std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(n))});
            return;
        }
        forward(bToTarget, buf.data(), n);
    };

    while (!m_bStop) {
        // The 1 ms time-out bounds the wait on idle sockets, so due datagrams and the stop flag
        // are noticed soon.
        pollfd fds[2] = {{m_nFront, POLLIN, 0}, {m_nBack, POLLIN, 0}};
        ::poll(fds, 2, 1);
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            const ssize_t n = ::recvfrom(m_nFront, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) {
                // The latest sender becomes the client, and replies go to its address from then
                // on.
                client = from;
                bHaveClient = true;
                route(true, static_cast<size_t>(n));
            }
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t n = ::recvfrom(m_nBack, buf.data(), buf.size(), 0, nullptr, nullptr);
            if (n > 0) route(false, static_cast<size_t>(n));
        }
        const auto now = std::chrono::steady_clock::now();
        for (size_t i = 0; i < held.size();) {
            if (held[i].due <= now) {
                forward(held[i].bToTarget, held[i].bytes.data(), held[i].bytes.size());
                // Fills the gap with the last entry. The index stays put so that the moved entry
                // is checked too.
                held[i] = std::move(held.back());
                held.pop_back();
            } else {
                ++i;
            }
        }
    }
}

}  // namespace TestSupport
