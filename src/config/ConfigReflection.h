#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "config/ConfigTable.h"

namespace Config {

namespace Detail {

// One field of a schema, as the descriptor describes it.
struct DescriptorField {
    std::string strName;
    uint32_t nNumber = 0;
    bool bRepeated = false;
    int nType = 0;            // descriptor type codes: 5 int32, 9 string, 11 message
    std::string strTypeName;  // ".Config.X" for message fields
};

// The serialized file descriptor of "<strMessage>.proto" (package Config, proto3, importing
// strImport when not empty), with one message; bMapEntry adds the nested map entry "DataEntry"
// whose value is strValueType.
std::vector<uint8_t> BuildFileDescriptor(std::string_view strMessage, std::string_view strImport,
                                         const std::vector<DescriptorField>& fields, std::string_view strMapValueType);

}  // namespace Detail

// The descriptor holder of one schema file (`ConfigSoundReflection`, `ConfigSoundUnitReflection`,
// ...): the standard serialized file descriptor, built on first use from the field table, and the
// property names in field order ("Data" for a table, the field names for a row).
template <class T>
class ConfigReflection {
public:
    static const std::vector<uint8_t>& Descriptor() {
        static const std::vector<uint8_t> kDescriptor = Build();
        return kDescriptor;
    }
    static const std::vector<std::string_view>& PropertyNames() {
        static const std::vector<std::string_view> kNames = [] {
            std::vector<std::string_view> names;
            if constexpr (IsTable()) {
                names.push_back("Data");
            } else {
                for (const auto& f : T::Fields().All()) names.push_back(f.strName);
            }
            return names;
        }();
        return kNames;
    }

private:
    static constexpr bool IsTable() { return requires { typename T::RowType; }; }
    static std::string_view ShortName(std::string_view strFull) { return strFull.substr(strFull.rfind('.') + 1); }

    static std::vector<uint8_t> Build() {
        using Detail::DescriptorField;
        std::vector<DescriptorField> fields;
        const std::string_view strName = ShortName(T::kFullName);
        if constexpr (IsTable()) {
            using Row = typename T::RowType;
            const std::string_view strRow = ShortName(Row::kFullName);
            constexpr bool bMap = std::is_base_of_v<ConfigMapTable<T, Row>, T>;
            const std::string strType = bMap ? "." + std::string(T::kFullName) + ".DataEntry" : "." + std::string(Row::kFullName);
            fields.push_back({"data", 1, true, 11, strType});
            return Detail::BuildFileDescriptor(strName, std::string(strRow) + ".proto", fields,
                                               bMap ? "." + std::string(Row::kFullName) : std::string());
        } else {
            for (const auto& f : T::Fields().All()) {
                const bool bText = f.eKind == FieldKind::String || f.eKind == FieldKind::RepeatedString;
                const bool bList = f.eKind == FieldKind::RepeatedInt32 || f.eKind == FieldKind::RepeatedString;
                fields.push_back({std::string(f.strName), f.nNumber, bList, bText ? 9 : 5, std::string()});
            }
            return Detail::BuildFileDescriptor(strName, "", fields, "");
        }
    }
};

}  // namespace Config
