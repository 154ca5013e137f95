#pragma once
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "actors/RenderComponent.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Vector3.h"

namespace Platform { class Material; }

namespace Engine {

// Alpha and blending of a map element's main material (the first with the "Map/MapElement"
// shader). Fading keeps the shared materials: a half-transparent element swaps in one shared
// transparent copy of its material, and its own alpha lives in its renderer's property block.
class MapActorRenderComponent : public RenderComponent {
public:
    static constexpr float minAlpha = 0.2f;
    static constexpr float maxAlpha = 1.0f;
    static constexpr const char* kShaderName = "Map/MapElement";

    explicit MapActorRenderComponent(Platform::Renderer* r);

    void SetRenderer(Platform::Renderer* r) override;
    void SetRenderType(RenderType type) override;
    void Dispose() override;
    void SetAlpha(float fAlpha);
    float AddAlpha(float fDelta);  // the new alpha; 0 without a main material

    // The one transparent copy of a source material, shared by every element that uses it.
    static std::shared_ptr<Platform::Material> GetTransparentMat(const std::shared_ptr<Platform::Material>& pMaterial);
    static void ClearDicMaterial();
    static size_t DicMaterialCount() { return dicMaterial.size(); }

    int MainMatIndex() const { return mainMatIndex; }
    const std::shared_ptr<Platform::Material>& NormalSharedMat() const { return normalSharedMat; }
    const Platform::MaterialPropertyBlock* Block() const { return mpb ? &*mpb : nullptr; }

protected:
    void ApplyBlock();
    static int PropAlpha();

    // Keyed by the source material; cleared when the terrain is disposed.
    inline static std::map<const Platform::Material*, std::pair<std::shared_ptr<Platform::Material>, std::shared_ptr<Platform::Material>>> dicMaterial;

    std::vector<std::shared_ptr<Platform::Material>> sharedMats;  // this renderer's copy of its slots, made on first need
    std::optional<Platform::MaterialPropertyBlock> mpb;           // none without a main material
    int mainMatIndex = -1;                                        // slot of the element material
    std::shared_ptr<Platform::Material> normalSharedMat;
};

// A wall's component: adds the wave that shakes it when a character bumps into it.
class MapBlockActorRenderComponent : public MapActorRenderComponent {
public:
    explicit MapBlockActorRenderComponent(Platform::Renderer* r) : MapActorRenderComponent(r) {}
    void Tick(float fDeltaSeconds) override;
    void TriggerShakeEffect(const Platform::Vector3& dir);
    float ShakeScale() const { return shakeScale; }

private:
    float shakeScale = 0.15f;
    bool m_bShaking = false;  // the wave runs (the keyword is on)
};

}  // namespace Engine
