#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/LobbySchema.h"
#include "net/NetJson.h"

namespace NetDriver {

// Encodes a client JSON message by the client schema of the handshake. Fields are written in
// the order of the message's keys, not by tag. The schema is compiled once, here; encoding reads
// only the compiled tables. The output grows as needed; a nested message is written in place
// behind its length. Safe to call from several threads: nothing changes after construction.
class MsgEncoder {
public:
    explicit MsgEncoder(const Json& protos);

    // nullopt when the route has no schema, a required field is missing, or a present field's
    // type names a message the schema cannot find (strWhy then names the field and the type).
    std::optional<std::vector<uint8_t>> encode(const std::string& route, const Json& msg) const;
    std::optional<std::vector<uint8_t>> encode(const std::string& route, const Json& msg, std::string& strWhy) const;

    static constexpr int kMaxDepth = 64;  // nesting beyond this is refused rather than risk the stack

private:
    using Message = LobbySchema::Message;
    using Field = LobbySchema::Field;

    bool checkMsg(const Json& msg, const Message& proto, int depth) const;
    bool encodeMsg(std::vector<uint8_t>& out, const Message& proto, const Json& msg, int depth) const;
    bool encodeProp(std::vector<uint8_t>& out, const Json& value, const Field& field, const Message& proto, int depth) const;
    bool encodeArray(std::vector<uint8_t>& out, const Json& array, const Field& field, const Message& proto, int depth) const;

    std::unique_ptr<const LobbySchema> m_schema;  // the client schema, compiled; empty when given none
};

}  // namespace NetDriver
