/*
 * Measures the round trip of the battle connection. Each beat sends a 32-bit millisecond stamp,
 * and when the echo returns, its distance from the current clock is the ping. A plausible ping is
 * stored, may raise or withdraw the unstable-network tip, and is handed to the installed game.
 * Tests can replace the clock and the local-player check.
 */
#include "battle/BattleHeartBeat.h"

#include <chrono>
#include <mutex>

#include "util/EngineLogger.h"
#include "core/IGameInstance.h"
#include "messages/BattleMsg.h"
#include "net/BattleConnection.h"
#include "core/Notices.h"
#include "world/World.h"

namespace NetDriver {

namespace {

// Empty unless a test sets it, and an empty function selects the real clock. The hook below works
// the same way.
std::function<int64_t()>& ClockHook() {
    static std::function<int64_t()> s_fn;
    return s_fn;
}

std::function<bool()>& LocalPlayerHook() {
    static std::function<bool()> s_fn;
    return s_fn;
}

}  // namespace

BattleHeartBeat::BattleHeartBeat(Connection* connection) : HeartBeatBase(connection) { m_retryLimit = 5; }

void BattleHeartBeat::Start() {
    HeartBeatBase::Start();
    // Each start counts as stable, so the first slow echo can raise the tip again.
    m_bTipUnstableNetwork = false;
}

int64_t BattleHeartBeat::GetMillionSecond() {
    if (ClockHook()) return ClockHook()();
    // The steady clock ignores changes to the system time. Its starting point is arbitrary, so
    // only differences between readings mean anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BattleHeartBeat::SetClockForTest(std::function<int64_t()> fnClock) { ClockHook() = std::move(fnClock); }
void BattleHeartBeat::SetLocalPlayerCheckForTest(std::function<bool()> fnCheck) { LocalPlayerHook() = std::move(fnCheck); }

bool BattleHeartBeat::HasLocalPlayer() const {
    if (LocalPlayerHook()) return LocalPlayerHook()();
    // The local player controller hangs on the local player's channel; until the actors exist
    // the channel is what tells whether there is anyone to measure for.
    const auto* pBattle = dynamic_cast<const BattleConnection*>(m_context);
    // Id 0 counts as no local player. A null connection or one of another kind also gives false.
    return pBattle != nullptr && pBattle->GetLocalPlayerID() != 0;
}

bool BattleHeartBeat::IsInsideTest() const {
    const NetDriver::INetWorld* pWorld = m_context != nullptr ? m_context->GetOwner() : nullptr;
    if (pWorld == nullptr) pWorld = Engine::World::Instance();
    return pWorld != nullptr && pWorld->GetContext().directBattleModel == Engine::DirectBattleType::InsideTest;
}

void BattleHeartBeat::_SendHeartBeat() {
    // The base step runs even when no ping can be sent for lack of a local player.
    HeartBeatBase::_SendHeartBeat();
    if (!HasLocalPlayer()) {
        MLOG_ERROR("LocalPlayer is null!!");
        return;
    }
    // Keeps the low 32 bits. PostHeartBeatRecv must subtract the same offset, or the difference is
    // not a round trip.
    msg.Time = static_cast<uint32_t>(GetMillionSecond() - M);
    if (m_context != nullptr) m_context->SendMessage(GameMsg::BattleMsg::_MSG_PING, msg);
}

void BattleHeartBeat::_OnTimeout() { HeartBeatBase::_OnTimeout(); }

void BattleHeartBeat::PostHeartBeatRecv(int time) {
    const uint32_t nNow = static_cast<uint32_t>(GetMillionSecond() - M);
    // Unsigned subtraction survives the 32-bit wrap: sent at 4294967290 and echoed at 20 gives 26
    // ms. A stamp ahead of the clock, 100 against 40, gives -60 and is dropped below.
    const int32_t nPing = static_cast<int32_t>(nNow - static_cast<uint32_t>(time));
    // An echo we never stamped (or one from before a clock restart) gives no round trip at all.
    if (nPing < 0 || nPing > kMaxPlausiblePing) {
        MLOG_ERROR_FMT("[Battle] ping echo {0} ignored: round trip of {1} ms", static_cast<uint32_t>(time), nPing);
        return;
    }
    m_ping.store(nPing, std::memory_order_relaxed);
    if (!IsInsideTest()) {
        // The tip changes only on a crossing, not with each echo. A ping equal to kUnstablePing
        // counts as stable.
        if (nPing > kUnstablePing && !m_bTipUnstableNetwork) {
            Engine::Notices().ConnectBattleUnstableTip(true);
            m_bTipUnstableNetwork = true;
        } else if (nPing <= kUnstablePing && m_bTipUnstableNetwork) {
            Engine::Notices().ConnectBattleUnstableTip(false);
            m_bTipUnstableNetwork = false;
        }
    }
    if (Engine::IGameInstance* pGame = Engine::IGameInstance::Installed()) pGame->SetPing(nPing);
}

}  // namespace NetDriver
