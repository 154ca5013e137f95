/*
 * Keeps a polyline's points in a vector whose size is the point count, so SetPositionCount must
 * make room before the setters can store anything; they never grow it.
 */
#include "platform/engine/LineRenderer.h"

namespace Platform {

void LineRenderer::SetPositionCount(int nCount) {
    m_lstPoints.resize(nCount < 0 ? 0 : static_cast<size_t>(nCount));
    ++m_nWrites;
}

void LineRenderer::SetPosition(int nIndex, const Vector3& v) {
    if (nIndex < 0 || nIndex >= positionCount()) return;
    m_lstPoints[static_cast<size_t>(nIndex)] = v;
    ++m_nWrites;
}

void LineRenderer::SetPositions(const Vector3* pPoints, size_t nCount) {
    if (pPoints == nullptr) return;
    const size_t n = nCount < m_lstPoints.size() ? nCount : m_lstPoints.size();
    for (size_t i = 0; i < n; ++i) m_lstPoints[i] = pPoints[i];
    // Counts one write per call, however many points were copied, even none.
    ++m_nWrites;
}

Vector3 LineRenderer::GetPosition(int nIndex) const {
    if (nIndex < 0 || nIndex >= positionCount()) return Vector3::zero;
    return m_lstPoints[static_cast<size_t>(nIndex)];
}

}  // namespace Platform
