#pragma once
#include <cstddef>
#include <vector>

namespace Platform {

// One key of a curve: its time, value and the slopes (value per time) on either side.
struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
    Keyframe() = default;
    Keyframe(float fTime, float fValue, float fIn = 0, float fOut = 0)
        : time(fTime), value(fValue), inTangent(fIn), outTangent(fOut) {}
};

// A keyed curve: cubic Hermite segments between keys kept in time order; before the first key
// and after the last it holds their values. Main thread only (a plain value).
class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> lstKeys);

    int AddKey(float fTime, float fValue);  // index of the new key; -1 (nothing added) when a key has that time
    int AddKey(const Keyframe& key);
    int length() const { return static_cast<int>(m_lstKeys.size()); }
    const Keyframe& operator[](int nIndex) const { return m_lstKeys[static_cast<size_t>(nIndex)]; }
    const std::vector<Keyframe>& keys() const { return m_lstKeys; }
    void Clear() { m_lstKeys.clear(); }

    // Equal in and out slopes at key nIndex: the slope between its neighbours (the one-sided
    // slope at the ends), scaled by (1 - fWeight) so that weight 1 flattens the key. An index
    // out of range is ignored.
    void SmoothTangents(int nIndex, float fWeight);
    float Evaluate(float fTime) const;  // 0 without keys
    // The same value; nSegment remembers where the last call found fTime, so a caller that steps
    // through the curve (a playing clip) finds its keys without a search. Start it at 0.
    float Evaluate(float fTime, int& nSegment) const { return Evaluate(m_lstKeys.data(), m_lstKeys.size(), fTime, nSegment); }
    // The same over keys held elsewhere (ascending time), for a caller that keeps the keys'
    // place beside its own state rather than reading the curve each time.
    static float Evaluate(const Keyframe* pKeys, size_t nKeys, float fTime, int& nSegment);

private:
    std::vector<Keyframe> m_lstKeys;  // ascending time
};

}  // namespace Platform
