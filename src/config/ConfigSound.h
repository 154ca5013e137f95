#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigReflection.h"
#include "config/ConfigTable.h"

namespace Config {

// One sound: asset, how it plays, how many copies may sound at once.
class ConfigSoundUnit final : public RowMessage<ConfigSoundUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigSoundUnit";

    int32_t Id = 0;                   // 1: sound id, equal to the key
    std::string Desc;                 // 2: authors' description
    std::string Filename;             // 3: sound asset; empty plays nothing
    int32_t Loop = 0;                 // 4: flag: loops
    int32_t Volume = 0;               // 5: hundredths
    int32_t Priority = 0;             // 6: 0 to 100, higher matters more
    int32_t Pitch = 0;                // 7: hundredths
    int32_t StereoPan = 0;            // 8: fiftieths, -50 left to 50 right
    int32_t ReverbZoneMix = 0;        // 9: hundredths
    int32_t KillGroup = 0;            // 10: kill group; 0 none
    int32_t KillGroupLimit = 0;       // 11: most effects of the group at once
    int32_t KillSingleLimit = 0;      // 12: most copies at once; 0 no limit

    // In number order. A compile-time list, so that parsing compiles to straight-line code per field.
    static constexpr auto FieldList() {
        return std::array{
            Int32Field("Id", 1, &ConfigSoundUnit::Id),
            StringField("Desc", 2, &ConfigSoundUnit::Desc),
            StringField("Filename", 3, &ConfigSoundUnit::Filename),
            Int32Field("Loop", 4, &ConfigSoundUnit::Loop),
            Int32Field("Volume", 5, &ConfigSoundUnit::Volume),
            Int32Field("Priority", 6, &ConfigSoundUnit::Priority),
            Int32Field("Pitch", 7, &ConfigSoundUnit::Pitch),
            Int32Field("StereoPan", 8, &ConfigSoundUnit::StereoPan),
            Int32Field("ReverbZoneMix", 9, &ConfigSoundUnit::ReverbZoneMix),
            Int32Field("KillGroup", 10, &ConfigSoundUnit::KillGroup),
            Int32Field("KillGroupLimit", 11, &ConfigSoundUnit::KillGroupLimit),
            Int32Field("KillSingleLimit", 12, &ConfigSoundUnit::KillSingleLimit),
        };
    }
};

// Sounds by sound id.
class ConfigSound final : public ConfigMapTable<ConfigSound, ConfigSoundUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigSound";
};

// The descriptor holders of the two schema files.
using ConfigSoundUnitReflection = ConfigReflection<ConfigSoundUnit>;
using ConfigSoundReflection = ConfigReflection<ConfigSound>;

}  // namespace Config
