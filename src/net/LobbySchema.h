#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/NetJson.h"

namespace NetDriver {

// A handshake schema (the client's or the server's) compiled once into tables, so that the codec
// reads each field's name, tag, option and type without touching the schema's JSON again.
// Compiling keeps every quirk of the JSON lookups it replaces: any object member of a definition
// counts as a field (even "__tags"), a tag matches only its plain decimal text, and a message type
// is found in the definition's own "__messages" first, then as "message <type>". The schema comes
// from the server, so compiling is iterative (no recursion on its nesting) and a recursive
// message type compiles once. Immutable after construction: safe to read from any thread.
class LobbySchema {
public:
    enum class Option : uint8_t { Other, Required, Optional, Repeated };
    // Int64: "uInt64" and "sInt64", simple for repeated fields but with no scalar coding.
    // Other: a message name, or any name the codec does not know.
    enum class Type : uint8_t { UInt32, SInt32, Float, Double, String, Int64, Other };

    struct Message;
    struct Field {
        std::string strName;
        std::string strType;            // the type name as the schema gives it (for error lines)
        Option option = Option::Other;
        Type type = Type::Other;
        bool bSimple = false;           // one of the seven simple names: a repeated field is count + values
        bool bHasTypeAndTag = false;    // the encoder writes a single value only when both members exist
        uint32_t nKey = 0;              // (tag << 3) | wire type of the type name, as the encoder writes it
        const Message* pDef = nullptr;  // the message the type names, when the lookup finds one
    };

    struct Message {
        std::vector<Field> fields;    // the definition's object members, in its key order
        bool bHasMessages = false;    // "__messages" present: only then are nested values coded
        size_t nTagged = 0;           // fields reachable through "__tags" (a decoder's reserve hint)
        const Field* FieldByTag(uint64_t tag) const {
            if (tag < byTag.size()) {
                const int32_t index = byTag[static_cast<size_t>(tag)];
                return index < 0 ? nullptr : &fields[static_cast<size_t>(index)];
            }
            return FieldByBigTag(tag);
        }
        const Field* FieldByBigTag(uint64_t tag) const;  // past the dense table
        const Field* FieldByName(std::string_view name) const;

        std::vector<int32_t> byTag;                         // tag -> index in fields, -1 none (small tags)
        std::vector<std::pair<uint64_t, int32_t>> bigTags;  // the rest, sorted by tag
        std::unordered_map<std::string_view, int32_t> byName;  // only for definitions with many fields
    };

    explicit LobbySchema(const Json& protos);
    LobbySchema(const LobbySchema&) = delete;
    LobbySchema& operator=(const LobbySchema&) = delete;

    // The definition of a top-level key ("1201", "message Item"); null when it is not an object.
    const Message* Find(const std::string& route) const;

    static constexpr uint64_t kDenseTags = 1024;  // tags below this index a table, larger ones are searched
    static constexpr size_t kLinearNames = 16;    // definitions with more fields get a name table

private:
    struct Compiler;  // the work list of one construction

    std::deque<Message> m_messages;  // stable addresses for pDef
    std::unordered_map<std::string, const Message*> m_routes;
};

}  // namespace NetDriver
