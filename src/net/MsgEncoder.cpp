#include "net/MsgEncoder.h"

#include "net/LobbyProtocolUtil.h"
#include "net/LobbySchemaLookup.h"
#include "net/LobbyWireCodec.h"

namespace NetDriver {

using Schema::Member;
using Schema::TextOf;

MsgEncoder::MsgEncoder(Json protos) : m_protos(protos.is_object() ? std::move(protos) : Json::object()) {}

const Json* MsgEncoder::FindMessage(const Json& proto, const std::string& type) const {
    return Schema::FindMessage(m_protos, proto, type);
}

std::optional<std::vector<uint8_t>> MsgEncoder::encode(const std::string& route, const Json& msg) const {
    const Json* proto = Member(m_protos, route.c_str());
    if (proto == nullptr || !proto->is_object() || !msg.is_object()) {
        return std::nullopt;
    }
    if (!checkMsg(msg, *proto, 0)) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    if (!encodeMsg(out, *proto, msg, 0)) {
        return std::nullopt;
    }
    return out;
}

bool MsgEncoder::checkMsg(const Json& msg, const Json& proto, int depth) const {
    if (depth > kMaxDepth) {
        return false;
    }
    for (auto it = proto.begin(); it != proto.end(); ++it) {
        const Json& field = it.value();
        const Json* option = Member(field, "option");
        if (option == nullptr) {
            continue;
        }
        const std::string strOption = TextOf(option);
        const std::string type = TextOf(Member(field, "type"));
        const Json* value = Member(msg, it.key().c_str());
        if (strOption == "required") {
            if (value == nullptr) {
                return false;
            }
        } else if (strOption == "optional") {
            if (value != nullptr) {
                if (const Json* def = FindMessage(proto, type)) {
                    // The nested result does not decide: an optional sub-message is encoded as far as it goes.
                    (void)checkMsg(*value, *def, depth + 1);
                }
            }
        } else if (strOption == "repeated") {
            if (value != nullptr && value->is_array()) {
                if (const Json* def = FindMessage(proto, type)) {
                    for (const Json& element : *value) {
                        if (!checkMsg(element, *def, depth + 1)) {
                            return false;
                        }
                    }
                }
            }
        }
    }
    return true;
}

bool MsgEncoder::encodeMsg(std::vector<uint8_t>& out, const Json& proto, const Json& msg, int depth) const {
    if (depth > kMaxDepth) {
        return false;
    }
    if (!msg.is_object()) {
        return true;  // nothing to write for a value that has no keys
    }
    const LobbyProtocolUtil& util = LobbyProtocolUtil::Instance();
    for (auto it = msg.begin(); it != msg.end(); ++it) {
        const Json* field = Member(proto, it.key().c_str());
        if (field == nullptr || !field->is_object()) {
            continue;
        }
        const Json* option = Member(*field, "option");
        if (option == nullptr) {
            continue;
        }
        const std::string strOption = TextOf(option);
        if (strOption == "required" || strOption == "optional") {
            const Json* type = Member(*field, "type");
            const Json* tag = Member(*field, "tag");
            if (type == nullptr || tag == nullptr) {
                continue;
            }
            const std::string strType = TextOf(type);
            const uint32_t key = (static_cast<uint32_t>(JsonToInt64(*tag)) << 3) | static_cast<uint32_t>(util.containType(strType));
            Encoder::encodeUInt32(out, key);
            if (!encodeProp(out, it.value(), strType, proto, depth)) {
                return false;
            }
        } else if (strOption == "repeated") {
            if (it.value().is_array() && !it.value().empty()) {
                if (!encodeArray(out, it.value(), *field, proto, depth)) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool MsgEncoder::encodeProp(std::vector<uint8_t>& out, const Json& value, const std::string& type, const Json& proto,
                            int depth) const {
    if (type == "uInt32") {
        Encoder::encodeUInt32(out, static_cast<uint32_t>(JsonToInt64(value)));
    } else if (type == "int32" || type == "sInt32") {
        Encoder::encodeSInt32(out, static_cast<int32_t>(JsonToInt64(value)));
    } else if (type == "float") {
        Encoder::encodeFloat(out, static_cast<float>(JsonToDouble(value)));
    } else if (type == "double") {
        Encoder::encodeDouble(out, JsonToDouble(value));
    } else if (type == "string") {
        const std::string text = value.is_string() ? value.get<std::string>() : JsonToText(value);
        Encoder::encodeUInt32(out, static_cast<uint32_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    } else {
        // A nested message is written only when the definition carries "__messages" and the type
        // is found; otherwise nothing follows the key (a schema relying on that is not supported).
        if (Member(proto, "__messages") == nullptr) {
            return true;
        }
        const Json* def = FindMessage(proto, type);
        if (def == nullptr) {
            return true;
        }
        std::vector<uint8_t> nested;
        if (!encodeMsg(nested, *def, value, depth + 1)) {
            return false;
        }
        Encoder::encodeUInt32(out, static_cast<uint32_t>(nested.size()));
        out.insert(out.end(), nested.begin(), nested.end());
    }
    return true;
}

bool MsgEncoder::encodeArray(std::vector<uint8_t>& out, const Json& array, const Json& field, const Json& proto,
                             int depth) const {
    const LobbyProtocolUtil& util = LobbyProtocolUtil::Instance();
    const std::string type = TextOf(Member(field, "type"));
    const Json* tag = Member(field, "tag");
    const uint32_t nTag = tag != nullptr ? static_cast<uint32_t>(JsonToInt64(*tag)) : 0;
    const uint32_t key = (nTag << 3) | static_cast<uint32_t>(util.containType(type));
    if (util.isSimpleType(type)) {
        // One key, then the element count (not a byte length), then the values.
        Encoder::encodeUInt32(out, key);
        Encoder::encodeUInt32(out, static_cast<uint32_t>(array.size()));
        for (const Json& element : array) {
            if (!encodeProp(out, element, type, proto, depth)) {
                return false;
            }
        }
    } else {
        for (const Json& element : array) {
            Encoder::encodeUInt32(out, key);
            if (!encodeProp(out, element, type, proto, depth)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace NetDriver
