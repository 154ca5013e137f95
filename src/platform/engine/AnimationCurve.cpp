#include "platform/engine/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace Platform {

AnimationCurve::AnimationCurve(std::vector<Keyframe> lstKeys) {
    for (const Keyframe& k : lstKeys) AddKey(k);
}

int AnimationCurve::AddKey(float fTime, float fValue) { return AddKey(Keyframe(fTime, fValue)); }

int AnimationCurve::AddKey(const Keyframe& key) {
    if (!std::isfinite(key.time)) return -1;
    auto it = std::lower_bound(m_lstKeys.begin(), m_lstKeys.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != m_lstKeys.end() && it->time == key.time) return -1;
    it = m_lstKeys.insert(it, key);
    return static_cast<int>(it - m_lstKeys.begin());
}

void AnimationCurve::SmoothTangents(int nIndex, float fWeight) {
    const int n = length();
    if (nIndex < 0 || nIndex >= n) return;
    Keyframe& k = m_lstKeys[static_cast<size_t>(nIndex)];
    float fSlope = 0;
    if (n > 1) {
        const Keyframe& a = m_lstKeys[static_cast<size_t>(nIndex > 0 ? nIndex - 1 : 0)];
        const Keyframe& b = m_lstKeys[static_cast<size_t>(nIndex < n - 1 ? nIndex + 1 : n - 1)];
        const float dt = b.time - a.time;
        if (dt > 0) fSlope = (b.value - a.value) / dt;
    }
    const float fTangent = fSlope * (1.f - fWeight);
    k.inTangent = fTangent;
    k.outTangent = fTangent;
}

float AnimationCurve::Evaluate(float fTime) const {
    if (m_lstKeys.empty()) return 0;
    if (!(fTime > m_lstKeys.front().time)) return m_lstKeys.front().value;  // also NaN
    if (fTime >= m_lstKeys.back().time) return m_lstKeys.back().value;
    auto it = std::upper_bound(m_lstKeys.begin(), m_lstKeys.end(), fTime,
                               [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    const float dt = b.time - a.time;
    const float s = (fTime - a.time) / dt;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

}  // namespace Platform
