#pragma once
#include <memory>

namespace Platform { class Asset; }

namespace Engine {

class CombinedMesh;
class World;

// The blocked-zone mask of an aiming indicator: one CombinedMesh under the world's terrain root,
// made on first use with room for 32 quads, whose material ("maskmat") is asked for once. It
// lives with the pooled indicator: hidden at the indicator's end, shown again by the next
// Enable, destroyed by Dispose. Owned by its indicator; main thread only.
class IndicatorMask {
public:
    static constexpr const char* kMaskMaterial = "maskmat";

    IndicatorMask() = default;
    ~IndicatorMask();
    IndicatorMask(const IndicatorMask&) = delete;
    IndicatorMask& operator=(const IndicatorMask&) = delete;

    // Makes the mesh when there is none (and asks the terrain for the material), then enables
    // its renderer. Nothing without a world.
    void Enable(World* pWorld);
    void Hide();     // cleared, uploaded empty, renderer disabled
    void Dispose();  // the mesh and its scene object are gone
    CombinedMesh* Mesh() const { return m_pMesh.get(); }
    // The mask marked something: counted in the run report under szEvent once per Enable, so the
    // count is of aims whose mask showed, not of frames.
    void CountMarked(const char* szEvent);

    // The material's arrival: the mesh takes it unless it already has one. A load that brought
    // nothing (or a mesh disposed meanwhile) changes nothing.
    static void OnLoadMaskMatDone(const std::weak_ptr<CombinedMesh>& wpMesh, const std::shared_ptr<Platform::Asset>& pAsset);

private:
    // Shared so that a material arriving after Dispose finds it gone instead of freed.
    std::shared_ptr<CombinedMesh> m_pMesh;
    bool m_bMarkCounted = false;  // this aim's mark is in the run report
};

}  // namespace Engine
