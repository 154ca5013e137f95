#include "platform/engine/Animation.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace Platform {

Animation::Animation(const Animation& other)
    : ComponentT<Animation>(other), playAutomatically(other.playAutomatically), m_lstClips(other.m_lstClips) {}

void Animation::AddClip(const std::string& strName) {
    if (HasClip(strName)) return;
    AnimationClip clip;
    clip.strName = strName;
    m_lstClips.push_back(std::move(clip));
}

void Animation::AddClip(AnimationClip clip) {
    for (AnimationClip& c : m_lstClips) {
        if (c.strName == clip.strName) {
            c = std::move(clip);
            return;
        }
    }
    m_lstClips.push_back(std::move(clip));
}

bool Animation::HasClip(std::string_view strName) const {
    return std::any_of(m_lstClips.begin(), m_lstClips.end(), [&](const AnimationClip& c) { return c.strName == strName; });
}

bool Animation::Play(std::string_view strName) {
    for (size_t i = 0; i < m_lstClips.size(); ++i) {
        if (m_lstClips[i].strName != strName) continue;
        StartClip(i);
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
    for (const AnimationClipCurve& c : m_lstClips[static_cast<size_t>(m_nPlaying)].lstCurves) {
        Binding binding;
        if (pObject != nullptr) {
            for (const auto& pComp : pObject->components()) {
                if (!pComp || pComp->IsDestroyed() || c.strComponent != pComp->TypeName()) continue;
                if (float* p = pComp->AnimatedFloat(c.strField)) {
                    binding.wpComponent = pComp;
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
    if (!m_bBound) Bind();
    const AnimationClip& clip = m_lstClips[static_cast<size_t>(m_nPlaying)];
    m_fTime += Time::deltaTime();
    bool bEnded = false;
    if (clip.fLength > 0 && m_fTime > clip.fLength) {
        if (clip.bLoop) m_fTime = std::fmod(m_fTime, clip.fLength);
        else {
            m_fTime = clip.fLength;
            bEnded = true;
        }
    }
    Apply();
    if (bEnded) {
        m_nPlaying = -1;
        m_strPlaying.clear();
    }
}

void Animation::Apply() {
    const AnimationClip& clip = m_lstClips[static_cast<size_t>(m_nPlaying)];
    for (size_t i = 0; i < m_lstBindings.size() && i < clip.lstCurves.size(); ++i) {
        Binding& binding = m_lstBindings[i];
        if (binding.pField == nullptr) continue;
        const auto pComp = binding.wpComponent.lock();
        if (!pComp || pComp->IsDestroyed()) {
            binding.pField = nullptr;
            continue;
        }
        *binding.pField = clip.lstCurves[i].curve.Evaluate(m_fTime);
    }
}

}  // namespace Platform
