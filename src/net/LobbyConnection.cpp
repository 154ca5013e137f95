#include "net/LobbyConnection.h"

#include "util/EngineLogger.h"
#include "core/WorldType.h"
#include "net/BaseStructSend.h"
#include "net/ConnectionState.h"
#include "net/HeartBeatBase.h"
#include "net/LobbyMessageProtocol.h"
#include "net/Socket.h"
#include "net/SocketEventHandler.h"
#include "core/Notices.h"
#include "core/WorldContext.h"
#include "net/INetWorld.h"

namespace NetDriver {

namespace {

bool InLobbyWorld() {
    INetWorld* pWorld = INetWorld::Current();
    return pWorld != nullptr && pWorld->GetContext().worldType == Engine::WorldType::Lobby;
}

}  // namespace

LobbyConnection::LobbyConnection(INetWorld* world)
    : Connection(world), m_messageProtocol(std::make_unique<LobbyMessageProtocol>()) {
    m_reconnectMax = kReconnectMax;
}

LobbyConnection::~LobbyConnection() {
    // The socket thread uses the message protocol: it must be gone before the protocol is.
    DropSocket();
}

void LobbyConnection::InitProtocol(const Json& serverProtos, const Json& clientProtos) {
    if (!m_messageProtocol) {
        MLOG_ERROR("DUPLICATED INIT PROTOCOL!!!");
        return;
    }
    m_messageProtocol->InitProtocol(serverProtos, clientProtos);
}

void LobbyConnection::Reconnect() {
    if (IsClosedOnPurpose()) {
        return;
    }
    if (m_reconnectCount.load() <= 0) {
        m_timeToReconnect.store(kFirstAttemptDelay);
    }
    Connection::Reconnect();
}

void LobbyConnection::ReconnectInner() {
    if (m_heartbeat) {
        m_heartbeat->Stop();
    }
    if (m_reconnectCount.load() >= m_reconnectMax) {
        Disconnect();
        DisconnectInner();
        if (InLobbyWorld()) {
            Engine::Notices().ReconnectLobbyFail([] {
                if (INetWorld* pWorld = INetWorld::Current()) {
                    pWorld->RetryConnectInLobby();
                }
            });
        }
        return;
    }
    const int nCount = m_reconnectCount.fetch_add(1) + 1;
    m_timeToReconnect.store(kNextAttemptDelay);
    // A link that died on its own never went through DisconnectInner: the reader still holds
    // what the dead link fed it (a half-read package, queued messages, the protocol state), and
    // would read this attempt's handshake reply as the rest of that package.
    if (m_eventHandler) {
        m_eventHandler->Clear();
    }
    Connect();
    if (InLobbyWorld()) {
        Engine::Notices().ReconnectLobbyTip(true, nCount);
    }
}

void LobbyConnection::DisconnectInner() {
    Connection::DisconnectInner();
    Engine::Notices().ReconnectLobbyTip(false, 0);
}

void LobbyConnection::Tick(float deltaSeconds) {
    if (IsClosedOnPurpose() && GetState() == ConnectionState::Connected) {
        if (m_heartbeat && m_heartbeat->IsStarted()) {
            m_heartbeat->Stop();
        }
        if (!IsConnected()) {
            // A server that closes straight after its kick leaves the kick queued: it is handed to
            // the scripts before the reader is cleared, whichever the read thread saw first.
            Update(deltaSeconds);
            DisconnectInner();
            TransitState(ConnectionState::Connected, ConnectionState::Idle);
            return;
        }
    }
    Connection::Tick(deltaSeconds);
}

void LobbyConnection::OnConnected() {
    Connection::OnConnected();
    Engine::Notices().ReconnectLobbyTip(false, 0);
}

bool LobbyConnection::_SendMessage(ISender* sender, MsgRef data) { return SendMessageEx(sender, data, nullptr); }

bool LobbyConnection::SendMessageEx(ISender* sender, MsgRef data, const Json* pContext) {
    if (sender == nullptr) {
        MLOG_ERROR("Sender is NULL!!");
        return false;
    }
    const int nMsgID = sender->MsgID();
    if (!sender->Build(data)) {
        MLOG_ERROR_FMT("Build msg error id = {0}", nMsgID);
        return false;
    }
    std::unique_ptr<BaseStructSend> envelope = TakeEnvelope(nMsgID);
    if (!sender->Send(*envelope) || envelope->Overflowed()) {
        MLOG_ERROR_FMT("Send msg error id = {0}", nMsgID);
        ReturnEnvelope(std::move(envelope));
        return false;
    }
    Socket* pSocket = m_socket.get();
    if (pSocket == nullptr) {
        MLOG_ERROR("Send msg error, socket is null!!");
        ReturnEnvelope(std::move(envelope));
        return false;
    }
    if (!pSocket->Isconnected(false)) {
        MLOG_ERROR_FMT("Send msg error id = {0}, Lobby NOT connected", nMsgID);
        ReturnEnvelope(std::move(envelope));
        ReportSendNotConnected();
        return false;
    }
    if (!envelope->lobbyPackage(*m_messageProtocol, pContext)) {
        MLOG_ERROR_FMT("Send msg error id = {0}", nMsgID);
        ReturnEnvelope(std::move(envelope));
        return false;
    }
    const std::vector<uint8_t>& bytes = envelope->buffer();
    const bool bSent = pSocket->Send(bytes.data(), static_cast<int>(bytes.size()), PacketReliability::RELIABLE_ORDERED);
    ReturnEnvelope(std::move(envelope));
    if (!bSent) {
        MLOG_ERROR_FMT("Send msg error id = {0}", nMsgID);
    }
    return bSent;
}

}  // namespace NetDriver
