/*
 * Stores keys in strictly ascending time and interpolates between neighbours with cubic Hermite
 * segments. Insertion keeps that order, and evaluation relies on it both to find a segment and to
 * divide by its duration.
 */
#include "platform/engine/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace Platform {

// Input may be unsorted; among keys with equal times the first one is kept.
AnimationCurve::AnimationCurve(std::vector<Keyframe> lstKeys) {
    for (const Keyframe& k : lstKeys) AddKey(k);
}

int AnimationCurve::AddKey(float fTime, float fValue) { return AddKey(Keyframe(fTime, fValue)); }

int AnimationCurve::AddKey(const Keyframe& key) {
    // A NaN time would break the ordering that the binary searches need.
    if (!std::isfinite(key.time)) return -1;
    auto it = std::lower_bound(m_lstKeys.begin(), m_lstKeys.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != m_lstKeys.end() && it->time == key.time) return -1;
    it = m_lstKeys.insert(it, key);
    return static_cast<int>(it - m_lstKeys.begin());
}

// For the middle of keys (0, 0), (1, 3), (4, 8) the slope is 8 / 4 = 2; weight 0.25 makes both
// tangents 1.5.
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

namespace {
// Tangents are per unit of time, so dt scales them to the segment. With flat tangents from (0, 0)
// to (2, 10), time 0.5 gives s = 0.25 and a value of 1.5625.
float Hermite(const Keyframe& a, const Keyframe& b, float fTime) {
    const float dt = b.time - a.time;
    const float s = (fTime - a.time) / dt;
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}
}  // namespace

float AnimationCurve::Evaluate(float fTime) const {
    int nSegment = 0;
    return Evaluate(fTime, nSegment);
}

float AnimationCurve::Evaluate(const Keyframe* pKeys, size_t nKeys, float fTime, int& nSegment) {
    if (nKeys == 0) return 0;
    if (!(fTime > pKeys[0].time)) return pKeys[0].value;  // also NaN
    // Also answers for a single key; past here fTime lies strictly between the first and last
    // keys.
    if (fTime >= pKeys[nKeys - 1].time) return pKeys[nKeys - 1].value;
    // The segment ends at the first key past fTime (keys 1 .. n-1 here): the one found last, or
    // the next, before a search.
    auto Fits = [&](size_t i) { return i >= 1 && i < nKeys && pKeys[i].time > fTime && !(pKeys[i - 1].time > fTime); };
    size_t i = static_cast<size_t>(nSegment < 0 ? 0 : nSegment);
    // A hint left from a longer key list or a later time fails the check and falls through to the
    // search. With keys at 0, 1, 2, 3 and hint 1, time 1.5 moves on to 2 without searching.
    if (!Fits(i)) {
        if (Fits(i + 1)) {
            ++i;
        } else {
            const Keyframe* pEnd = pKeys + nKeys;
            const Keyframe* it = std::upper_bound(pKeys, pEnd, fTime, [](float t, const Keyframe& k) { return t < k.time; });
            i = static_cast<size_t>(it - pKeys);
        }
    }
    nSegment = static_cast<int>(i);
    return Hermite(pKeys[i - 1], pKeys[i], fTime);
}

}  // namespace Platform
