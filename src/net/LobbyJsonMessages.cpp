/*
 * Turns the client's handshake request into JSON, and the handshake reply and the kick notice from
 * JSON into typed fields. A reader clears its message, checks that the root is an object, then
 * fetches keys with Required or Find and converts them through the kind-checking Read helpers. A
 * mismatch throws at the point where it is found, so the message may be left half filled and the
 * caller must discard or clear it. Nothing is kept between calls.
 */
#include "net/LobbyJsonMessages.h"

#include <stdexcept>

#include "net/LobbyWireCodec.h"
#include "net/NetErrors.h"

namespace NetDriver {

namespace {

// The excuse for a missing required key: a non-zero "code" in the same object.
bool HasNonZeroCode(const Json& obj) {
    // The kind is tested before the conversion, so a "code" given as text excuses nothing. Any
    // non-zero number does, success included: {"code": 200} with no "sys" or "user" reads without
    // error.
    auto it = obj.find("code");
    return it != obj.end() && it->is_number() && JsonToInt64(*it) != 0;
}

// The result points into obj, so it is good only while the parsed document lives and stays
// unchanged.
const Json* Find(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// The member, or null when absent and excused; throws when absent and not excused.
const Json* Required(const Json& obj, const char* key) {
    // The excuse is looked up in obj itself, not in its parent: a root "code" does not excuse a
    // key missing inside "sys" or "user".
    const Json* value = Find(obj, key);
    if (value == nullptr && !HasNonZeroCode(obj)) {
        throw MissingArgumentError(key);
    }
    return value;
}

int32_t ReadInt(const Json& value, const char* key) {
    if (!value.is_number()) {
        throw std::runtime_error(std::string(key) + ": not a number");
    }
    return static_cast<int32_t>(JsonToInt64(value));
}

std::string ReadText(const Json& value, const char* key) {
    if (!value.is_string()) {
        throw std::runtime_error(std::string(key) + ": not a text");
    }
    return value.get<std::string>();
}

// Hands back its own argument, not a copy; the caller keeps the document alive while using it.
const Json& ReadObject(const Json& value, const char* key) {
    if (!value.is_object()) {
        throw std::runtime_error(std::string(key) + ": not an object");
    }
    return value;
}

// A schema arrives as a JSON object or as a text holding one.
Json ReadSchema(const Json& value, const char* key) {
    if (value.is_object()) {
        return value;
    }
    // A text that does not parse, or parses to something other than an object, falls through to
    // the throw at the end.
    if (value.is_string()) {
        std::optional<Json> parsed = ParseJson(value.get<std::string>());
        if (parsed && parsed->is_object()) {
            return std::move(*parsed);
        }
    }
    // An explicit null counts as an empty schema, so the caller still sets its Has flag; an absent
    // key leaves the flag false.
    if (value.is_null()) {
        return Json::object();
    }
    throw std::runtime_error(std::string(key) + ": not a schema");
}

}  // namespace

Json HandShakeSyn::Serialize(const HandShakeSyn& msg) {
    // Sys is tested before its members because reading through an empty optional is undefined.
    // User has no fields: it must be set, yet always goes out as {}.
    if (!msg.Sys) throw MissingArgumentError("sys");
    if (!msg.User) throw MissingArgumentError("user");
    if (!msg.Sys->Version) throw MissingArgumentError("version");
    if (!msg.Sys->Type) throw MissingArgumentError("type");
    Json sys = Json::object();
    sys["version"] = *msg.Sys->Version;
    sys["type"] = *msg.Sys->Type;
    Json out = Json::object();
    out["sys"] = std::move(sys);
    out["user"] = Json::object();
    return out;
}

void HandShakeSynAck::Deserialize(const Json& json, HandShakeSynAck& instance) {
    // The message object may be reused, so values and Has flags of an earlier reply must not
    // survive into this one.
    instance.Clear();
    const Json& root = ReadObject(json, "handshake");
    if (const Json* code = Required(root, "code")) {
        instance.Code = ReadInt(*code, "code");
        instance.HasCode = true;
    }
    if (const Json* sysValue = Required(root, "sys")) {
        const Json& sys = ReadObject(*sysValue, "sys");
        instance.HasSys = true;
        SysObj& out = instance.Sys;
        // The one required key of "sys"; those below go through Find, and their absence just
        // leaves the Has flag false.
        if (const Json* v = Required(sys, "dictVersion")) {
            out.DictVersion = ReadText(*v, "dictVersion");
            out.HasDictVersion = true;
        }
        if (const Json* v = Find(sys, "heartbeat")) {
            out.Heartbeat = ReadInt(*v, "heartbeat");
            out.HasHeartbeat = true;
        }
        // Both forms are accepted: true and 1 give true, false and 0 give false, while a text
        // throws in ReadInt.
        if (const Json* v = Find(sys, "useDict")) {
            if (v->is_boolean()) {
                out.UseDict = v->get<bool>();
            } else {
                out.UseDict = ReadInt(*v, "useDict") != 0;
            }
            out.HasUseDict = true;
        }
        if (const Json* v = Find(sys, "protos")) {
            const Json& protos = ReadObject(*v, "protos");
            out.HasProtos = true;
            if (const Json* s = Find(protos, "server")) {
                out.Protos.Server = ReadSchema(*s, "server");
                out.Protos.HasServer = true;
            }
            if (const Json* c = Find(protos, "client")) {
                out.Protos.Client = ReadSchema(*c, "client");
                out.Protos.HasClient = true;
            }
            if (const Json* ver = Find(protos, "version")) {
                // A version that is not a text is kept as its JSON text instead of being refused.
                out.Protos.Version = ver->is_string() ? ver->get<std::string>() : JsonToText(*ver);
                out.Protos.HasVersion = true;
            }
        }
        if (const Json* v = Find(sys, "type")) {
            out.Type = ReadText(*v, "type");
            out.HasType = true;
        }
        if (const Json* v = Find(sys, "version")) {
            out.Version = ReadText(*v, "version");
            out.HasVersion = true;
        }
    }
    if (const Json* userValue = Required(root, "user")) {
        const Json& user = ReadObject(*userValue, "user");
        instance.HasUser = true;
        // A "user" object without "lv" throws unless it holds a non-zero "code" of its own.
        if (const Json* v = Required(user, "lv")) {
            instance.User.Lv = ReadInt(*v, "lv");
            instance.User.HasLv = true;
        }
    }
}

void PushBeKicked::Deserialize(const Json& json, PushBeKicked& instance) {
    instance.Clear();
    const Json& root = ReadObject(json, "kick");
    // With a non-zero "code" and no "reason" the kick still reads, leaving HasReason false and
    // Reason empty.
    if (const Json* reason = Required(root, "reason")) {
        instance.Reason = ReadText(*reason, "reason");
        instance.HasReason = true;
    }
}

}  // namespace NetDriver
