#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Vector3.h"

namespace Platform {

// A polyline in world space: its point count and points, as the game last set them. Nothing is
// drawn; tests read the points back and count the writes. Main thread only.
class LineRenderer : public ComponentT<LineRenderer, Renderer> {
public:
    LineRenderer() = default;
    explicit LineRenderer(std::shared_ptr<Material> pShared) { SetSharedMaterial(std::move(pShared)); }

    int positionCount() const { return static_cast<int>(m_lstPoints.size()); }
    void SetPositionCount(int nCount);  // negative reads as 0; new points are zero
    // Index outside 0..positionCount-1: ignored, as the engine only logs it.
    void SetPosition(int nIndex, const Vector3& v);
    // The first min(nCount, positionCount) points from pPoints.
    void SetPositions(const Vector3* pPoints, size_t nCount);
    Vector3 GetPosition(int nIndex) const;  // zero outside the range
    const std::vector<Vector3>& Points() const { return m_lstPoints; }
    int WriteCount() const { return m_nWrites; }  // count and point writes so far (tests)

    const char* TypeName() const override { return "LineRenderer"; }

private:
    std::vector<Vector3> m_lstPoints;
    int m_nWrites = 0;
};

}  // namespace Platform
