/*
 * Holds the enemy-variant row's field table, built once on first use; its entries must stay equal
 * to FieldList() in the header.
 */
#include "config/ConfigActorFacade.h"

namespace Config {

const FieldTable<ConfigActorFacadeUnit>& ConfigActorFacadeUnit::Fields() {
    static const FieldTable<ConfigActorFacadeUnit> kTable{
        Int32Field("Id", 1, &ConfigActorFacadeUnit::Id),
        Int32Field("Type", 2, &ConfigActorFacadeUnit::Type),
        Int32Field("EnemyId", 3, &ConfigActorFacadeUnit::EnemyId),
    };
    return kTable;
}

}  // namespace Config
