#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "net/LobbySchema.h"
#include "net/NetJson.h"

namespace NetDriver {

// Decodes a server message by the server schema of the handshake into a JSON object. The
// schema's field type decides how a value is read; the wire type only serves to skip values
// whose tag the schema does not know. Anything else that does not fit (a value running past the
// body, an unusable count, a group) drops the whole message. The schema is compiled once, here;
// decoding reads only the compiled tables. Not thread-safe: the owning protocol calls it under
// its lock.
class MsgDecoder {
public:
    explicit MsgDecoder(const Json& protos);

    std::optional<Json> decode(const std::string& route, std::span<const uint8_t> buffer);

    static constexpr int kMaxDepth = 64;

private:
    using Message = LobbySchema::Message;
    using Field = LobbySchema::Field;

    bool decodeMsg(Json& msg, const Message& proto, size_t limit, int depth);
    // Reads one value and makes it where put(value) says, which returns the value made.
    template <class Put>
    bool decodeProp(const Field& field, const Message& proto, size_t limit, int depth, Put&& put);
    bool decodeArray(Json& array, const Field& field, const Message& proto, size_t limit, int depth);
    bool skipValue(int wireType, size_t limit);
    bool readVarint(uint64_t& value, size_t limit);
    bool readVarintSlow(uint64_t& value, size_t limit);
    size_t countRun(uint64_t key, size_t limit) const;  // elements of a repeated message ahead, capped

    std::unique_ptr<const LobbySchema> m_schema;  // the server schema, compiled; empty when given none
    std::span<const uint8_t> m_buffer;            // the body being decoded
    size_t m_offset = 0;                          // read position
};

}  // namespace NetDriver
