/*
 * Runs SystemTCP through a real Connection against plain loopback sockets. Start sets the address
 * and connects; the socket's reports land in RecordingHandler, and the tests compare the whole
 * list of them, so a missing, extra or misplaced report fails. Two clocks are in play: network
 * events take real time and are polled for by WaitEvents, while the connect timeout runs on game
 * time, which moves only when Advance ticks the connection and timers. Listener plays the peer and
 * owns the descriptors it accepts.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/GameInstance.h"
#include "core/TimerManager.h"
#include "net/Connection.h"
#include "net/NetClasses.h"
#include "net/SocketEventHandler.h"
#include "net/SystemTCP.h"
#include "support/LogCapture.h"
#include "util/ClassRegistry.h"

// g++ 12, with the Release build's profile counts, inlines the tests' atomic reads of handler and
// socket states through helpers that may return null, and on that path reports a write "into a
// region of size 0": a false alarm (a load writes nothing). Only that warning, only here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

using NetDriver::SocketErrorType;
using NetDriver::SystemTCP;
using namespace std::chrono_literals;

namespace {

// Records the socket's reports; they arrive on its I/O thread.
class RecordingHandler : public NetDriver::SocketEventHandler {
public:
    // Each report becomes one string, with the error's name after a colon where it carries an
    // error, so a test can compare the history with a literal list.
    void OnConnected() override { Add("connected"); }
    void OnConnectFail(SocketErrorType t) override { Add(std::string("fail:") + NetDriver::SocketErrorTypeName(t)); }
    void OnTimeout(SocketErrorType t) override { Add(std::string("timeout:") + NetDriver::SocketErrorTypeName(t)); }
    void OnDisconnect(SocketErrorType t) override { Add(std::string("disconnect:") + NetDriver::SocketErrorTypeName(t)); }
    void OnSocketException() override { Add("exception"); }
    void OnRead(const uint8_t* bytes, int, int length) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_read.insert(m_read.end(), bytes, bytes + length);
    }
    using NetDriver::SocketEventHandler::OnRead;
    // Hands out a copy made under the lock, so a test can compare it at leisure while the I/O
    // thread goes on adding.
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    size_t ReadCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_read.size();
    }

private:
    void Add(std::string s) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(s));
    }
    // Guards both lists below, which the I/O thread fills while the test thread reads; mutable so
    // that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<uint8_t> m_read;
};

// A loopback listener on a free port; closes everything at scope end.
class Listener {
public:
    // The port is left at 0 for bind, which makes the kernel choose a free one, and getsockname
    // then reads it back. If no socket can be made, bind fails on the descriptor -1 and Ok()
    // reports it.
    explicit Listener(bool bV6 = false, int nBacklog = 16) {
        m_fd = socket(bV6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (bV6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            m_bOk = bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
            socklen_t n = sizeof(a);
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
            m_nPort = ntohs(a.sin6_port);
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            m_bOk = bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
            socklen_t n = sizeof(a);
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
            m_nPort = ntohs(a.sin_port);
        }
        // A negative backlog leaves the port bound but not listening, so connects to it are
        // refused while nobody else can take it. A backlog of 0 still listens.
        if (nBacklog >= 0) m_bOk = m_bOk && listen(m_fd, nBacklog) == 0;
    }
    ~Listener() {
        for (int fd : m_accepted) close(fd);
        if (m_fd >= 0) close(m_fd);
    }
    bool Ok() const { return m_bOk; }
    int Port() const { return m_nPort; }
    void CloseListener() {
        close(m_fd);
        m_fd = -1;
    }
    // Waits for one connection; -1 at the deadline.
    int Accept(std::chrono::milliseconds timeout = 5000ms) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return -1;
        const int fd = accept(m_fd, nullptr, nullptr);
        // The descriptor is closed by the destructor, so a test that wants to end the connection
        // early uses shutdown and leaves the close to this class.
        if (fd >= 0) m_accepted.push_back(fd);
        return fd;
    }
    // Reads from fd until `want` bytes or the deadline.
    static std::vector<uint8_t> ReadSome(int fd, size_t want, std::chrono::milliseconds timeout = 5000ms) {
        std::vector<uint8_t> out;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (out.size() < want && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            // Waits in slices of 50 ms so the deadline is looked at again even when nothing
            // arrives.
            if (poll(&p, 1, 50) <= 0) continue;
            uint8_t buf[65536];
            const ssize_t n = read(fd, buf, sizeof(buf));
            // End of stream or an error stops the loop, and the caller gets what came before it. A
            // single read may also bring more than was wanted; the surplus is kept, so a
            // comparison with the expected bytes catches it.
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

private:
    int m_fd = -1;
    int m_nPort = 0;
    bool m_bOk = false;
    std::vector<int> m_accepted;
};

class SystemTCPTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration comes before Init, which is given its classes by name.
        // BadStartsFailWithTheirLogLines calls SetUp again for each of its cases, so registering
        // the same names repeatedly has to work.
        NetDriver::RegisterNetClasses();
        Engine::ClassRegistry<NetDriver::SocketEventHandler>::Register<RecordingHandler>("RecordingHandler");
        m_conn = std::make_unique<NetDriver::Connection>(nullptr);
        m_conn->Init("SystemTCP", "RecordingHandler", "GameLobbySocketReceiverFactory", "GameLobbySocketSenderFactory", "");
        m_conn->PostInit();
    }
    void TearDown() override {
        if (m_conn) m_conn->Dispose();
        m_conn.reset();
    }
    // This and Rec() lend out objects that belong to the connection, so the pointers must not be
    // kept past TearDown. Both are null when the object is absent or of another class.
    SystemTCP* Tcp() const { return dynamic_cast<SystemTCP*>(m_conn->socket()); }
    RecordingHandler* Rec() const { return dynamic_cast<RecordingHandler*>(m_conn->EventHandler()); }
    bool Start(const std::string& host, int port) {
        m_conn->ChangeAddr(host, port);
        return m_conn->Connect();
    }
    // Polls until the handler has seen `n` events (real time, bounded).
    std::vector<std::string> WaitEvents(size_t n, std::chrono::milliseconds timeout = 5000ms) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (Rec()->Events().size() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
        // Also reached at the deadline, with whatever has come by then, and the list may hold more
        // than n entries. Callers therefore compare the result and need no separate timeout check.
        return Rec()->Events();
    }
    // One frame of game time: the connection, and the game's timers when a game instance exists.
    void Advance(float dt) {
        m_conn->Tick(dt);
        if (Engine::GameInstance::HasInstance() && Engine::GameInstance::Instance().GetTimerManager() != nullptr) {
            Engine::GameInstance::Instance().GetTimerManager()->Tick(dt);
        }
    }
    std::unique_ptr<NetDriver::Connection> m_conn;
};

}  // namespace

TEST_F(SystemTCPTest, RefusedConnectIsReportedAsRefused) {
    Listener closed(false, -1);  // bound, never listening: the port refuses
    ASSERT_TRUE(closed.Ok());
    // True means only that the attempt has begun. The refusal comes later, as an event.
    ASSERT_TRUE(Start("127.0.0.1", closed.Port()));
    EXPECT_EQ(WaitEvents(1), (std::vector<std::string>{"fail:ConnectionRefused"}));
    EXPECT_EQ(Tcp()->State(), SystemTCP::SOCKET_STATUS::NONE);
    EXPECT_FALSE(Tcp()->Isconnected(true));
}

TEST_F(SystemTCPTest, PeerCloseIsReportedAsRemoteClose) {
    Listener server;
    ASSERT_TRUE(server.Ok());
    ASSERT_TRUE(Start("127.0.0.1", server.Port()));
    const int fd = server.Accept();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WaitEvents(1), (std::vector<std::string>{"connected"}));
    EXPECT_TRUE(Tcp()->Isconnected(true));
    // Ends the connection in both directions but keeps the descriptor open, since the Listener
    // closes it at scope end.
    shutdown(fd, SHUT_RDWR);
    // The list is cumulative, so the second event is awaited by asking for two.
    EXPECT_EQ(WaitEvents(2), (std::vector<std::string>{"connected", "disconnect:RemoteClose"}));
    EXPECT_FALSE(Tcp()->Isconnected(false));
}

TEST_F(SystemTCPTest, ConnectThatNeverCompletesTimesOutAfterSixSeconds) {
    Listener server(false, 0);
    ASSERT_TRUE(server.Ok());
    // Fill the one-entry accept queue so further handshakes stay unanswered.
    const int filler = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(server.Port()));
    // The kernel completes this handshake by itself and parks the connection in the accept queue.
    // As the test does not accept it, the queue stays full.
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_TRUE(Start("127.0.0.1", server.Port()));
    TestSupport::LogCapture log;
    // A second Connect while the first is pending must be turned down with a log line and must not
    // disturb the first: the event list is still empty further down.
    EXPECT_FALSE(Tcp()->Connect("127.0.0.1", server.Port()));
    EXPECT_TRUE(log.Contains("TCP Connecting!!!"));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(Rec()->Events().empty()) << "the connect must still be pending for this test";
    float t = 0;
    // Twelve steps of 0.5 s run here: at t = 5.5 the loop goes round once more and ends at 6.0,
    // still without an event. The two steps after it reach 7.0, so the timeout must fire after 6.0
    // and by 7.0 seconds of game time. The step is exact in binary, so the sum does not drift.
    while (t < 5.9f) {
        Advance(0.5f);
        t += 0.5f;
        ASSERT_TRUE(Rec()->Events().empty()) << "at " << t;
    }
    Advance(0.5f);
    Advance(0.5f);
    // Read without waiting: the timeout is raised by the ticks themselves, so it must be there
    // once Advance returns.
    EXPECT_EQ(Rec()->Events(), (std::vector<std::string>{"timeout:ConnectTimeout"}));
    EXPECT_EQ(Tcp()->State(), SystemTCP::SOCKET_STATUS::NONE);
    close(filler);
}

TEST_F(SystemTCPTest, SendsUpToTheBufferLengthAndRefusesMore) {
    Listener server;
    ASSERT_TRUE(Start("127.0.0.1", server.Port()));
    const int fd = server.Accept();
    ASSERT_GE(fd, 0);
    WaitEvents(1);
    std::vector<uint8_t> big(16385, 0x5A);
    TestSupport::LogCapture log;
    EXPECT_FALSE(Tcp()->Send(big.data(), 16385, NetDriver::PacketReliability::RELIABLE_ORDERED));
    EXPECT_TRUE(log.Contains("BeginSend is out of range"));
    EXPECT_TRUE(Tcp()->Send(big.data(), 16384, NetDriver::PacketReliability::RELIABLE_ORDERED));
    // Asks for one byte more than was accepted, so the read goes on for its full second and would
    // show any byte of the refused send. Exactly 16384 bytes, here and in the connection's
    // counter, means that send left nothing behind.
    EXPECT_EQ(Listener::ReadSome(fd, 16385, 1000ms).size(), 16384u);
    EXPECT_EQ(m_conn->BytesSend(), 16384);
}

TEST_F(SystemTCPTest, QueuedSendsArriveWholeAndInOrder) {
    Listener server;
    ASSERT_TRUE(Start("127.0.0.1", server.Port()));
    const int fd = server.Accept();
    ASSERT_GE(fd, 0);
    WaitEvents(1);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 300; ++i) {
        // Sizes climb by 37 from 1 byte and wrap: chunk 243 has 8992 bytes, chunk 244 has 29. The
        // fill byte is the chunk's number cut to 8 bits, so neighbours differ and a swapped or
        // torn chunk shows up in the comparison.
        std::vector<uint8_t> chunk(static_cast<size_t>(1 + (i * 37) % 9000), static_cast<uint8_t>(i));
        ASSERT_TRUE(Tcp()->Send(chunk.data(), static_cast<int>(chunk.size()), NetDriver::PacketReliability::RELIABLE_ORDERED));
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    // The peer reads nothing until all 300 sends have been accepted, so Send must take more than a
    // million bytes in total without waiting for the other side.
    EXPECT_EQ(Listener::ReadSome(fd, expected.size()), expected);
    // What the peer sends comes back through OnRead, counted.
    const std::string reply(5000, 'r');
    ASSERT_EQ(write(fd, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (Rec()->ReadCount() < reply.size() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(Rec()->ReadCount(), reply.size());
    EXPECT_EQ(m_conn->BytesReceive(), static_cast<int64_t>(reply.size()));
}

// A send that finds the link idle starts a new write from the sender's thread: its buffer and the
// write's memory are the ones the last send used, and must carry only the new bytes.
TEST_F(SystemTCPTest, SendsOneAtATimeArriveWholeWhateverCameBefore) {
    Listener server;
    ASSERT_TRUE(Start("127.0.0.1", server.Port()));
    const int fd = server.Accept();
    ASSERT_GE(fd, 0);
    WaitEvents(1);
    // Long sends are followed by short ones, such as 9000 then 1 and 16384 then 2, so bytes left
    // over from the longer send would show up in the shorter one.
    const size_t kSizes[] = {6, 9000, 1, 700, 6, 16384, 2, 6, 300, 5};
    for (int nRound = 0; nRound < 3; ++nRound) {
        for (size_t i = 0; i < std::size(kSizes); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << nRound << ", send " << i);
            const std::vector<uint8_t> chunk(kSizes[i], static_cast<uint8_t>(0x30 + i + nRound));
            ASSERT_TRUE(Tcp()->Send(chunk.data(), static_cast<int>(chunk.size()), NetDriver::PacketReliability::RELIABLE_ORDERED));
            // Reading the whole chunk before the next send lets the link fall idle again. A
            // surplus byte fails either this comparison or the one after it, because the fill
            // value changes from send to send.
            ASSERT_EQ(Listener::ReadSome(fd, chunk.size()), chunk);
        }
    }
}

TEST_F(SystemTCPTest, NumericIPv6AddressConnectsOverIPv6) {
    Listener server(true);
    // Without IPv6 on the machine the bind in Listener fails, which says nothing about SystemTCP,
    // so the test is skipped.
    if (!server.Ok()) GTEST_SKIP() << "no IPv6 loopback here";
    std::string address;
    bool bV6 = false;
    ASSERT_TRUE(NetDriver::Socket::Domain2IP("::1", address, bV6));
    EXPECT_TRUE(bV6);
    EXPECT_EQ(address, "::1");
    ASSERT_TRUE(Start("::1", server.Port()));
    ASSERT_GE(server.Accept(), 0);
    EXPECT_EQ(WaitEvents(1), (std::vector<std::string>{"connected"}));
}

TEST_F(SystemTCPTest, BadStartsFailWithTheirLogLines) {
    struct Case { const char* strName; std::string strHost; int nPort; const char* strLog; const char* strEvent; };
    // A null event means that no report may be made: an empty host is only logged. Names under
    // .invalid are reserved and do not resolve, and 70000 is above 65535, the highest port there
    // is.
    const Case kCases[] = {
        {"empty host", "", 80, "System Connect Host Is IsNullOrEmpty!!!", nullptr},
        {"unresolvable", "no-such-host.invalid", 80, "SystemTCP Socket.Domain2IP Fail.", "fail:ConnectionUnknow"},
        {"port out of range", "127.0.0.1", 70000, "socket create failed", "fail:ConnectionUnknow"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Each case gets a fresh connection and handler, so events of the case before cannot slip
        // into its list.
        TearDown();
        SetUp();
        m_conn->ChangeAddr("", 0);
        EXPECT_FALSE(m_conn->Connect());  // makes the handler, connects nothing
        ASSERT_NE(Rec(), nullptr);
        TestSupport::LogCapture log;
        EXPECT_FALSE(Tcp()->Connect(c.strHost, c.nPort));
        EXPECT_TRUE(log.Contains(c.strLog));
        if (c.strEvent != nullptr) {
            // The events are compared without waiting, so these failures have to be reported
            // before Connect returns.
            EXPECT_EQ(Rec()->Events(), (std::vector<std::string>{c.strEvent}));
        } else {
            EXPECT_TRUE(Rec()->Events().empty());
        }
    }
}

TEST(SystemTCPKinds, SocketErrorsMapToTheirKinds) {
    struct Case { int nErrno; SocketErrorType kind; };
    // Two errno values share the unreachable kind, and EPIPE, which has no kind of its own, shows
    // the fallback to ConnectionUnknow.
    const Case kCases[] = {{ECONNREFUSED, SocketErrorType::ConnectionRefused}, {ECONNRESET, SocketErrorType::ConnectionReset},
                           {ECONNABORTED, SocketErrorType::ConnectionAborted}, {ENETUNREACH, SocketErrorType::ConnectionNetworkUnreachable},
                           {EHOSTUNREACH, SocketErrorType::ConnectionNetworkUnreachable}, {ENOTSOCK, SocketErrorType::SocketException},
                           {EPIPE, SocketErrorType::ConnectionUnknow}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nErrno);
        EXPECT_EQ(SystemTCP::KindOf(std::error_code(c.nErrno, std::system_category())), c.kind);
    }
}
