/*
 * Hand-encodes a protobuf file descriptor for a schema of one top-level message. Nested messages
 * are built from the inside out: each is finished in its own byte vector, then written into its
 * parent, because the length prefix precedes the bytes. Fields become part of the message, and the
 * message becomes part of the file.
 */
#include "config/ConfigReflection.h"

#include "util/ProtoWire.h"

namespace Config::Detail {

namespace {

using namespace Util::ProtoWire;

void PutString(Util::ProtoWriter& w, uint32_t nField, std::string_view s) {
    w.WriteTag(nField, WIRETYPE_LENGTH_DELIMITED);
    w.WriteString(s);
}
void PutInt(Util::ProtoWriter& w, uint32_t nField, int32_t n) {
    w.WriteTag(nField, WIRETYPE_VARINT);
    w.WriteInt32(n);
}
void PutMessage(Util::ProtoWriter& w, uint32_t nField, const std::vector<uint8_t>& bytes) {
    w.WriteTag(nField, WIRETYPE_LENGTH_DELIMITED);
    w.WriteLengthDelimited(bytes.data(), bytes.size());
}

// FieldDescriptorProto: name 1, number 3, label 4, type 5, type_name 6, json_name 10. The names
// here have no underscores, so the JSON name is the name itself.
std::vector<uint8_t> Field(const DescriptorField& f) {
    std::vector<uint8_t> out;
    Util::ProtoWriter w(out);
    PutString(w, 1, f.strName);
    PutInt(w, 3, static_cast<int32_t>(f.nNumber));
    // Label codes: 3 is repeated, 1 is optional, which proto3 also uses for plain singular fields.
    PutInt(w, 4, f.bRepeated ? 3 : 1);
    PutInt(w, 5, f.nType);
    // Only message fields carry a type name; scalars such as int32 leave it out.
    if (!f.strTypeName.empty()) PutString(w, 6, f.strTypeName);
    PutString(w, 10, f.strName);
    return out;
}

}  // namespace

std::vector<uint8_t> BuildFileDescriptor(std::string_view strMessage, std::string_view strImport,
                                         const std::vector<DescriptorField>& fields, std::string_view strMapValueType) {
    // DescriptorProto: name 1, field 2, nested_type 3, options 7.
    std::vector<uint8_t> message;
    {
        Util::ProtoWriter w(message);
        PutString(w, 1, strMessage);
        for (const DescriptorField& f : fields) PutMessage(w, 2, Field(f));
        // A non-empty value type selects a map. The name "DataEntry" must match the ".DataEntry"
        // suffix that ConfigReflection::Build puts in the data field's type, or that reference
        // would not resolve.
        if (!strMapValueType.empty()) {
            std::vector<uint8_t> entry;
            Util::ProtoWriter e(entry);
            PutString(e, 1, "DataEntry");
            PutMessage(e, 2, Field({"key", 1, false, 5, ""}));
            PutMessage(e, 2, Field({"value", 2, false, 11, std::string(strMapValueType)}));
            // 0x38 is the tag (7 << 3) | 0, field 7 as a varint; 0x01 is its value.
            const std::vector<uint8_t> options = {0x38, 0x01};  // MessageOptions.map_entry = true
            PutMessage(e, 7, options);
            PutMessage(w, 3, entry);
        }
    }
    // FileDescriptorProto: name 1, package 2, dependency 3, message_type 4, syntax 12.
    std::vector<uint8_t> file;
    Util::ProtoWriter w(file);
    PutString(w, 1, std::string(strMessage) + ".proto");
    PutString(w, 2, "Config");
    if (!strImport.empty()) PutString(w, 3, strImport);
    PutMessage(w, 4, message);
    PutString(w, 12, "proto3");
    return file;
}

}  // namespace Config::Detail
