#include "net/MsgDecoder.h"

#include <algorithm>
#include <cstring>

#include "net/LobbyWireCodec.h"

namespace NetDriver {

MsgDecoder::MsgDecoder(const Json& protos) : m_schema(std::make_unique<const LobbySchema>(protos)) {}

std::optional<Json> MsgDecoder::decode(const std::string& route, std::span<const uint8_t> buffer) {
    const Message* proto = m_schema->Find(route);
    if (proto == nullptr) {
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
    // Most keys, counts and small values are one byte.
    if (m_offset < limit && (m_buffer[m_offset] & 0x80) == 0) {
        value = m_buffer[m_offset++];
        return true;
    }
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

bool MsgDecoder::decodeMsg(Json& msg, const Message& proto, size_t limit, int depth) {
    if (depth > kMaxDepth) {
        return false;
    }
    // Most messages carry most of their fields: one allocation instead of a doubling series.
    msg.get_ref<Json::object_t&>().reserve(std::min<size_t>(proto.nTagged, 16));
    while (m_offset < limit) {
        uint64_t key = 0;
        if (!readVarint(key, limit)) {
            return false;
        }
        const int wireType = static_cast<int>(key & 7);
        const Field* field = proto.FieldByTag(key >> 3);
        if (field == nullptr) {
            if (!skipValue(wireType, limit)) {
                return false;
            }
            continue;
        }
        switch (field->option) {
            case LobbySchema::Option::Optional:
            case LobbySchema::Option::Required: {
                // Decoded in place: on failure the whole message is dropped, so a half-made
                // value is never seen.
                if (!decodeProp(msg[field->strName], *field, proto, limit, depth)) {
                    return false;
                }
                break;
            }
            case LobbySchema::Option::Repeated: {
                Json& array = msg[field->strName];
                if (!array.is_array()) {
                    array = Json::array();
                }
                if (!decodeArray(array, *field, proto, limit, depth)) {
                    return false;
                }
                break;
            }
            case LobbySchema::Option::Other:
                if (!skipValue(wireType, limit)) {
                    return false;
                }
                break;
        }
    }
    return true;
}

bool MsgDecoder::decodeProp(Json& out, const Field& field, const Message& proto, size_t limit, int depth) {
    uint64_t n = 0;
    switch (field.type) {
        case LobbySchema::Type::UInt32:
            if (!readVarint(n, limit)) return false;
            out = static_cast<uint32_t>(n);
            return true;
        case LobbySchema::Type::SInt32:
            if (!readVarint(n, limit)) return false;
            out = Decoder::unzigzag(static_cast<uint32_t>(n));
            return true;
        case LobbySchema::Type::Float: {
            if (limit - m_offset < 4) return false;
            uint32_t bits = 0;
            for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(m_buffer[m_offset + static_cast<size_t>(i)]) << (8 * i);
            float f = 0;
            std::memcpy(&f, &bits, 4);
            m_offset += 4;
            out = static_cast<double>(f);
            return true;
        }
        case LobbySchema::Type::Double: {
            if (limit - m_offset < 8) return false;
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(m_buffer[m_offset + static_cast<size_t>(i)]) << (8 * i);
            double d = 0;
            std::memcpy(&d, &bits, 8);
            m_offset += 8;
            out = d;
            return true;
        }
        case LobbySchema::Type::String:
            if (!readVarint(n, limit) || n > limit - m_offset) return false;
            out = std::string(reinterpret_cast<const char*>(m_buffer.data() + m_offset), static_cast<size_t>(n));
            m_offset += static_cast<size_t>(n);
            return true;
        case LobbySchema::Type::Int64:
            return false;  // no scalar coding exists for these, so their size is unknown
        case LobbySchema::Type::Other:
            break;
    }
    if (!proto.bHasMessages || field.pDef == nullptr) {
        out = Json::object();  // nothing was written after the key for an unknown nested type
        return true;
    }
    if (!readVarint(n, limit) || n > limit - m_offset) return false;
    out = Json(Json::value_t::object);
    return decodeMsg(out, *field.pDef, m_offset + static_cast<size_t>(n), depth + 1);
}

bool MsgDecoder::decodeArray(Json& array, const Field& field, const Message& proto, size_t limit, int depth) {
    if (field.bSimple) {
        uint64_t count = 0;
        if (!readVarint(count, limit)) {
            return false;
        }
        // Every element takes at least one byte: a larger count cannot be honest.
        if (count > limit - m_offset) {
            return false;
        }
        Json::array_t& values = array.get_ref<Json::array_t&>();
        // Capped: a count that fits the body may still name a type that fails on its first value.
        values.reserve(values.size() + static_cast<size_t>(std::min<uint64_t>(count, 1024)));
        for (uint64_t i = 0; i < count; ++i) {
            if (!decodeProp(values.emplace_back(), field, proto, limit, depth)) {
                return false;
            }
        }
        return true;
    }
    return decodeProp(array.get_ref<Json::array_t&>().emplace_back(), field, proto, limit, depth);
}

}  // namespace NetDriver
