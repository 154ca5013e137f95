/*
 * Turns the schema JSON into flat tables. The constructor registers each top-level object as a
 * route, then a work list compiles the definitions one by one, adding nested message types as it
 * meets them. Fields point at other messages, so a recursive type becomes a cycle of pointers
 * instead of an endless expansion. Afterwards lookups only read: Find picks the message, and the
 * FieldBy methods find a field inside it.
 */
#include "net/LobbySchema.h"

#include <algorithm>

#include "net/LobbyProtocolUtil.h"
#include "net/LobbySchemaLookup.h"
#include "net/LobbyWireCodec.h"

namespace NetDriver {

namespace {

LobbySchema::Option OptionOf(const std::string& text) {
    if (text == "required") return LobbySchema::Option::Required;
    if (text == "optional") return LobbySchema::Option::Optional;
    if (text == "repeated") return LobbySchema::Option::Repeated;
    return LobbySchema::Option::Other;
}

LobbySchema::Type TypeOf(const std::string& text) {
    if (text == "uInt32") return LobbySchema::Type::UInt32;
    if (text == "int32" || text == "sInt32") return LobbySchema::Type::SInt32;  // both zigzag on this wire
    if (text == "float") return LobbySchema::Type::Float;
    if (text == "double") return LobbySchema::Type::Double;
    if (text == "string") return LobbySchema::Type::String;
    if (text == "uInt64" || text == "sInt64") return LobbySchema::Type::Int64;
    return LobbySchema::Type::Other;
}

// A "__tags" key as the decoder matches it: the decimal text of the tag read from the wire, so
// "01", "+1" or " 1" never match anything. Tags above 2^61 - 1 cannot come out of a 64-bit key.
bool ParseTag(const std::string& text, uint64_t& tag) {
    // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so the loop cannot
    // overflow. A lone "0" passes, as the leading-zero rule needs a second character.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > (UINT64_MAX >> 3)) {
        return false;
    }
    tag = value;
    return true;
}

}  // namespace

// Definitions are identified by the address of their JSON node, so protos must stay in place and
// unchanged until Run returns. Equal definitions at two addresses compile to two messages.
struct LobbySchema::Compiler {
    LobbySchema& schema;
    const Json& protos;
    std::unordered_map<const Json*, Message*> byDefinition;
    std::vector<std::pair<const Json*, Message*>> pending;

    // Hands out the message's address before its fields exist, which lets a type refer to itself.
    // Only the first request for a definition queues it, so the work list ends even on cyclic
    // types.
    Message* Intern(const Json& def) {
        auto [it, bNew] = byDefinition.emplace(&def, nullptr);
        if (bNew) {
            it->second = &schema.m_messages.emplace_back();
            pending.emplace_back(&def, it->second);
        }
        return it->second;
    }

    void Run() {
        while (!pending.empty()) {
            // The entry is copied and popped before compiling, because CompileOne may push to
            // pending and move its storage.
            auto [pDef, pMsg] = pending.back();
            pending.pop_back();
            CompileOne(*pDef, *pMsg);
        }
    }

