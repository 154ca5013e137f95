#pragma once
#include <string>

#include "net/NetJson.h"

namespace NetDriver::Schema {

// Lookups into the handshake's schema JSON shared by the encoder and the decoder: a schema from
// the server is outside input, so every step tolerates a missing or mistyped member.

inline const Json* Member(const Json& obj, const std::string& key) {
    if (!obj.is_object()) {
        return nullptr;
    }
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

inline std::string TextOf(const Json* value) {
    return (value != nullptr && value->is_string()) ? value->get<std::string>() : std::string();
}

// A nested message type: first among the route's own "__messages", then the shared
// "message <type>" entries of the whole schema.
inline const Json* FindMessage(const Json& protos, const Json& proto, const std::string& type) {
    if (const Json* msgs = Member(proto, "__messages")) {
        if (const Json* def = Member(*msgs, type); def != nullptr && def->is_object()) {
            return def;
        }
    }
    const Json* shared = Member(protos, "message " + type);
    return (shared != nullptr && shared->is_object()) ? shared : nullptr;
}

}  // namespace NetDriver::Schema
