#pragma once
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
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
    float GetFloat(int nId) const;  // 0 when unset
    void SetVector(std::string_view strName, const Vector4& v) { SetVector(Shader::PropertyToID(strName), v); }
    void SetVector(int nId, const Vector4& v) { m_mapVectors[nId] = v; }
    Vector4 GetVector(std::string_view strName) const { return GetVector(Shader::PropertyToID(strName)); }
    Vector4 GetVector(int nId) const;  // zero when unset
    bool isEmpty() const { return m_mapFloats.empty() && m_mapVectors.empty(); }
    void Clear() { m_mapFloats.clear(); m_mapVectors.clear(); }

private:
    std::map<int, float> m_mapFloats;
    std::map<int, Vector4> m_mapVectors;
};

// What draws an object: its material slots, the probe and shadow switches and the applied
// property block. material() makes this renderer's own instance of the first shared material on
// first access, as the engine does. Records only.
class Renderer : public ComponentT<Renderer> {
public:
    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return m_lstShared; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> lst) { m_lstShared = std::move(lst); }
    std::shared_ptr<Material> sharedMaterial() const { return m_lstShared.empty() ? nullptr : m_lstShared[0]; }
    void SetSharedMaterial(std::shared_ptr<Material> pMaterial);  // slot 0; the only slot when none existed
    std::shared_ptr<Material> material();                          // the instance in slot 0; null without one

    void SetPropertyBlock(const MaterialPropertyBlock& block) { m_block = block; ++m_nBlockApplied; }
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out = m_block; }
    int PropertyBlockApplied() const { return m_nBlockApplied; }  // how often a block was set

    bool lightProbes = true;
    bool reflectionProbes = true;
    bool castShadows = true;
    bool receiveShadows = true;

    const char* TypeName() const override { return "Renderer"; }

private:
    std::vector<std::shared_ptr<Material>> m_lstShared;
    bool m_bInstanced = false;  // slot 0 holds this renderer's own instance
    MaterialPropertyBlock m_block;
    int m_nBlockApplied = 0;
};

// The renderer of a mesh filter's mesh.
class MeshRenderer : public ComponentT<MeshRenderer, Renderer> {
public:
    const char* TypeName() const override { return "MeshRenderer"; }
};

}  // namespace Platform
