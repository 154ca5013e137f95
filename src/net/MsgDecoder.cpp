#include "net/MsgDecoder.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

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

// Forced inline: it runs for every key and value, and the compiler keeps it out of line.
[[gnu::always_inline]] inline bool MsgDecoder::readVarint(uint64_t& value, size_t limit) {
    // Most keys, counts and small values are one byte, most of the rest two: both stay inline.
    if (m_offset < limit) {
        const uint8_t b0 = m_buffer[m_offset];
        if (b0 < 0x80) {
            value = b0;
            ++m_offset;
            return true;
        }
        if (limit - m_offset >= 2 && m_buffer[m_offset + 1] < 0x80) {
            value = (b0 & 0x7Fu) | (static_cast<uint64_t>(m_buffer[m_offset + 1]) << 7);
            m_offset += 2;
            return true;
        }
    }
    return readVarintSlow(value, limit);
}

bool MsgDecoder::readVarintSlow(uint64_t& value, size_t limit) {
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
    Json::object_t& members = msg.get_ref<Json::object_t&>();
    // Most messages carry most of their fields: one allocation instead of a doubling series.
    members.reserve(std::min<size_t>(proto.nTagged, 16));
    // Fields already present, by position in the definition: a first occurrence is appended
    // without searching the object, a repeated one replaces (or extends) what is there.
    uint64_t nSeen = 0;
    // Where the last repeated field stands in the object: the elements of a repeated message
    // come one after another, each under its own key, and must not search the object each time.
    const Field* pLastRepeated = nullptr;
    size_t nLastRepeatedAt = 0;
    while (m_offset < limit) {
        uint64_t key = 0;
        if (!readVarint(key, limit)) {
            return false;
        }
        const int wireType = static_cast<int>(key & 7);
        const Field* field = proto.FieldByTag(key >> 3);
        if (field == nullptr || field->option == LobbySchema::Option::Other) {
            if (!skipValue(wireType, limit)) {
                return false;
            }
            continue;
        }
        const auto nIndex = static_cast<size_t>(field - proto.fields.data());
        const uint64_t nBit = nIndex < 64 ? (uint64_t{1} << nIndex) : 0;
        const bool bFirst = nBit != 0 && (nSeen & nBit) == 0;
        nSeen |= nBit;
        if (field->option == LobbySchema::Option::Repeated) {
            Json* pArray = nullptr;
            auto& container = static_cast<Json::object_t::Container&>(members);
            if (bFirst) {
                pArray = &container
                              .emplace_back(std::piecewise_construct, std::forward_as_tuple(field->strName),
                                            std::forward_as_tuple(Json::value_t::array))
                              .second;
                pLastRepeated = field;
                nLastRepeatedAt = container.size() - 1;
            } else if (field == pLastRepeated) {
                pArray = &container[nLastRepeatedAt].second;  // still the array: only this loop writes the object
            } else {
                pArray = &msg[field->strName];
                if (!pArray->is_array()) {
                    *pArray = Json::array();
                }
                pLastRepeated = nullptr;  // a field past the 64 tracked ones: searched each time, as before
            }
            if (!decodeArray(*pArray, *field, proto, limit, depth)) {
                return false;
            }
            continue;
        }
        // Optional and required values are made in place: on failure the whole message is
        // dropped, so a half-made value is never seen.
        const bool bOk = decodeProp(*field, proto, limit, depth, [&](auto&& value) -> Json& {
            if (bFirst) {
                return static_cast<Json::object_t::Container&>(members)
                    .emplace_back(std::piecewise_construct, std::forward_as_tuple(field->strName),
                                  std::forward_as_tuple(std::forward<decltype(value)>(value)))
                    .second;
            }
            Json& slot = msg[field->strName];
            slot = Json(std::forward<decltype(value)>(value));
            return slot;
        });
        if (!bOk) {
            return false;
        }
    }
    return true;
}

