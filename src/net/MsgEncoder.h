#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/NetJson.h"

namespace NetDriver {

// Encodes a client JSON message by the client schema of the handshake. Fields are written in
// the order of the message's keys, not by tag. The output grows as needed.
class MsgEncoder {
public:
    explicit MsgEncoder(Json protos);

    // nullopt when the route has no schema or a required field is missing.
    std::optional<std::vector<uint8_t>> encode(const std::string& route, const Json& msg) const;

    static constexpr int kMaxDepth = 64;  // nesting beyond this is refused rather than risk the stack

private:
    bool checkMsg(const Json& msg, const Json& proto, int depth) const;
    bool encodeMsg(std::vector<uint8_t>& out, const Json& proto, const Json& msg, int depth) const;
    bool encodeProp(std::vector<uint8_t>& out, const Json& value, const std::string& type, const Json& proto, int depth) const;
    bool encodeArray(std::vector<uint8_t>& out, const Json& array, const Json& field, const Json& proto, int depth) const;
    // The definition of a message type: the definition's own "__messages", then "message <type>".
    const Json* FindMessage(const Json& proto, const std::string& type) const;

    Json m_protos;  // the client schema; an empty object when given none
};

}  // namespace NetDriver
