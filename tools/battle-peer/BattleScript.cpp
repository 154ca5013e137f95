/*
 * Plays the server's side of a battle on two threads. The peer's service thread enters through
 * OnPacket, which passes moves and casts on, answers heart beats and queues the rest; the caller's
 * thread runs Run, which takes that queue through Expect. m_mutex guards the queue and the delayed
 * beats. Run goes through Entry, the optional hostile packets and the fight, and repeats Entry
 * with the time already played when the client returns. The first failure ends the run and its
 * reason is kept.
 */
#include "BattleScript.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <span>
#include <thread>

#include "BattleAuthority.h"
#include "BattleFight.h"
#include "messages/MsgAction.h"
#include "messages/MsgLoginBSRate.h"
#include "messages/MsgLoginGS.h"
#include "messages/MsgNotifyInsBaseInfo.h"
#include "messages/MsgSkillActive.h"
#include "messages/MsgSimClientApplyInsRet.h"
#include "messages/MsgUserReconnectBaseInfo.h"
#include "messages/MsgUserToken.h"

namespace BattlePeerTool {

namespace {
using Clock = std::chrono::steady_clock;
using GameMsg::MsgLoginBSRate;

template <class T>
std::vector<uint8_t> Body(const T& msg) { return T::SerializeToBytes(msg); }

// Turns a decoding exception into nullopt, so a malformed body from the client cannot throw
// through the service thread. The body is held in a named vector because the span only points into
// it.
template <class T>
std::optional<T> Decode(const TestSupport::BattlePeer::Packet& p) {
    try {
        const std::vector<uint8_t> body = p.Body();
        return T::Deserialize(std::span<const uint8_t>(body));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void Sleep(int nMs) { std::this_thread::sleep_for(std::chrono::milliseconds(nMs)); }
}  // namespace

BattleScript::BattleScript(TestSupport::BattlePeer& peer, BattleAuthority& authority, BattleFight& fight, Options options)
    : m_peer(peer), m_authority(authority), m_fight(fight), m_options(std::move(options)) {
    // Installed last, once the members are built, because the service thread may call it at once.
    // From here on packets bypass the peer's own queue, so its WaitForPacket gets no new ones.
    m_peer.SetPacketHook([this](const TestSupport::BattlePeer::Packet& p) { OnPacket(p); });
}

BattleScript::~BattleScript() { m_peer.SetPacketHook(nullptr); }

// Runs on the service thread, so it must not wait for a client step: the reply would have to come
// through this same thread.
void BattleScript::OnPacket(const TestSupport::BattlePeer::Packet& p) {
    if (p.nMsgID == 10028 || p.nMsgID == 10029) {
        ++m_nMoves;
        m_authority.OnRequest(p.nMsgID, p.Body());
        return;
    }
    if (p.nMsgID == 10021) {
        if (const auto cast = Decode<GameMsg::MsgSkillActive>(p))
            m_fight.OnCast(static_cast<uint32_t>(cast->IdUser), cast->Idskill, cast->Dx, cast->Dy);
        return;
    }
    if (p.nMsgID == 1010) {  // a battle action the client's scripts sent: logged for whoever watches the peer
        if (const auto action = Decode<GameMsg::MsgAction>(p)) {
            // The line is built first and written in one piece, which keeps it from mixing with
            // output of the caller's thread.
            std::ostringstream s;
            s << "ACTION 1010 user " << action->IdUser << " action " << static_cast<int>(action->Action) << " data " << action->DwData
              << " " << action->DwData2 << "\n";
            std::cout << s.str() << std::flush;
        } else {
            std::cerr << "battle-peer: a battle action that does not decode is dropped\n";
        }
        return;
    }
    if (p.nMsgID == 11000) {  // the heart beat comes back as it went
        if (m_options.nSlowBeatsMs > 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The delay is the same for each beat, so the deque stays ordered by due time and
            // SendLateBeats need only look at the front. With a delay of 300, a beat that arrives
            // at 1000 ms is due at 1300.
            m_lateBeats.emplace_back(Clock::now() + std::chrono::milliseconds(m_options.nSlowBeatsMs), p.bytes);
            return;
        }
        m_peer.SendRaw(p.bytes);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.push_back(p);
    m_cv.notify_all();
}

bool BattleScript::Fail(const std::string& strWhy) {
    // The first reason wins: when Expect has already noted the missing message, the caller's more
    // general text does not replace it.
    if (m_strError.empty()) m_strError = strWhy;
    return false;
}

// Messages ahead of the wanted one are thrown away: with 20010 and 20001 queued, Expect(20001)
// drops the first and returns the second. The deadline covers the whole call, however many others
// arrive.
std::optional<TestSupport::BattlePeer::Packet> BattleScript::Expect(int nMsgID) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_options.nTimeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (!m_received.empty()) {
            TestSupport::BattlePeer::Packet p = std::move(m_received.front());
            m_received.pop_front();
            if (p.nMsgID == nMsgID) return p;
        }
        if (m_cv.wait_until(lock, deadline) == std::cv_status::timeout && m_received.empty()) {
            Fail("no message " + std::to_string(nMsgID) + " from the client");
            return std::nullopt;
        }
    }
}

// Each send here answers or prompts a client step, so the order is part of the protocol. A
// returning client skips the test battle's 24000 exchange and gets 20006 before the match length.
bool BattleScript::Entry(bool bReturning, uint32_t nBattleTime) {
    const Options& o = m_options;
    if (o.bInsideTest && !bReturning) {
        if (!Expect(24000)) return false;
        GameMsg::MsgSimClientApplyInsRet ret;
        ret.Result = true;
        ret.UserPsId = {"robot-1", o.strRole};
        m_peer.SendMessage(24001, Body(ret));
    }
    auto token = Expect(20004);
    if (!token) return false;
    auto request = Decode<GameMsg::MsgUserToken>(*token);
    GameMsg::MsgUserToken answer;
    const bool bOk = request && request->Action == GameMsg::MsgUserToken::ACTION_REQUEST &&
                     request->PsUser.value_or("") == o.strRole && request->Token.value_or("") == o.strToken;
    answer.Action = bOk ? GameMsg::MsgUserToken::ACTION_OK : GameMsg::MsgUserToken::ACTION_FAILED;
    // The answer goes out before the check below, so a refused client is told ACTION_FAILED before
    // the script gives up.
    m_peer.SendMessage(20004, Body(answer));
    if (!bOk) return Fail("the token request was refused");

    GameMsg::MsgLoginGS begin;
    begin.Iduser = o.nLocalId;
    begin.Action = GameMsg::MsgLoginGS::ACTION_BEGIN;
    m_peer.SendMessage(20001, Body(begin));
    auto done = Expect(20001);
    auto doneMsg = done ? Decode<GameMsg::MsgLoginGS>(*done) : std::nullopt;
    if (!doneMsg || doneMsg->Action != GameMsg::MsgLoginGS::ACTION_DONE || doneMsg->Iduser != o.nLocalId)
        return Fail("no login done for our user");

    // The others first: the client must not take the roster's order for whose it is.
    MsgLoginBSRate roster;
    roster.Action = MsgLoginBSRate::ACTION_ALL_USER;
    std::vector<BattleFight::Member> members;
    // A participant who left the battle is no longer in it for a client that comes back.
    const uint32_t nLeft = m_fight.LeftId();
    // With players 7, 8 and 9, local id 7 and 9 gone, the roster sent is 8, then 7.
    for (const BattleFight::Member& m : m_fight.Roster()) {
        if (m.eKind == BattleFight::Member::Player && m.nId != o.nLocalId && m.nId != nLeft) members.push_back(m);
    }
    for (const BattleFight::Member& m : m_fight.Roster()) {
        if (m.nId == o.nLocalId) members.push_back(m);
    }
    for (const BattleFight::Member& m : members) {
        MsgLoginBSRate::USERINFO u;
        u.Iduser = m.nId;
        u.CampType = m.nCamp;
        u.Heroid = 100101;
        u.Petid = 200101;
        u.UserName = "user-" + std::to_string(m.nId);
        // The client preloads the skinned models by these; the skins it shows come from the room.
        u.HeroSkin = BattleFight::SkinsOf(m.nId).nHero;
        u.PetSkin = BattleFight::SkinsOf(m.nId).nPet;
        roster.Camp.push_back(u);
    }
    m_peer.SendMessage(20010, Body(roster));
    // Both replies share id 20010 and Expect returns the next one, so they must come in this
    // order, each at 100; a progress report with a lower rate in between fails the entry.
    for (auto eWant : {MsgLoginBSRate::ACTION_RATE_MAP_OK, MsgLoginBSRate::ACTION_RATE_DONE}) {
        auto p = Expect(20010);
        auto m = p ? Decode<MsgLoginBSRate>(*p) : std::nullopt;
        if (!m || m->Action != eWant || m->Iduser != o.nLocalId || m->Rate != 100) return Fail("no ready reply for our user");
    }
    if (bReturning) {
        GameMsg::MsgUserReconnectBaseInfo info;
        info.IdUser = o.nLocalId;
        info.BattleTime = nBattleTime;
        m_peer.SendMessage(20006, Body(info));
    }
    GameMsg::MsgNotifyInsBaseInfo base;
    base.GameTime = m_fight.GameTimeMs();
    m_peer.SendMessage(20011, Body(base));
    MsgLoginBSRate start;
    start.Action = MsgLoginBSRate::ACTION_INS_START_BAT;
    // Zero on the first entry, the time already played on a return.
    start.BattleTime = nBattleTime;
    m_peer.SendMessage(20010, Body(start));
    return true;
}

void BattleScript::Hostile() {
    // Each must be dropped by the client without harm to the battle.
    m_peer.SendMessage(20010, {0x2A, 0x7F, 0x08});              // a roster entry running past the body
    m_peer.SendMessage(10026, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});  // an endless varint
    m_peer.SendMessage(20101, {0x0F});                          // a key of wire type 7
    m_peer.SendMessage(31999, {0x08, 0x01});                    // an id nobody knows
    // Sent raw because Frame would write a true length: this header claims 64 bytes for id 10022,
    // and the packet has 5.
    m_peer.SendRaw({0x40, 0x00, 0x26, 0x27, 0x08});             // a header longer than the packet
    m_peer.SendRaw({0x01});                                     // shorter than a header
    m_peer.SendMessage(10002, std::vector<uint8_t>(1500, 0x08));  // past the body limit
    m_peer.SendMessage(10001, {0x10, 0x09, 0x50, 0x63, 0x68, 0x01});  // a clone of a parent nobody knows
}

// Returns true once the fight is over, even if the client has already left, because the loop
// condition is tested before HasClient. A fight of 60000 ms with the default 20000 ms step may
// take 80000 ms of wall time.
bool BattleScript::WaitFight(uint32_t nUntilMs) {
    // The fight's own time runs only while the client is there; the wall-clock bound is the
    // fight's length plus a client step.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_fight.GameTimeMs() + static_cast<uint32_t>(m_options.nTimeoutMs));
    while (!m_fight.IsOver() && m_fight.PlayedMs() < nUntilMs) {
        if (Clock::now() > deadline) return Fail("the fight did not end in time");
        if (!m_peer.HasClient()) return Fail("the client left during the fight");
        SendLateBeats();
        Sleep(5);
    }
    return true;
}

// Called only from WaitFight, so held beats go out only while the fight is being waited on. The
// due ones are moved out first and sent after m_mutex is released, so OnPacket is not held up by
// the sends.
void BattleScript::SendLateBeats() {
    std::vector<std::vector<uint8_t>> due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto now = Clock::now();
        while (!m_lateBeats.empty() && m_lateBeats.front().first <= now) {
            due.push_back(std::move(m_lateBeats.front().second));
            m_lateBeats.pop_front();
        }
    }
    for (const auto& bytes : due) m_peer.SendRaw(bytes);
}

