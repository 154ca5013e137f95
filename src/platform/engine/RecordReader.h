#pragma once
#include <cfloat>
#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/engine/Color.h"
#include "platform/engine/Vector2.h"
#include "platform/engine/Vector4.h"

namespace Platform {

// Reads the fields of one record a bundle carries: a component of a model, a state behaviour, a
// material. Bundles are outside input, so every number is checked against the range its field
// takes before it is converted. A field that is missing keeps its default quietly; one that is
// there but unfit keeps its default too, with one warning naming the asset, the component and
// the field, and the rest of the record (and of the model) is still read. Main thread.
class RecordReader {
public:
    using Json = nlohmann::json;

    // The asset whose records are read while a scope lives (the prefab or material being built),
    // so that a component's line says which model it is in. Scopes nest; the innermost names it.
    class AssetScope {
    public:
        explicit AssetScope(std::string strAsset);
        ~AssetScope();
        AssetScope(const AssetScope&) = delete;
        AssetScope& operator=(const AssetScope&) = delete;
    private:
        std::string m_strPrevious;  // the enclosing scope's asset, back in place at the end
    };
    static const std::string& CurrentAsset();  // "" outside every scope

    // A whole record; one that is not a JSON object is told once and read as an empty one.
    RecordReader(std::string_view strJson, std::string strComponent);
    // A part of a record (a state of an animator, a clip's curve): strPath prefixes its fields.
    RecordReader(const Json& j, std::string strComponent, std::string strPath);

    const Json& json() const { return *m_pJson; }
    bool Has(const char* szKey) const { return m_pJson->contains(szKey); }

    float Float(const char* szKey, float fDefault, float fMin = -FLT_MAX, float fMax = FLT_MAX);
    int Int(const char* szKey, int nDefault, int nMin = INT_MIN, int nMax = INT_MAX);  // a whole number
    bool Bool(const char* szKey, bool bDefault);
    std::string Text(const char* szKey);  // empty when missing
    // Exactly nCount finite numbers into pOut; a missing field leaves pOut as it is. False when
    // the field is there but unfit (told, pOut untouched).
    bool Floats(const char* szKey, float* pOut, size_t nCount);
    void Read(const char* szKey, Vector2& out);
    void Read(const char* szKey, Vector4& out);
    void Read(const char* szKey, Color& out);
    // A list field: nullptr when missing (quiet) or not a list (told).
    const Json* List(const char* szKey);
    // A part of the record under this one's path ("states[2]").
    RecordReader Part(const Json& j, const std::string& strField) const;
    RecordReader Part(const Json& j, const char* szList, size_t nIndex) const;  // "states[2]"

    // One line for a field that is there but unfit; it keeps its default.
    void Bad(std::string_view strField, std::string_view strWhy);
    int BadFields() const { return m_nBad; }
    // Checks one value against a field's range without reading a record (a key of a curve).
    static bool FitsFloat(const Json& v, float fMin, float fMax);

private:
    std::string FieldName(std::string_view strKey) const;

    Json m_own;                 // the parsed record, when this reader parsed it
    const Json* m_pJson;        // the record read: m_own, or a part of an enclosing record
    std::string m_strComponent; // the record's type ("Animator", "material hero_body")
    std::string m_strPath;      // where this part sits in the record; empty for a whole one
    int m_nBad = 0;             // fields told so far
};

}  // namespace Platform
