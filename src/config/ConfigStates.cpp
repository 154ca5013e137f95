/*
 * Holds the state row's run-time field table, created on demand and shared by every caller.
 */
#include "config/ConfigStates.h"

namespace Config {

const FieldTable<ConfigStatesUnit>& ConfigStatesUnit::Fields() {
    // These entries mirror FieldList(); changing Anim's type, for example, means replacing
    // StringField in both places.
    static const FieldTable<ConfigStatesUnit> kTable{
        Int32Field("Id", 1, &ConfigStatesUnit::Id),
        Int32Field("Type", 2, &ConfigStatesUnit::Type),
        Int32Field("HandleType", 3, &ConfigStatesUnit::HandleType),
        Int32Field("HandleValue", 4, &ConfigStatesUnit::HandleValue),
        StringField("Anim", 5, &ConfigStatesUnit::Anim),
        Int32Field("Effect", 6, &ConfigStatesUnit::Effect),
        Int32Field("Sound", 7, &ConfigStatesUnit::Sound),
        Int32Field("SoundEnd", 8, &ConfigStatesUnit::SoundEnd),
    };
    return kTable;
}

}  // namespace Config
