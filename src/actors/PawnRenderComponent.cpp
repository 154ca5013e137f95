#include "actors/PawnRenderComponent.h"

#include "core/RunReport.h"
#include "platform/engine/Mathf.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Time.h"
#include "platform/engine/Vector4.h"

namespace Engine {

namespace {
// The shader properties by id, resolved once: a flash or a red tint sets one every frame.
struct Ids {
    int nTintColor = Platform::Shader::PropertyToID("_TintColor");
    int nColor = Platform::Shader::PropertyToID("_Color");
    int nSrcBlend = Platform::Shader::PropertyToID("_SrcBlend");
    int nDstBlend = Platform::Shader::PropertyToID("_DstBlend");
    int nZWrite = Platform::Shader::PropertyToID("_ZWrite");
    int nScale = Platform::Shader::PropertyToID("_Scale");
    int nDir = Platform::Shader::PropertyToID("_Dir");
};
const Ids& PropertyIds() {
    static const Ids s_ids;
    return s_ids;
}
constexpr int kQueueOpaque = 2000;       // the engine's geometry queue
constexpr int kQueueTransparent = 3000;  // its transparent queue
}  // namespace

const ColorKeyFrame PawnRenderComponent::hitSequence[6] = {
    {0.f, {0.f, 0.f, 0.f, 1.f}},        {0.05f, {0.7f, 0.7f, 0.7f, 1.f}}, {0.1f, {0.85f, 0.85f, 0.85f, 1.f}},
    {0.15f, {0.8f, 0.4f, 0.4f, 1.f}},   {0.2f, {0.8f, 0.f, 0.f, 1.f}},    {0.25f, {0.f, 0.f, 0.f, 1.f}},
};
const Platform::Color PawnRenderComponent::s_hitRed{0.6f, 0.f, 0.f, 1.f};

PawnRenderComponent::PawnRenderComponent(Platform::Renderer* pRenderer) : RenderComponent(pRenderer) { TakeMaterial(); }

void PawnRenderComponent::SetRenderer(Platform::Renderer* pRenderer) {
    const bool bChanged = pRenderer != GetRenderer();
    RenderComponent::SetRenderer(pRenderer);
    if (bChanged) {
        ResetMaterialState();
        TakeMaterial();
    }
}

void PawnRenderComponent::TakeMaterial() {
    // The renderer's own instance is made when the model is set up rather than on the first
    // frame that asks for a mode: a pawn built with the world, or kept in a pool with its model,
    // then has it before any battle frame runs. It is the same instance the first mode would
    // have made, so what a mode shows does not change.
    if (Platform::Renderer* pRen = GetRenderer()) {
        HoldMat(pRen->material());
        m_wpMat = pRen->sharedMaterial();
        // What the modes and the hit effects set (the blend floats, the wave's scale; the
        // colour, the tint, the wave's direction; the wave's keyword), whatever the shared
        // material came with: its room is taken with the material.
        if (m_pMat != nullptr) m_pMat->ReserveRoom(4, 3, 1);
    }
}

void PawnRenderComponent::ResetMaterialState() {
    // The material, its initial tint and the mode we applied all belonged to the old model's
    // renderer; keeping them would tint a material nobody draws and skip the new one's mode.
    HoldMat(nullptr);
    m_wpMat.reset();
    m_bTintColorInit = false;
    m_tintColorInit = Platform::Color(0, 0, 0, 1);
    m_rType = RenderType::NORMAL;
}

static Platform::Material* LiveMaterial(Platform::Material* pMat, const std::weak_ptr<Platform::Material>& wp) {
    return (pMat != nullptr && !wp.expired()) ? pMat : nullptr;
}

void PawnRenderComponent::HoldMat(Platform::Material* pMat) {
    m_pMat = pMat;
    if (pMat != nullptr) m_nFrameFlags |= kMatHeld;
    else m_nFrameFlags &= static_cast<uint8_t>(~kMatHeld);
}

void PawnRenderComponent::NoteEffects() {
    if (m_fHitTime >= 0 || m_bShakeScaleing || m_fTimeRedTotal != 0) m_nFrameFlags |= kEffectRunning;
    else m_nFrameFlags &= static_cast<uint8_t>(~kEffectRunning);
}

Platform::Material* PawnRenderComponent::Mat() {
    if (LiveMaterial(m_pMat, m_wpMat) == nullptr) {
        HoldMat(nullptr);
        TakeMaterial();
    }
    if (!m_bTintColorInit) {
        if (m_pMat != nullptr && m_pMat->HasProperty(PropertyIds().nTintColor)) m_tintColorInit = m_pMat->GetColor(PropertyIds().nTintColor);
        m_bTintColorInit = true;
    }
    return m_pMat;
}

void PawnRenderComponent::SetRenderType(RenderType eType) {
    // Asked every frame, nearly always for the mode it has: that answer reads the object's first
    // bytes alone. A held material's life is looked at (which reads the material's own memory)
    // only when the mode changes and it is used.
    if (eType == m_rType && (m_nFrameFlags & kMatHeld) != 0) return;
    ApplyRenderType(eType);
}

void PawnRenderComponent::ApplyRenderType(RenderType eType) {
    if (m_pMat == nullptr || (eType != m_rType && LiveMaterial(m_pMat, m_wpMat) == nullptr)) {
        HoldMat(nullptr);
        TakeMaterial();
    }
    if (eType == m_rType) return;
    m_rType = eType;
    if (m_pMat == nullptr) return;
    struct Mode { int nQueue; Platform::Color color; float fSrc, fDst, fZWrite; };
    static const Mode kModes[] = {
        {kQueueOpaque, {1, 1, 1, 1}, 1, 0, 1},                  // NORMAL
        {kQueueTransparent, {0.5f, 0.5f, 0.5f, 0.5f}, 5, 10, 0},  // TRANSPARENT
        {kQueueTransparent, {0, 0, 0, 0}, 5, 10, 0},              // HIDE
    };
    const int nIndex = static_cast<int>(eType);
    if (nIndex < 0 || nIndex > 2) return;
    const Mode& mode = kModes[nIndex];
    static RunReport::Counter s_counted("render mode changed");
    s_counted.Count();
    m_pMat->SetRenderQueue(mode.nQueue);
    m_pMat->SetColor(PropertyIds().nColor, mode.color);
    m_pMat->SetFloat(PropertyIds().nSrcBlend, mode.fSrc);
    m_pMat->SetFloat(PropertyIds().nDstBlend, mode.fDst);
    m_pMat->SetFloat(PropertyIds().nZWrite, mode.fZWrite);
}

void PawnRenderComponent::Tick(float fDeltaSeconds) {
    RenderComponent::Tick(fDeltaSeconds);
    // Each effect ticks only while it runs; with none running a tick reads nothing past the
    // object's first bytes.
    if ((m_nFrameFlags & kEffectRunning) != 0) TickEffects(fDeltaSeconds);
}

void PawnRenderComponent::TickEffects(float fDeltaSeconds) {
    TickByHitSequence(fDeltaSeconds);
    TickByHitShakeEffect(fDeltaSeconds);
    TickByHitRed(fDeltaSeconds);
    NoteEffects();
}

void PawnRenderComponent::TickByHitSequence(float fDeltaSeconds) {
    if (m_fHitTime < 0) return;
    Platform::Material* pMat = Mat();
    if (pMat == nullptr) return;
    static RunReport::Counter s_flash("hit flash started");
    if (m_fHitTime == 0) s_flash.Count();
    m_fHitTime += fDeltaSeconds;
    int nKey = -1;
    for (int i = 0; i < 6; ++i) {
        if (hitSequence[i].time > m_fHitTime) {
            nKey = i;
            break;
        }
    }
    if (nKey < 0) {
        m_fHitTime = -1;
        pMat->SetColor(PropertyIds().nTintColor, m_tintColorInit);
        return;
    }
    if (nKey == 0) return;  // cannot happen: key 0 is at 0 and hitTime is not negative
    const ColorKeyFrame& a = hitSequence[nKey - 1];
    const ColorKeyFrame& b = hitSequence[nKey];
    const float fT = Platform::Mathf::Clamp01((m_fHitTime - a.time) / (b.time - a.time));
    pMat->SetColor(PropertyIds().nTintColor, Platform::Color::Lerp(a.color, b.color, fT));
}

void PawnRenderComponent::TriggerShakeEffect(const Platform::Vector3& dir) {
    Platform::Material* pMat = Mat();
    if (pMat == nullptr) return;
    pMat->EnableKeyword("WAVE");
    static RunReport::Counter s_counted("hit wave started");
    s_counted.Count();
    m_fShakeScale = 0.15f;
    pMat->SetFloat(PropertyIds().nScale, 0.15f);
    pMat->SetVector(PropertyIds().nDir, Platform::Vector4(dir.x, dir.y, dir.z, 0));
    m_bShakeScaleing = true;
    m_nFrameFlags |= kEffectRunning;
}

void PawnRenderComponent::TickByHitShakeEffect(float fDeltaSeconds) {
    if (!m_bShakeScaleing) return;
    Platform::Material* pMat = Mat();
    if (pMat == nullptr) return;
    m_fShakeScale -= 0.3f * fDeltaSeconds;
    if (m_fShakeScale > 0) {
        pMat->SetFloat(PropertyIds().nScale, m_fShakeScale);
    } else {
        pMat->DisableKeyword("WAVE");
        m_bShakeScaleing = false;
    }
}

void PawnRenderComponent::TriggerHitRed(float fTime) {
    if (fTime == 0 || m_fTimeRedTotal != 0) return;
    Platform::Material* pMat = Mat();
    if (pMat == nullptr || !pMat->HasProperty(PropertyIds().nTintColor)) return;
    const float fAlpha = pMat->GetColor(PropertyIds().nTintColor).a;
    m_fTimeRedBegin = Platform::Time::unscaledTime();
    m_fTimeRedTotal = fTime;
    m_nFrameFlags |= kEffectRunning;
    m_colorRedBegin = Platform::Color(s_hitRed.r, s_hitRed.g, s_hitRed.b, fAlpha);
    m_colorRedEnd = Platform::Color(m_tintColorInit.r, m_tintColorInit.g, m_tintColorInit.b, fAlpha);
    pMat->SetColor(PropertyIds().nTintColor, m_colorRedBegin);
    static RunReport::Counter s_counted("hit red tint started");
    s_counted.Count();
}

void PawnRenderComponent::TickByHitRed(float /*fDeltaSeconds*/) {
    if (m_fTimeRedTotal == 0) return;
    Platform::Material* pMat = Mat();
    if (pMat == nullptr) return;
    const float fElapsed = Platform::Time::unscaledTime() - m_fTimeRedBegin;
    if (fElapsed >= m_fTimeRedTotal || m_fTimeRedTotal <= 0) {
        m_fTimeRedTotal = 0;
        pMat->SetColor(PropertyIds().nTintColor, m_colorRedEnd);
    } else if (fElapsed >= s_hitRedTime) {
        const float fT = (fElapsed - s_hitRedTime) / (m_fTimeRedTotal - s_hitRedTime);
        pMat->SetColor(PropertyIds().nTintColor, Platform::Color::Lerp(m_colorRedBegin, m_colorRedEnd, fT));
    }
}

void PawnRenderComponent::Dispose() {
    Platform::Material* pMat = Mat();
    if (pMat != nullptr && pMat->HasProperty(PropertyIds().nTintColor)) pMat->SetColor(PropertyIds().nTintColor, m_tintColorInit);
    HoldMat(nullptr);
    m_wpMat.reset();
    RenderComponent::Dispose();
}

}  // namespace Engine
