/*
 * Takes packets on the module thread and hands them raw to the native simulation or, as receivers,
 * to the main thread. Connection events cross between the threads as two atomic flags, which
 * ApplyPosted consumes at the start of each update. A new link arms a short timer, after which the
 * opening request goes out and the simulation is reset. A message stamped with a frame waits in a
 * ring until OnFrame reports a later frame; one without a stamp is applied on arrival.
 */
#include "battle/BattleSocketEventHandler.h"

#include <exception>

#include "util/EngineLogger.h"
#include "core/IGameInstance.h"
#include "core/RunReport.h"
#include "messages/BattleMsg.h"
#include "messages/MsgSimClientApplyIns.h"
#include "messages/MsgUserToken.h"
#include "messages/TestBattleSettings.h"
#include "net/BattleConnection.h"
#include "net/BattleSocketReceiverFactory.h"
#include "platform/bs/RtsPlugins.h"
#include "core/Notices.h"
#include "world/BattleSummary.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace NetDriver {

BattleSocketEventHandler::BattleSocketEventHandler(Connection* connection) : SocketEventHandler(connection) {}

BattleSocketEventHandler* BattleSocketEventHandler::Of(const BattleConnection* link) {
    return link ? dynamic_cast<BattleSocketEventHandler*>(link->EventHandler()) : nullptr;
}

BattleConnection* BattleSocketEventHandler::Battle() const { return dynamic_cast<BattleConnection*>(Context()); }

void BattleSocketEventHandler::Clear() {
    m_listReceriver.Clear();
    // The emptying a posted loss asks for is done by this call. A posted connect is left alone,
    // because ApplyPosted clears for the old link first and must then still arm the request for
    // the new one.
    m_bLostPosted.store(false, std::memory_order_release);
    SocketEventHandler::Clear();
}

void BattleSocketEventHandler::OnRead(const uint8_t*, int, int) {}

void BattleSocketEventHandler::OnRead(const uint8_t* buffer, int buffLen, uint16_t type) {
    try {
        // The peer is outside our control: a packet must be its header's length, and its body
        // must fit what a battle message may be.
        if (buffer == nullptr || buffLen < HEAD_SIZE) {
            MLOG_ERROR_FMT("[Battle] dropped a packet of {0} bytes, shorter than its header", buffLen);
            return;
        }
        // Both header fields are 16 bits, low byte first: bytes 0C 00 F8 2A give a length of 12,
        // header included, and type 11000.
        const int nHeadLen = buffer[0] | (buffer[1] << 8);
        const int nHeadType = buffer[2] | (buffer[3] << 8);
        if (nHeadLen != buffLen || nHeadType != type) {
            MLOG_ERROR_FMT("[Battle] dropped packet {0}: header says {1} bytes, {2} arrived", type, nHeadLen, buffLen);
            return;
        }
        Connection* pContext = Context();
        if (pContext == nullptr) return;
        auto* pFactory = dynamic_cast<BattleSocketReceiverFactory*>(pContext->ReceiverFactory());
        if (pFactory == nullptr) return;
        // Simulation packets go over whole, header included, and ahead of the body limit, so
        // MAX_BODY does not apply to them. They get no receiver and never meet the frame gate.
        if (pFactory->IsRtsMsg(type)) {
            Rts_OnSyncPtr(buffer, static_cast<uint32_t>(buffLen));
            return;
        }
        if (buffLen - HEAD_SIZE > MAX_BODY) {
            MLOG_ERROR_FMT("[Battle] dropped packet {0}: body of {1} bytes is past the limit", type, buffLen - HEAD_SIZE);
            return;
        }
        mStruct.Init(type);
        IReceiverPtr receiver = pFactory->CreateReceiver(type);
        // The receiver reads from behind the header; a packet of exactly 4 bytes gives it an empty
        // body.
        mStruct.SetOffset(HEAD_SIZE);
        mStruct.SetLength(buffLen - HEAD_SIZE);
        mStruct.InitPoint(buffer);
        ProcessNetMsg(mStruct, std::move(receiver));
        // Before the module reuses its buffer.
        mStruct.Clear();
    } catch (const std::exception& e) {
        // A throw skips the Clear above, so it is repeated here. The error ends with this packet.
        mStruct.Clear();
        MLOG_ERROR_FMT("Read Error:___{0}", e.what());
    }
}

