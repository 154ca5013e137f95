/*
 * Holds the camera curve row's field table, built once to match FieldList(); Data stays plain
 * text, not parsed here.
 */
#include "config/ConfigCameraEffect.h"

namespace Config {

const FieldTable<ConfigCameraEffectUnit>& ConfigCameraEffectUnit::Fields() {
    static const FieldTable<ConfigCameraEffectUnit> kTable{
        Int32Field("Id", 1, &ConfigCameraEffectUnit::Id),
        Int32Field("Type", 2, &ConfigCameraEffectUnit::Type),
        StringField("Data", 3, &ConfigCameraEffectUnit::Data),
    };
    return kTable;
}

}  // namespace Config
