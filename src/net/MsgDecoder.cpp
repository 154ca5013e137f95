#include "net/MsgDecoder.h"

#include <cstring>

#include "net/LobbyProtocolUtil.h"
#include "net/LobbySchemaLookup.h"
#include "net/LobbyWireCodec.h"

namespace NetDriver {

using Schema::Member;
using Schema::TextOf;

MsgDecoder::MsgDecoder(Json protos) : m_protos(protos.is_object() ? std::move(protos) : Json::object()) {}

const Json* MsgDecoder::FindMessage(const Json& proto, const std::string& type) const {
    return Schema::FindMessage(m_protos, proto, type);
}

std::optional<Json> MsgDecoder::decode(const std::string& route, std::span<const uint8_t> buffer) {
    const Json* proto = Member(m_protos, route);
    if (proto == nullptr || !proto->is_object()) {
        return std::nullopt;
    }
    m_buffer = buffer;
    m_offset = 0;
    Json msg = Json::object();
    const bool bOk = decodeMsg(msg, *proto, buffer.size(), 0);
    m_buffer = {};
    m_offset = 0;
    if (!bOk) {
        return std::nullopt;
    }
    return msg;
}

bool MsgDecoder::readVarint(uint64_t& value, size_t limit) {
    size_t used = 0;
    std::optional<uint64_t> v = Decoder::decodeVarint64(m_offset, m_buffer.first(limit), used);
    if (!v) {
        return false;
    }
    m_offset += used;
    value = *v;
    return true;
}

bool MsgDecoder::skipValue(int wireType, size_t limit) {
    uint64_t n = 0;
    switch (wireType) {
        case 0: return readVarint(n, limit);
        case 1:
            if (limit - m_offset < 8) return false;
            m_offset += 8;
            return true;
        case 2:
            if (!readVarint(n, limit) || n > limit - m_offset) return false;
            m_offset += static_cast<size_t>(n);
            return true;
        case 5:
            if (limit - m_offset < 4) return false;
            m_offset += 4;
            return true;
        default: return false;  // groups and reserved wire types cannot be sized
    }
}

bool MsgDecoder::decodeMsg(Json& msg, const Json& proto, size_t limit, int depth) {
    if (depth > kMaxDepth) {
        return false;
    }
    while (m_offset < limit) {
        uint64_t key = 0;
        if (!readVarint(key, limit)) {
            return false;
        }
        const int wireType = static_cast<int>(key & 7);
        const std::string tag = std::to_string(key >> 3);
        const Json* tags = Member(proto, "__tags");
        const Json* name = tags != nullptr ? Member(*tags, tag) : nullptr;
        const Json* field = (name != nullptr && name->is_string()) ? Member(proto, name->get<std::string>()) : nullptr;
        if (field == nullptr || !field->is_object()) {
            if (!skipValue(wireType, limit)) {
                return false;
            }
            continue;
        }
        const std::string strName = name->get<std::string>();
        const std::string option = TextOf(Member(*field, "option"));
        const std::string type = TextOf(Member(*field, "type"));
        if (option == "optional" || option == "required") {
            Json value;
            if (!decodeProp(value, type, proto, limit, depth)) {
                return false;
            }
            msg[strName] = std::move(value);
        } else if (option == "repeated") {
            Json& array = msg[strName];
            if (!array.is_array()) {
                array = Json::array();
            }
            if (!decodeArray(array, type, proto, limit, depth)) {
                return false;
            }
        } else if (!skipValue(wireType, limit)) {
            return false;
        }
    }
    return true;
}

bool MsgDecoder::decodeProp(Json& out, const std::string& type, const Json& proto, size_t limit, int depth) {
    uint64_t n = 0;
    if (type == "uInt32") {
        if (!readVarint(n, limit)) return false;
        out = static_cast<uint32_t>(n);
    } else if (type == "int32" || type == "sInt32") {
        if (!readVarint(n, limit)) return false;
        out = Decoder::unzigzag(static_cast<uint32_t>(n));
    } else if (type == "float") {
        if (limit - m_offset < 4) return false;
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(m_buffer[m_offset + static_cast<size_t>(i)]) << (8 * i);
        float f = 0;
        std::memcpy(&f, &bits, 4);
        m_offset += 4;
        out = static_cast<double>(f);
    } else if (type == "double") {
        if (limit - m_offset < 8) return false;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(m_buffer[m_offset + static_cast<size_t>(i)]) << (8 * i);
        double d = 0;
        std::memcpy(&d, &bits, 8);
        m_offset += 8;
        out = d;
    } else if (type == "string") {
        if (!readVarint(n, limit) || n > limit - m_offset) return false;
        out = std::string(reinterpret_cast<const char*>(m_buffer.data() + m_offset), static_cast<size_t>(n));
        m_offset += static_cast<size_t>(n);
    } else if (type == "uInt64" || type == "sInt64") {
        return false;  // no scalar coding exists for these, so their size is unknown
    } else {
        const Json* def = Member(proto, "__messages") != nullptr ? FindMessage(proto, type) : nullptr;
        if (def == nullptr) {
            out = Json::object();  // nothing was written after the key for an unknown nested type
            return true;
        }
        if (!readVarint(n, limit) || n > limit - m_offset) return false;
        Json nested = Json::object();
        if (!decodeMsg(nested, *def, m_offset + static_cast<size_t>(n), depth + 1)) {
            return false;
        }
        out = std::move(nested);
    }
    return true;
}

bool MsgDecoder::decodeArray(Json& array, const std::string& type, const Json& proto, size_t limit, int depth) {
    if (LobbyProtocolUtil::Instance().isSimpleType(type)) {
        uint64_t count = 0;
        if (!readVarint(count, limit)) {
            return false;
        }
        // Every element takes at least one byte: a larger count cannot be honest.
        if (count > limit - m_offset) {
            return false;
        }
        for (uint64_t i = 0; i < count; ++i) {
            Json value;
            if (!decodeProp(value, type, proto, limit, depth)) {
                return false;
            }
            array.push_back(std::move(value));
        }
        return true;
    }
    Json value;
    if (!decodeProp(value, type, proto, limit, depth)) {
        return false;
    }
    array.push_back(std::move(value));
    return true;
}

}  // namespace NetDriver
