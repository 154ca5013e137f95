/*
 * Builds a constant array that ties each table class to its names, its row type and three function
 * pointers, all made from the same templates. A caller finds an entry with Find or walks All, then
 * parses, decodes or encodes through the pointers without naming the class.
 */
#include "config/ConfigTables.h"

#include "config/ConfigJson.h"

namespace Config {

namespace {

template <class T>
std::shared_ptr<ConfigBase> Parse(std::span<const uint8_t> bytes) {
    return T::GetNewConfig(bytes);
}

template <class T>
bool Decode(std::span<const uint8_t> bytes, std::string& strJson) {
    const std::shared_ptr<T> pTable = T::GetNewConfig(bytes);
    if (!pTable) return false;
    strJson = pTable->ToString();
    return true;
}

template <class T>
bool Encode(std::string_view strJson, std::vector<uint8_t>& bytes, std::string& strError) {
    // The null callback and the false make a syntax error come back as a discarded value instead
    // of an exception, so it can be reported through strError.
    const auto j = nlohmann::ordered_json::parse(strJson, nullptr, false);
    if (j.is_discarded()) {
        strError = std::string(T::kFullName) + ": the text is not valid JSON";
        return false;
    }
    T table;
    if (!TableFromJson(j, table, strError)) return false;
    bytes = table.ToBytes();
    return true;
}

template <class T>
constexpr TableType Entry() {
    // Dropping seven characters removes the "Config." prefix: "Config.ConfigSound" gives
    // "ConfigSound".
    return {T::kFullName, T::kFullName.substr(7), &typeid(typename T::RowType), &Parse<T>, &Decode<T>, &Encode<T>};
}

const TableType kTables[] = {
    Entry<ConfigActorFacade>(),  Entry<ConfigActors>(),      Entry<ConfigActorSkin>(),   Entry<ConfigCameraEffect>(),
    Entry<ConfigCSString>(),     Entry<ConfigMap>(),         Entry<ConfigMapOverview>(), Entry<ConfigPetInfo>(),
    Entry<ConfigSkilleffects>(), Entry<ConfigSkills>(),      Entry<ConfigSound>(),       Entry<ConfigStates>(),
    Entry<ConfigStatesSkillTip>(),
};

}  // namespace

std::span<const TableType> ConfigTables::All() { return kTables; }

const TableType* ConfigTables::Find(std::string_view strName) {
    for (const TableType& t : kTables)
        if (t.strFullName == strName || t.strShortName == strName) return &t;
    return nullptr;
}

}  // namespace Config
