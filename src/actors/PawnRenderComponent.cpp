#include "actors/PawnRenderComponent.h"

#include "core/RunReport.h"
#include "platform/engine/Mathf.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Time.h"
#include "platform/engine/Vector4.h"

namespace Engine {

namespace {
constexpr const char* kTintColor = "_TintColor";
constexpr int kQueueOpaque = 2000;       // the engine's geometry queue
constexpr int kQueueTransparent = 3000;  // its transparent queue
}  // namespace

const ColorKeyFrame PawnRenderComponent::hitSequence[6] = {
    {0.f, {0.f, 0.f, 0.f, 1.f}},        {0.05f, {0.7f, 0.7f, 0.7f, 1.f}}, {0.1f, {0.85f, 0.85f, 0.85f, 1.f}},
    {0.15f, {0.8f, 0.4f, 0.4f, 1.f}},   {0.2f, {0.8f, 0.f, 0.f, 1.f}},    {0.25f, {0.f, 0.f, 0.f, 1.f}},
};
const Platform::Color PawnRenderComponent::s_hitRed{0.6f, 0.f, 0.f, 1.f};

PawnRenderComponent::PawnRenderComponent(Platform::Renderer* pRenderer) : RenderComponent(pRenderer) {}

void PawnRenderComponent::SetRenderer(Platform::Renderer* pRenderer) {
    const bool bChanged = pRenderer != GetRenderer();
    RenderComponent::SetRenderer(pRenderer);
    if (bChanged) ResetMaterialState();
}

void PawnRenderComponent::ResetMaterialState() {
    // The material, its initial tint and the mode we applied all belonged to the old model's
    // renderer; keeping them would tint a material nobody draws and skip the new one's mode.
    m_pMat = nullptr;
    m_wpMat.reset();
    m_bTintColorInit = false;
    m_tintColorInit = Platform::Color(0, 0, 0, 1);
    m_rType = RenderType::NORMAL;
}

static Platform::Material* LiveMaterial(Platform::Material* pMat, const std::weak_ptr<Platform::Material>& wp) {
    return (pMat != nullptr && !wp.expired()) ? pMat : nullptr;
}

Platform::Material* PawnRenderComponent::Mat() {
    if (LiveMaterial(m_pMat, m_wpMat) == nullptr) {
        m_pMat = nullptr;
        if (Platform::Renderer* pRen = GetRenderer()) {
            m_pMat = pRen->material();
            m_wpMat = pRen->sharedMaterial();
        }
    }
    if (!m_bTintColorInit) {
        if (m_pMat != nullptr && m_pMat->HasProperty(kTintColor)) m_tintColorInit = m_pMat->GetColor(kTintColor);
        m_bTintColorInit = true;
    }
    return m_pMat;
}

void PawnRenderComponent::SetRenderType(RenderType eType) {
    // Asked every frame, nearly always for the mode it has: a held material's life is looked at
    // (which reads the material's own memory) only when the mode changes and it is used.
    if (m_pMat == nullptr || (eType != m_rType && LiveMaterial(m_pMat, m_wpMat) == nullptr)) {
        m_pMat = nullptr;
        if (Platform::Renderer* pRen = GetRenderer()) {
            m_pMat = pRen->material();
            m_wpMat = pRen->sharedMaterial();
        }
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
    m_pMat->SetColor("_Color", mode.color);
    m_pMat->SetFloat("_SrcBlend", mode.fSrc);
    m_pMat->SetFloat("_DstBlend", mode.fDst);
    m_pMat->SetFloat("_ZWrite", mode.fZWrite);
}

void PawnRenderComponent::Tick(float fDeltaSeconds) {
    RenderComponent::Tick(fDeltaSeconds);
    TickByHitSequence(fDeltaSeconds);
    TickByHitShakeEffect(fDeltaSeconds);
    TickByHitRed(fDeltaSeconds);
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
        pMat->SetColor(kTintColor, m_tintColorInit);
        return;
    }
    if (nKey == 0) return;  // cannot happen: key 0 is at 0 and hitTime is not negative
    const ColorKeyFrame& a = hitSequence[nKey - 1];
    const ColorKeyFrame& b = hitSequence[nKey];
    const float fT = Platform::Mathf::Clamp01((m_fHitTime - a.time) / (b.time - a.time));
    pMat->SetColor(kTintColor, Platform::Color::Lerp(a.color, b.color, fT));
}

void PawnRenderComponent::TriggerShakeEffect(const Platform::Vector3& dir) {
    Platform::Material* pMat = Mat();
    if (pMat == nullptr) return;
    pMat->EnableKeyword("WAVE");
    static RunReport::Counter s_counted("hit wave started");
    s_counted.Count();
    m_fShakeScale = 0.15f;
    pMat->SetFloat("_Scale", 0.15f);
    pMat->SetVector("_Dir", Platform::Vector4(dir.x, dir.y, dir.z, 0));
    m_bShakeScaleing = true;
}

void PawnRenderComponent::TickByHitShakeEffect(float fDeltaSeconds) {
    if (!m_bShakeScaleing) return;
    Platform::Material* pMat = Mat();
    if (pMat == nullptr) return;
    m_fShakeScale -= 0.3f * fDeltaSeconds;
    if (m_fShakeScale > 0) {
        pMat->SetFloat("_Scale", m_fShakeScale);
    } else {
        pMat->DisableKeyword("WAVE");
        m_bShakeScaleing = false;
    }
}

void PawnRenderComponent::TriggerHitRed(float fTime) {
    if (fTime == 0 || m_fTimeRedTotal != 0) return;
    Platform::Material* pMat = Mat();
    if (pMat == nullptr || !pMat->HasProperty(kTintColor)) return;
    const float fAlpha = pMat->GetColor(kTintColor).a;
    m_fTimeRedBegin = Platform::Time::unscaledTime();
    m_fTimeRedTotal = fTime;
    m_colorRedBegin = Platform::Color(s_hitRed.r, s_hitRed.g, s_hitRed.b, fAlpha);
    m_colorRedEnd = Platform::Color(m_tintColorInit.r, m_tintColorInit.g, m_tintColorInit.b, fAlpha);
    pMat->SetColor(kTintColor, m_colorRedBegin);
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
        pMat->SetColor(kTintColor, m_colorRedEnd);
    } else if (fElapsed >= s_hitRedTime) {
        const float fT = (fElapsed - s_hitRedTime) / (m_fTimeRedTotal - s_hitRedTime);
        pMat->SetColor(kTintColor, Platform::Color::Lerp(m_colorRedBegin, m_colorRedEnd, fT));
    }
}

void PawnRenderComponent::Dispose() {
    Platform::Material* pMat = Mat();
    if (pMat != nullptr && pMat->HasProperty(kTintColor)) pMat->SetColor(kTintColor, m_tintColorInit);
    m_pMat = nullptr;
    m_wpMat.reset();
    RenderComponent::Dispose();
}

}  // namespace Engine
