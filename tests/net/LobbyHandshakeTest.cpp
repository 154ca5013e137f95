/*
 * Drives a lobby connection through its handshake and what follows: heart beats, schema-coded
 * messages, kicks, batched pushes and packages that come in the wrong state. Each test delivers
 * raw package bytes to the fake socket, ticks the connection, and then checks three outlets: the
 * bytes sent, the commands and Lua calls recorded, and the connection or handler state. The
 * handler's state already changes on delivery, while the tests look for commands and Lua calls
 * only after a tick.
 */
#include <gtest/gtest.h>

#include "support/LuaUI.h"

#include <string>
#include <vector>

#include "LobbyFixture.h"
#include "net/HeartBeatBase.h"
#include "support/LogCapture.h"

// g++ 12, with the Release build's profile counts, inlines the tests' atomic reads of handler and
// socket states through helpers that may return null, and on that path reports a write "into a
// region of size 0": a false alarm (a load writes nothing). Only that warning, only here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

using NetDriver::ConnectionState;
using NetDriver::Json;
using NetDriver::PackageType;
using NetTest::Pkg;

namespace {

class LobbyHandshakeTest : public NetTest::LobbyWorldTest {};

// Both constants are whole packages: one type byte (2 for the acknowledgement, 3 for the heart
// beat), a three-byte length of 2, and the body 0x7B 0x7D, which is the text {}.
const std::vector<uint8_t> kAck = {0x02, 0x00, 0x00, 0x02, 0x7B, 0x7D};
const std::vector<uint8_t> kBeat = {0x03, 0x00, 0x00, 0x02, 0x7B, 0x7D};

int CountSends(const std::vector<std::vector<uint8_t>>& sends, const std::vector<uint8_t>& bytes) {
    int n = 0;
    for (const auto& b : sends) n += (b == bytes) ? 1 : 0;
    return n;
}

// Counts on one socket only, so the socket must still exist; a test whose link may have closed
// counts over FakeSocket::AllSends() instead.
int CountSends(const TestSupport::FakeSocket* s, const std::vector<uint8_t>& bytes) { return CountSends(s->sends, bytes); }

}  // namespace

