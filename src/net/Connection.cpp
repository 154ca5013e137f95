/*
 * Runs one client link as a state machine: Disconnect, Switch and Reconnect only store a wanted
 * state, and the next Tick carries it out. Init makes the parts by registered name, PostInit
 * readies the first socket, and Connect makes what is missing and enters Connecting, which Tick
 * turns into Connected once the socket is up. Outgoing messages pass from the sender factory to
 * _SendMessage, which a derived link overrides to send anything. Teardown removes the socket
 * before the handler and factories.
 */
#include "net/Connection.h"

#include <exception>

#include "util/EngineLogger.h"
#include "net/BaseStructSend.h"
#include "net/HeartBeatBase.h"
#include "net/Socket.h"
#include "net/SocketEventHandler.h"
#include "net/SocketReceiverFactory.h"
#include "net/SocketSenderFactory.h"
#include "util/ClassRegistry.h"
#include "core/WorldContext.h"
#include "net/INetWorld.h"

namespace NetDriver {

// Without a world the host stays empty and the port 0, so Connect returns false until ChangeAddr
// or Switch supplies an address.
Connection::Connection(INetWorld* world) : m_world(world) {
    if (world != nullptr) {
        m_host = world->GetContext().URL.host;
        m_port = world->GetContext().URL.port;
    }
    // One envelope is ready from the start; TakeEnvelope makes more when the pool is empty.
    m_sendCache_queue.push_back(std::make_unique<BaseStructSend>());
}

// Members are destroyed in reverse order of declaration, which would take the factories and
// handler before the socket, hence the explicit reset here. After Dispose there is no socket left
// and nothing happens.
Connection::~Connection() {
    // A socket thread must be gone before the handler and factories it reports to.
    if (m_socket) {
        if (m_eventHandler) {
            m_eventHandler->MarkClosing();
        }
        m_socket->Dispose();
        m_socket.reset();
    }
}

void Connection::Init(const std::string& socketType, const std::string& eventHandlerType, const std::string& recvFactoryType,
                      const std::string& sendFactoryType, const std::string& heartBeatType) {
    // The names are kept because CreateSocket and CreateEventHandler need them later, for instance
    // after DropSocket. An unknown name is logged and leaves that part null, so the other methods
    // test each pointer before use.
    m_socketType = socketType;
    m_eventHandlerType = eventHandlerType;
    m_recvFactoryType = recvFactoryType;
    m_sendFactoryType = sendFactoryType;
    m_socket = Engine::ClassRegistry<Socket>::Create(socketType);
    if (!m_socket) {
        MLOG_ERROR_FMT("Connection: no socket class {0}", socketType);
    }
    m_receiverFactory = Engine::ClassRegistry<SocketReceiverFactory>::Create(recvFactoryType);
    if (!m_receiverFactory) {
        MLOG_ERROR_FMT("Connection: no receiver factory class {0}", recvFactoryType);
    }
    m_senderFactory = Engine::ClassRegistry<SocketSenderFactory>::Create(sendFactoryType);
    if (!m_senderFactory) {
        MLOG_ERROR_FMT("Connection: no sender factory class {0}", sendFactoryType);
    }
    if (!heartBeatType.empty()) {
        m_heartbeat = Engine::ClassRegistry<HeartBeatBase>::Create(heartBeatType);
        if (m_heartbeat) {
            m_heartbeat->SetContext(this);
        } else {
            MLOG_ERROR_FMT("Connection: no heart beat class {0}", heartBeatType);
        }
    }
}

// Call it after Init. CreateSocket returns at once when a socket exists, so the one made by Init
// gets its context and its own Init only here.
void Connection::PostInit() {
    if (!m_socket) {
        MLOG_ERROR("socket is null!");
        return;
    }
    m_socket->SetContext(this);
    m_socket->Init();
}

bool Connection::CreateSocket() {
    if (m_socket) {
        return true;
    }
    m_socket = Engine::ClassRegistry<Socket>::Create(m_socketType);
    if (!m_socket) {
        MLOG_ERROR_FMT("Connection: no socket class {0}", m_socketType);
        return false;
    }
    m_socket->SetContext(this);
    m_socket->Init();
    // The previous socket is gone: its closing phase (ActiveClose leaves it set) must not make
    // the new socket's producer drop messages at a full queue.
    if (m_eventHandler) {
        m_eventHandler->EndClosing();
    }
    return true;
}

void Connection::CreateEventHandler() {
    if (m_eventHandler) {
        return;
    }
    m_eventHandler = Engine::ClassRegistry<SocketEventHandler>::Create(m_eventHandlerType);
    if (!m_eventHandler) {
        MLOG_ERROR_FMT("Connection: no event handler class {0}", m_eventHandlerType);
        return;
    }
    m_eventHandler->SetContext(this);
    m_eventHandler->Initialize();
}

// Returns true when an attempt was started, is already running or is not needed; true does not
// mean the link is up. The marks are cleared first, so a failure during this attempt may schedule
// a reconnect again.
bool Connection::Connect() {
    m_bClosedOnPurpose.store(false, std::memory_order_release);
    m_bClosedByServer.store(false, std::memory_order_release);
    CreateSocket();
    CreateEventHandler();
    // No address means no attempt, and Idle replaces whatever state was stored, including a
    // pending Switching or Reconnect.
    if (m_host.empty() || m_port == 0) {
        SetState(ConnectionState::Idle);
        return false;
    }
    const ConnectionState state = GetState();
    if (state == ConnectionState::Connecting) {
        return true;
    }
    // Connected with a dead socket falls through and dials again, since the state alone does not
    // show that the transport still lives.
    if (state == ConnectionState::Connected && m_socket && m_socket->Isconnected(false)) {
        return true;
    }
    if (!m_socket) {
        return false;
    }
    // Stored before the call below: a Reconnect raised by a transport thread while connecting then
    // stays, where a later store would wipe it out.
    SetState(ConnectionState::Connecting);
    return m_socket->Connect(m_host, m_port);
}

void Connection::ConnectClient() {}

void Connection::Reconnect() {
    if (m_bClosedOnPurpose.load(std::memory_order_acquire)) {
        return;  // closed on purpose: only Connect or RetryConnect may bring the link back
    }
    SetState(ConnectionState::Reconnect);
}

// Refuses while a requested disconnect is pending or an attempt is still running; every other
// state allows it, Idle included.
bool Connection::CanReconnect() {
    const ConnectionState state = GetState();
    return state != ConnectionState::Disconnect && state != ConnectionState::Connecting;
}

void Connection::ReconnectInner() {
    if (m_heartbeat) {
        m_heartbeat->Stop();
    }
}

void Connection::Disconnect() { SetState(ConnectionState::Disconnect); }

void Connection::DropSocket() {
    if (!m_socket) {
        return;
    }
    if (m_eventHandler) {
        m_eventHandler->MarkClosing();
    }
    m_socket->Dispose();
    m_socket.reset();
}

void Connection::ReportSendNotConnected() {
    if (m_eventHandler && !IsClosedOnPurpose()) {
        m_eventHandler->OnConnectFail(SocketErrorType::ConnectionNotConnected);
    }
}

// The handler is cleared after the socket is dropped, so that the old socket cannot deliver
// anything more once the clearing is done. Unlike Dispose, this keeps the handler for the next
// Connect.
void Connection::DisconnectInner() {
    DropSocket();
    if (m_eventHandler) {
        m_eventHandler->Clear();
    }
    if (m_heartbeat) {
        m_heartbeat->Stop();
    }
}

bool Connection::TransitState(ConnectionState from, ConnectionState to) {
    // A failed exchange writes the current state into from, which is only this function's copy, so
    // the caller sees just the false result.
    return m_state.compare_exchange_strong(from, to, std::memory_order_acq_rel);
}

bool Connection::WaitForReceive(int nLimitMs) { return m_eventHandler && m_eventHandler->WaitForQueued(nLimitMs); }

void Connection::Update(float deltaSeconds) {
    if (m_socket) {
        m_socket->OnUpdate(deltaSeconds);
    }
    if (m_eventHandler) {
        m_eventHandler->OnUpdate(deltaSeconds);
    }
    if (m_heartbeat) {
        m_heartbeat->OnUpdate(deltaSeconds);
    }
}

void Connection::Tick(float deltaSeconds) {
    switch (GetState()) {
        case ConnectionState::Idle:
        case ConnectionState::Connected:
            Update(deltaSeconds);
            break;
        case ConnectionState::Connecting:
            // The exchange decides: if a transport thread has stored Reconnect since the switch
            // read the state, OnConnected is skipped and the next Tick handles the loss.
            // OnConnected runs before Update, so a heart beat started there can send in this same
            // Tick.
            if (m_socket && m_socket->Isconnected(false) && TransitState(ConnectionState::Connecting, ConnectionState::Connected)) {
                OnConnected();
            }
            Update(deltaSeconds);
            break;
        case ConnectionState::Disconnect:
            DisconnectInner();
            TransitState(ConnectionState::Disconnect, ConnectionState::Idle);
            break;
        case ConnectionState::Switching:
            // A live socket still talks to the old address and must go first. Connect then sees
            // Switching, which matches neither of its early returns, and dials the new address.
            if (m_socket && m_socket->Isconnected(false)) {
                DisconnectInner();
            }
            Connect();
            Update(deltaSeconds);
            break;
        case ConnectionState::Reconnect: {
            // A live socket is dropped and the wait restarts at one second; with the socket gone,
            // later Ticks only count down. At 0.25 seconds per Tick the time left goes 0.75, 0.5,
            // 0.25, 0, and the fifth Tick reaches -0.25 and calls ReconnectInner.
            if (m_socket && m_socket->Isconnected(false)) {
                DisconnectInner();
                m_timeToReconnect.store(1.0f);
            }
            const float fLeft = m_timeToReconnect.load() - deltaSeconds;
            m_timeToReconnect.store(fLeft);
            if (fLeft < 0) {
                ReconnectInner();
            }
            break;  // no update: received messages wait in the queue
        }
    }
}

bool Connection::_SendMessage(ISender*, MsgRef) { return false; }

void Connection::OnConnected() {
    // The count must be read before it is zeroed: above 0 means this success followed retries, and
    // only then is the heart beat started here.
    if (m_reconnectCount.load() > 0 && m_heartbeat) {
        m_heartbeat->Start();
    }
    m_reconnectCount.store(0);
}

void Connection::Leave() {
    if (m_eventHandler) m_eventHandler->MarkLeft();
}

// The socket goes first because its threads report to the handler and factories released below.
// Later calls find null pointers and skip those parts.
void Connection::Dispose() {
    DropSocket();
    if (m_eventHandler) {
        m_eventHandler->Dispose();
    }
    if (m_receiverFactory) {
        m_receiverFactory->Dispose();
    }
    if (m_heartbeat) {
        m_heartbeat->Stop();
    }
    m_world = nullptr;
    m_heartbeat.reset();
    m_eventHandler.reset();
    m_receiverFactory.reset();
}

bool Connection::SendMessage(int msgID, MsgRef data) {
    if (!m_senderFactory) {
        return false;
    }
    // The local pointer keeps the sender alive for the whole _SendMessage call. An exception from
    // the factory is logged and becomes false instead of reaching the caller.
    ISenderPtr sender;
    try {
        sender = m_senderFactory->CreateSender(msgID);
    } catch (const std::exception& e) {
        MLOG_ERROR_FMT("CreateSender {0} failed: {1}", msgID, e.what());
        return false;
    }
    if (!sender) {
        return false;
    }
    return _SendMessage(sender.get(), data);
}

void Connection::ChangeAddr(const std::string& host, int port) {
    m_host = host;
    m_port = port;
}

void Connection::Switch(const std::string& host, int port) {
    // The address is set before the state, because Switching makes Tick connect to whatever
    // address is stored.
    ChangeAddr(host, port);
    SetState(ConnectionState::Switching);
}

void Connection::ActiveClose() {
    // The mark goes first: a transport event raised while the socket is torn down must not
    // schedule a reconnect, and the Idle store afterwards overwrites anything stored meanwhile.
    MarkClosedOnPurpose();
    DropSocket();
    if (m_heartbeat) {
        m_heartbeat->Stop();
    }
    SetState(ConnectionState::Idle);
    // Runs last, so an override finds the socket gone and the state already Idle.
    OnActiveClosed();
}

void Connection::RetryConnect() {
    // Both marks must be cleared before Reconnect, which returns without doing anything on a link
    // closed on purpose.
    m_bClosedOnPurpose.store(false, std::memory_order_release);
    m_bClosedByServer.store(false, std::memory_order_release);
    m_reconnectCount.store(0);
    Reconnect();
}

// Asks the socket, not the state, so it can be true while the state is still Connecting and Tick
// has yet to notice.
bool Connection::IsConnected() const { return m_socket && m_socket->Isconnected(false); }

void Connection::ResetBytesStatistics() {
    m_bytesSend.store(0);
    m_bytesReceive.store(0);
}

int64_t Connection::GetTotalBytesTransfered() const { return BytesSend() + BytesReceive(); }

std::unique_ptr<BaseStructSend> Connection::TakeEnvelope(int msgID) {
    std::unique_ptr<BaseStructSend> envelope;
    {
        std::lock_guard<std::mutex> lock(m_sendCacheMutex);
        if (!m_sendCache_queue.empty()) {
            envelope = std::move(m_sendCache_queue.back());
            m_sendCache_queue.pop_back();
        }
    }
    if (!envelope) {
        envelope = std::make_unique<BaseStructSend>();
    }
    // A pooled envelope still carries its last message, so it is reset for the new id and emptied
    // here, outside the lock, where this caller alone holds it.
    envelope->Reset(msgID);
    envelope->ClearObj();
    return envelope;
}

void Connection::ReturnEnvelope(std::unique_ptr<BaseStructSend> envelope) {
    if (!envelope) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_sendCacheMutex);
    // With eight envelopes already pooled, a ninth is not stored and is freed with the parameter.
    if (m_sendCache_queue.size() < static_cast<size_t>(kSendPoolSize)) {
        m_sendCache_queue.push_back(std::move(envelope));
    }
}

}  // namespace NetDriver
