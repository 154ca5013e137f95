#pragma once
#include <array>
#include <vector>

#include "actors/IndicatorMask.h"
#include "actors/SkillIndicator.h"
#include "platform/engine/Vector2.h"

namespace Engine {

// The arrow and double-arrow indicators. With a block mode it marks, every frame, the map
// elements in the arrow's way on its mask: NORMAL shades the part of the arrow beyond the nearest
// element, INDEPENDENT marks every element in the arrow's band with the strip behind it. The mask
// is rebuilt each frame from reused arrays. Main thread only.
class LineSkillIndicator : public SkillIndicator {
public:
    static constexpr float border = 0.05f;        // margin around a marked element, world units
    static constexpr float mapActorSize = 0.5f;   // half the width given to a map element

    LineSkillIndicator();

    void BeginPlay() override;
    void Dispose() override;
    void SetScale(const Platform::Vector3& s) override;  // x: width, z: length of the arrow
    int BlockByMapActor() override { return SkillIndicator::BlockByMapActor(); }
    void BlockByMapActor(int nValue) override;
    void Tick(float fDeltaSeconds) override;
    void EndFX() override;

    float SizeXMax() const { return fSizeXMax; }
    float SizeZMax() const { return fSizeZMax; }
    CombinedMesh* MaskMesh() const { return projQuadMesh.Mesh(); }

private:
    void InitMaskMat();
    void TickByMaskMat();
    void AddMaskQuad(const Platform::Vector3& position, const Platform::Quaternion& rotation, float x0, float x1,
                     float z0, float z1);

    IndicatorMask projQuadMesh;
    std::vector<Platform::Vector3> verts;  // the quad being added (4 corners)
    std::vector<Platform::Vector2> uvs;    // its 4 texture coordinates, all zero
    std::vector<int> indices;              // 0, 1, 3, 1, 2, 3
    float fSizeXMax = 1;
    float fSizeZMax = 1;
};

}  // namespace Engine
