#pragma once
#include <memory>

#include "actors/RenderComponent.h"
#include "platform/engine/Color.h"
#include "platform/engine/Vector3.h"

namespace Platform { class Material; }

namespace Engine {

// One key of the hit flash: seconds since the flash started and the tint at that moment.
struct ColorKeyFrame {
    float time;
    Platform::Color color;
};

// A pawn's material driver: render modes (opaque, half transparent, invisible) and three short
// hit effects on the character shader: the flash through hitSequence (frame time), the vertex
// wave (frame time) and the red tint that fades back (unscaled time). Owned by its pawn.
class PawnRenderComponent : public RenderComponent {
public:
    static const ColorKeyFrame hitSequence[6];
    static const Platform::Color s_hitRed;  // (0.6, 0, 0, 1)
    static constexpr float s_hitRedTime = 0.1f;  // seconds the full red is held

    explicit PawnRenderComponent(Platform::Renderer* pRenderer);

    // The renderer's own material instance, taken with the renderer (again on use once that one
    // is gone); the first call also reads the initial "_TintColor".
    Platform::Material* Mat();
    // A new model: what we cached from the old renderer's material no longer applies.
    void SetRenderer(Platform::Renderer* pRenderer) override;
    void SetRenderType(RenderType eType) override;
    void Tick(float fDeltaSeconds) override;  // flash, wave, red, in this order; nothing while none runs
    void Dispose() override;                  // gives the material its initial tint back

    void TriggerHitSequence() {
        m_fHitTime = 0;
        m_nFrameFlags |= kEffectRunning;
    }
    void TriggerShakeEffect(const Platform::Vector3& dir);
    void TriggerHitRed(float fTime);
    void TickByHitSequence(float fDeltaSeconds);
    void TickByHitShakeEffect(float fDeltaSeconds);
    void TickByHitRed(float fDeltaSeconds);

    // -- state, for tests --
    float HitTime() const { return m_fHitTime; }
    bool IsShaking() const { return m_bShakeScaleing; }
    float ShakeScale() const { return m_fShakeScale; }
    float RedTotal() const { return m_fTimeRedTotal; }
    const Platform::Color& TintColorInit() const { return m_tintColorInit; }

private:
    // m_nFrameFlags: what the frame's calls may skip on.
    static constexpr uint8_t kMatHeld = 1;        // m_pMat is set (its life is looked at on use)
    static constexpr uint8_t kEffectRunning = 2;  // a flash, wave or red may run: Tick has work
    void ResetMaterialState();
    // The frame's calls past their quick answers, kept out of line so that the quick answers
    // save and restore nothing.
    [[gnu::noinline]] void ApplyRenderType(RenderType eType);
    [[gnu::noinline]] void TickEffects(float fDeltaSeconds);
    void HoldMat(Platform::Material* pMat);  // m_pMat and kMatHeld together
    void TakeMaterial();  // the renderer's instance (made now if not yet), when there is a renderer
    void NoteEffects();  // kEffectRunning from the three effects' own state

    Platform::Material* m_pMat = nullptr;        // valid while m_wpMat is
    float m_fHitTime = -1;                       // seconds into the flash; negative: none
    float m_fTimeRedTotal = 0;                   // seconds; 0 while no red runs
    bool m_bShakeScaleing = false;
    bool m_bTintColorInit = false;
    std::weak_ptr<Platform::Material> m_wpMat;  // the renderer owns the instance
    Platform::Color m_tintColorInit{0, 0, 0, 1};
    float m_fShakeScale = 0.15f;
    Platform::Color m_colorRedBegin;
    Platform::Color m_colorRedEnd;
    float m_fTimeRedBegin = 0;                   // unscaled seconds
};

}  // namespace Engine
