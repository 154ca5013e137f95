/*
 * Plays one clip at a time by writing curve values straight into float fields of components on the
 * same object. Starting a clip only sets its index, name and time; the next update resolves the
 * curves to raw pointers, then each frame advances the time and writes through them. Changing the
 * clip list or starting a clip clears m_bBound, which forces that lookup again before the pointers
 * are next used.
 */
#include "platform/engine/Animation.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace Platform {

// Playback state, bindings and the played list start empty here, because bindings point into the
// original's clips and components.
Animation::Animation(const Animation& other)
    : ComponentT<Animation>(other), playAutomatically(other.playAutomatically), m_lstClips(other.m_lstClips) {}

void Animation::AddClip(const std::string& strName) {
    if (HasClip(strName)) return;
    AnimationClip clip;
    clip.strName = strName;
    m_lstClips.push_back(std::move(clip));
    m_bBound = false;
}

// Replacing the playing clip keeps the current time; the new curves take over at the next Update.
void Animation::AddClip(AnimationClip clip) {
    for (AnimationClip& c : m_lstClips) {
        if (c.strName == clip.strName) {
            c = std::move(clip);
            m_bBound = false;
            return;
        }
    }
    m_lstClips.push_back(std::move(clip));
    m_bBound = false;
}

bool Animation::HasClip(std::string_view strName) const {
    return std::any_of(m_lstClips.begin(), m_lstClips.end(), [&](const AnimationClip& c) { return c.strName == strName; });
}

bool Animation::Play(std::string_view strName) {
    for (size_t i = 0; i < m_lstClips.size(); ++i) {
        if (m_lstClips[i].strName != strName) continue;
        StartClip(i);
        // Recorded here rather than in StartClip, so automatic starts stay out of the played list.
        m_lstPlayed.push_back(m_strPlaying);
        return true;
    }
    return false;
}

void Animation::StartClip(size_t nClip) {
    m_nPlaying = static_cast<int>(nClip);
    m_strPlaying = m_lstClips[nClip].strName;
    m_fTime = 0;
    m_bBound = false;
}

void Animation::OnEnable() {
    if (playAutomatically && !m_lstClips.empty()) StartClip(0);
}

void Animation::Bind() {
    // Looked up once per start: the fields live in components of this object, which a pooled
    // effect keeps while it is hidden.
    m_lstBindings.clear();
    m_bBound = true;
    SceneObject* pObject = gameObject();
    const AnimationClip& clip = m_lstClips[static_cast<size_t>(m_nPlaying)];
    m_fClipLength = clip.fLength;
    m_bClipLoop = clip.bLoop;
    for (const AnimationClipCurve& c : clip.lstCurves) {
        Binding binding;
        binding.pKeys = c.curve.keys().data();
        binding.nKeys = static_cast<int32_t>(c.curve.keys().size());
        // The first component that has both the type name and the field wins. A curve without a
        // match keeps a null pField, which Apply skips.
        if (pObject != nullptr) {
            for (const auto& pComp : pObject->components()) {
                if (!pComp || pComp->IsDestroyed() || c.strComponent != pComp->TypeName()) continue;
                if (float* p = pComp->AnimatedFloat(c.strField)) {
                    binding.wpComponent = pComp;
                    binding.pComponent = pComp.get();
                    binding.pField = p;
                    break;
                }
            }
        }
        m_lstBindings.push_back(std::move(binding));
    }
}

void Animation::Update() {
    if (m_nPlaying < 0 || static_cast<size_t>(m_nPlaying) >= m_lstClips.size()) return;
    // Must come before the end test, which reads the length and loop flag that Bind caches.
    if (!m_bBound) Bind();
    m_fTime += Time::deltaTime();
    bool bEnded = false;
    // With length 2, a step from 1.9 to 2.1 wraps to about 0.1 when looping, otherwise stops at 2.
    // A length of 0 never ends.
    if (m_fClipLength > 0 && m_fTime > m_fClipLength) {
        if (m_bClipLoop) m_fTime = std::fmod(m_fTime, m_fClipLength);
        else {
            m_fTime = m_fClipLength;
            bEnded = true;
        }
    }
    // Applied before the clip is cleared, so an ending clip leaves its fields at their final
    // values.
    Apply();
    if (bEnded) {
        m_nPlaying = -1;
        m_strPlaying.clear();
    }
}

void Animation::Apply() {
    for (Binding& binding : m_lstBindings) {
        if (binding.pField == nullptr) continue;
        // Looked at, not held: nothing runs between this check and the write, and holding would
        // count the owner up and down (its counts are one more line) for every curve and frame.
        if (binding.wpComponent.expired() || binding.pComponent->IsDestroyed()) {
            // Drops this curve until the next Bind.
            binding.pField = nullptr;
            continue;
        }
        *binding.pField = AnimationCurve::Evaluate(binding.pKeys, static_cast<size_t>(binding.nKeys), m_fTime, binding.nSegment);
    }
}

}  // namespace Platform
