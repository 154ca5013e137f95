#pragma once
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/MaterialPropertyBlock.h"

namespace Platform {

class Material;

// What draws a model: its shared materials and, on first access of material(), an instance of
// the first one that belongs to this renderer alone (as the engine does, so a tint on one
// character never reaches another). Records the switches the game sets. Main thread only.
class Renderer : public ComponentT<Renderer> {
public:
    Renderer() = default;
    explicit Renderer(std::shared_ptr<Material> pShared) { m_lstShared.push_back(std::move(pShared)); }
    Renderer(const Renderer& other);  // a clone shares the materials the original draws with

    // The first material as this renderer's own instance (made on first access); null without
    // any material.
    Material* material();
    const std::shared_ptr<Material>& sharedMaterial() const;  // null without any
    void SetSharedMaterial(std::shared_ptr<Material> pMaterial);
    size_t MaterialCount() const { return m_lstShared.size(); }
    void AddSharedMaterial(std::shared_ptr<Material> pMaterial) { m_lstShared.push_back(std::move(pMaterial)); }
    // Material number nIndex as this renderer's own instance (the engine's materials[i]); index 0
    // is material(). Null past the end or for an empty slot.
    Material* materialAt(size_t nIndex);
    bool HasMaterialInstance() const { return m_pInstance != nullptr; }
    // Makes the first material's instance ahead, kept aside: material() then takes it, brought up
    // to the shared material as it is by then, instead of copying that in the middle of a frame.
    // For copies of a template made ahead at a load. Not carried by a copy of this renderer.
    void ReadyInstance();

    bool receiveShadows = true;
    bool castShadows = true;
    bool useLightProbes = true;

    // -- every material slot and the per-renderer property block (map elements) --
    // The slots as drawn (slot 0 is the instance once material() made it).
    std::vector<std::shared_ptr<Material>> sharedMaterials() const;
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> lst);  // drops the instance
    void SetPropertyBlock(const MaterialPropertyBlock& block) { m_block = block; ++m_nBlockApplied; }
    void GetPropertyBlock(MaterialPropertyBlock& out) const { out = m_block; }
    int PropertyBlockApplied() const { return m_nBlockApplied; }  // how often a block was set
    bool reflectionProbes = true;

    const char* TypeName() const override { return "Renderer"; }

private:
    std::vector<std::shared_ptr<Material>> m_lstShared;
    std::shared_ptr<Material> m_pInstance;  // replaces m_lstShared[0] once made
    std::shared_ptr<Material> m_pReady;     // ReadyInstance's, until material() takes it
    std::weak_ptr<Material> m_wpReadyOf;    // the shared material it was made of
    MaterialPropertyBlock m_block;
    int m_nBlockApplied = 0;
    std::vector<std::shared_ptr<Material>> m_lstInstances;  // instances of the later slots, by index
};

}  // namespace Platform
