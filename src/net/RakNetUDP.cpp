/*
 * Joins the native module's C-style callbacks and polling state to the Socket contract. Connect
 * resolves the host, points the static bridge at this object and restarts the module; from then on
 * events travel from the module through RakNetModulePInvoke to the _On* methods and on to the
 * connection's event handler. Sends go straight to the module once the state check and the size
 * limit pass. The bridge target is shared by all instances, so teardown asks who holds it before
 * it ends the module.
 */
#include "net/RakNetUDP.h"

#include "util/EngineLogger.h"
#include "net/Connection.h"
#include "net/SocketEventHandler.h"
#include "platform/bs/RaknetPlugins.h"

namespace NetDriver {

bool RakNetModulePInvoke::Init(IRakNetModuleInvoke* invoke) {
    if (invoke == nullptr) return false;
    s_iInvoke.store(invoke, std::memory_order_release);
    return true;
}

void RakNetModulePInvoke::Dispose(IRakNetModuleInvoke* invoke) {
    if (invoke == nullptr) {
        s_iInvoke.store(nullptr, std::memory_order_release);
        return;
    }
    // compare_exchange_strong writes the current target into its first argument when the
    // comparison fails, so it gets a local copy. Comparing and clearing in one atomic step leaves
    // no gap in which a newer socket's Init could be wiped out.
    IRakNetModuleInvoke* pExpected = invoke;
    s_iInvoke.compare_exchange_strong(pExpected, nullptr, std::memory_order_acq_rel);
}

void RakNetModulePInvoke::OnHandleRead(const uint8_t* buffer, uint32_t length, uint16_t type) {
    // The target is loaded once into p, so the null test and the call see the same pointer even if
    // the main thread changes the bridge in between. With no target the event is dropped.
    if (IRakNetModuleInvoke* p = Target()) p->_OnHandleRead(buffer, length, type);
}
void RakNetModulePInvoke::OnConnect() {
    if (IRakNetModuleInvoke* p = Target()) p->_OnConnect();
}
void RakNetModulePInvoke::OnConnectFail(int error) {
    if (IRakNetModuleInvoke* p = Target()) p->_OnConnectFail(error);
}
void RakNetModulePInvoke::OnDisConnect(int error) {
    if (IRakNetModuleInvoke* p = Target()) p->_OnDisConnect(error);
}

RakNetUDP::~RakNetUDP() {
    // The module thread must not reach a destroyed socket through the bridge.
    if (RakNetModulePInvoke::Target() == this) {
        Raknet_Dispose();
        RakNetModulePInvoke::Dispose(this);
    }
}

bool RakNetUDP::Init() {
    m_bThread = true;
    RakNetModulePInvoke::Init(this);
    return true;
}

bool RakNetUDP::Connect(const std::string& host, int port) {
    // A call during a running attempt or on a live link returns false without telling the handler;
    // the failures further down do report OnConnectFail.
    if (Isconnecting() || Isconnected(false)) return false;
    SocketEventHandler* pHandler = Context() != nullptr ? Context()->EventHandler() : nullptr;
    std::string strAddress;
    bool bIPv6 = false;
    // The module's ENet speaks IPv4 only: a dual-stack server is reached over its IPv4 address.
    if (!Socket::Domain2IP(host, strAddress, bIPv6, true)) {
        MLOG_ERROR_FMT("RakNetUDP Socket.Domain2IP Fail. {0}", host);
        if (pHandler) pHandler->OnConnectFail(SocketErrorType::ConnectionUnknow);
        return false;
    }
    // Bridge to this socket again: a socket made after an older one was disposed owns the module now.
    RakNetModulePInvoke::Init(this);
    // The module is ended before it is initialised again, so each attempt starts from a fresh
    // module with the callbacks registered anew.
    Raknet_Dispose();
    Raknet_Init(&RakNetModulePInvoke::OnHandleRead, &RakNetModulePInvoke::OnConnect, &RakNetModulePInvoke::OnConnectFail,
                &RakNetModulePInvoke::OnDisConnect, m_bThread, bIPv6);
    if (pHandler) pHandler->OnStartConnect();
    // The port is tested before the cast to unsigned, which would turn -1 into 4294967295.
    // OnStartConnect has already gone out here, so the handler sees a start followed by a failure.
    if (port <= 0 || port > 65535 || !Raknet_Connect(strAddress.c_str(), static_cast<uint32_t>(port))) {
        MLOG_ERROR_FMT("Raknet_Connect Failed {0}", host);
        if (pHandler) pHandler->OnConnectFail(SocketErrorType::ConnectionUnknow);
        return false;
    }
    return true;
}

void RakNetUDP::Disconnect() {
    if (Isconnected(false)) Raknet_Disconnect();
}

bool RakNetUDP::Send(const uint8_t* bytes, int length, PacketReliability packageMode) {
    if (!Isconnected(false) || length < 0) return false;
    // The limit counts the header: 4 + 1024 = 1028 bytes pass, 1029 are refused. Connect and Init
    // play no part in this check.
    if (length > HEAD_SIZE + MAX_SIZE) {
        MLOG_ERROR_FMT("RakNetUDP: packet of {0} bytes refused, over the battle limit", length);
        return false;
    }
    if (Connection* pContext = Context()) pContext->SendBytes(length);
    Raknet_SendMsg(length == 0 ? nullptr : bytes, static_cast<uint32_t>(length), static_cast<int16_t>(packageMode));
    return true;
}

void RakNetUDP::OnUpdate(float) {
    // Init turns thread mode on, and then the module delivers its events from its own thread;
    // polling here serves only the unthreaded mode.
    if (!m_bThread) Raknet_UpdateMsg();
}

bool RakNetUDP::Isconnecting() { return Raknet_GetConnectState() == static_cast<int32_t>(RakNetStatus::Connecting); }

// The state is asked from the module on every call and not cached here, so the precise and the
// quick check give the same answer.
bool RakNetUDP::Isconnected(bool) { return Raknet_GetConnectState() == static_cast<int32_t>(RakNetStatus::Connected); }

void RakNetUDP::Clear() {
    Disconnect();
    // Only the socket that owns the module tears it down: an older socket's disposal must not
    // end the link of the one made after it.
    if (RakNetModulePInvoke::Target() == this || RakNetModulePInvoke::Target() == nullptr) Raknet_Dispose();
}

void RakNetUDP::Dispose() {
    // The context is cleared last, so a callback that arrives while Clear runs still finds its
    // connection.
    Clear();
    RakNetModulePInvoke::Dispose(this);
    SetContext(nullptr);
}

void RakNetUDP::_OnHandleRead(const uint8_t* buffer, uint32_t length, uint16_t type) {
    Connection* pContext = Context();
    if (pContext == nullptr) return;
    // type is passed as uint16_t, which selects the handler's uint16_t overload of OnRead rather
    // than the int one. The bytes are counted after the handler has seen them, and also when there
    // is no handler.
    if (SocketEventHandler* pHandler = pContext->EventHandler()) pHandler->OnRead(buffer, static_cast<int>(length), type);
    pContext->ReceiveBytes(length);
}

void RakNetUDP::_OnConnect() {
    Connection* pContext = Context();
    if (pContext != nullptr && pContext->EventHandler() != nullptr) pContext->EventHandler()->OnConnected();
}

void RakNetUDP::_OnConnectFail(int) {
    Connection* pContext = Context();
    if (pContext != nullptr && pContext->EventHandler() != nullptr) pContext->EventHandler()->OnConnectFail(SocketErrorType::ConnectionUnknow);
}

void RakNetUDP::_OnDisConnect(int) {
    Connection* pContext = Context();
    if (pContext != nullptr && pContext->EventHandler() != nullptr) pContext->EventHandler()->OnDisconnect(SocketErrorType::RemoteClose);
}

}  // namespace NetDriver
