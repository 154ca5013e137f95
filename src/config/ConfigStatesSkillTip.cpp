/*
 * Gives the two-field tip row its run-time field table.
 */
#include "config/ConfigStatesSkillTip.h"

namespace Config {

const FieldTable<ConfigStatesSkillTipUnit>& ConfigStatesSkillTipUnit::Fields() {
    // Constructed once; must agree with FieldList() in the header.
    static const FieldTable<ConfigStatesSkillTipUnit> kTable{
        Int32Field("Id", 1, &ConfigStatesSkillTipUnit::Id),
        Int32Field("TipSkill", 2, &ConfigStatesSkillTipUnit::TipSkill),
    };
    return kTable;
}

}  // namespace Config
