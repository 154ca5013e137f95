/*
 * Measures how a BattleConnection and a BattlePeer get numbered messages across a UdpRelay that
 * drops, delays and duplicates packets. Client pings carry their number in Time and are noted by
 * the peer's packet hook; peer messages carry it in their first four body bytes and are picked out
 * of the Rts record by the frame lambda. Direction gathers send and arrival times for one way, and
 * Score turns them into counts and delays once both ends have stopped. The timers and the
 * connection advance through frame, so the waiting loops keep calling it.
 */
#include "support/LuaUI.h"
#include "support/BattleLossRun.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/TimerManager.h"
#include "messages/BattleMsg.h"
#include "messages/MsgPing.h"
#include "net/BattleConnection.h"
#include "battle/BattleNetClasses.h"
#include "platform/bs/RaknetPlugins.h"
#include "platform/bs/RtsPlugins.h"
#include "battle-peer/BattlePeer.h"
#include "support/UdpRelay.h"
#include "ui/UIClient.h"

namespace TestSupport {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDownID = 10040;  // goes raw to the simulation, which records it
constexpr float kFrame = 0.016f;

double MsSince(Clock::time_point t0, Clock::time_point t1) { return std::chrono::duration<double, std::milli>(t1 - t0).count(); }

// What one direction saw: arrivals in order, checked against what was sent.
struct Direction {
    // Indexed by message number, while arrivals and arrivedAt run in parallel in order of arrival.
    std::vector<Clock::time_point> sentAt;
    std::vector<int> arrivals;
    std::vector<Clock::time_point> arrivedAt;
    void Arrive(uint32_t nSeq, Clock::time_point t) {
        arrivals.push_back(static_cast<int>(nSeq));
        arrivedAt.push_back(t);
    }
    // Adds to out, so scoring both directions into one result sums them. With four messages sent
    // and arrivals 0, 2, 1, 2, message 1 counts as reordered because 2 came before it, the second
    // 2 as duplicated and 3 as lost; three delays are recorded.
    void Score(LossRunResult& out) const {
        std::vector<int> seen(sentAt.size(), 0);
        int nHighest = -1;
        for (size_t i = 0; i < arrivals.size(); ++i) {
            const int n = arrivals[i];
            if (n < 0 || static_cast<size_t>(n) >= sentAt.size()) {
                ++out.nDuplicated;  // nothing of the kind was sent: counted as a stray copy
                continue;
            }
            if (seen[static_cast<size_t>(n)]++ > 0) {
                ++out.nDuplicated;
                continue;
            }
            if (n < nHighest) ++out.nReordered;
            nHighest = std::max(nHighest, n);
            out.delaysMs.push_back(MsSince(sentAt[static_cast<size_t>(n)], arrivedAt[i]));
        }
        for (int c : seen) {
            if (c == 0) ++out.nLost;
        }
    }
};

// Little-endian; the caller must have four bytes ready. The top byte is widened to unsigned before
// its shift, since a promoted int could run into the sign bit.
uint32_t ReadSeq(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

}  // namespace

// Interpolates between the two nearest ranks: for 10, 20, 30, 40 and p = 50 the position is 1.5,
// giving 25. The copy is sorted, so the caller's order stays. p must lie within 0 to 100, and an
// empty list gives 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double fAt = p / 100.0 * static_cast<double>(values.size() - 1);
    const size_t nLow = static_cast<size_t>(fAt);
    const size_t nHigh = std::min(nLow + 1, values.size() - 1);
    return values[nLow] + (values[nHigh] - values[nLow]) * (fAt - static_cast<double>(nLow));
}