// Runs one handshake reply per case and checks everything that follows from it. There are three
// outcomes: accepted (ack and completion notice), refused by Lua (no ack, but the link stays
// connected and no failure notice is sent), and malformed or failed (Lua is not asked, the link
// closes with the failure notice).
TEST_F(LobbyHandshakeTest, RepliesDecideAckHeartBeatAndNotice) {
    struct Case {
        const char* strName;
        std::string strReply;
        bool bLuaAccepts;
        bool bAccepted;       // ack and completion notice
        bool bHeartBeat;      // started
        int64_t nLimit;       // the version limit Lua is asked with (-1: not asked)
        bool bClosed;         // link closed with the failure notice
    };
    // A missing "sys" is accepted and leaves the heart beat off, whereas a "sys" without
    // "dictVersion" is an error. Lua is asked with the number in user.lv, or with 0 when the reply
    // has no "user". A heartbeat of 0 counts as none.
    const Case kCases[] = {
        {"full reply", R"({"code":200,"sys":{"dictVersion":"d","heartbeat":2,"useDict":1},"user":{"lv":3}})", true, true, true, 3, false},
        {"code only", R"({"code":200})", true, true, false, 0, false},
        {"heartbeat 0", R"({"code":200,"sys":{"dictVersion":"d","heartbeat":0},"user":{"lv":1}})", true, true, false, 1, false},
        {"useDict as flag, schemas as objects",
         R"({"code":200,"sys":{"dictVersion":"d","useDict":true,"protos":{"server":{},"client":{}}},"user":{"lv":2}})", true, true, false, 2, false},
        {"Lua refuses the version", R"({"code":200,"sys":{"dictVersion":"d","heartbeat":2},"user":{"lv":9}})", false, false, false, 9, false},
        {"code 500", R"({"code":500})", true, false, false, -1, true},
        {"sys without dictVersion", R"({"code":200,"sys":{"heartbeat":2},"user":{"lv":3}})", true, false, false, -1, true},
        {"not JSON", "{code", true, false, false, -1, true},
        {"code of the wrong kind", R"({"code":"200"})", true, false, false, -1, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // The fixture has already run SetUp once for the whole test, so each case tears that world
        // down and builds a fresh one. The framework's own TearDown then cleans up after the last
        // case.
        TearDown();
        SetUp();
        TestSupport::LogCapture log;
        ConnectUp();
        Morvane::Test::LuaUI::Instance().SetLuaResult("UIManager.GetLobbyVersion", Morvane::UI::LuaArg(c.bLuaAccepts));
        TestSupport::FakeSocket* pSocket = Fake();
        pSocket->Deliver(Pkg(PackageType::PKG_HANDSHAKE, c.strReply));
        // Holds for the failing replies too: delivery alone moves the handler to working, and the
        // verdict on the reply is checked after the tick.
        EXPECT_TRUE(Handler()->isWorking());
        m_conn->Tick(0.016f);
        // Counted over all sockets, not through pSocket, because in the closing cases the
        // connection has dropped its socket by now.
        EXPECT_EQ(CountSends(TestSupport::FakeSocket::AllSends(), kAck), c.bAccepted ? 1 : 0);
        EXPECT_EQ(Commands("CmdLoginHandShakeComplete").size(), c.bAccepted ? 1u : 0u);
        ASSERT_NE(m_conn->HeartBeat(), nullptr);
        EXPECT_EQ(m_conn->HeartBeat()->IsStarted(), c.bHeartBeat);
        const auto asked = LuaCalls("UIManager.GetLobbyVersion");
        if (c.nLimit < 0) {
            EXPECT_TRUE(asked.empty());
        } else {
            // Fatal, since the next line indexes the first call.
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(std::get<int64_t>(asked[0].args[0]), c.nLimit);
        }
        EXPECT_EQ(Commands("CmdReconnectLobbyFail").size(), c.bClosed ? 1u : 0u);
        if (c.bClosed) {
            EXPECT_TRUE(log.Contains("Handshake error! Please check your handshake config."));
            EXPECT_EQ(m_conn->GetState(), ConnectionState::Idle);
            EXPECT_EQ(m_conn->socket(), nullptr);
        } else {
            EXPECT_EQ(m_conn->GetState(), ConnectionState::Connected);
        }
    }
}

// Traces the timer with an interval of 2 s. The steps of 0.25 s are exact in binary floating
// point, so their sums reach 2 and 1 without rounding and the checks can sit one step before and
// right on each limit.
TEST_F(LobbyHandshakeTest, HeartBeatGoesOutAfterTheIntervalAndRepliesCount) {
    HandshakeUp(R"({"code":200,"sys":{"dictVersion":"d","heartbeat":2},"user":{"lv":3}})");
    TestSupport::FakeSocket* pSocket = Fake();
    EXPECT_EQ(CountSends(pSocket, kBeat), 1) << "the first beat goes out on the update right after the start";
    pSocket->Deliver(Pkg(PackageType::PKG_HEARTBEAT, std::string()));  // reply, empty body
    EXPECT_FLOAT_EQ(m_conn->HeartBeat()->RemainTime(), 2.0f);
    // Seven steps make 1.75 s, just short of the interval; the eighth reaches 2 s and sends the
    // second beat.
    for (int i = 0; i < 7; ++i) m_conn->Tick(0.25f);
    EXPECT_EQ(CountSends(pSocket, kBeat), 1) << "after a reply the beat waits the interval";
    m_conn->Tick(0.25f);
    EXPECT_EQ(CountSends(pSocket, kBeat), 2);
    // No reply is delivered this time. Three steps make 0.75 s, and the fourth reaches the 1 s
    // time-out.
    for (int i = 0; i < 3; ++i) m_conn->Tick(0.25f);
    EXPECT_EQ(CountSends(pSocket, kBeat), 2);
    m_conn->Tick(0.25f);
    EXPECT_EQ(CountSends(pSocket, kBeat), 3) << "unanswered, the beat repeats after the 1 s reply time-out";
}

// The "client" schema codes requests and the "server" schema decodes responses. Both hold the same
// definition here: route 1300 with one required number "a" under tag 1.
TEST_F(LobbyHandshakeTest, SchemasFromTheReplyCodeTheNextRequests) {
    const std::string schema = R"({"1300":{"a":{"option":"required","type":"uInt32","tag":1},"__messages":{},"__tags":{"1":"a"}}})";
    Json reply = Json::parse(R"({"code":200,"sys":{"dictVersion":"d","protos":{}},"user":{"lv":1}})");
    reply["sys"]["protos"]["client"] = schema;  // as a text, the usual form
    reply["sys"]["protos"]["server"] = schema;
    HandshakeUp(reply.dump());
    // Drops what the handshake sent, so that sends[0] is the request.
    Fake()->sends.clear();
    ASSERT_TRUE(m_conn->SendMessage(1300, Json::object({{"a", 300}})));
    ASSERT_EQ(Fake()->sends.size(), 1u);
    // Flag 0x01 marks a request with a numeric route, then come request id 1 and route 0x0514,
    // which is 1300. 0x08 is the key of tag 1, and 0xAC 0x02 is the varint of 300: 44 + 2 * 128.
    EXPECT_EQ(Fake()->sends[0], Pkg(PackageType::PKG_DATA, std::vector<uint8_t>{0x01, 0x01, 0x05, 0x14, 0x08, 0xAC, 0x02}));
    // The response is decoded by the server schema and reaches Lua as JSON text.
    Fake()->Deliver(Pkg(PackageType::PKG_DATA, std::vector<uint8_t>{0x04, 0x01, 0x08, 0x05}));
    m_conn->Tick(0.016f);
    const auto calls = LuaCalls("UIManager.OnNetMsg");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(calls[0].args[0]), 1300);
    EXPECT_EQ(std::get<std::string>(calls[0].args[1]), "{\"a\":5}");
}

