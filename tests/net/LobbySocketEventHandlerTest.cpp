/*
 * Feeds raw bytes straight into the lobby link's event handler and checks how they are cut into
 * packages and passed on. ProcessBytes queues data packages, and they reach Lua when the
 * connection is next ticked; a heartbeat takes effect inside ProcessBytes itself. The fixture
 * completes a handshake first. A test that calls Clear sets the protocol state back to working
 * before it feeds data it expects to be delivered.
 */
#include <gtest/gtest.h>

#include "support/LuaUI.h"

#include <string>
#include <vector>

#include "LobbyFixture.h"
#include "net/HeartBeatBase.h"

// g++ 12, with the Release build's profile counts, inlines the tests' atomic reads of handler and
// socket states through helpers that may return null, and on that path reports a write "into a
// region of size 0": a false alarm (a load writes nothing). Only that warning, only here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

using NetDriver::Json;
using NetDriver::PackageType;
using NetTest::Pkg;

namespace {

class LobbyStreamTest : public NetTest::LobbyWorldTest {
protected:
    void SetUp() override {
        NetTest::LobbyWorldTest::SetUp();
        HandshakeUp(R"({"code":200,"sys":{"dictVersion":"d","heartbeat":3},"user":{"lv":3}})");
        // Drops the calls recorded during the handshake, so a test sees just the messages it fed
        // itself.
        Morvane::Test::LuaUI::Instance().ClearCalls();
    }
    // Builds one data package: the byte 0x07, the route as two bytes with the high byte first,
    // then the JSON text. Route 3001 becomes 0x0B 0xB9; a route above 65535 would lose its upper
    // bits.
    std::vector<uint8_t> Push(int route, const std::string& json) const {
        std::vector<uint8_t> body = {0x07, static_cast<uint8_t>(route >> 8), static_cast<uint8_t>(route & 0xFF)};
        body.insert(body.end(), json.begin(), json.end());
        return Pkg(PackageType::PKG_DATA, body);
    }
    // The Lua message ids delivered so far, in order.
    std::vector<int64_t> Delivered() {
        // The tick drains the queue into Lua before the list is read. The list covers everything
        // since the last ClearCalls, not just this tick.
        m_conn->Tick(0.016f);
        std::vector<int64_t> ids;
        for (const auto& c : LuaCalls("UIManager.OnNetMsg")) ids.push_back(std::get<int64_t>(c.args[0]));
        return ids;
    }
    void Feed(const std::vector<uint8_t>& bytes) { Handler()->ProcessBytes(bytes.data(), 0, static_cast<int>(bytes.size())); }
};

}  // namespace