bool BattleScript::Run() {
    const Options& o = m_options;
    if (!m_peer.WaitForClient(o.nTimeoutMs)) return Fail("no client");
    if (!Entry(false, 0)) return false;
    if (o.bHostile) Hostile();
    m_fight.Begin();
    if (o.bGone) {
        if (!WaitFight(m_fight.GameTimeMs() / 2)) return false;
        // Paused before the drop, so that the time without a client is not counted as played.
        m_fight.Pause();
        m_peer.DropLink();
        // DropLink only queues the command, and Stop could end Loop before it runs. Waiting also
        // lets the disconnect event clear the client flag, which Stop leaves as it is; a stale
        // flag would satisfy the WaitForClient after the restart.
        const auto deadline = Clock::now() + std::chrono::milliseconds(o.nTimeoutMs);
        while (m_peer.HasClient() && Clock::now() < deadline) Sleep(5);
        // The port closes with the host: the client's attempts reach nobody.
        const uint16_t nPort = m_peer.Port();
        m_peer.Stop();
        // Gone for good counts as a pass: the run ends here without a match end.
        if (o.pBack == nullptr) return true;
        std::cout << "GONE " << nPort << std::endl;
        // Four client steps, 80000 ms by default; the 64-bit product keeps a large --step-ms from
        // overflowing.
        const auto backBy = Clock::now() + std::chrono::milliseconds(int64_t{o.nTimeoutMs} * 4);
        while (!o.pBack->load() && Clock::now() < backBy) Sleep(5);
        if (!o.pBack->load()) return Fail("never told to come back");
        {
            // Leftovers of the old link would be taken for replies in the next Entry. The host is
            // stopped at this point, so nothing from the new link can be lost.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.clear();
        }
        if (!m_peer.Start(nPort)) return Fail("cannot listen again on port " + std::to_string(nPort) + ": " + m_peer.Error());
        std::cout << "BACK " << nPort << std::endl;
        // Two steps, capped to what WaitForClient's int can hold: 20000 gives 40000, while
        // 1500000000 would give 3000000000 and becomes 2147483647.
        const int nComeBackMs = static_cast<int>(std::min<int64_t>(int64_t{o.nTimeoutMs} * 2, INT32_MAX));
        if (!m_peer.WaitForClient(nComeBackMs)) return Fail("the client did not come back");
        if (!Entry(true, m_fight.PlayedMs())) return false;
        m_fight.Begin();
    }
    if (o.bReconnect) {
        if (!WaitFight(m_fight.GameTimeMs() / 2)) return false;
        // The fight can end before halfway; then there is nothing to come back to and the link is
        // left alone.
        if (!m_fight.IsOver()) {
            m_fight.Pause();
            m_peer.DropLink();
            // The old link has to be seen closed first, or the WaitForClient below would accept it
            // as the returning client. The host keeps listening throughout, unlike in the --gone
            // case.
            const auto deadline = Clock::now() + std::chrono::milliseconds(o.nTimeoutMs);
            while (m_peer.HasClient() && Clock::now() < deadline) Sleep(5);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.clear();
            }
            if (!m_peer.WaitForClient(o.nTimeoutMs)) return Fail("the client did not come back");
            if (!Entry(true, m_fight.PlayedMs())) return false;
            m_fight.Begin();
        }
    }
    // No played time reaches this limit in practice, so only the end of the fight, a lost client
    // or the deadline stops the wait.
    if (!WaitFight(UINT32_MAX)) return false;
    // The client shows the result and closes the link half a second later.
    const auto deadline = Clock::now() + std::chrono::milliseconds(o.nTimeoutMs);
    while (m_peer.HasClient() && Clock::now() < deadline) Sleep(5);
    // Closing the link is the client's last step, so a link still open after the time-out fails
    // the run.
    if (m_peer.HasClient()) return Fail("the client kept the link after the match end");
    return true;
}

}  // namespace BattlePeerTool
