#pragma once
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/MsgDecoder.h"
#include "net/MsgEncoder.h"

namespace NetDriver {

// The lobby schema codec: an encoder over the client schema, a decoder over the server schema.
class Protobuf {
public:
    Protobuf(const Json& clientProtos, const Json& serverProtos) : m_encoder(clientProtos), m_decoder(serverProtos) {}

    std::optional<std::vector<uint8_t>> encode(const std::string& route, const Json& msg) const { return m_encoder.encode(route, msg); }
    std::optional<std::vector<uint8_t>> encode(const std::string& route, const Json& msg, std::string& strWhy) const {
        return m_encoder.encode(route, msg, strWhy);
    }
    std::optional<Json> decode(const std::string& route, std::span<const uint8_t> buffer) { return m_decoder.decode(route, buffer); }

private:
    MsgEncoder m_encoder;
    MsgDecoder m_decoder;
};

}  // namespace NetDriver
