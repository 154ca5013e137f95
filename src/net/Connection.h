#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/ConnectionState.h"
#include "net/ISender.h"
#include "net/MsgRef.h"
#include "net/INetWorld.h"

namespace NetDriver {

class BaseStructSend;
class BattleConnection;
class HeartBeatBase;
class Socket;
class SocketEventHandler;
class SocketReceiverFactory;
class SocketSenderFactory;

// The client's link to one server: socket (transport), event handler (receive side and its queue
// to the main thread), receiver and sender factories, an optional heart beat, a small pool of
// send envelopes, and one state machine stepped once per frame.
//
// Main thread, except: Reconnect() is also called from the transport's threads (a compare-and-set
// store the main thread acts on at its next Tick), sends may start on the lobby socket's thread
// (the handshake), and the byte counters are added to from the transport's threads.
class Connection {
public:
    static constexpr int kSendPoolSize = 8;

    explicit Connection(INetWorld* world = nullptr);
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // -- virtual operations --
    virtual void Dispose();
    // This link as the battle's, or null: the kind without a dynamic_cast, which the world's
    // participant lookups would otherwise make per participant and frame.
    virtual BattleConnection* AsBattleConnection() { return nullptr; }
    // Class names registered with Engine::ClassRegistry<Socket / SocketEventHandler /
    // SocketReceiverFactory / SocketSenderFactory / HeartBeatBase>. An empty heart-beat name
    // means none. The event handler is made later, by the first Connect or ConnectClient.
    virtual void Init(const std::string& socketType, const std::string& eventHandlerType, const std::string& recvFactoryType,
                      const std::string& sendFactoryType, const std::string& heartBeatType);
    virtual bool Connect();
    virtual void ConnectClient();
    virtual void Reconnect();
    virtual bool CanReconnect();
    virtual void ReconnectInner();
    virtual void Disconnect();
    virtual void DisconnectInner();
    virtual void Tick(float deltaSeconds);
    virtual bool _SendMessage(ISender* sender, MsgRef data);
    virtual void OnConnected();

    void PostInit();
    bool SendMessage(int msgID, MsgRef data);  // false: no sender, or the send failed
    void ChangeAddr(const std::string& host, int port);
    void Switch(const std::string& host, int port);
    // Closes the link for good: Idle, no socket, heart beat stopped. Nothing reconnects by itself
    // afterwards (not even a send on the closed link) until Connect or RetryConnect.
    void ActiveClose();
    void RetryConnect();
    bool IsConnected() const;
    // Main thread, between two Ticks: sleeps until the link has queued something for the next
    // Tick, or nLimitMs pass; woken by the receiving thread's enqueue. false: nothing came (or
    // no event handler).
    bool WaitForReceive(int nLimitMs);
    // Its world was left: what the handler still holds or is draining is dropped from here on;
    // the net system no longer ticks it, and the world disposes it at its Cleanup.
    void Leave();

    void ResetBytesStatistics();
    int64_t GetTotalBytesTransfered() const;
    void SendBytes(int64_t len) { m_bytesSend.fetch_add(len, std::memory_order_relaxed); }
    void ReceiveBytes(int64_t len) { m_bytesReceive.fetch_add(len, std::memory_order_relaxed); }
    int64_t BytesSend() const { return m_bytesSend.load(std::memory_order_relaxed); }
    int64_t BytesReceive() const { return m_bytesReceive.load(std::memory_order_relaxed); }

    void SetOwner(INetWorld* world) { m_world = world; }
    INetWorld* GetOwner() const { return m_world; }

    HeartBeatBase* HeartBeat() const { return m_heartbeat.get(); }
    SocketEventHandler* EventHandler() const { return m_eventHandler.get(); }
    SocketReceiverFactory* ReceiverFactory() const { return m_receiverFactory.get(); }
    SocketSenderFactory* SenderFactory() const { return m_senderFactory.get(); }
    Socket* socket() const { return m_socket.get(); }

    ConnectionState GetState() const { return m_state.load(std::memory_order_acquire); }
    const std::string& Host() const { return m_host; }
    int Port() const { return m_port; }
    int ReconnectCount() const { return m_reconnectCount.load(); }
    int ReconnectMax() const { return m_reconnectMax; }
    float TimeToReconnect() const { return m_timeToReconnect.load(); }
    // True after ActiveClose (or a lobby kick) until the next Connect or RetryConnect.
    bool IsClosedOnPurpose() const { return m_bClosedOnPurpose.load(std::memory_order_acquire); }
    void MarkClosedOnPurpose() { m_bClosedOnPurpose.store(true, std::memory_order_release); }
    // True once the server has ended the link with a kick, readable or not, until the next
    // Connect or RetryConnect: nothing brings such a link back by itself.
    bool IsClosedByServer() const { return m_bClosedByServer.load(std::memory_order_acquire); }
    void MarkClosedByServer() {
        m_bClosedByServer.store(true, std::memory_order_release);
        MarkClosedOnPurpose();
    }

protected:
    // ActiveClose has dropped the socket: a derived link lets go of what belonged to it.
    virtual void OnActiveClosed() {}
    // Main-thread transition that loses to a transport thread: it only happens while the state
    // is still `from`, so a Reconnect stored meanwhile stays.
    bool TransitState(ConnectionState from, ConnectionState to);
    void SetState(ConnectionState state) { m_state.store(state, std::memory_order_release); }
    bool CreateSocket();
    void CreateEventHandler();
    void Update(float deltaSeconds);
    // Send-envelope pool, safe between the sending threads.
    std::unique_ptr<BaseStructSend> TakeEnvelope(int msgID);
    void ReturnEnvelope(std::unique_ptr<BaseStructSend> envelope);
    // Disposes the socket after telling the handler to let go of a blocked enqueue.
    void DropSocket();
    // A send found the link down: the handler's OnConnectFail(ConnectionNotConnected), which asks
    // for a reconnect; nothing when there is no handler yet or the link was closed on purpose.
    void ReportSendNotConnected();

    INetWorld* m_world = nullptr;  // owner; the net system disposes the connection with it
    std::string m_host;                // address of the next connect
    int m_port = 0;
    std::string m_socketType, m_eventHandlerType, m_recvFactoryType, m_sendFactoryType;
    std::unique_ptr<Socket> m_socket;
    std::unique_ptr<SocketEventHandler> m_eventHandler;
    std::unique_ptr<SocketReceiverFactory> m_receiverFactory;
    std::unique_ptr<SocketSenderFactory> m_senderFactory;
    std::unique_ptr<HeartBeatBase> m_heartbeat;
    std::mutex m_sendCacheMutex;
    std::vector<std::unique_ptr<BaseStructSend>> m_sendCache_queue;  // at most kSendPoolSize
    std::atomic<ConnectionState> m_state{ConnectionState::Idle};
    std::atomic<int> m_reconnectCount{0};   // attempts since the last success
    int m_reconnectMax = 4;
    std::atomic<float> m_timeToReconnect{1.0f};  // seconds until the next attempt
    std::atomic<int64_t> m_bytesSend{0};
    std::atomic<int64_t> m_bytesReceive{0};
    std::atomic<bool> m_bClosedOnPurpose{false};
    std::atomic<bool> m_bClosedByServer{false};
};

}  // namespace NetDriver
