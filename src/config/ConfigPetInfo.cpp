/*
 * Supplies the pet row's run-time field table, from which ConfigReflection derives the descriptor
 * and property names.
 */
#include "config/ConfigPetInfo.h"

namespace Config {

const FieldTable<ConfigPetInfoUnit>& ConfigPetInfoUnit::Fields() {
    // Built once, on first call; names, numbers and order mirror FieldList().
    static const FieldTable<ConfigPetInfoUnit> kTable{
        Int32Field("Id", 1, &ConfigPetInfoUnit::Id),
        Int32Field("EnergyNum", 2, &ConfigPetInfoUnit::EnergyNum),
        Int32Field("EnergySpeed", 3, &ConfigPetInfoUnit::EnergySpeed),
        Int32Field("AngryNeedNum", 4, &ConfigPetInfoUnit::AngryNeedNum),
        Int32Field("AngrySpeed", 5, &ConfigPetInfoUnit::AngrySpeed),
    };
    return kTable;
}

}  // namespace Config
