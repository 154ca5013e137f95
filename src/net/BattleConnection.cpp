/*
 * Runs the battle link: its local start, its reconnection, its sends and the table of actor
 * channels. ConnectClient opens no socket itself; it creates the event handler and sets a timer
 * that leads to ConnectClientSuccess. ReconnectInner makes a limited number of attempts, then
 * closes the link and hands the retry to a notice. A send borrows an envelope and gives it back
 * whether or not the message went out. The table owns its channels through raw pointers, so
 * removing an entry must go together with DisposeEntry.
 */
#include "net/BattleConnection.h"

#include "util/EngineLogger.h"
#include "core/IGameInstance.h"
#include "net/BaseStructSend.h"
#include "net/IBattleFrames.h"
#include "net/SocketEventHandler.h"
#include "net/HeartBeatBase.h"
#include "net/ISender.h"
#include "net/Socket.h"
#include "core/Notices.h"
#include "core/WorldContext.h"
#include "net/INetWorld.h"

namespace NetDriver {

namespace {
Engine::TimerManager* g_pTestTimers = nullptr;
}

BattleConnection::BattleConnection(INetWorld* world) : Connection(world) {
    m_reconnectMax = kReconnectMax;
    channels.reserve(6);
}

// The table's own destructor would free only its nodes; the channels need this explicit disposal
// while the pool still exists.
BattleConnection::~BattleConnection() { ClearChannels(); }

// Timers installed for a test take precedence. The result is null when no game instance is
// installed, so callers must check it.
Engine::TimerManager* BattleConnection::Timers() {
    if (g_pTestTimers != nullptr) return g_pTestTimers;
    Engine::IGameInstance* pGame = Engine::IGameInstance::Installed();
    if (pGame == nullptr) return nullptr;
    return pGame->GetTimerManager();
}

void BattleConnection::SetTimerManagerForTest(Engine::TimerManager* pTimers) { g_pTestTimers = pTimers; }

void BattleConnection::Init(const std::string& socketType, const std::string& eventHandlerType, const std::string& recvFactoryType,
                            const std::string& sendFactoryType, const std::string& heartBeatType) {
    Connection::Init(socketType, eventHandlerType, recvFactoryType, sendFactoryType, heartBeatType);
}

IBattleFrames* BattleConnection::BattleFrames() const { return dynamic_cast<IBattleFrames*>(EventHandler()); }

void BattleConnection::ConnectClient() {
    CreateEventHandler();
    Engine::TimerManager* pTimers = Timers();
    if (pTimers == nullptr) {
        MLOG_ERROR("BattleConnection: no timer manager for the local start");
        return;
    }
    pTimers->SetTimer(kLocalStartDelay, Engine::Act<>::Bind(this, &BattleConnection::ConnectClientSuccess), m_timerOwner.Token());
}

void BattleConnection::ConnectClientSuccess() {
    SetState(ConnectionState::Connected);
    OnConnected();
    if (EventHandler() != nullptr) EventHandler()->OnConnected();
}

bool BattleConnection::IsInsideTest() const {
    // A connection without an owner falls back to the current world; with neither, the answer is
    // false.
    const INetWorld* pWorld = GetOwner() != nullptr ? GetOwner() : INetWorld::Current();
    return pWorld != nullptr && pWorld->GetContext().directBattleModel == Engine::DirectBattleType::InsideTest;
}

void BattleConnection::ReconnectInner() {
    OnLinkDown();
    Connection::ReconnectInner();
    // Whatever the transport reported as lost must be gone before anything new arrives.
    if (IBattleFrames* pFrames = BattleFrames()) pFrames->ApplyPosted();
    // The retry action below may run after this connection is destroyed. m_pAlive dies with the
    // connection, so a failed lock() tells the action not to touch this.
    std::weak_ptr<char> wpAlive = m_pAlive;
    if (IsInsideTest()) {
        Disconnect();
        DisconnectInner();
        Engine::Notices().ReconnectBattleFail([wpAlive, this] {
            if (wpAlive.lock()) RetryConnect();
        });
        return;
    }
    const int nCount = m_reconnectCount.load();
    // With a limit of 4, counts 0 to 3 start attempts 1 to 4; a call that finds the count at 4
    // gives up and leaves the retry to the player notice.
    if (nCount >= m_reconnectMax) {
        Disconnect();
        DisconnectInner();
        // Nothing is captured here: the action looks up the current world when it runs, so it does
        // not depend on this connection still existing.
        Engine::Notices().ReconnectBattleFail([] {
            if (INetWorld* pWorld = INetWorld::Current()) pWorld->RetryConnectInBattle();
        });
        return;
    }
    m_reconnectCount.store(nCount + 1);
    m_timeToReconnect.store(kAttemptDelay);
    if (INetWorld* pWorld = INetWorld::Current()) pWorld->PauseWorld();
    Connect();
    Engine::Notices().ReconnectBattleTip(true, nCount + 1, m_reconnectMax);
}

void BattleConnection::Disconnect() { Connection::Disconnect(); }

void BattleConnection::DisconnectInner() {
    OnLinkDown();
    Engine::Notices().ReconnectBattleTip(false, m_reconnectCount.load(), m_reconnectMax);
    Connection::DisconnectInner();
}

void BattleConnection::Dispose() {
    OnLinkDown();
    Connection::Dispose();
    ClearChannels();
}

bool BattleConnection::_SendMessage(ISender* sender, MsgRef data) {
    if (sender == nullptr) return false;
    if (!sender->Build(data)) return false;
    const int nMsgID = sender->MsgID();
    std::unique_ptr<BaseStructSend> envelope = TakeEnvelope(nMsgID);
    // Stays false when Send throws, so an encoding failure takes the same path as a refused
    // message and the envelope still goes back.
    bool bBuilt = false;
    try {
        bBuilt = sender->Send(*envelope);
    } catch (const std::exception& e) {
        MLOG_ERROR_FMT("Send msg error id = {0}, {1}", nMsgID, e.what());
    }
    if (!bBuilt) {
        ReturnEnvelope(std::move(envelope));
        return false;
    }
    if (m_socket && m_socket->Isconnected(false)) {
        const std::span<const uint8_t> framed = envelope->package();
        const bool bSent = m_socket->Send(framed.data(), static_cast<int>(framed.size()), sender->GetPackageMode());
        // The framed span points into the envelope's own array, so the envelope may be returned
        // only after the socket call has finished.
        ReturnEnvelope(std::move(envelope));
        return bSent;
    }
    MLOG_ERROR_FMT("Send msg error id = {0}, battle connection not connected", nMsgID);
    ReturnEnvelope(std::move(envelope));
    ReportSendNotConnected();
    return false;
}

void BattleConnection::OnConnected() {
    Connection::OnConnected();
    Engine::Notices().ReconnectBattleTip(false, 0, m_reconnectMax);
}

void BattleConnection::LogKindMismatch(uint32_t uniqueID) {
    MLOG_ERROR_FMT("CreateActorChannel: id {0} already belongs to a participant of another kind", uniqueID);
}

Engine::ActorChannel* BattleConnection::AddChannel(uint32_t uniqueID, ChannelEntry entry, bool bMayBecomeLocal) {
    if (bMayBecomeLocal && entry.bPlayer && uniqueIDLocal == 0) uniqueIDLocal = uniqueID;
    // Assigning over an existing entry would lose its channel without disposing it.
    // CreateActorChannel therefore looks the id up first and comes here only when it is absent.
    channels[uniqueID] = entry;
    return entry.pChannel;
}

Engine::ActorChannel* BattleConnection::GetActorChannel(uint32_t uniqueID) const {
    auto it = channels.find(uniqueID);
    return it == channels.end() ? nullptr : it->second.pChannel;
}

bool BattleConnection::RemoveActorChannel(uint32_t uniqueID) {
    auto it = channels.find(uniqueID);
    if (it == channels.end()) return false;
    // The copy outlives the erased node. Disposal comes last, so code it runs already finds the id
    // gone and the local player cleared.
    const ChannelEntry entry = it->second;
    channels.erase(it);
    if (uniqueIDLocal == uniqueID) uniqueIDLocal = 0;
    DisposeEntry(entry);
    return true;
}

bool BattleConnection::ClaimLocalPlayer(uint32_t uniqueID) {
    if (uniqueIDLocal == 0) {
        auto it = channels.find(uniqueID);
        if (it != channels.end() && it->second.bPlayer) uniqueIDLocal = uniqueID;
    }
    // The zero test matters because 0 means no local player: without it, asking for id 0 while
    // none is set would return true.
    return uniqueID != 0 && uniqueIDLocal == uniqueID;
}

// The ids are a snapshot in no particular order, so a caller can remove channels while walking
// them.
std::vector<uint32_t> BattleConnection::GetActorChannelKeys() const {
    std::vector<uint32_t> keys;
    keys.reserve(channels.size());
    for (const auto& kv : channels) keys.push_back(kv.first);
    return keys;
}

Engine::ActorChannel* BattleConnection::GetLocalPlayer() const {
    if (uniqueIDLocal == 0) {
        MLOG_ERROR("No Local Player!!");
        return nullptr;
    }
    auto it = channels.find(uniqueIDLocal);
    // An id whose channel is missing or was not made as exactly a Player gives null without a log
    // line.
    if (it == channels.end() || !it->second.bPlayer) return nullptr;
    return it->second.pChannel;
}

void BattleConnection::ClearChannels() {
    // A channel's disposal may reach back into the table: take it out first.
    std::pmr::unordered_map<uint32_t, ChannelEntry> old(&m_channelPool);
    // Swapping requires both tables to use the same memory resource, which is why the temporary
    // one is also built on m_channelPool.
    old.swap(channels);
    uniqueIDLocal = 0;
    for (auto& kv : old) DisposeEntry(kv.second);
}

void BattleConnection::KeepChannelEntries(size_t nCount) {
    channels.reserve(channels.size() + nCount);
    // Entries under ids no participant has, made and taken out again: their nodes stay in the
    // pool. Ids from the top down, past any the table holds.
    std::vector<uint32_t> lstMade;
    lstMade.reserve(nCount);
    // For an empty table and nCount 3 the ids are 4294967295, 4294967294 and 4294967293. Stopping
    // at 0 keeps the counter from wrapping round.
    for (uint32_t nId = UINT32_MAX; lstMade.size() < nCount && nId != 0; --nId) {
        // try_emplace leaves an existing entry alone, and only ids inserted here are recorded, so
        // the erase below cannot take out a real channel.
        if (channels.try_emplace(nId).second) lstMade.push_back(nId);
    }
    // These entries have no channel and a null fnDispose, so they are erased directly;
    // DisposeEntry would call through the null pointer.
    for (uint32_t nId : lstMade) channels.erase(nId);
}

}  // namespace NetDriver
