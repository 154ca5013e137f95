#pragma once
#include <memory>

#include "actors/ActorType.h"
#include "actors/GameActor.h"
#include "platform/engine/Color.h"

namespace Platform { class Material; }

namespace Engine {

// Which ready skills the skill-readiness ring under a player's feet marks: bit 0 the hero skill,
// bit 1 the mount's big skill.
enum class SkillFootIndicatorType : int {
    SKILLFOOTINDICATOR_NONE = 0,
    SKILLFOOTINDICATOR_HERO = 1,
    SKILLFOOTINDICATOR_MORVANE = 2,
    SKILLFOOTINDICATOR_ALL = 3,
};

// The ring under a participant's feet: its colour tells the local player whose body it is (own,
// team mate, enemy) and how visible; it also grows at the revival point before a respawn. A
// colour asked for before the model exists waits for it (only the latest). Survives a pause.
// The world owns it; its pawn spawns and destroys it. Main thread only.
class PlayerIndicator : public GameActor {
public:
    bool ShouldDestroyWhenPaused() const override { return false; }
    void SetSceneObject(Platform::SceneObject* pObject) override;
    void Destroyed() override;

    // Writes the colour only when the material's differs. The colour last written (or found) is
    // remembered: asked again for it, as the pawn does every frame, the material is not read.
    void SetColor(int nameID, const Platform::Color& color);
    void SetTintColor(const Platform::Color& color);
    void SetOnlyColor(const Platform::Color& color);
    // True when the material holds the colour now; false while it waits for the model.
    bool SetColorWithPlayerIndicator(PlayerCamp camp, RenderType renderType);
    // The actor told when the colour the material holds is no longer known (a new model, the end
    // of this life), so that it may keep what it last asked for instead of asking every frame.
    void SetColorOwner(Actor* pOwner) { m_colorOwner = ActorHandle(pOwner); }
    // The ring colour for a camp seen with a render type.
    static Platform::Color ColorFor(PlayerCamp camp, RenderType renderType);

    Platform::Material* GetMaterial() const;  // null until the first colour found one

private:
    void ForgetKnownColor();

    std::weak_ptr<Platform::Material> m_wpMaterial;  // the renderer owns the instance
    Platform::Material* m_pMaterial = nullptr;        // valid while m_wpMaterial is
    bool m_bNoRenderer = false;  // the model was searched and has none: not searched every frame again
    bool bInitColor = false;                          // a colour waits for the model
    Platform::Color colorInit;
    int nameIDInit = 0;
    // What the material holds since the last write or look, so that the frame's unchanged colour
    // costs no trip to the material; forgotten with the model and at the end of the life.
    bool m_bColorKnown = false;
    int m_nKnownNameID = 0;
    Platform::Color m_knownColor;
    ActorHandle m_colorOwner;  // the pawn under which we stand (not owned)
};

}  // namespace Engine
