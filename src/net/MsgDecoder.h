#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "net/NetJson.h"

namespace NetDriver {

// Decodes a server message by the server schema of the handshake into a JSON object. The
// schema's field type decides how a value is read; the wire type only serves to skip values
// whose tag the schema does not know. Anything else that does not fit (a value running past the
// body, an unusable count, a group) drops the whole message. Not thread-safe: the owning
// protocol calls it under its lock.
class MsgDecoder {
public:
    explicit MsgDecoder(Json protos);

    std::optional<Json> decode(const std::string& route, std::span<const uint8_t> buffer);

    static constexpr int kMaxDepth = 64;

private:
    bool decodeMsg(Json& msg, const Json& proto, size_t limit, int depth);
    bool decodeProp(Json& out, const std::string& type, const Json& proto, size_t limit, int depth);
    bool decodeArray(Json& array, const std::string& type, const Json& proto, size_t limit, int depth);
    bool skipValue(int wireType, size_t limit);
    bool readVarint(uint64_t& value, size_t limit);
    const Json* FindMessage(const Json& proto, const std::string& type) const;

    Json m_protos;                   // the server schema; empty when given none
    std::span<const uint8_t> m_buffer;  // the body being decoded
    size_t m_offset = 0;             // read position
};

}  // namespace NetDriver