TEST_F(LobbyHandshakeTest, KickNotifiesAndStopsEveryReconnect) {
    HandshakeUp();
    Fake()->Deliver(Pkg(PackageType::PKG_KICK, std::string(R"({"reason":"elsewhere"})")));
    TestSupport::LogCapture log;
    // A push on route 0x0BB9 (3001), an id that reaches Lua while the link is working. It arrives
    // after the kick but before the tick, and is refused because the kick has already changed the
    // state.
    Fake()->Deliver(Pkg(PackageType::PKG_DATA, std::vector<uint8_t>{0x07, 0x0B, 0xB9, '{', '}'}));
    EXPECT_TRUE(log.Contains("!!!Lobby Message Package Error type=PKG_DATA"));
    m_conn->Tick(0.016f);
    EXPECT_EQ(Commands("CmdBeKicked").size(), 1u);
    EXPECT_EQ(Commands("CmdBeKicked")[0].args.size(), 1u) << "exactly the command text";
    EXPECT_TRUE(LuaCalls("UIManager.OnNetMsg").empty());
    Fake()->RemoteClose();
    EXPECT_NE(m_conn->GetState(), ConnectionState::Reconnect);
    EXPECT_FALSE(m_conn->SendMessage(1201, Json::object())) << "the link is down";
    EXPECT_NE(m_conn->GetState(), ConnectionState::Reconnect) << "a send after a kick does not reconnect either";
    // Forty steps make 10 s of updates, which gives a delayed reconnect time to show itself.
    for (int i = 0; i < 40; ++i) m_conn->Tick(0.25f);
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Idle) << "the state agrees with IsConnected()";
    EXPECT_EQ(m_conn->socket(), nullptr) << "the kicked link is dropped and no new one is made";
    EXPECT_FALSE(m_conn->HeartBeat()->IsStarted());
}

// The kick's content decides only whether the notice is raised; the state goes to closed either
// way. The second kick shows that this package type is still handled once the state is closed.
TEST_F(LobbyHandshakeTest, KickWithoutReasonIsDroppedButStillCloses) {
    HandshakeUp();
    TestSupport::LogCapture log;
    Fake()->Deliver(Pkg(PackageType::PKG_KICK, std::string("{}")));
    EXPECT_TRUE(log.Contains("Read Error:___"));
    EXPECT_EQ(Handler()->GetProtocolState(), NetDriver::LobbySocketEventHandler::ProtocolState::closed);
    m_conn->Tick(0.016f);
    EXPECT_TRUE(Commands("CmdBeKicked").empty());
    Fake()->Deliver(Pkg(PackageType::PKG_KICK, std::string(R"({"code":3})")));
    m_conn->Tick(0.016f);
    EXPECT_EQ(Commands("CmdBeKicked").size(), 1u) << "a non-zero code excuses the missing reason";
}