template <class Put>
bool MsgDecoder::decodeProp(const Field& field, const Message& proto, size_t limit, int depth, Put&& put) {
    uint64_t n = 0;
    switch (field.type) {
        case LobbySchema::Type::UInt32:
            if (!readVarint(n, limit)) return false;
            put(static_cast<uint32_t>(n));
            return true;
        case LobbySchema::Type::SInt32:
            if (!readVarint(n, limit)) return false;
            put(Decoder::unzigzag(static_cast<uint32_t>(n)));
            return true;
        case LobbySchema::Type::Float: {
            if (limit - m_offset < 4) return false;
            uint32_t bits = 0;
            for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(m_buffer[m_offset + static_cast<size_t>(i)]) << (8 * i);
            float f = 0;
            std::memcpy(&f, &bits, 4);
            m_offset += 4;
            put(static_cast<double>(f));
            return true;
        }
        case LobbySchema::Type::Double: {
            if (limit - m_offset < 8) return false;
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(m_buffer[m_offset + static_cast<size_t>(i)]) << (8 * i);
            double d = 0;
            std::memcpy(&d, &bits, 8);
            m_offset += 8;
            put(d);
            return true;
        }
        case LobbySchema::Type::String:
            if (!readVarint(n, limit) || n > limit - m_offset) return false;
            put(std::string(reinterpret_cast<const char*>(m_buffer.data() + m_offset), static_cast<size_t>(n)));
            m_offset += static_cast<size_t>(n);
            return true;
        case LobbySchema::Type::Int64:
            return false;  // no scalar coding exists for these, so their size is unknown
        case LobbySchema::Type::Other:
            break;
    }
    if (!proto.bHasMessages || field.pDef == nullptr) {
        put(Json(Json::value_t::object));  // nothing was written after the key for an unknown nested type
        return true;
    }
    if (!readVarint(n, limit) || n > limit - m_offset) return false;
    Json& nested = put(Json(Json::value_t::object));
    return decodeMsg(nested, *field.pDef, m_offset + static_cast<size_t>(n), depth + 1);
}

bool MsgDecoder::decodeArray(Json& array, const Field& field, const Message& proto, size_t limit, int depth) {
    Json::array_t& values = array.get_ref<Json::array_t&>();
    auto append = [&values](auto&& value) -> Json& { return values.emplace_back(std::forward<decltype(value)>(value)); };
    if (field.bSimple) {
        uint64_t count = 0;
        if (!readVarint(count, limit)) {
            return false;
        }
        // Every element takes at least one byte: a larger count cannot be honest.
        if (count > limit - m_offset) {
            return false;
        }
        // Capped: a count that fits the body may still name a type that fails on its first value.
        values.reserve(values.size() + static_cast<size_t>(std::min<uint64_t>(count, 1024)));
        for (uint64_t i = 0; i < count; ++i) {
            if (!decodeProp(field, proto, limit, depth, append)) {
                return false;
            }
        }
        return true;
    }
    if (values.empty() && proto.bHasMessages && field.pDef != nullptr) {
        values.reserve(countRun(field.nKey, limit));
    }
    return decodeProp(field, proto, limit, depth, append);
}

size_t MsgDecoder::countRun(uint64_t key, size_t limit) const {
    // Each element of a repeated message is its own key and length: skim the lengths of the run
    // that starts here, so the array is allocated once rather than doubled into place. Only a
    // hint: whatever it misreads is read again, and refused, by the decode itself.
    auto read = [&](size_t& offset, uint64_t& value) {
        if (offset < limit && m_buffer[offset] < 0x80) {
            value = m_buffer[offset++];
            return true;
        }
        size_t used = 0;
        const std::optional<uint64_t> v = Decoder::decodeVarint64(offset, m_buffer.first(limit), used);
        if (!v) return false;
        value = *v;
        offset += used;
        return true;
    };
    size_t nCount = 0;
    size_t offset = m_offset;
    uint64_t value = 0;
    while (nCount < 1024 && read(offset, value) && value <= limit - offset) {
        ++nCount;
        offset += static_cast<size_t>(value);
        if (!read(offset, value) || value != key) {
            break;
        }
    }
    return std::max<size_t>(nCount, 1);
}

}  // namespace NetDriver
