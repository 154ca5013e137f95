// Lobby message bodies come from the network and their schemas from the server's handshake: the
// message layer and the schema decoder must stay inside any body, and whatever decodes must
// encode again without trouble.
#include <cstddef>
#include <cstdint>
#include <span>

#include "net/LobbyMessageProtocol.h"
#include "net/MsgDecoder.h"
#include "net/MsgEncoder.h"
#include "net/NetJson.h"
#include "platform/engine/Debug.h"

namespace {

class NullSink : public Platform::ILogSink {
public:
    void Write(Level, std::string_view) override {}
};

const NetDriver::Json& Schema() {
    static const NetDriver::Json s_schema = NetDriver::Json::parse(R"({
      "7": {"a": {"option": "required", "type": "uInt32", "tag": 1},
            "b": {"option": "optional", "type": "sInt32", "tag": 2},
            "c": {"option": "optional", "type": "int32", "tag": 3},
            "s": {"option": "optional", "type": "string", "tag": 4},
            "f": {"option": "optional", "type": "float", "tag": 5},
            "d": {"option": "optional", "type": "double", "tag": 6},
            "v": {"option": "repeated", "type": "uInt32", "tag": 7},
            "m": {"option": "repeated", "type": "Item", "tag": 8},
            "n": {"option": "optional", "type": "Node", "tag": 9},
            "w": {"option": "repeated", "type": "uInt64", "tag": 10},
            "__messages": {"Item": {"x": {"option": "required", "type": "uInt32", "tag": 1},
                                    "t": {"option": "repeated", "type": "string", "tag": 2},
                                    "__messages": {}, "__tags": {"1": "x", "2": "t"}}},
            "__tags": {"1": "a", "2": "b", "3": "c", "4": "s", "5": "f", "6": "d", "7": "v", "8": "m", "9": "n", "10": "w"}},
      "message Node": {"child": {"option": "optional", "type": "Node", "tag": 1},
                       "k": {"option": "optional", "type": "uInt32", "tag": 2},
                       "__messages": {}, "__tags": {"1": "child", "2": "k"}}
    })");
    return s_schema;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static NullSink s_sink;
    Platform::Debug::SetSink(&s_sink);
    const std::span<const uint8_t> bytes(pData, nSize);

    // The schema decoder directly, and a re-encode of what it made.
    NetDriver::MsgDecoder decoder(Schema());
    if (auto obj = decoder.decode("7", bytes)) {
        NetDriver::MsgEncoder encoder(Schema());
        (void)encoder.encode("7", *obj);
        (void)obj->dump(-1, ' ', false, NetDriver::Json::error_handler_t::replace);
    }

    // The message layer, with requests pending so that responses can pair, over the same schema.
    NetDriver::LobbyMessageProtocol protocol;
    const NetDriver::Json server = NetDriver::Json::object({{"7", Schema()["7"]}, {"message Node", Schema()["message Node"]}});
    protocol.InitProtocol(server, NetDriver::Json::object());
    for (int i = 0; i < 4; ++i) (void)protocol.Encode(i % 2 == 0 ? 7 : 1201, NetDriver::Json::object(), nullptr);
    (void)protocol.Decode(bytes);
    return 0;
}
