// Round trip of 64-byte-class messages against one echo peer process: a raw UDP echo, a plain
// ENet echo (the client servicing its own host), and the client's whole battle stack
// (BattleConnection + RakNetUDP + handler + factories, the module in thread mode as the client
// runs it). One iteration makes one round trip of each kind, so the three are interleaved and
// share whatever the machine is doing.
// The stack's main thread sleeps in Connection::WaitForReceive between Ticks, woken by the
// service thread's enqueue; in the program the frame does not wait, and a reply waits for the
// next Tick instead. Run once against an echo process and once against an echo thread.
// Goal: the stack's p50 at most 1.25 x and its p99 at most 1.3 x the plain ENet echo's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/TimerManager.h"
#include "messages/BattleMsg.h"
#include "messages/MsgAction.h"
#include "messages/ReceiveHandlers.h"
#include "net/BattleConnection.h"
#include "battle/BattleNetClasses.h"
#include "platform/bs/RaknetPlugins.h"
#include "platform/bs/RaknetResend.h"
#include "support/BattleLossRun.h"
#include "ui/UIClient.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kMessageSize = 64;

struct EchoPorts {
    uint16_t nUdp = 0;
    uint16_t nEnet = 0;
};

// The echo peer's two sockets: a UDP socket and an ENet host, both on loopback.
struct EchoEnds {
    int nUdp = -1;
    ENetHost* pHost = nullptr;
    EchoPorts ports;
};

EchoEnds OpenEcho() {
    EchoEnds e;
    e.nUdp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(e.nUdp, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(e.nUdp, reinterpret_cast<sockaddr*>(&addr), &len);
    enet_initialize();
    ENetAddress ea{};
    enet_address_set_host_ip(&ea, "127.0.0.1");
    ea.port = 0;
    e.pHost = enet_host_create(&ea, 4, 1, 0, 0);
    ENetAddress bound{};
    enet_socket_get_address(e.pHost->socket, &bound);
    e.ports = EchoPorts{ntohs(addr.sin_port), bound.port};
    return e;
}

// Answers every UDP datagram and every ENet packet with the same bytes, at once, until nEndIn
// becomes readable (its write end closed); then closes both sockets.
void ServeEcho(EchoEnds& e, int nEndIn) {
    ENetHost* host = e.pHost;
    std::vector<uint8_t> buf(65536);
    for (;;) {
        pollfd fds[3] = {{e.nUdp, POLLIN, 0}, {static_cast<int>(host->socket), POLLIN, 0}, {nEndIn, POLLIN, 0}};
        ::poll(fds, 3, 5);
        if (fds[2].revents != 0) break;  // the bench ended
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t fl = sizeof(from);
            const ssize_t n = ::recvfrom(e.nUdp, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n > 0) ::sendto(e.nUdp, buf.data(), static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), fl);
        }
        for (size_t i = 0; i < host->peerCount; ++i) Raknet_BoundResendDelay(&host->peers[i]);
        ENetEvent ev;
        while (enet_host_service(host, &ev, 0) > 0) {
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                ENetPacket* p = enet_packet_create(ev.packet->data, ev.packet->dataLength, ev.packet->flags & ENET_PACKET_FLAG_RELIABLE);
                if (enet_peer_send(ev.peer, 0, p) != 0) enet_packet_destroy(p);
                enet_packet_destroy(ev.packet);
            }
        }
        enet_host_flush(host);
    }
    enet_host_destroy(host);
    ::close(e.nUdp);
}

// The echo peer as a process of its own (the battle server is one).
[[noreturn]] void EchoChild(int nPortsOut, int nEndIn) {
    EchoEnds e = OpenEcho();
    if (::write(nPortsOut, &e.ports, sizeof(e.ports)) != sizeof(e.ports)) _exit(1);
    ::close(nPortsOut);
    ServeEcho(e, nEndIn);
    _exit(0);
}

struct Samples {
    std::vector<double> us;
    void Add(Clock::time_point t0) { us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count()); }
    double P(double p) const { return TestSupport::Percentile(us, p); }
    double Mean() const {
        double s = 0;
        for (double v : us) s += v;
        return us.empty() ? 0 : s / static_cast<double>(us.size());
    }
};

