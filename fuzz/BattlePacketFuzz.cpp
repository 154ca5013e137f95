// The battle packet reader and every receiver's decode, fed arbitrary bytes: the first two
// bytes pick the id; the packet goes whole through the battle event handler's routing, and its
// body through every receive wrapper of the catalogue. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "core/TimerManager.h"
#include "net/BaseStructRecv.h"
#include "net/BattleConnection.h"
#include "battle/BattleNetClasses.h"
#include "battle/BattleSocketEventHandler.h"
#include "battle/GameBattleSocketReceiverFactory.h"
#include "platform/bs/RtsPlugins.h"
#include "platform/engine/Debug.h"

namespace {

class QuietSink : public Platform::ILogSink {
public:
    void Write(Level, std::string_view) override {}
};

struct Harness {
    QuietSink sink;
    Engine::TimerManager timers;
    std::unique_ptr<NetDriver::BattleConnection> conn;
    NetDriver::BattleSocketEventHandler* pHandler = nullptr;
    NetDriver::GameBattleSocketReceiverFactory factory;

    Harness() {
        Platform::Debug::SetSink(&sink);
        NetDriver::RegisterBattleNetClasses();
        NetDriver::BattleConnection::SetTimerManagerForTest(&timers);
        conn = std::make_unique<NetDriver::BattleConnection>(nullptr);
        conn->Init("RakNetUDP", "BattleSocketEventHandler", "GameBattleSocketReceiverFactory", "GameBattleSocketSenderFactory", "");
        conn->ConnectClient();
        pHandler = NetDriver::BattleSocketEventHandler::Of(conn.get());
    }
};

Harness& TheHarness() {
    static Harness* s_p = new Harness();
    return *s_p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = TheHarness();
    if (size < 2 || h.pHandler == nullptr) return 0;
    const uint16_t nId = static_cast<uint16_t>(data[0] | (data[1] << 8));
    const std::vector<uint8_t> body(data + 2, data + size);

    // As a packet: a header that states the right length (and, on odd sizes, a wrong one).
    std::vector<uint8_t> packet(4 + body.size());
    const uint32_t nLen = static_cast<uint32_t>(packet.size()) + ((size & 1) ? 1 : 0);
    packet[0] = static_cast<uint8_t>(nLen);
    packet[1] = static_cast<uint8_t>(nLen >> 8);
    packet[2] = data[0];
    packet[3] = data[1];
    std::copy(body.begin(), body.end(), packet.begin() + 4);
    h.pHandler->OnRead(packet.data(), static_cast<int>(packet.size()), nId);
    h.pHandler->OnUpdate(0);  // drain, as the main thread would
    h.pHandler->OnFrame(static_cast<uint32_t>(size));
    Rts_TakeRecord();

    // As a body for every receiver.
    for (int nMsgID : NetDriver::GameBattleSocketReceiverFactory::ReceiverIds()) {
        NetDriver::IReceiverPtr r = h.factory.CreateReceiver(nMsgID);
        NetDriver::BaseStructRecv envelope(nMsgID);
        envelope.InitPoint(body.data());
        envelope.SetOffset(0);
        envelope.SetLength(static_cast<int32_t>(body.size()));
        try {
            r->Read(envelope);
            (void)r->GetFrame();
        } catch (const std::exception&) {
        }
    }
    return 0;
}
