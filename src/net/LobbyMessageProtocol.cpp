/*
 * Builds and parses the messages carried in lobby data packages. EncodeInto gives a request the
 * next id and remembers its route and optional context under that id; Decode uses the id of a
 * response to find both again, since a response carries no route, and then forgets them. In both
 * directions a body is schema coded when the route has an entry in that direction's schema, and
 * JSON otherwise. InitProtocol and Clear drop the pending requests, so a response to an earlier
 * one no longer decodes.
 */
#include "net/LobbyMessageProtocol.h"

#include "util/EngineLogger.h"
#include "net/GameLobbySocketReceiverFactory.h"
#include "net/LobbyMsg.h"
#include "net/LobbyWireCodec.h"
#include "net/Protobuf.h"

namespace NetDriver {

// Starts with empty schemas, so m_protobuf is never null and messages before the handshake go as
// JSON.
LobbyMessageProtocol::LobbyMessageProtocol() : m_protobuf(std::make_unique<Protobuf>(Json::object(), Json::object())) {}

LobbyMessageProtocol::~LobbyMessageProtocol() = default;

void LobbyMessageProtocol::InitProtocol(const Json& serverProtos, const Json& clientProtos) {
    Json server = serverProtos.is_object() ? serverProtos : Json::object();
    Json client = clientProtos.is_object() ? clientProtos : Json::object();
    // The codec takes the encoding schema first, the reverse of this method's parameters. It is
    // built before the lock is taken, and before client and server are moved from, so other
    // threads wait only for the swap.
    auto protobuf = std::make_unique<Protobuf>(client, server);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_protobuf = std::move(protobuf);
    m_encodeProtos = std::move(client);
    m_decodeProtos = std::move(server);
    m_reqID = 0;
    m_reqMap.clear();
    m_ctxMap.clear();
}

void LobbyMessageProtocol::writeInt(std::vector<uint8_t>& out, uint32_t value) {
    // Highest byte first: 0x01020304 is written as 01 02 03 04. shift is signed so that the loop
    // can end at -8.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void LobbyMessageProtocol::writeShort(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// The caller must have checked that offset + 1 lies inside bytes; nothing is checked here.
uint16_t LobbyMessageProtocol::readShort(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

namespace {
// An empty object is what the heart beat and most requests without arguments carry: its text is
// known, and dumping it through the JSON library would allocate twice.
void AppendJsonText(const Json& json, std::vector<uint8_t>& out) {
    if (json.is_object() && json.empty()) {
        out.push_back('{');
        out.push_back('}');
        return;
    }
    const std::string text = JsonToText(json);
    out.insert(out.end(), text.begin(), text.end());
}
}  // namespace

std::optional<std::vector<uint8_t>> LobbyMessageProtocol::Encode(int routeId, const Json& json, const Json* pContext) {
    std::vector<uint8_t> out;
    if (!EncodeInto(routeId, json, pContext, out)) return std::nullopt;
    return out;
}

bool LobbyMessageProtocol::EncodeInto(int routeId, const Json& json, const Json* pContext, std::vector<uint8_t>& out) {
    // Ids above 10000, such as the heart beat 10004, take no request id and leave no table entry;
    // pContext is ignored for them.
    if (routeId > LobbyMsg::MaxRouteID) {
        AppendJsonText(json, out);
        return true;
    }
    if (routeId < 0) {
        MLOG_ERROR_FMT("Lobby message route {0} cannot be encoded", routeId);
        return false;
    }
    const std::string strRoute = std::to_string(routeId);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The header goes in first with the id the request will take; the id is taken only once the
    // body is encoded.
    const size_t nStart = out.size();
    // 999999999 is followed by 1, never 0, because Decode refuses a response with id 0.
    const uint32_t id = (m_reqID >= kMaxReqID) ? 1 : m_reqID + 1;
    out.push_back(0x01);  // request, compressed route
    Encoder::encodeUInt32(out, id);
    // The route is 0 to 10000 here, so the cast loses nothing; 2303 is written as 08 FF.
    writeShort(out, static_cast<uint16_t>(routeId));
    if (m_encodeProtos.contains(strRoute)) {
        std::string strWhy;
        std::optional<std::vector<uint8_t>> encoded = m_protobuf->encode(strRoute, json, strWhy);
        if (!encoded) {
            MLOG_ERROR_FMT("Lobby message {0} does not match its schema: {1}; it is not sent", routeId, strWhy);
            // Cuts off the header already appended but keeps what the caller had in out. m_reqID
            // is untouched, so the next request takes this same id.
            out.resize(nStart);
            return false;
        }
        out.insert(out.end(), encoded->begin(), encoded->end());
    } else {
        AppendJsonText(json, out);
    }
    m_reqID = id;
    m_reqMap[id] = static_cast<uint16_t>(routeId);
    if (pContext != nullptr) {
        m_ctxMap[id] = *pContext;
    } else {
        // After a wrap the id may still have a context from an unanswered request; left there, it
        // would be attached to the wrong response.
        m_ctxMap.erase(id);
    }
    return true;
}

std::optional<Message> LobbyMessageProtocol::Decode(std::span<const uint8_t> buffer) {
    if (buffer.empty()) {
        return std::nullopt;
    }
    Message msg;
    // Bit 0 is the route flag and the next three bits are the type: 0x04 gives 2, a response, and
    // 0x07 gives 3, a push with a two-byte route.
    const int type = (buffer[0] >> 1) & MSG_Type_Mask;
    const bool bCompressed = (buffer[0] & MSG_Route_Mask) != 0;
    size_t offset = 1;
    std::optional<Json> context;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (type == static_cast<int>(MessageType::MSG_PUSH)) {
        if (bCompressed) {
            if (buffer.size() < 3) {
                return std::nullopt;
            }
            msg.routeId = readShort(buffer, 1);
            offset = 3;
        } else {
            // Here the route is a length byte followed by that many characters. Both size checks
            // are needed: the first makes reading the length valid, the second keeps the text and
            // the later subspan within the buffer.
            if (buffer.size() < 2 || buffer.size() < 2 + static_cast<size_t>(buffer[1])) {
                return std::nullopt;
            }
            const std::string route(reinterpret_cast<const char*>(buffer.data() + 2), buffer[1]);
            MLOG_ERROR(std::string("Server Push Msg No Id: ") + route);
            msg.routeId = 0;
            offset = 2 + static_cast<size_t>(buffer[1]);
        }
        msg.id = 0;
    } else if (type == static_cast<int>(MessageType::MSG_RESPONSE)) {
        size_t used = 0;
        std::optional<uint32_t> id = Decoder::decodeUInt32(1, buffer, used);
        if (!id || *id == 0) {
            return std::nullopt;
        }
        // The entry is removed once matched, so a second response with the same id is dropped.
        auto it = m_reqMap.find(*id);
        if (it == m_reqMap.end()) {
            return std::nullopt;  // never asked, or answered already
        }
        msg.id = *id;
        msg.routeId = it->second;
        m_reqMap.erase(it);
        if (auto ctx = m_ctxMap.find(*id); ctx != m_ctxMap.end()) {
            context = std::move(ctx->second);
            m_ctxMap.erase(ctx);
        }
        // used is the number of bytes the id took after the flag byte; the body follows directly.
        offset = 1 + used;
    } else {
        return std::nullopt;
    }
    msg.type = static_cast<MessageType>(type);
    std::span<const uint8_t> body = buffer.subspan(offset);
    const std::string strRoute = std::to_string(msg.routeId);
    // The schema comes first. Without one, a Lua-bound message stays unparsed text unless the
    // request had a context, which can only be attached to a parsed object. A body that is not a
    // JSON object still yields a message, with data empty.
    if (m_decodeProtos.contains(strRoute)) {
        msg.data = m_protobuf->decode(strRoute, body);
    } else if (!context && GameLobbySocketReceiverFactory::IsLuaMsg(msg.routeId)) {
        msg.rawData = std::string(reinterpret_cast<const char*>(body.data()), body.size());
    } else {
        std::optional<Json> parsed = ParseJson(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (parsed && parsed->is_object()) {
            msg.data = std::move(parsed);
        }
    }
    // Replaces a "context" key sent by the server. Without an object to hold it, the caller's
    // context is dropped.
    if (context && msg.data && msg.data->is_object()) {
        (*msg.data)["context"] = std::move(*context);
    }
    return msg;
}

void LobbyMessageProtocol::Clear() {
    // The schemas stay installed; only InitProtocol replaces them.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reqID = 0;
    m_reqMap.clear();
    m_ctxMap.clear();
}

uint32_t LobbyMessageProtocol::ReqID() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reqID;
}

void LobbyMessageProtocol::SetReqIDForTest(uint32_t nReqID) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reqID = nReqID;
}

size_t LobbyMessageProtocol::PendingRequests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reqMap.size();
}

}  // namespace NetDriver