LossRunResult RunBattleLinkUnderLoss(const LossRunOptions& options) {
    LossRunResult result;
    NetDriver::RegisterBattleNetClasses();
    Raknet_LoadModule();
    Engine::TimerManager timers;
    NetDriver::BattleConnection::SetTimerManagerForTest(&timers);
    Morvane::Test::LuaUI::Instance().SetLuaResult("UIManager.GetRoleID", Morvane::UI::LuaArg(std::string("role-loss")));
    Morvane::Test::LuaUI::Instance().SetLuaResult("UIManager.GetRoomID", Morvane::UI::LuaArg(std::string("room-loss")));
    Rts_RecordPackets(true);
    // Takes and drops what the record already holds, so older packets don't count as arrivals of
    // this run.
    Rts_TakeRecord();

    BattlePeer peer;
    UdpRelay relay;
    Direction up;    // client -> peer
    Direction down;  // peer -> client
    // Guards up and bTokenSeen, which the peer's hook and this function both use. down is touched
    // by this function alone and needs no lock.
    std::mutex upMutex;
    up.sentAt.reserve(static_cast<size_t>(options.nMessages));
    down.sentAt.reserve(static_cast<size_t>(options.nMessages));
    peer.SetBoundResends(options.bServerBoundsResends);
    if (!peer.Start()) return result;
    bool bTokenSeen = false;
    peer.SetPacketHook([&](const BattlePeer::Packet& p) {
        // Read before the lock, so that waiting for it doesn't add to the measured delay.
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(upMutex);
        if (p.nMsgID == GameMsg::BattleMsg::_MSG_USERTOKEN) bTokenSeen = true;
        if (p.nMsgID != GameMsg::BattleMsg::_MSG_PING) return;
        try {
            const std::vector<uint8_t> body = p.Body();
            GameMsg::MsgPing ping = GameMsg::MsgPing::Deserialize(std::span<const uint8_t>(body));
            up.Arrive(ping.Time, now);
        } catch (...) {
            // This number becomes -1 in Arrive, so Score counts an unreadable ping as a stray copy
            // and takes no delay from it.
            up.Arrive(0xFFFFFFFFu, now);
        }
    });
    UdpRelay::Options relayOptions;
    relayOptions.fDropShare = options.fLoss;
    relayOptions.fDelayShare = options.fReorder;
    relayOptions.fDuplicateShare = options.fDuplicate;
    relayOptions.nSeed = options.nSeed;
    if (!relay.Start(peer.Port(), relayOptions)) return result;

    auto conn = std::make_unique<NetDriver::BattleConnection>(nullptr);
    conn->Init("RakNetUDP", "BattleSocketEventHandler", "GameBattleSocketReceiverFactory", "GameBattleSocketSenderFactory",
               "BattleHeartBeat");
    conn->PostInit();
    conn->ChangeAddr("127.0.0.1", relay.Port());
    // One deadline covers both connecting and exchanging messages, so a slow connect leaves less
    // time for the rest.
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.nRunTimeoutMs);
    auto frame = [&] {
        // The timers and the connection are told 16 ms per pass while the pass sleeps about 0.5
        // ms, so their time normally runs ahead of the steady clock behind the deadline and
        // delays.
        timers.Tick(kFrame);
        conn->Tick(kFrame);
        const auto now = Clock::now();
        for (const std::vector<uint8_t>& packet : Rts_TakeRecord().packets) {
            // The ID sits little-endian in bytes 2 and 3 (10040 is 0x38, 0x27) and the number in
            // bytes 4 to 7, hence the minimum of 8.
            if (packet.size() >= 8 && (packet[2] | (packet[3] << 8)) == kDownID) down.Arrive(ReadSeq(packet.data() + 4), now);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    };
    auto tokenSeen = [&] {
        std::lock_guard<std::mutex> lock(upMutex);
        return bTokenSeen;
    };

    const auto connectAt = Clock::now();
    conn->Connect();
    // The client's own state isn't enough: the peer must also have received the user token.
    while (Clock::now() < deadline && !(conn->GetState() == NetDriver::ConnectionState::Connected && tokenSeen())) {
        frame();
        // The link given up (before or after the client saw it up) counts as a lost connect,
        // whatever the connection then retries.
        const int32_t nLink = Raknet_GetConnectState();
        if (nLink == RAKNET_STATE_CONNECT_FAIL || nLink == RAKNET_STATE_TIMEOUT || nLink == RAKNET_STATE_DISCONNECT) break;
    }
    result.bConnected = conn->GetState() == NetDriver::ConnectionState::Connected && tokenSeen();
    result.fConnectMs = MsSince(connectAt, Clock::now());
    if (result.bConnected) {
        // A link that drops and returns between two checks still looks Connected, but raises this
        // count.
        const int nConnects = peer.ConnectCount();
        int nSent = 0;
        auto nextSend = Clock::now();
        auto allIn = [&] {
            std::lock_guard<std::mutex> lock(upMutex);
            return static_cast<int>(up.arrivals.size()) >= options.nMessages && static_cast<int>(down.arrivals.size()) >= options.nMessages;
        };
        while (Clock::now() < deadline && !(nSent == options.nMessages && allIn())) {
            if (nSent < options.nMessages && Clock::now() >= nextSend) {
                GameMsg::MsgPing ping;
                ping.Time = static_cast<uint32_t>(nSent);
                {
                    std::lock_guard<std::mutex> lock(upMutex);
                    // Stored before the send, so the entry and its time exist before the ping can
                    // arrive.
                    up.sentAt.push_back(Clock::now());
                }
                conn->SendMessage(GameMsg::BattleMsg::_MSG_PING, ping);
                const uint32_t n = static_cast<uint32_t>(nSent);
                down.sentAt.push_back(Clock::now());
                // Low byte first, as ReadSeq expects: message 258 starts with 2, 1, 0, 0.
                peer.SendMessage(kDownID, {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24), 0, 0, 0, 0});
                ++nSent;
                // Steps from the planned time, not from now, so a slow frame is caught up by
                // sending one message per pass until the schedule is met.
                nextSend += std::chrono::milliseconds(options.nSendEveryMs);
            }
            frame();
            if (conn->GetState() != NetDriver::ConnectionState::Connected || peer.ConnectCount() != nConnects) result.bLinkLost = true;
        }
        // Late copies of a message would show as duplicates: give them a moment.
        const auto settle = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < settle) frame();
    }
    // The client ends while its timers, the relay and the peer still exist. The hook is then
    // removed and the peer stopped before scoring, since the hook writes to this function's
    // locals.
    conn->Dispose();
    conn.reset();
    peer.SetPacketHook(nullptr);
    peer.Stop();
    relay.Stop();
    NetDriver::BattleConnection::SetTimerManagerForTest(nullptr);
    result.nRelayDropped = relay.Dropped();
    result.nRelayDuplicated = relay.Duplicated();
    {
        std::lock_guard<std::mutex> lock(upMutex);
        up.Score(result);
    }
    down.Score(result);
    return result;
}

}  // namespace TestSupport
