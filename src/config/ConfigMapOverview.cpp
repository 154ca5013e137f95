/*
 * Builds the run-time field table of ConfigMapOverviewUnit on the first call and hands out the
 * same one afterwards, for access by name or number.
 */
#include "config/ConfigMapOverview.h"

namespace Config {

const FieldTable<ConfigMapOverviewUnit>& ConfigMapOverviewUnit::Fields() {
    static const FieldTable<ConfigMapOverviewUnit> kTable{
        Int32Field("Id", 1, &ConfigMapOverviewUnit::Id),
        Int32Field("Type", 2, &ConfigMapOverviewUnit::Type),
        StringField("Terrain", 3, &ConfigMapOverviewUnit::Terrain),
        StringField("Mask", 4, &ConfigMapOverviewUnit::Mask),
    };
    return kTable;
}

}  // namespace Config