void BattleSocketEventHandler::OnConnected() {
    SocketEventHandler::OnConnected();
    // Timers belong to the main thread: the opening request is armed there (OnUpdate).
    m_bConnectedPosted.store(true, std::memory_order_release);
}

void BattleSocketEventHandler::OnConnectFail(SocketErrorType) {
    // The queue and the ring are emptied on the main thread before the next attempt
    // (ApplyPosted); until then the connection is in Reconnect and processes nothing.
    m_bLostPosted.store(true, std::memory_order_release);
    // Withdraws a connect the main thread has not consumed yet, or a request would be armed for a
    // link already gone.
    m_bConnectedPosted.store(false, std::memory_order_release);
    // Comes after both flags, since the next attempt starts with ApplyPosted and has to find the
    // loss.
    if (Connection* pContext = Context()) pContext->Reconnect();
}

void BattleSocketEventHandler::OnSocketException() {}

void BattleSocketEventHandler::OnDisconnect(SocketErrorType type) { OnConnectFail(type); }

void BattleSocketEventHandler::ApplyPosted() {
    // Loss before connect: if the link dropped and came back between two updates, the old messages
    // are emptied first and the new request armed after. Each exchange takes its flag once.
    if (m_bLostPosted.exchange(false, std::memory_order_acq_rel)) Clear();
    if (m_bConnectedPosted.exchange(false, std::memory_order_acq_rel)) {
        Engine::TimerManager* pTimers = BattleConnection::Timers();
        if (pTimers == nullptr) {
            MLOG_ERROR("[Battle] no timer manager: the opening request is sent at once");
            OnConnectedBattle();
            return;
        }
        pTimers->SetTimer(kConnectedDelay, Engine::Act<>::Bind(this, &BattleSocketEventHandler::OnConnectedBattle), m_timerOwner.Token());
    }
}

void BattleSocketEventHandler::OnUpdate(float fElpaseTime) {
    // Runs ahead of the base update so that a lost link's messages are gone before it starts.
    ApplyPosted();
    SocketEventHandler::OnUpdate(fElpaseTime);
}

void BattleSocketEventHandler::OnConnectedBattle() {
    Connection* pContext = Context();
    if (pContext == nullptr) return;
    // Owners are worlds: the network core holds them as what it sees of them.
    Engine::World* pWorld = pContext->GetOwner() != nullptr ? dynamic_cast<Engine::World*>(pContext->GetOwner()) : Engine::World::Instance();
    if (Engine::World* pCurrent = Engine::World::Instance()) {
        pCurrent->ResetConnectionBytes();
    } else {
        pContext->ResetBytesStatistics();
    }
    // Frame numbers start again with the simulation: a stamp of the old link must not pass early.
    m_fram = 0;
    // With no world, or an owner of another kind, this falls back to Normal. The InsideTest case
    // can therefore use pWorld without a check.
    const Engine::DirectBattleType eKind = pWorld != nullptr ? pWorld->GetContext().directBattleModel : Engine::DirectBattleType::Normal;
    switch (eKind) {
        case Engine::DirectBattleType::InsideTest: {
            // A refusal skips only the request: the break still leads to the simulation reset at
            // the end.
            if (!GameMsg::TestBattleSettings::Get().bAllowInsideTest) {
                MLOG_ERROR("[Battle] the in-house test battle is off: no test request sent");
                break;
            }
            const Engine::WorldSettingsDirectBattle& s = pWorld->GetContext().directBattleSettings;
            GameMsg::MsgSimClientApplyIns msg;
            msg.InsType = static_cast<uint32_t>(s.nRoomType);
            msg.MapID = static_cast<uint32_t>(s.nMapID);
            msg.RobotType = 5;
            msg.RobotNum = static_cast<uint32_t>(s.nRobotNum);
            msg.UserNum = static_cast<uint32_t>(s.nRobotNum + 1);
            msg.HeroType = {static_cast<uint32_t>(s.nHeroID), static_cast<uint32_t>(s.nMorvaneID)};
            pContext->SendMessage(GameMsg::BattleMsg::_MSG_SIM_CLIENT_APPLY_INS, msg);
            break;
        }
        // This kind sends the server nothing and marks the battle started and loaded at once. It
        // does its own reset before returning.
        case Engine::DirectBattleType::NewbieGuide:
            Engine::BattleSummary::Instance().OnBattleStarted();
            Engine::Notices().MatchLoaded();
            if (pWorld != nullptr && pWorld->GetTerrain() != nullptr) pWorld->GetTerrain()->SetFace(Platform::Quaternion::identity);
            Rts_Reset();
            return;
        case Engine::DirectBattleType::Normal:
        default: {
            GameMsg::MsgUserToken msg;
            msg.Action = GameMsg::MsgUserToken::ACTION_REQUEST;
            msg.PsUser = Engine::Notices().GetRoleID();
            msg.Token = Engine::Notices().GetRoomID();
            pContext->SendMessage(GameMsg::BattleMsg::_MSG_USERTOKEN, msg);
            break;
        }
    }
    Rts_Reset();
}

