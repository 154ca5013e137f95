// The lobby's message schemas arrive in the handshake reply, from the peer: any schema text must
// install without harm, and encoding and decoding under it must stay inside its input.
// Input: the schema's JSON text, a NUL byte, then a message body to decode under every route.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "net/LobbyMessageProtocol.h"
#include "net/NetJson.h"
#include "platform/engine/Debug.h"

namespace {

class NullSink : public Platform::ILogSink {
public:
    void Write(Level, std::string_view) override {}
};

const NetDriver::Json& Sample() {
    static const NetDriver::Json s_sample = NetDriver::Json::parse(
        R"({"a": 1, "b": -2, "c": 3000000000, "s": "text", "f": 1.5, "v": [1, 2], "m": [{"x": 1, "t": ["u"]}],
            "n": {"child": {"k": 3}, "k": 2}, "w": [18446744073709551615]})");
    return s_sample;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static NullSink s_sink;
    Platform::Debug::SetSink(&s_sink);
    const uint8_t* pSplit = static_cast<const uint8_t*>(std::memchr(pData, 0, nSize));
    const size_t nSchema = pSplit ? static_cast<size_t>(pSplit - pData) : nSize;
    const std::span<const uint8_t> body = pSplit ? std::span<const uint8_t>(pSplit + 1, pData + nSize) : std::span<const uint8_t>();
    const NetDriver::Json schema = NetDriver::Json::parse(pData, pData + nSchema, nullptr, false);
    if (schema.is_discarded()) return 0;

    NetDriver::LobbyMessageProtocol protocol;
    try {
        // The handshake installs the peer's server and client schemas alike.
        protocol.InitProtocol(schema, schema);
        std::vector<int> lstRoutes;
        if (schema.is_object()) {
            for (const auto& [strKey, value] : schema.items()) {
                if (lstRoutes.size() >= 8) break;
                char* pEnd = nullptr;
                const long nRoute = std::strtol(strKey.c_str(), &pEnd, 10);
                if (pEnd != strKey.c_str() && *pEnd == '\0' && nRoute >= 0 && nRoute <= 65535) lstRoutes.push_back(static_cast<int>(nRoute));
            }
        }
        for (const int nRoute : lstRoutes) {
            (void)protocol.Encode(nRoute, Sample(), nullptr);
            // A push under the route (compressed route flag), carrying the body.
            std::vector<uint8_t> push = {static_cast<uint8_t>((3 << 1) | 1), static_cast<uint8_t>(nRoute >> 8),
                                         static_cast<uint8_t>(nRoute & 0xFF)};
            push.insert(push.end(), body.begin(), body.end());
            if (auto msg = protocol.Decode(push); msg && msg->data) (void)msg->data->dump(-1, ' ', false, NetDriver::Json::error_handler_t::replace);
        }
    } catch (const std::exception&) {
        // Refused: the handshake handler drops a reply that throws, and the link stays as it was.
    }
    return 0;
}
