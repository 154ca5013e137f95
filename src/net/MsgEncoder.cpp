#include "net/MsgEncoder.h"

#include "net/LobbyWireCodec.h"

namespace NetDriver {

namespace {

inline void PutVarint(std::vector<uint8_t>& out, uint32_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

inline size_t VarintSize(uint32_t value) {
    size_t n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

const Json* MemberOf(const Json& msg, const std::string& name) {
    if (!msg.is_object()) {
        return nullptr;
    }
    auto it = msg.find(name);
    return it == msg.end() ? nullptr : &*it;
}

}  // namespace

MsgEncoder::MsgEncoder(const Json& protos) : m_schema(std::make_unique<const LobbySchema>(protos)) {}

namespace {
// Why the encoding on this thread failed last; set only on the failing path.
thread_local std::string t_strWhy;
}  // namespace

std::optional<std::vector<uint8_t>> MsgEncoder::encode(const std::string& route, const Json& msg) const {
    std::string strWhy;
    return encode(route, msg, strWhy);
}

std::optional<std::vector<uint8_t>> MsgEncoder::encode(const std::string& route, const Json& msg, std::string& strWhy) const {
    t_strWhy.clear();
    const Message* proto = m_schema->Find(route);
    if (proto == nullptr || !msg.is_object()) {
        return std::nullopt;
    }
    if (!checkMsg(msg, *proto, 0)) {
        strWhy = "a required field is missing";
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(256);
    if (!encodeMsg(out, *proto, msg, 0)) {
        strWhy = t_strWhy.empty() ? std::string("it nests too deep") : t_strWhy;
        return std::nullopt;
    }
    return out;
}

bool MsgEncoder::checkMsg(const Json& msg, const Message& proto, int depth) const {
    if (depth > kMaxDepth) {
        return false;
    }
    for (const Field& field : proto.fields) {
        // An optional sub-message is encoded as far as it goes, whatever its own check says, so
        // only required presence and repeated sub-messages can fail the message.
        if (field.option == LobbySchema::Option::Required) {
            if (MemberOf(msg, field.strName) == nullptr) {
                return false;
            }
        } else if (field.option == LobbySchema::Option::Repeated && field.pDef != nullptr) {
            const Json* value = MemberOf(msg, field.strName);
            if (value != nullptr && value->is_array()) {
                for (const Json& element : *value) {
                    if (!checkMsg(element, *field.pDef, depth + 1)) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

bool MsgEncoder::encodeMsg(std::vector<uint8_t>& out, const Message& proto, const Json& msg, int depth) const {
    if (depth > kMaxDepth) {
        return false;
    }
    if (!msg.is_object()) {
        return true;  // nothing to write for a value that has no keys
    }
    for (auto it = msg.begin(); it != msg.end(); ++it) {
        const Field* field = proto.FieldByName(it.key());
        if (field == nullptr) {
            continue;
        }
        switch (field->option) {
            case LobbySchema::Option::Required:
            case LobbySchema::Option::Optional:
                if (!field->bHasTypeAndTag) {
                    continue;
                }
                PutVarint(out, field->nKey);
                if (!encodeProp(out, it.value(), *field, proto, depth)) {
                    return false;
                }
                break;
            case LobbySchema::Option::Repeated:
                if (it.value().is_array() && !it.value().empty()) {
                    if (!encodeArray(out, it.value(), *field, proto, depth)) {
                        return false;
                    }
                }
                break;
            case LobbySchema::Option::Other: break;
        }
    }
    return true;
}

bool MsgEncoder::encodeProp(std::vector<uint8_t>& out, const Json& value, const Field& field, const Message& proto,
                            int depth) const {
    switch (field.type) {
        case LobbySchema::Type::UInt32: PutVarint(out, static_cast<uint32_t>(JsonToInt64(value))); return true;
        case LobbySchema::Type::SInt32: Encoder::encodeSInt32(out, static_cast<int32_t>(JsonToInt64(value))); return true;
        case LobbySchema::Type::Float: Encoder::encodeFloat(out, static_cast<float>(JsonToDouble(value))); return true;
        case LobbySchema::Type::Double: Encoder::encodeDouble(out, JsonToDouble(value)); return true;
        case LobbySchema::Type::String: {
            if (value.is_string()) {
                const std::string& text = value.get_ref<const std::string&>();
                PutVarint(out, static_cast<uint32_t>(text.size()));
                out.insert(out.end(), text.begin(), text.end());
            } else {
                const std::string text = JsonToText(value);
                PutVarint(out, static_cast<uint32_t>(text.size()));
                out.insert(out.end(), text.begin(), text.end());
            }
            return true;
        }
        case LobbySchema::Type::Int64:  // no scalar coding: written like a message name, as the lookup finds it
        case LobbySchema::Type::Other: break;
    }
    // A nested message is written only when the definition carries "__messages" and the type
    // is found. Otherwise nothing could follow the key, and a server reads the key with no value
    // as a broken message: the whole message is refused instead of going out unreadable.
    if (!proto.bHasMessages || field.pDef == nullptr) {
        t_strWhy = "field \"" + field.strName + "\" names the type \"" + field.strType + "\", which the schema does not define";
        return false;
    }
    // Encoded in place behind a one-byte length, moved along in the rare case the length needs more.
    const size_t lengthAt = out.size();
    out.push_back(0);
    if (!encodeMsg(out, *field.pDef, value, depth + 1)) {
        return false;
    }
    const auto length = static_cast<uint32_t>(out.size() - lengthAt - 1);
    const size_t nLengthBytes = VarintSize(length);
    if (nLengthBytes > 1) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(lengthAt + 1), nLengthBytes - 1, 0);
    }
    uint32_t rest = length;
    for (size_t i = 0; i < nLengthBytes; ++i) {
        out[lengthAt + i] = static_cast<uint8_t>((rest & 0x7F) | (i + 1 < nLengthBytes ? 0x80 : 0));
        rest >>= 7;
    }
    return true;
}

bool MsgEncoder::encodeArray(std::vector<uint8_t>& out, const Json& array, const Field& field, const Message& proto,
                             int depth) const {
    if (field.bSimple) {
        // One key, then the element count (not a byte length), then the values.
        PutVarint(out, field.nKey);
        PutVarint(out, static_cast<uint32_t>(array.size()));
        for (const Json& element : array) {
            if (!encodeProp(out, element, field, proto, depth)) {
                return false;
            }
        }
    } else {
        for (const Json& element : array) {
            PutVarint(out, field.nKey);
            if (!encodeProp(out, element, field, proto, depth)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace NetDriver
