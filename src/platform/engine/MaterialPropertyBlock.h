/*
 * Stores float and vector overrides in two maps keyed by integer property id. The name overloads
 * get the id from Shader::PropertyToID and forward to the id overloads, so both ways reach the
 * same entry. The maps are separate, so one id can hold a float and a vector at once.
 */
#pragma once
#include <map>
#include <string_view>

#include "platform/engine/Shader.h"
#include "platform/engine/Vector4.h"

namespace Platform {

// Per-renderer overrides of material properties, so renderers can share one material and still
// differ (the engine's property block). Addressed by name or by Shader::PropertyToID.
class MaterialPropertyBlock {
public:
    void SetFloat(std::string_view strName, float f) { SetFloat(Shader::PropertyToID(strName), f); }
    void SetFloat(int nId, float f) { m_mapFloats[nId] = f; }
    float GetFloat(std::string_view strName) const { return GetFloat(Shader::PropertyToID(strName)); }
    float GetFloat(int nId) const {
        auto it = m_mapFloats.find(nId);
        // An unset id reads as 0, just like one set to 0; the lookup inserts nothing, so reading
        // leaves isEmpty unchanged.
        return it == m_mapFloats.end() ? 0.f : it->second;
    }
    void SetVector(std::string_view strName, const Vector4& v) { SetVector(Shader::PropertyToID(strName), v); }
    void SetVector(int nId, const Vector4& v) { m_mapVectors[nId] = v; }
    Vector4 GetVector(std::string_view strName) const { return GetVector(Shader::PropertyToID(strName)); }
    Vector4 GetVector(int nId) const {
        auto it = m_mapVectors.find(nId);
        return it == m_mapVectors.end() ? Vector4() : it->second;
    }
    bool isEmpty() const { return m_mapFloats.empty() && m_mapVectors.empty(); }
    void Clear() {
        m_mapFloats.clear();
        m_mapVectors.clear();
    }

private:
    std::map<int, float> m_mapFloats;
    std::map<int, Vector4> m_mapVectors;
};

}  // namespace Platform
