// Lobby packages come straight off the network: the stream reassembly and the package dispatch
// must survive any byte sequence cut at any points, and never grow the package buffer ahead of
// the bytes that actually arrived.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/LobbyConnection.h"
#include "net/LobbySocketEventHandler.h"
#include "net/NetClasses.h"
#include "platform/engine/Debug.h"

namespace {

class NullSink : public Platform::ILogSink {
public:
    void Write(Level, std::string_view) override {}
};

NetDriver::LobbyConnection& Conn() {
    static NullSink s_sink;
    static NetDriver::LobbyConnection* s_pConn = [] {
        Platform::Debug::SetSink(&s_sink);
        NetDriver::RegisterNetClasses();
        auto* pConn = new NetDriver::LobbyConnection(nullptr);
        pConn->Init("", "LobbySocketEventHandler", "GameLobbySocketReceiverFactory", "GameLobbySocketSenderFactory", "LobbyHeartBeat");
        pConn->Connect();  // no address: makes the handler and stays Idle
        return pConn;
    }();
    return *s_pConn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize < 2) return 0;
    NetDriver::LobbyConnection& conn = Conn();
    auto* pHandler = dynamic_cast<NetDriver::LobbySocketEventHandler*>(conn.EventHandler());
    if (pHandler == nullptr) std::abort();
    pHandler->Clear();
    pHandler->MarkClosing();  // a full queue drops instead of waiting for a main thread that never drains
    using PS = NetDriver::LobbySocketEventHandler::ProtocolState;
    pHandler->SetProtocolStateForTest((pData[0] & 1) != 0 ? PS::working : PS::handshaking);
    const size_t nChunk = 1 + pData[1] % 64;
    pData += 2;
    nSize -= 2;
    size_t nFed = 0;
    for (size_t i = 0; i < nSize; i += nChunk) {
        const size_t n = nChunk < nSize - i ? nChunk : nSize - i;
        pHandler->ProcessBytes(pData + i, 0, static_cast<int>(n));
        nFed += n;
        if (pHandler->PackageBufferCapacity() > nFed + NetDriver::LobbySocketEventHandler::kGrowStep + 8) std::abort();
    }
    return 0;
}
