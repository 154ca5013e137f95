/*
 * Builds the run-time field table of ConfigMapUnit on first use. It has to list the same fields as
 * FieldList(), which drives the in-order parsing pass.
 */
#include "config/ConfigMap.h"

namespace Config {

const FieldTable<ConfigMapUnit>& ConfigMapUnit::Fields() {
    // WriteTo and AppendJson emit fields in this order.
    static const FieldTable<ConfigMapUnit> kTable{
        Int32Field("Id", 1, &ConfigMapUnit::Id),
        Int32Field("Type", 2, &ConfigMapUnit::Type),
        RepeatedStringField("Path", 3, &ConfigMapUnit::Path),
        StringField("Remains", 4, &ConfigMapUnit::Remains),
        StringField("Destroyfx", 5, &ConfigMapUnit::Destroyfx),
        StringField("Shadow", 6, &ConfigMapUnit::Shadow),
        StringField("Shadowmat", 7, &ConfigMapUnit::Shadowmat),
    };
    return kTable;
}

}  // namespace Config
