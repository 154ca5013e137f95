// The lobby schemas come from the server's handshake, so compiling one is decoding outside input:
// the input is a schema's JSON text, a zero byte, then a body decoded (and re-encoded) by every
// route the schema names.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "net/MsgDecoder.h"
#include "net/MsgEncoder.h"
#include "net/NetJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string_view input(reinterpret_cast<const char*>(pData), nSize);
    const size_t split = input.find('\0');
    const std::string_view text = input.substr(0, split);
    const std::span<const uint8_t> body =
        split == std::string_view::npos ? std::span<const uint8_t>() : std::span<const uint8_t>(pData + split + 1, nSize - split - 1);
    const NetDriver::Json schema = NetDriver::Json::parse(text.begin(), text.end(), nullptr, false);
    if (schema.is_discarded() || !schema.is_object()) {
        return 0;
    }
    NetDriver::MsgDecoder decoder(schema);
    NetDriver::MsgEncoder encoder(schema);
    int nRoutes = 0;
    for (auto it = schema.begin(); it != schema.end() && nRoutes < 8; ++it, ++nRoutes) {
        if (auto obj = decoder.decode(it.key(), body)) {
            (void)encoder.encode(it.key(), *obj);
        }
    }
    return 0;
}
