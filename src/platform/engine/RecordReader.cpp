/*
 * Reads typed values out of one JSON object and falls back to a default or an empty result when a
 * value is missing or unfit. The constructors see to it that m_pJson points at an object, so the
 * getters look a key up without asking that again. A getter checks the kind, then any range, and
 * converts last; a refusal goes through Bad, which counts it and logs one line. The asset named
 * there comes from one process-wide string that AssetScope swaps in and out.
 */
#include "platform/engine/RecordReader.h"

#include <cmath>
#include <cstdint>

#include "platform/engine/Debug.h"

namespace Platform {
namespace {

// Built on first use, so a scope opened during static initialisation still finds it constructed.
std::string& Asset() {
    static std::string s_strAsset;
    return s_strAsset;
}

// Appended, not "[" + string: g++ 12 takes that operator+ for an overlapping copy (-Wrestrict).
std::string Range(const std::string& strMin, const std::string& strMax) {
    std::string s = "[";
    s += strMin;
    s += ", ";
    s += strMax;
    s += ']';
    return s;
}
// dump writes a small bound such as 1e-7 in exponent form, where the six decimals of
// std::to_string would show 0.000000.
std::string Range(float fMin, float fMax) { return Range(nlohmann::json(fMin).dump(), nlohmann::json(fMax).dump()); }
std::string Range(int nMin, int nMax) { return Range(std::to_string(nMin), std::to_string(nMax)); }

}  // namespace

// The old name is moved out before the new one goes in. Scopes must end in the reverse order of
// their start, as locals do, because each puts back the name it found.
RecordReader::AssetScope::AssetScope(std::string strAsset) : m_strPrevious(std::move(Asset())) { Asset() = std::move(strAsset); }

RecordReader::AssetScope::~AssetScope() { Asset() = std::move(m_strPrevious); }

const std::string& RecordReader::CurrentAsset() { return Asset(); }

// The false turns parse exceptions off: broken text gives a discarded value, which the is_object
// test below catches.
RecordReader::RecordReader(std::string_view strJson, std::string strComponent)
    : m_own(Json::parse(strJson, nullptr, false)), m_pJson(&m_own), m_strComponent(std::move(strComponent)) {
    if (!m_own.is_object()) {
        // The reason is chosen before m_own is replaced: is_discarded tells broken text from valid
        // JSON of another kind, such as [1].
        Bad("", m_own.is_discarded() ? "record is not JSON" : "record is not an object");
        m_own = Json::object();
    }
}

// j is referenced, not copied, so the enclosing record must outlive this reader.
RecordReader::RecordReader(const Json& j, std::string strComponent, std::string strPath)
    : m_pJson(&j), m_strComponent(std::move(strComponent)), m_strPath(std::move(strPath)) {
    if (!j.is_object()) {
        Bad("", "is not an object");
        // With an empty object of its own, later lookups find nothing and return defaults without
        // further warnings.
        m_own = Json::object();
        m_pJson = &m_own;
    }
}

RecordReader RecordReader::Part(const Json& j, const std::string& strField) const {
    // The part counts its bad fields from zero; they are not added to this reader's BadFields.
    return RecordReader(j, m_strComponent, FieldName(strField));
}

RecordReader RecordReader::Part(const Json& j, const char* szList, size_t nIndex) const {
    std::string strField = szList;
    strField += '[';
    strField += std::to_string(nIndex);
    strField += ']';
    return Part(j, strField);
}

// Path "states[2]" with key "speed" gives "states[2].speed"; an empty key names the part itself,
// and for a whole record the result is empty.
std::string RecordReader::FieldName(std::string_view strKey) const {
    if (m_strPath.empty()) return std::string(strKey);
    if (strKey.empty()) return m_strPath;
    std::string s = m_strPath;
    s += '.';
    s += strKey;
    return s;
}

// A full line reads "asset hero component Animator field states[2].speed: is not a number; left at
// its default". The field part is dropped when the record as a whole is at fault.
void RecordReader::Bad(std::string_view strField, std::string_view strWhy) {
    ++m_nBad;
    const std::string& strAsset = CurrentAsset();
    std::string strLine = "asset ";
    strLine += strAsset.empty() ? std::string("(unnamed)") : strAsset;
    strLine += " component ";
    strLine += m_strComponent;
    const std::string strName = FieldName(strField);
    if (!strName.empty()) {
        strLine += " field ";
        strLine += strName;
    }
    strLine += ": ";
    strLine += strWhy;
    strLine += "; left at its default";
    Debug::LogWarning(strLine);
}

// Both bounds are inclusive and compared as doubles: 1e39 is a finite double but above FLT_MAX,
// and converting it to float first would be undefined.
bool RecordReader::FitsFloat(const Json& v, float fMin, float fMax) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    return std::isfinite(d) && d >= fMin && d <= fMax;
}