// One push on route 10009 carries several messages, and each element is judged by itself, so a bad
// one does not stop the rest. Only 3001 has both an id meant for Lua and an object as data. The
// others have an id the client keeps for itself, text as data, no type, no data, or are no object
// at all.
TEST_F(LobbyHandshakeTest, BatchedPushReachesLuaOnlyForLuaIds) {
    HandshakeUp();
    const std::string batch = R"({"packages":[{"type":3001,"data":{"n":1}},{"type":20028,"data":{"reason":"x"}},)"
                              R"({"type":10002,"data":{"code":200}},{"type":2303,"data":{}},{"type":3002,"data":"{\"n\":2}"},)"
                              R"({"data":{"n":3}},{"type":3003},7]})";
    // Flag 0x07 marks a push with a numeric route, and 0x2719 is 10009.
    std::vector<uint8_t> body = {0x07, 0x27, 0x19};
    body.insert(body.end(), batch.begin(), batch.end());
    TestSupport::LogCapture log;
    Fake()->Deliver(Pkg(PackageType::PKG_DATA, body));
    m_conn->Tick(0.016f);
    const auto calls = LuaCalls("UIManager.OnNetMsg");
    // 3002's data is a JSON string whose text looks like an object: a string is no object.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(calls[0].args[0]), 3001);
    EXPECT_EQ(std::get<std::string>(calls[0].args[1]), "{\"n\":1}");
    EXPECT_TRUE(log.Contains("Lobby batch element 3002 without an object skipped"));
    // Neither the 20028 element with its "reason" nor the 10002 one may act as a kick when it
    // comes inside a batch.
    EXPECT_TRUE(Commands("CmdBeKicked").empty());
    EXPECT_EQ(Handler()->GetProtocolState(), NetDriver::LobbySocketEventHandler::ProtocolState::working);
    EXPECT_TRUE(log.Contains("skipped"));
}

TEST_F(LobbyHandshakeTest, PlainResponsesReachLuaAsReceivedAndEntryPingNowhere) {
    HandshakeUp();
    ASSERT_TRUE(m_conn->SendMessage(1201, Json::object()));
    // The uneven spacing is deliberate test data: parsing and writing the text again would lose
    // it, so the comparison proves that the text is passed through.
    const std::string text = R"({"code":200, "spaced" : true})";
    std::vector<uint8_t> body = {0x04, 0x01};
    body.insert(body.end(), text.begin(), text.end());
    Fake()->Deliver(Pkg(PackageType::PKG_DATA, body));
    const std::string ping = R"({"t":1})";
    std::vector<uint8_t> pingBody = {0x07, 0x08, 0xFF};  // push 2303
    pingBody.insert(pingBody.end(), ping.begin(), ping.end());
    Fake()->Deliver(Pkg(PackageType::PKG_DATA, pingBody));
    m_conn->Tick(0.016f);
    const auto calls = LuaCalls("UIManager.OnNetMsg");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(calls[0].args[0]), 1201);
    EXPECT_EQ(std::get<std::string>(calls[0].args[1]), text) << "the text exactly as received";
}

// After ConnectUp the handshake is sent but not answered, so neither data nor a heart beat is
// allowed yet. An acknowledgement is something the client sends, so it is refused as input. An
// unknown type is logged by its number because it has no name.
TEST_F(LobbyHandshakeTest, PackagesInTheWrongStateAreLoggedAndDropped) {
    ConnectUp();
    // Forgets the calls made while connecting, so the final check covers only the refused
    // packages.
    Morvane::Test::LuaUI::Instance().ClearCalls();
    struct Case { const char* strName; std::vector<uint8_t> bytes; const char* strLog; };
    const Case kCases[] = {
        {"data before the handshake reply", Pkg(PackageType::PKG_DATA, std::string("{}")), "type=PKG_DATA"},
        {"heart beat before the handshake reply", Pkg(PackageType::PKG_HEARTBEAT, std::string()), "type=PKG_HEARTBEAT"},
        {"acknowledgement from the server", Pkg(PackageType::PKG_HANDSHAKE_ACK, std::string()), "type=PKG_HANDSHAKE_ACK"},
        {"unknown type", {0x09, 0x00, 0x00, 0x00}, "type=9"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // A new capture per case keeps an earlier case's line from satisfying this one.
        TestSupport::LogCapture log;
        Fake()->Deliver(c.bytes);
        EXPECT_TRUE(log.Contains(std::string("!!!Lobby Message Package Error ") + c.strLog));
    }
    m_conn->Tick(0.016f);
    EXPECT_TRUE(Morvane::Test::LuaUI::Instance().Calls().empty());
}
