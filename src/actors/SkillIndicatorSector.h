#pragma once
#include <array>
#include <vector>

#include "actors/IndicatorMask.h"
#include "actors/SkillIndicator.h"
#include "platform/engine/Vector2.h"

namespace Engine {

// The sector indicator. With a block mode it marks, every frame, each map element the sector
// sees with the shadow it casts away from the hero: the element's square with every edge that
// faces away from the hero pushed out. Polygons are built in lists sized once. Main thread only.
class SkillIndicatorSector : public SkillIndicator {
public:
    // Corners of a marked element's square around its centre.
    static constexpr Platform::Vector3 lt{-0.55f, 0, 0.55f};
    static constexpr Platform::Vector3 rt{0.55f, 0, 0.55f};
    static constexpr Platform::Vector3 rb{0.55f, 0, -0.55f};
    static constexpr Platform::Vector3 lb{-0.55f, 0, -0.55f};
    static constexpr float kPushOut = 10.f;  // how far a shadow corner is pushed away from the hero

    SkillIndicatorSector();

    void SetParam(std::span<const float> lstParam) override;  // [0]: the full opening in degrees
    void BeginPlay() override;
    int BlockByMapActor() override { return SkillIndicator::BlockByMapActor(); }
    void BlockByMapActor(int nValue) override;
    void Tick(float fDeltaSeconds) override;
    void EndFX() override;
    void Dispose() override;

    float Angle() const { return angle; }  // radians
    CombinedMesh* MaskMesh() const { return projQuadMesh.Mesh(); }

private:
    void TickByMaskMat();
    void BuildShadow(const Platform::Vector3& heroPos, const Platform::Vector3& cellCentre);
    int PushOut(int nCorner, const Platform::Vector3& corner, const Platform::Vector3& toCorner);
    void AddTriangle(int a, int b, int c);

    IndicatorMask projQuadMesh;
    std::vector<Platform::Vector3> verts;   // capacity 64
    std::vector<Platform::Vector2> uvs;     // capacity 64
    std::vector<int> indices;               // capacity 192
    std::array<int, 4> newVertIndex{-1, -1, -1, -1};  // pushed-out copy of lt, rt, rb, lb; -1 none
    float angle = 1.5707964f;               // full opening, radians
};

}  // namespace Engine