// fDefault is returned as given, without being checked against the range.
float RecordReader::Float(const char* szKey, float fDefault, float fMin, float fMax) {
    auto it = m_pJson->find(szKey);
    if (it == m_pJson->end()) return fDefault;
    if (!it->is_number()) {
        Bad(szKey, "is not a number");
        return fDefault;
    }
    if (!FitsFloat(*it, fMin, fMax)) {
        Bad(szKey, it->dump() + " is outside " + Range(fMin, fMax));
        return fDefault;
    }
    return static_cast<float>(it->get<double>());
}

int RecordReader::Int(const char* szKey, int nDefault, int nMin, int nMax) {
    auto it = m_pJson->find(szKey);
    if (it == m_pJson->end()) return nDefault;
    if (!it->is_number()) {
        Bad(szKey, "is not a number");
        return nDefault;
    }
    // Compared in the number's own kind: a double would round a 64-bit integer.
    bool bFits = false;
    if (it->is_number_unsigned()) {
        // nMax is tested for its sign first, since -1 cast to uint64_t would become a huge limit.
        // A minimum of zero or less holds for any unsigned value, so its cast is skipped too.
        bFits = nMax >= 0 && it->get<uint64_t>() <= static_cast<uint64_t>(nMax) && (nMin <= 0 || it->get<uint64_t>() >= static_cast<uint64_t>(nMin));
    } else if (it->is_number_integer()) {
        bFits = it->get<int64_t>() >= nMin && it->get<int64_t>() <= nMax;
    } else {
        const double d = it->get<double>();
        // 3.0 is taken as 3. 2.5 gets the whole-number warning, while 1e12 is whole and falls
        // through to the range warning.
        if (std::isfinite(d) && d == std::floor(d) && d >= nMin && d <= nMax) {
            bFits = true;
        } else if (std::isfinite(d) && d != std::floor(d)) {
            Bad(szKey, it->dump() + " is not a whole number");
            return nDefault;
        }
    }
    if (!bFits) {
        Bad(szKey, it->dump() + " is outside " + Range(nMin, nMax));
        return nDefault;
    }
    // The value lies within int by now, so the step through double is exact for all three number
    // kinds.
    return static_cast<int>(it->get<double>());
}

bool RecordReader::Bool(const char* szKey, bool bDefault) {
    auto it = m_pJson->find(szKey);
    if (it == m_pJson->end()) return bDefault;
    if (!it->is_boolean()) {
        Bad(szKey, "is not true or false");
        return bDefault;
    }
    return it->get<bool>();
}

std::string RecordReader::Text(const char* szKey) {
    auto it = m_pJson->find(szKey);
    if (it == m_pJson->end()) return std::string();
    if (!it->is_string()) {
        Bad(szKey, "is not a text");
        return std::string();
    }
    return it->get<std::string>();
}

bool RecordReader::Floats(const char* szKey, float* pOut, size_t nCount) {
    auto it = m_pJson->find(szKey);
    if (it == m_pJson->end()) return true;
    bool bFit = it->is_array() && it->size() == nCount;
    // Every element is checked before the first is written, so a bad third number cannot leave
    // pOut half filled. The size test in bFit also keeps the index within the array.
    for (size_t i = 0; bFit && i < nCount; ++i) bFit = FitsFloat((*it)[i], -FLT_MAX, FLT_MAX);
    if (!bFit) {
        std::string strWhy = "is not ";
        strWhy += std::to_string(nCount);
        strWhy += " finite numbers";
        Bad(szKey, strWhy);
        return false;
    }
    for (size_t i = 0; i < nCount; ++i) pOut[i] = static_cast<float>((*it)[i].get<double>());
    return true;
}

void RecordReader::Read(const char* szKey, Vector2& out) {
    // Seeded with the current values because Floats returns true for a missing field too; out is
    // then rebuilt from what it already held.
    float f[2] = {out.x, out.y};
    if (Floats(szKey, f, 2)) out = Vector2(f[0], f[1]);
}

void RecordReader::Read(const char* szKey, Vector4& out) {
    float f[4] = {out.x, out.y, out.z, out.w};
    if (Floats(szKey, f, 4)) out = Vector4(f[0], f[1], f[2], f[3]);
}

void RecordReader::Read(const char* szKey, Color& out) {
    float f[4] = {out.r, out.g, out.b, out.a};
    if (Floats(szKey, f, 4)) out = Color(f[0], f[1], f[2], f[3]);
}

const RecordReader::Json* RecordReader::List(const char* szKey) {
    auto it = m_pJson->find(szKey);
    if (it == m_pJson->end()) return nullptr;
    if (!it->is_array()) {
        Bad(szKey, "is not a list");
        return nullptr;
    }
    // Points into the record itself, so it is valid only as long as that JSON lives unchanged.
    return &*it;
}

}  // namespace Platform