    void CompileOne(const Json& def, Message& msg) {
        const LobbyProtocolUtil& util = LobbyProtocolUtil::Instance();
        msg.bHasMessages = Schema::Member(def, "__messages") != nullptr;
        for (auto it = def.begin(); it != def.end(); ++it) {
            const Json& member = it.value();
            if (!member.is_object()) {
                continue;
            }
            Field field;
            field.strName = it.key();
            field.option = OptionOf(Schema::TextOf(Schema::Member(member, "option")));
            const Json* type = Schema::Member(member, "type");
            const Json* tag = Schema::Member(member, "tag");
            const std::string strType = Schema::TextOf(type);
            field.type = TypeOf(strType);
            field.strType = strType;
            field.bSimple = util.isSimpleType(strType);
            field.bHasTypeAndTag = type != nullptr && tag != nullptr;
            const uint32_t nTag = tag != nullptr ? static_cast<uint32_t>(JsonToInt64(*tag)) : 0;
            // Tag 3 with type "string" gives (3 << 3) | 2 = 26. A missing tag counts as 0, leaving
            // just the wire type.
            field.nKey = (nTag << 3) | static_cast<uint32_t>(util.containType(strType));
            // Resolved for every type name, scalar ones included: the required-field check looks
            // message types up that way, so a schema may even define a message called "uInt32".
            if (const Json* nested = Schema::FindMessage(protos, def, strType)) {
                field.pDef = Intern(*nested);
            }
            msg.fields.push_back(std::move(field));
        }
        // The table's keys are views into the strName members, so it is built after the last
        // push_back: growing the vector later would move the strings and leave the views dangling.
        if (msg.fields.size() > kLinearNames) {
            msg.byName.reserve(msg.fields.size());
            for (size_t i = 0; i < msg.fields.size(); ++i) {
                msg.byName.emplace(msg.fields[i].strName, static_cast<int32_t>(i));
            }
        }
        const Json* tags = Schema::Member(def, "__tags");
        if (tags == nullptr || !tags->is_object()) {
            return;
        }
        for (auto it = tags->begin(); it != tags->end(); ++it) {
            uint64_t tag = 0;
            if (!it.value().is_string() || !ParseTag(it.key(), tag)) {
                continue;
            }
            const Field* field = msg.FieldByName(it.value().get_ref<const std::string&>());
            if (field == nullptr) {
                continue;  // the name is missing or not an object: the key is skipped on the wire
            }
            const auto index = static_cast<int32_t>(field - msg.fields.data());
            // Two tags that name the same field count twice, which a reserve hint tolerates.
            ++msg.nTagged;
            if (tag < kDenseTags) {
                // Gaps are filled with -1: tag 5 on an empty table makes six slots, with 0 to 4
                // marked as unused.
                if (msg.byTag.size() <= tag) {
                    msg.byTag.resize(static_cast<size_t>(tag) + 1, -1);
                }
                msg.byTag[static_cast<size_t>(tag)] = index;
            } else {
                msg.bigTags.emplace_back(tag, index);
            }
        }
        // Tags were added in the order of their keys, not by number, and FieldByBigTag's binary
        // search needs them ascending.
        std::sort(msg.bigTags.begin(), msg.bigTags.end());
    }
};

// Routes are stored while their messages are still empty; Run fills them before construction ends.
// The JSON is not needed after that. A schema that is not an object leaves no routes, so Find
// returns null for any name.
LobbySchema::LobbySchema(const Json& protos) {
    if (!protos.is_object()) {
        return;
    }
    Compiler compiler{*this, protos, {}, {}};
    for (auto it = protos.begin(); it != protos.end(); ++it) {
        if (it.value().is_object()) {
            m_routes.emplace(it.key(), compiler.Intern(it.value()));
        }
    }
    compiler.Run();
}

const LobbySchema::Message* LobbySchema::Find(const std::string& route) const {
    auto it = m_routes.find(route);
    return it == m_routes.end() ? nullptr : it->second;
}

// FieldByTag also comes here for a small tag past the end of its table: with six slots, tag 9 has
// no field and returns null without a search.
const LobbySchema::Field* LobbySchema::Message::FieldByBigTag(uint64_t tag) const {
    if (bigTags.empty() || tag < kDenseTags) {
        return nullptr;
    }
    // INT32_MIN sorts before any stored index, so the search lands on the first entry with this
    // tag, if there is one.
    auto it = std::lower_bound(bigTags.begin(), bigTags.end(), std::make_pair(tag, INT32_MIN));
    return (it != bigTags.end() && it->first == tag) ? &fields[static_cast<size_t>(it->second)] : nullptr;
}

// An empty name table means the definition has at most kLinearNames fields, so a scan is enough.
// CompileOne uses this too, once the fields and the table are complete.
const LobbySchema::Field* LobbySchema::Message::FieldByName(std::string_view name) const {
    if (!byName.empty()) {
        auto it = byName.find(name);
        return it == byName.end() ? nullptr : &fields[static_cast<size_t>(it->second)];
    }
    for (const Field& field : fields) {
        if (field.strName.size() == name.size() && field.strName == name) {
            return &field;
        }
    }
    return nullptr;
}

}  // namespace NetDriver
