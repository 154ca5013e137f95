/*
 * Fills rows and tables from JSON that is already parsed. TableFromJson walks the rows under
 * "data" and passes each to RowFromJson, which looks every member up in Row::Fields() and stores
 * its value through the member pointer for its kind. The first fault ends the whole read with
 * false and a text in strError. What was read before it stays in the table, so callers start with
 * an empty table and drop it on failure.
 */
#pragma once
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "config/ConfigTable.h"

// Reading the diagnostic JSON text back into messages, for the table tools and the content
// build. The accepted form is exactly what ToString writes: fields by schema name, map keys as
// decimal texts, key order kept. Anything else is refused with a message naming the place.
namespace Config {

namespace Detail {

inline bool JsonToInt32(const nlohmann::ordered_json& j, int32_t& nOut) {
    // Must be tested first, because is_number_integer() is true for unsigned values too:
    // 18446744073709551615 read as int64_t would become -1 and pass the range check.
    if (j.is_number_unsigned()) {
        const auto n = j.get<uint64_t>();
        if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
        nOut = static_cast<int32_t>(n);
        return true;
    }
    if (j.is_number_integer()) {
        const auto n = j.get<int64_t>();
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return false;
        nOut = static_cast<int32_t>(n);
        return true;
    }
    // Fractions, texts, booleans and null end here; even 1.0 is refused, since it is held as a
    // floating-point number.
    return false;
}

// The whole text has to be the number: for "12a" from_chars stops at the "a" and the end check
// fails, though nOut already holds 12. Leading blanks and "+" are refused too.
inline bool TextToInt32(std::string_view s, int32_t& nOut) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), nOut);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

}  // namespace Detail

// Fields that j leaves out keep their value and lists are appended to, so the row should come in
// empty.
template <class Row>
bool RowFromJson(const nlohmann::ordered_json& j, Row& row, std::string& strError) {
    if (!j.is_object()) {
        strError = std::string(Row::kFullName) + ": a row must be a JSON object";
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const FieldInfo<Row>* f = Row::Fields().Find(it.key());
        const std::string strWhere = std::string(Row::kFullName) + "." + it.key();
        if (!f) {
            strError = strWhere + ": no such field";
            return false;
        }
        const nlohmann::ordered_json& v = it.value();
        bool bOk = true;
        switch (f->eKind) {
            case FieldKind::Int32: bOk = Detail::JsonToInt32(v, row.*(f->pInt)); break;
            case FieldKind::String:
                bOk = v.is_string();
                if (bOk) row.*(f->pStr) = v.template get<std::string>();
                break;
            case FieldKind::RepeatedInt32:
                bOk = v.is_array();
                // bOk leads the condition so that a value that is no array is never indexed. For
                // [1, 2, "x"] the loop stops at the third item, with 1 and 2 already in the row.
                for (size_t i = 0; bOk && i < v.size(); ++i) {
                    int32_t n = 0;
                    bOk = Detail::JsonToInt32(v[i], n);
                    if (bOk) (row.*(f->pInts)).push_back(n);
                }
                break;
            case FieldKind::RepeatedString:
                bOk = v.is_array();
                for (size_t i = 0; bOk && i < v.size(); ++i) {
                    bOk = v[i].is_string();
                    if (bOk) (row.*(f->pStrs)).push_back(v[i].template get<std::string>());
                }
                break;
        }
        if (!bOk) {
            strError = strWhere + ": value of the wrong type or out of the int32 range";
            return false;
        }
    }
    return true;
}

// Self and Row are deduced from the table's base class, so a ConfigMap lands in this overload with
// ConfigMapUnit rows. An empty object is accepted and adds no rows.
template <class Self, class Row>
bool TableFromJson(const nlohmann::ordered_json& j, ConfigMapTable<Self, Row>& table, std::string& strError) {
    if (!j.is_object()) {
        strError = std::string(Self::kFullName) + ": the table must be a JSON object";
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() != "data") {
            strError = std::string(Self::kFullName) + "." + it.key() + ": no such field";
            return false;
        }
        if (!it.value().is_object()) {
            strError = std::string(Self::kFullName) + ".data: must be an object of rows by key";
            return false;
        }
        // ordered_json iterates in insertion order; the plain json type would sort the keys as
        // texts and put "10" before "2".
        for (auto r = it.value().begin(); r != it.value().end(); ++r) {
            int32_t nKey = 0;
            if (!Detail::TextToInt32(r.key(), nKey)) {
                strError = std::string(Self::kFullName) + ".data: key \"" + r.key() + "\" is not an int32";
                return false;
            }
            Row row;
            // The error names the row type and field, not the key of the row it was found in.
            if (!RowFromJson(r.value(), row, strError)) return false;
            table.Data().Set(nKey, std::move(row));
        }
    }
    return true;
}

// The overload for tables without keys: a row's place in the array is its position, so order
// matters.
template <class Self, class Row>
bool TableFromJson(const nlohmann::ordered_json& j, ConfigListTable<Self, Row>& table, std::string& strError) {
    if (!j.is_object()) {
        strError = std::string(Self::kFullName) + ": the table must be a JSON object";
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() != "data" || !it.value().is_array()) {
            strError = std::string(Self::kFullName) + "." + it.key() + ": expected \"data\" as an array of rows";
            return false;
        }
        for (const auto& item : it.value()) {
            Row row;
            if (!RowFromJson(item, row, strError)) return false;
            table.Data().push_back(std::move(row));
        }
    }
    return true;
}

}  // namespace Config
