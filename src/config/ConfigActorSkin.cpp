/*
 * Holds the field table of the skin substitution row, built on first use.
 */
#include "config/ConfigActorSkin.h"

namespace Config {

const FieldTable<ConfigActorSkinUnit>& ConfigActorSkinUnit::Fields() {
    // Same names, numbers and members as FieldList(); change both together.
    static const FieldTable<ConfigActorSkinUnit> kTable{
        Int32Field("Type", 1, &ConfigActorSkinUnit::Type),
        Int32Field("SrcId", 2, &ConfigActorSkinUnit::SrcId),
        Int32Field("SkinId", 3, &ConfigActorSkinUnit::SkinId),
        Int32Field("DestId", 4, &ConfigActorSkinUnit::DestId),
    };
    return kTable;
}

}  // namespace Config