EchoPorts g_ports;  // the echo process's

// Argument 0: the echo peer is a process of its own. 1: it is a thread of this process, as a
// test's server end is (the in-process BattlePeer and UdpRelay), sharing this process's scheduling.
void BM_BattleLinkRoundTrip(benchmark::State& state) {
    const bool bEchoThread = state.range(0) == 1;
    EchoPorts ports = g_ports;
    int endPipe[2] = {-1, -1};
    std::thread echoThread;
    if (bEchoThread) {
        if (::pipe(endPipe) != 0) {
            state.SkipWithError("no pipe for the echo thread");
            return;
        }
        auto pEnds = std::make_shared<EchoEnds>(OpenEcho());
        ports = pEnds->ports;
        echoThread = std::thread([pEnds, nEndIn = endPipe[0]] { ServeEcho(*pEnds, nEndIn); });
    }
    // Raw UDP.
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(ports.nUdp);
    ::connect(udp, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    const timeval recvLimit{2, 0};  // a lost datagram ends the run instead of blocking it
    ::setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &recvLimit, sizeof(recvLimit));

    // Plain ENet.
    enet_initialize();
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress ea{};
    enet_address_set_host_ip(&ea, "127.0.0.1");
    ea.port = ports.nEnet;
    ENetPeer* peer = enet_host_connect(client, &ea, 1, 0);
    ENetEvent ev;
    bool bUp = false;
    for (int i = 0; i < 500 && !bUp; ++i) bUp = enet_host_service(client, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT;

    // The client's battle stack.
    NetDriver::RegisterBattleNetClasses();
    Raknet_LoadModule();
    Engine::TimerManager timers;
    NetDriver::BattleConnection::SetTimerManagerForTest(&timers);
    auto conn = std::make_unique<NetDriver::BattleConnection>(nullptr);
    conn->Init("RakNetUDP", "BattleSocketEventHandler", "GameBattleSocketReceiverFactory", "GameBattleSocketSenderFactory",
               "BattleHeartBeat");
    conn->PostInit();
    conn->ChangeAddr("127.0.0.1", ports.nEnet);
    conn->Connect();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (conn->GetState() != NetDriver::ConnectionState::Connected && Clock::now() < deadline) {
        timers.Tick(0.016f);
        conn->Tick(0.016f);
    }
    uint32_t nGot = 0;
    GameMsg::ReceiveHandlers<GameMsg::MsgActionRecv>::Set([&](GameMsg::MsgActionRecv& r) { nGot = r.msg.DwData; });
    if (!bUp || conn->GetState() != NetDriver::ConnectionState::Connected) {
        state.SkipWithError("the echo peer did not answer");
    }

    std::vector<uint8_t> payload(kMessageSize, 0x5A);
    std::vector<uint8_t> reply(65536);
    Samples raw, plain, stack;
    raw.us.reserve(state.max_iterations);
    plain.us.reserve(state.max_iterations);
    stack.us.reserve(state.max_iterations);
    uint32_t nSeq = 0;
    GameMsg::MsgAction action;
    action.IdUser = 0xFFFFFFF0u;
    action.IdSpirit = 0xFFFFFFF1u;
    action.PosX = 1.5f;
    action.PosY = 2.5f;
    action.PosZ = 3.5f;
    action.Dir = 0xFFFFFF00u;
    action.DwData2 = 0xFFFFFFF2u;
    for (auto _ : state) {
        if (!bUp) break;
        ++nSeq;
        auto t0 = Clock::now();
        ::send(udp, payload.data(), payload.size(), 0);
        if (::recv(udp, reply.data(), reply.size(), 0) < 0) {
            state.SkipWithError("the raw UDP echo did not come back within 2 s");
            break;
        }
        raw.Add(t0);

        t0 = Clock::now();
        enet_peer_send(peer, 0, enet_packet_create(payload.data(), payload.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(client);
        bool bIn = false;
        for (const auto tEnd = t0 + std::chrono::seconds(2); !bIn && Clock::now() < tEnd;) {
            if (enet_host_service(client, &ev, 100) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) {
                enet_packet_destroy(ev.packet);
                bIn = true;
            }
        }
        if (!bIn) {
            state.SkipWithError("the plain ENet echo did not come back within 2 s");
            break;
        }
        plain.Add(t0);

        action.DwData = nSeq;
        const auto tLimit = Clock::now() + std::chrono::seconds(2);
        t0 = Clock::now();
        conn->SendMessage(GameMsg::BattleMsg::_MSG_ACTION, action);
        // The main thread waits as the ENet echo above does, asleep until the reply is queued:
        // the service thread's enqueue wakes it at once. Spinning on Tick would compete with the
        // very thread it waits for.
        while (nGot != nSeq && Clock::now() < tLimit) {
            conn->Tick(0.f);
            if (nGot != nSeq) conn->WaitForReceive(100);
        }
        if (nGot != nSeq) {
            state.SkipWithError("the battle stack's echo did not come back within 2 s");
            break;
        }
        stack.Add(t0);
    }
    GameMsg::ReceiveHandlers<GameMsg::MsgActionRecv>::Reset();
    conn->Dispose();
    conn.reset();
    NetDriver::BattleConnection::SetTimerManagerForTest(nullptr);
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(client);
    ::close(udp);
    if (bEchoThread) {
        ::close(endPipe[1]);
        echoThread.join();
        ::close(endPipe[0]);
    }

    state.counters["udp_p50_us"] = raw.P(50);
    state.counters["udp_p99_us"] = raw.P(99);
    state.counters["udp_mean_us"] = raw.Mean();
    state.counters["enet_p50_us"] = plain.P(50);
    state.counters["enet_p99_us"] = plain.P(99);
    state.counters["enet_mean_us"] = plain.Mean();
    state.counters["stack_p50_us"] = stack.P(50);
    state.counters["stack_p99_us"] = stack.P(99);
    state.counters["stack_mean_us"] = stack.Mean();
    const double fP50 = plain.P(50) > 0 ? stack.P(50) / plain.P(50) : 0;
    const double fP99 = plain.P(99) > 0 ? stack.P(99) / plain.P(99) : 0;
    state.counters["stack_vs_enet_p50"] = fP50;
    state.counters["stack_vs_enet_p99"] = fP99;
    std::printf("round trip (us)    p50      p99     mean\n");
    std::printf("  raw UDP      %8.1f %8.1f %8.1f\n", raw.P(50), raw.P(99), raw.Mean());
    std::printf("  plain ENet   %8.1f %8.1f %8.1f\n", plain.P(50), plain.P(99), plain.Mean());
    std::printf("  battle stack %8.1f %8.1f %8.1f\n", stack.P(50), stack.P(99), stack.Mean());
    std::printf("echo peer: %s\n", bEchoThread ? "a thread of this process" : "a process of its own");
    std::printf("goal: stack p50 <= 1.25 x ENet p50: %.2f x (%s); stack p99 <= 1.3 x ENet p99: %.2f x (%s)\n", fP50,
                fP50 <= 1.25 ? "met" : "NOT MET", fP99, fP99 <= 1.3 ? "met" : "NOT MET");
}
BENCHMARK(BM_BattleLinkRoundTrip)->Arg(0)->Arg(1)->Iterations(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The echo peer is forked before any thread exists.
    int portsPipe[2];
    int endPipe[2];
    if (::pipe(portsPipe) != 0 || ::pipe(endPipe) != 0) return 1;
    const pid_t nChild = ::fork();
    if (nChild < 0) return 1;
    if (nChild == 0) {
        ::close(portsPipe[0]);
        ::close(endPipe[1]);
        EchoChild(portsPipe[1], endPipe[0]);  // until the write end of endPipe closes
    }
    ::close(portsPipe[1]);
    ::close(endPipe[0]);
    if (::read(portsPipe[0], &g_ports, sizeof(g_ports)) != sizeof(g_ports)) return 1;
    ::close(portsPipe[0]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::close(endPipe[1]);
    int nStatus = 0;
    ::waitpid(nChild, &nStatus, 0);
    return 0;
}
