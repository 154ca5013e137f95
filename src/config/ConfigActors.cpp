/*
 * Supplies the field table of the actor look row, shared by all callers after the first call
 * builds it.
 */
#include "config/ConfigActors.h"

namespace Config {

const FieldTable<ConfigActorsUnit>& ConfigActorsUnit::Fields() {
    // Each entry ties a field number to a member, and must match FieldList() in the header. Values
    // are stored as they come: an ActorSize of 150 stays 150 here, meaning 1.5 world units, so
    // readers do the scaling.
    static const FieldTable<ConfigActorsUnit> kTable{
        Int32Field("Id", 1, &ConfigActorsUnit::Id),
        Int32Field("ActorType", 2, &ConfigActorsUnit::ActorType),
        StringField("Model", 3, &ConfigActorsUnit::Model),
        Int32Field("ActorSize", 4, &ConfigActorsUnit::ActorSize),
        Int32Field("ViewDistance", 5, &ConfigActorsUnit::ViewDistance),
        Int32Field("CreateEffect", 6, &ConfigActorsUnit::CreateEffect),
        Int32Field("CreateSound", 7, &ConfigActorsUnit::CreateSound),
        Int32Field("DestroyEffect", 8, &ConfigActorsUnit::DestroyEffect),
        Int32Field("DestroySound", 9, &ConfigActorsUnit::DestroySound),
        Int32Field("LinkEffect", 10, &ConfigActorsUnit::LinkEffect),
        Int32Field("HitType", 11, &ConfigActorsUnit::HitType),
        Int32Field("Indicator", 12, &ConfigActorsUnit::Indicator),
        Int32Field("RangeTip", 13, &ConfigActorsUnit::RangeTip),
        StringField("ShadowPath", 14, &ConfigActorsUnit::ShadowPath),
        Int32Field("ShadowSize", 15, &ConfigActorsUnit::ShadowSize),
    };
    return kTable;
}

}  // namespace Config