TEST_F(LobbyStreamTest, SplitsAndJoinsPackagesHoweverTheBytesArrive) {
    std::vector<uint8_t> stream;
    for (int route : {3001, 3002, 3003}) {
        const auto p = Push(route, "{\"r\":" + std::to_string(route) + "}");
        stream.insert(stream.end(), p.begin(), p.end());
    }
    struct Case { const char* strName; size_t nChunk; };
    // Each package is 17 bytes (4 header, 3 before the JSON, 10 JSON). With chunks of 7, one
    // starts at 28 and the next at 35, so the third package's header, at offset 34, is cut after
    // its first byte.
    const Case kCases[] = {{"one byte at a time", 1}, {"three bytes", 3}, {"across headers", 7}, {"all at once", 10000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // The handler itself is not cleared between cases, so each case also relies on the
        // previous one ending on a package boundary.
        Morvane::Test::LuaUI::Instance().ClearCalls();
        for (size_t i = 0; i < stream.size(); i += c.nChunk) {
            const size_t n = std::min(c.nChunk, stream.size() - i);
            Handler()->ProcessBytes(stream.data() + i, 0, static_cast<int>(n));
        }
        EXPECT_EQ(Delivered(), (std::vector<int64_t>{3001, 3002, 3003}));
    }
}

TEST_F(LobbyStreamTest, EmptyHeartBeatIsDispatchedOnItsFourthByte) {
    NetDriver::HeartBeatBase* pBeat = m_conn->HeartBeat();
    for (int i = 0; i < 4; ++i) m_conn->Tick(0.25f);  // a beat went out, the reply timer runs
    ASSERT_LT(pBeat->RemainTime(), pBeat->Interval());
    const std::vector<uint8_t> beat = {0x03, 0x00, 0x00, 0x00};
    for (size_t i = 0; i < 3; ++i) Handler()->ProcessBytes(beat.data() + i, 0, 1);
    EXPECT_LT(pBeat->RemainTime(), pBeat->Interval());
    // With a length of zero no body byte will follow, so the fourth header byte must complete the
    // package. No tick runs before the checks below.
    Handler()->ProcessBytes(beat.data() + 3, 0, 1);
    EXPECT_FLOAT_EQ(pBeat->RemainTime(), pBeat->Interval());
    EXPECT_EQ(pBeat->CurRetryTimes(), 0);
}

TEST_F(LobbyStreamTest, HugeLengthCostsNothingUntilTheBytesCome) {
    const std::vector<uint8_t> header = {0x04, 0xFF, 0xFF, 0xFF};  // claims 16 MiB - 1
    Feed(header);
    EXPECT_LE(Handler()->PackageBufferCapacity(), NetDriver::LobbySocketEventHandler::kGrowStep + 4);
    EXPECT_EQ(Handler()->GetTransportState(), NetDriver::LobbySocketEventHandler::TransportState::readBody);
    // A large package that does arrive is assembled whole.
    std::string big = "{\"blob\":\"" + std::string(200000, 'x') + "\"}";
    Morvane::Test::LuaUI::Instance().ClearCalls();
    // The reader still waits for the huge body; without Clear the next package would be swallowed
    // as part of it.
    Handler()->Clear();
    Handler()->SetProtocolStateForTest(NetDriver::LobbySocketEventHandler::ProtocolState::working);
    const auto pkg = Push(3005, big);
    for (size_t i = 0; i < pkg.size(); i += 16384) {
        Handler()->ProcessBytes(pkg.data() + i, 0, static_cast<int>(std::min<size_t>(16384, pkg.size() - i)));
    }
    m_conn->Tick(0.016f);
    const auto calls = LuaCalls("UIManager.OnNetMsg");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<std::string>(calls[0].args[1]), big);
}

TEST_F(LobbyStreamTest, ClearForgetsAPartialPackage) {
    const auto p = Push(3001, "{}");
    // The package has 9 bytes, so these 5 are its header and first body byte. Left in place, they
    // would take the next package's first 4 bytes as their missing end.
    Feed(std::vector<uint8_t>(p.begin(), p.begin() + 5));
    Handler()->Clear();
    Handler()->SetProtocolStateForTest(NetDriver::LobbySocketEventHandler::ProtocolState::working);
    Feed(Push(3002, "{}"));
    EXPECT_EQ(Delivered(), (std::vector<int64_t>{3002}));
}

TEST_F(LobbyStreamTest, DrainTakesOnlyWhatWasQueuedWhenItBegan) {
    Feed(Push(3001, "{}"));
    Feed(Push(3002, "{}"));
    EXPECT_EQ(Handler()->QueuedCount(), 2);
    m_conn->Tick(0.016f);
    EXPECT_EQ(Handler()->QueuedCount(), 0);
    Feed(Push(3003, "{}"));
    // 3003 is dropped while still queued. 3001 and 3002 show up below because their recorded calls
    // were kept, not because they are delivered twice.
    Handler()->Clear();
    m_conn->Tick(0.016f);
    EXPECT_EQ(Delivered(), (std::vector<int64_t>{3001, 3002})) << "after Clear nothing queued before it is processed";
}
