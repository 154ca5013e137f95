#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/NetJson.h"

namespace NetDriver {

class Protobuf;

enum class MessageType : int { MSG_REQUEST = 0, MSG_NOTIFY = 1, MSG_RESPONSE = 2, MSG_PUSH = 3 };

// One decoded lobby message.
struct Message {
    MessageType type = MessageType::MSG_PUSH;
    int32_t routeId = 0;
    uint32_t id = 0;                     // request id; 0 for pushes
    std::optional<Json> data;            // decoded JSON object
    std::optional<std::string> rawData;  // the JSON text as received (Lua-bound plain-JSON messages)
};

// The message layer inside lobby data packages: header (flag, request id, route), pairing of
// responses with their requests, and the choice between schema coding and plain JSON.
// Encode runs on the sending threads (main, and the socket thread for the handshake), Decode on
// the socket thread, Clear on whichever thread reports a failure: one lock guards the request
// tables and the schemas, so a schema swap never meets a decode half-way.
class LobbyMessageProtocol {
public:
    static constexpr int MSG_Route_Limit = 255;
    static constexpr int MSG_Route_Mask = 1;
    static constexpr int MSG_Type_Mask = 7;
    static constexpr uint32_t kMaxReqID = 999999999;  // ids run 1..999999999 and wrap

    LobbyMessageProtocol();
    ~LobbyMessageProtocol();

    // Installs the schemas (non-objects count as empty) and restarts request ids; requests still
    // pending from before cannot be answered under the new schemas, so their tables are emptied.
    void InitProtocol(const Json& serverProtos, const Json& clientProtos);

    // The bytes of one message; nullopt when it cannot be encoded (negative route, or a schema
    // check failed) and nothing may be sent.
    std::optional<std::vector<uint8_t>> Encode(int routeId, const Json& json, const Json* pContext);
    // The same bytes appended to out; false (out as it was) when Encode would give nullopt.
    bool EncodeInto(int routeId, const Json& json, const Json* pContext, std::vector<uint8_t>& out);

    // nullopt for anything that is not a usable response or push.
    std::optional<Message> Decode(std::span<const uint8_t> buffer);

    void Clear();  // request ids restart, both tables emptied
    uint32_t ReqID() const;
    size_t PendingRequests() const;
    // -- tests --
    void SetReqIDForTest(uint32_t nReqID);

    // Byte routines of the message header (big-endian).
    static void writeInt(std::vector<uint8_t>& out, uint32_t value);
    static void writeShort(std::vector<uint8_t>& out, uint16_t value);
    static uint16_t readShort(std::span<const uint8_t> bytes, size_t offset);

private:
    mutable std::mutex m_mutex;
    uint32_t m_reqID = 0;                           // last request id used
    Json m_encodeProtos = Json::object();           // client schema
    Json m_decodeProtos = Json::object();           // server schema
    std::unordered_map<uint32_t, uint16_t> m_reqMap;  // request id -> route, awaiting a response
    std::unordered_map<uint32_t, Json> m_ctxMap;      // request id -> caller's context
    std::unique_ptr<Protobuf> m_protobuf;
};

}  // namespace NetDriver
