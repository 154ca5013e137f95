// The terrain's distance field: sampling, gradient, sliding and the walkable search of the
// tutorial's local movement (the rest of the terrain is Terrain.cpp).
#include <algorithm>
#include <cmath>

#include "core/RunReport.h"
#include "util/EngineLogger.h"
#include "platform/engine/Mathf.h"
#include "world/MapFiles.h"
#include "world/Terrain.h"

namespace Engine {

using Platform::Mathf;
using Platform::Vector3;

bool Terrain::LoadSDF(const uint8_t* pData, size_t nLength) {
    if (!m_pMaskData) {
        MLOG_ERROR("Terrain.LoadSDF: no mask loaded, the distance field is refused");
        return false;
    }
    MapFiles::Error eError = MapFiles::Error::None;
    auto values = MapFiles::ParseSDF(pData, nLength, m_pMaskData->width + 2, m_pMaskData->height + 2, &eError);
    if (!values) {
        MLOG_ERROR_FMT("Terrain.LoadSDF: refused a distance field of {0} bytes ({1}); it is rebuilt from the grid", nLength,
                       eError == MapFiles::Error::BadSize ? "size does not match the mask" : "too short");
        return false;
    }
    sdf = std::move(*values);
    return true;
}

uint8_t Terrain::FloatToByte(float fValue) { return MapFiles::FloatToByte(fValue); }

void Terrain::RecalcSDF() {
    if (!m_pMaskData) return;
    const MaskData& g = *m_pMaskData;
    sdf = MapFiles::ComputeSDF(g.width, g.height, [&g](int nIndex) {
        return g.ValidIndex(nIndex) && !g.arrData[static_cast<size_t>(nIndex)].CanMove();
    });
    RunReport::Instance().Count("distance field recalculated");
}

bool Terrain::EnsureSDF() {
    if (!m_pMaskData) return false;
    // Without a file (or with a refused one) the field comes from the grid itself.
    if (sdf.empty()) RecalcSDF();
    return !sdf.empty();
}

float Terrain::GetSDF(int x, int y) const {
    if (!m_pMaskData) return -0.5f;
    const int px = x + 1, pz = y + 1;
    if (px < 0 || px > m_pMaskData->width || pz < 0 || pz > m_pMaskData->height) return -0.5f;
    const size_t nIndex = static_cast<size_t>(px) * static_cast<size_t>(m_pMaskData->height + 2) + static_cast<size_t>(pz);
    if (nIndex >= sdf.size()) return -0.5f;
    return MapFiles::ByteToClearance(sdf[nIndex]);
}

float Terrain::Sample(const Vector3& pos) {
    if (!EnsureSDF() || !std::isfinite(pos.x) || !std::isfinite(pos.z)) return -0.5f;
    const float fx = pos.x - (m_pMaskData->lbMapPos.x + 0.5f), fz = pos.z - (m_pMaskData->lbMapPos.y + 0.5f);
    const float fx0 = std::floor(fx), fz0 = std::floor(fz);
    const float tx = fx - fx0, tz = fz - fz0;
    const int x0 = Mathf::FloorToInt(fx), z0 = Mathf::FloorToInt(fz);
    const float s00 = GetSDF(x0, z0), s10 = GetSDF(x0 + 1, z0), s01 = GetSDF(x0, z0 + 1), s11 = GetSDF(x0 + 1, z0 + 1);
    return (1 - tz) * (s00 * (1 - tx) + tx * s10) + tz * ((1 - tx) * s01 + tx * s11);
}

Vector3 Terrain::Gradient(const Vector3& pos) {
    const float x = pos.x, z = pos.z;
    return Vector3(0.5f * (Sample(Vector3(x + 1, 0, z)) - Sample(Vector3(x - 1, 0, z))), 0.f,
                   0.5f * (Sample(Vector3(x, 0, z + 1)) - Sample(Vector3(x, 0, z - 1))));
}

Vector3 Terrain::GetValidPostionBySDF(const Vector3& pos, const Vector3& dir, float fSpeed) {
    const Vector3 c = pos + dir * fSpeed;
    if (Sample(c) >= playerRadius) return c;
    // Slide: the step loses its part along the gradient but keeps its length. A step straight
    // into the gradient normalises a near-zero vector, which gives zero: no move, never NaN.
    const Vector3 g = Gradient(c);
    Vector3 p = pos + Vector3::Normalize(dir - g * Vector3::Dot(g, dir)) * fSpeed;
    static RunReport::Counter s_slid("distance field slide");  // each move step against a wall
    s_slid.Count();
    for (int i = 0; i < 3; ++i) {
        const float s = Sample(p);
        if (s >= playerRadius) break;
        p = p + Gradient(p) * (playerRadius - s);
        static RunReport::Counter s_pushed("distance field push out");
        s_pushed.Count();
    }
    if (Vector3::Dot(p - pos, dir) < 0) return pos;
    return p;
}

Vector3 Terrain::GetValidPostionWithClose(const Vector3& newPos, const Vector3& posLast) const {
    if (IsCanWalk(newPos)) return newPos;
    const Vector3 v = posLast - newPos;
    if (!std::isfinite(v.x) || !std::isfinite(v.z)) return posLast;
    // 0.1-unit steps; a search longer than a map side gains nothing.
    constexpr float kMaxSteps = 4096.f;
    const int cx = static_cast<int>(std::min(kMaxSteps, std::ceil(std::fabs(v.x) / 0.1f)));
    const int cz = static_cast<int>(std::min(kMaxSteps, std::ceil(std::fabs(v.z) / 0.1f)));
    const float sx = cx == 0 ? 0.f : v.x / cx, sz = cz == 0 ? 0.f : v.z / cz;
    for (int i = 0; i <= cx; ++i) {
        for (int j = 0; j <= cz; ++j) {
            const Vector3 p(newPos.x + sx * i, 0.f, newPos.z + sz * j);
            if (IsCanWalk(p)) return p;
        }
    }
    return posLast;
}

}  // namespace Engine
