/*
 * Holds the client text row's field table, built once; its two entries mirror FieldList() in the
 * header.
 */
#include "config/ConfigCSString.h"

namespace Config {

const FieldTable<ConfigCSStringUnit>& ConfigCSStringUnit::Fields() {
    static const FieldTable<ConfigCSStringUnit> kTable{
        Int32Field("Id", 1, &ConfigCSStringUnit::Id),
        StringField("Text", 2, &ConfigCSStringUnit::Text),
    };
    return kTable;
}

}  // namespace Config
