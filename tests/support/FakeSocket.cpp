/*
 * Plays a socket in memory, with the test acting as the remote side. Connect only records the
 * address and marks the link as pending; CompleteConnect, FailConnect, RemoteClose and Deliver
 * then raise the matching event on the handler of the connection set as context. Sends are
 * accepted only between CompleteConnect and the end of the link, and are copied both to the socket
 * and to a shared list that outlives it.
 */
#include "support/FakeSocket.h"

#include <algorithm>

#include "net/Connection.h"
#include "net/SocketEventHandler.h"
#include "util/ClassRegistry.h"

namespace TestSupport {

namespace {
// Living sockets in order of creation, so when the newest is destroyed Last() falls back to the
// one before it.
std::vector<FakeSocket*> g_live;
int g_nCreated = 0;
std::vector<std::vector<uint8_t>> g_allSends;

// Null without a context, as after Dispose; events raised then reach nobody.
NetDriver::SocketEventHandler* HandlerOf(const FakeSocket& s) {
    NetDriver::Connection* pConn = s.Context();
    return pConn != nullptr ? pConn->EventHandler() : nullptr;
}
}  // namespace

void FakeSocket::Register() { Engine::ClassRegistry<NetDriver::Socket>::Register<FakeSocket>(kName); }

FakeSocket* FakeSocket::Last() { return g_live.empty() ? nullptr : g_live.back(); }
int FakeSocket::CreatedCount() { return g_nCreated; }
// g_live stays as it is, because its entries leave in the destructors of their sockets.
void FakeSocket::ResetCounters() {
    g_nCreated = 0;
    g_allSends.clear();
}
const std::vector<std::vector<uint8_t>>& FakeSocket::AllSends() { return g_allSends; }

FakeSocket::FakeSocket() {
    ++g_nCreated;
    g_live.push_back(this);
}

FakeSocket::~FakeSocket() { g_live.erase(std::remove(g_live.begin(), g_live.end(), this), g_live.end()); }

bool FakeSocket::Connect(const std::string& host, int port) {
    connects.push_back(host + ":" + std::to_string(port));
    m_bConnecting = true;
    m_bConnected = false;
    return true;
}

bool FakeSocket::Send(const uint8_t* bytes, int length, NetDriver::PacketReliability packageMode) {
    if (bRefuseSends || !m_bConnected || length <= 0) {
        return false;
    }
    sends.emplace_back(bytes, bytes + length);
    g_allSends.emplace_back(bytes, bytes + length);
    // One entry per accepted send, so modes[i] belongs to sends[i] until a test clears just one of
    // the lists.
    modes.push_back(packageMode);
    return true;
}

void FakeSocket::Dispose() {
    bDisposed = true;
    m_bConnected = false;
    m_bConnecting = false;
    SetContext(nullptr);
}

void FakeSocket::CompleteConnect() {
    m_bConnecting = false;
    // Set before the handler runs, or a send made from within OnConnected would be refused.
    m_bConnected = true;
    if (auto* h = HandlerOf(*this)) h->OnConnected();
}

void FakeSocket::FailConnect(NetDriver::SocketErrorType kind) {
    m_bConnecting = false;
    m_bConnected = false;
    if (auto* h = HandlerOf(*this)) h->OnConnectFail(kind);
}

void FakeSocket::RemoteClose() {
    m_bConnected = false;
    if (auto* h = HandlerOf(*this)) h->OnDisconnect(NetDriver::SocketErrorType::RemoteClose);
}

void FakeSocket::Deliver(const std::vector<uint8_t>& bytes) {
    if (auto* h = HandlerOf(*this)) h->OnRead(bytes.data(), 0, static_cast<int>(bytes.size()));
}

}  // namespace TestSupport
