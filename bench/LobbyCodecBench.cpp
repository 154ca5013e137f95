// The lobby's per-message costs on the socket thread and the sending thread: schema decode and
// encode of a typical reply, the message header, and the receive queue's hand-over.
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

#include "net/BaseStructRecv.h"
#include "net/IReceiver.h"
#include "net/LobbyMessageProtocol.h"
#include "net/MsgDecoder.h"
#include "net/MsgEncoder.h"
#include "net/SocketEventHandler.h"

namespace {

const NetDriver::Json& Schema() {
    static const NetDriver::Json s = NetDriver::Json::parse(R"({"7": {
        "code": {"option": "required", "type": "uInt32", "tag": 1},
        "name": {"option": "optional", "type": "string", "tag": 2},
        "ids": {"option": "repeated", "type": "uInt32", "tag": 3},
        "items": {"option": "repeated", "type": "Item", "tag": 4},
        "__messages": {"Item": {"id": {"option": "required", "type": "uInt32", "tag": 1},
                                "n": {"option": "optional", "type": "sInt32", "tag": 2},
                                "__messages": {}, "__tags": {"1": "id", "2": "n"}}},
        "__tags": {"1": "code", "2": "name", "3": "ids", "4": "items"}}})");
    return s;
}

NetDriver::Json Reply() {
    NetDriver::Json msg = {{"code", 200}, {"name", "player-name"}, {"ids", NetDriver::Json::array()}, {"items", NetDriver::Json::array()}};
    for (int i = 0; i < 32; ++i) {
        msg["ids"].push_back(1000 + i);
        msg["items"].push_back({{"id", i}, {"n", -i}});
    }
    return msg;
}

// Goals: 5 x the speed of the codec that looked the schema JSON up for every field, which took
// 14.8 us to encode and 22.5 us to decode this reply in a Release build on the same machine.
void BM_SchemaEncode(benchmark::State& state) {
    NetDriver::MsgEncoder encoder(Schema());
    const NetDriver::Json msg = Reply();
    for (auto _ : state) benchmark::DoNotOptimize(encoder.encode("7", msg));
    state.SetLabel("goal <= 2.96 us (5 x faster than 14.8 us)");
}
BENCHMARK(BM_SchemaEncode);

void BM_SchemaDecode(benchmark::State& state) {
    NetDriver::MsgEncoder encoder(Schema());
    const auto bytes = *encoder.encode("7", Reply());
    NetDriver::MsgDecoder decoder(Schema());
    for (auto _ : state) benchmark::DoNotOptimize(decoder.decode("7", bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.SetLabel("goal <= 4.5 us (5 x faster than 22.5 us); floor: BM_ReplyJsonCopy");
}
BENCHMARK(BM_SchemaDecode);

// What the decoder cannot go below: making (and dropping) the same JSON value by copying it.
void BM_ReplyJsonCopy(benchmark::State& state) {
    const NetDriver::Json reply = Reply();
    for (auto _ : state) {
        NetDriver::Json copy = reply;
        benchmark::DoNotOptimize(copy);
    }
    state.SetLabel("reference, no goal");
}
BENCHMARK(BM_ReplyJsonCopy);

void BM_RequestEncodeJson(benchmark::State& state) {
    NetDriver::LobbyMessageProtocol protocol;
    const NetDriver::Json msg = Reply();
    for (auto _ : state) {
        benchmark::DoNotOptimize(protocol.Encode(1201, msg, nullptr));
        if (protocol.PendingRequests() > 1000) protocol.Clear();
    }
}
BENCHMARK(BM_RequestEncodeJson);

class NopReceiver : public NetDriver::IReceiver {
public:
    int MsgID() const override { return 1; }
    bool Read(NetDriver::BaseStructRecv&) override { return true; }
    void Process() override { ++nProcessed; }
    int nProcessed = 0;  // main thread only
};

// Producer thread to main-thread drain through the 512-entry queue, receivers reused.
// Shown for reference: no goal.
void BM_ReceiveQueueHandOver(benchmark::State& state) {
    NetDriver::SocketEventHandler handler;
    auto receiver = std::make_shared<NopReceiver>();
    for (auto _ : state) {
        std::thread producer([&] {
            NetDriver::BaseStructRecv env(1);
            for (int i = 0; i < 4096; ++i) handler.Enqueue(receiver);
        });
        // Counted where they are handled: a drain may take more than was queued when it was asked.
        receiver->nProcessed = 0;
        while (receiver->nProcessed < 4096) handler.OnUpdate(0);
        producer.join();
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_ReceiveQueueHandOver)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
