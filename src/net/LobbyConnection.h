#pragma once
#include <memory>

#include "net/Connection.h"
#include "net/NetJson.h"

namespace NetDriver {

class LobbyMessageProtocol;

// The lobby link over TCP: handshake, heart beat, kick, and the JSON bridge to Lua. It lives
// from the first lobby world on and survives world switches. Reconnects: the first attempt 1 s
// after a loss, then one every 5 s, five in all, then the failure dialog (lobby world only).
// Main thread, except Reconnect (socket thread) and the handshake send (socket thread).
class LobbyConnection : public Connection {
public:
    static constexpr int kReconnectMax = 5;
    static constexpr float kFirstAttemptDelay = 1.0f;  // seconds
    static constexpr float kNextAttemptDelay = 5.0f;   // seconds

    explicit LobbyConnection(INetWorld* world = nullptr);
    ~LobbyConnection() override;

    LobbyMessageProtocol* MessageProtocol() const { return m_messageProtocol.get(); }
    void InitProtocol(const Json& serverProtos, const Json& clientProtos);

    void Reconnect() override;
    void ReconnectInner() override;
    void DisconnectInner() override;
    // After a kick (the link is closed on purpose by the handler) the beat stops at once, and once
    // the server has ended the link the state falls back to Idle, as IsConnected() says.
    void Tick(float deltaSeconds) override;
    bool _SendMessage(ISender* sender, MsgRef data) override;
    void OnConnected() override;

    // The lobby send path; pContext (may be null) is recorded with the request id.
    bool SendMessageEx(ISender* sender, MsgRef data, const Json* pContext);

private:
    std::unique_ptr<LobbyMessageProtocol> m_messageProtocol;
};

}  // namespace NetDriver