void BattleSocketEventHandler::ProcessMsg(IReceiverPtr msg) {
    if (!msg) return;
    Engine::IGameInstance::RunningCall call;  // a script may leave the world from this message's notices
    // A stamp of 0 means no frame. With m_fram at 120, a message for 119 is applied now, while one
    // for 120 or later waits, because a frame counts as passed only when a higher one is reported.
    const int64_t nFrame = msg->GetFrame();
    // Messages of a left battle or a full gate are not applied but still reach the recycling
    // below. Only a queued one returns early, since the ring holds it from then on.
    if (m_bLeft) {
        // The battle was left: nothing more reaches its world.
    } else if (nFrame != 0 && nFrame >= m_fram) {
        if (m_listReceriver.Count() >= kMaxWaiting) {
            // A stamp far ahead of the simulation would otherwise hold memory without bound.
            MLOG_ERROR_FMT("[Battle] frame gate full ({0} waiting): message {1} for frame {2} dropped", kMaxWaiting, msg->MsgID(),
                           nFrame);
        } else {
            m_listReceriver.Enqueue(std::move(msg));
            return;
        }
    } else {
        // A message that throws is not reported as applied, yet it is recycled like the others.
        try {
            msg->Process();
            Engine::RunReport::Instance().OnApplied(msg->MsgID());
        } catch (const std::exception& e) {
            MLOG_ERROR_FMT("[Battle] ProcessMsg {0}", e.what());
        }
    }
    Connection* pContext = Context();
    if (pContext != nullptr && pContext->ReceiverFactory() != nullptr) {
        // Read before the call: argument order is unspecified, so MsgID() inside it could meet a
        // pointer already moved from.
        const int nId = msg->MsgID();
        pContext->ReceiverFactory()->RecycleReceiver(nId, std::move(msg));
    }
}

void BattleSocketEventHandler::OnFrame(uint32_t frameNum) {
    m_fram = frameNum;
    IReceiverPtr msg;
    Engine::IGameInstance::RunningCall call;
    // m_bLeft is tested on every turn because a message's own Process may leave the battle; what
    // still waits then stays unapplied.
    while (!m_bLeft && m_listReceriver.TryPeek(msg)) {
        // Only the head is tested, which keeps arrival order: if 130 arrived before 118, both wait
        // at frame 125 and both go at 131.
        if (msg->GetFrame() >= m_fram) break;
        // Taken out before Process, so a message that throws is not met again at the head.
        m_listReceriver.TryDequeue(msg);
        try {
            msg->Process();
            Engine::RunReport::Instance().OnApplied(msg->MsgID());
        } catch (const std::exception& e) {
            MLOG_ERROR_FMT("[Battle] OnFrame {0}", e.what());
        }
        Connection* pContext = Context();
        if (pContext != nullptr && pContext->ReceiverFactory() != nullptr) {
            const int nId = msg->MsgID();
            pContext->ReceiverFactory()->RecycleReceiver(nId, std::move(msg));
        }
        // Lets go of a receiver no factory took back before the next peek.
        msg.reset();
    }
}

}  // namespace NetDriver
