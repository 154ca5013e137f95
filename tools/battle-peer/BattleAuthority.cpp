/*
 * Runs the authority's copy of the battle on its own thread and sends the result over the peer's
 * link. Requests wait in a queue under the mutex until the loop applies them; the loop then
 * advances the simulation, lets the fight or the built-in walker act, and sends what the
 * simulation has to give out. The simulation has no lock: Start loads its map before the thread
 * exists, and from then on the loop alone touches it.
 */
#include "BattleAuthority.h"

#include "BattleFight.h"

#include <chrono>
#include <span>

#include "messages/MsgDamage.h"
#include "messages/MsgPlayerHoldRequest.h"
#include "messages/MsgPlayerMoveByDirection.h"
#include "BattlePeer.h"

namespace BattlePeerTool {

// The peer is kept by reference and is used until Stop has run in the destructor, so it must
// outlive this object.
BattleAuthority::BattleAuthority(TestSupport::BattlePeer& peer, Options options) : m_peer(peer), m_options(std::move(options)) {}

BattleAuthority::~BattleAuthority() { Stop(); }

bool BattleAuthority::Start(std::string* pWhy) {
    if (!m_sim.LoadMap(m_options.mask.data(), m_options.mask.size())) {
        if (pWhy) *pWhy = "the mask is not usable";
        return false;
    }
    if (m_options.bOwnHook) m_peer.SetPacketHook([this](const TestSupport::BattlePeer::Packet& p) { OnRequest(p.nMsgID, p.Body()); });
    // Cleared before the thread starts, or a start after Stop would leave the loop at once. An
    // earlier thread must have been joined by then: assigning to a joinable std::thread ends the
    // program.
    m_bStop = false;
    m_thread = std::thread([this] { Loop(); });
    return true;
}

void BattleAuthority::Stop() {
    m_bStop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_options.bOwnHook) m_peer.SetPacketHook(nullptr);
}

void BattleAuthority::OnRequest(uint16_t nMsgID, const std::vector<uint8_t>& body) {
    if (nMsgID != 10028 && nMsgID != 10029) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back({nMsgID, body});
}

void BattleAuthority::Broadcast() {
    for (const std::vector<uint8_t>& bytes : m_sim.TakeOutgoing()) m_peer.SendRaw(bytes);
}

void BattleAuthority::Loop() {
    using Clock = std::chrono::steady_clock;
    bool bSpawned = false;
    bool bTowardsEnd = true;
    uint32_t nLastStamp = 0;
    Clock::time_point last = Clock::now();
    while (!m_bStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!m_peer.HasClient()) {
            bSpawned = false;
            // Kept current while nobody is connected, so the wait does not reach the simulation as
            // one long step when a client joins.
            last = Clock::now();
            continue;
        }
        if (!bSpawned) {
            // A client (re)joined: it reset its simulation, so everything is sent afresh.
            m_sim.Reset();
            bSpawned = true;
            if (m_options.pFight != nullptr) {
                m_options.pFight->OnReset(m_sim);
                last = Clock::now();
                continue;
            }
            m_sim.Spawn(m_options.nLocalId, m_options.localX, m_options.localY, 0);
            m_sim.Spawn(m_options.nRemoteId, m_options.remoteFromX, m_options.remoteFromY, 0);
            m_sim.MoveTo(m_options.nRemoteId, m_options.remoteToX, m_options.remoteToY);
            bTowardsEnd = true;
            bSpawned = true;
        }
        std::vector<Request> requests;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The swap holds the lock only briefly; decoding and applying run outside it, so
            // OnRequest does not wait for a simulation step.
            requests.swap(m_requests);
        }
        for (const Request& r : requests) {
            try {
                if (r.nMsgID == 10028) {
                    const auto m = GameMsg::ProtoBuf::MsgPlayerMoveByDirection::Deserialize(std::span<const uint8_t>(r.body));
                    m_sim.GoForward(m.User, m.Dir, true);
                } else {
                    const auto m = GameMsg::ProtoBuf::MsgPlayerHoldRequest::Deserialize(std::span<const uint8_t>(r.body));
                    const auto mover = m_sim.GetMover(static_cast<uint32_t>(m.IdUser));
                    // A hold is applied with the direction the mover already has, or 0 when the
                    // simulation has no such mover.
                    m_sim.GoForward(static_cast<uint32_t>(m.IdUser), mover ? mover->dir : 0, false);
                }
            } catch (const std::exception&) {
                // A request that does not decode is dropped, as the real server would.
            }
        }
        const Clock::time_point now = Clock::now();
        // The step is the measured time, not the nominal 5 ms: if the sleep lasts 16 ms, the
        // simulation advances by 16 and keeps pace with the clock.
        const float fDtMs = std::chrono::duration<float, std::milli>(now - last).count();
        m_sim.Update(fDtMs);
        last = now;
        if (m_options.pFight != nullptr) {
            m_nFrame = m_sim.CurrentFrame();
            m_options.pFight->OnStep(m_sim, fDtMs);
            // Sent after the fight's turn, so the orders it gave in OnStep go out in the same
            // pass.
            Broadcast();
            continue;
        }
        // The remote mover walks back and forth for as long as the battle runs.
        const auto remote = m_sim.GetMover(m_options.nRemoteId);
        if (remote && !remote->onPath) {
            bTowardsEnd = !bTowardsEnd;
            m_sim.MoveTo(m_options.nRemoteId, bTowardsEnd ? m_options.remoteToX : m_options.remoteFromX,
                         bTowardsEnd ? m_options.remoteToY : m_options.remoteFromY);
        }
        Broadcast();
        const uint32_t nFrame = m_sim.CurrentFrame();
        m_nFrame = nFrame;
        // The interval counts from the last stamp sent: with nStampEvery at 10, a step landing on
        // frame 12 sends stamp 12, and the next is due from frame 22, not 20.
        if (m_options.nStampEvery != 0 && nFrame >= nLastStamp + m_options.nStampEvery) {
            nLastStamp = nFrame;
            GameMsg::MsgDamage damage;
            damage.FrameNum = nFrame;
            damage.PlayerID = m_options.nRemoteId;
            GameMsg::MsgDamage::Target target;
            target.Idtarget = nFrame;  // the stamp again, so the client can match what it releases
            damage.TargetInfo.push_back(target);
            m_peer.SendMessage(10008, GameMsg::MsgDamage::SerializeToBytes(damage));
        }
    }
}

}  // namespace BattlePeerTool
