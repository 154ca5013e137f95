#pragma once
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/Animator.h"
#include "platform/engine/Color.h"
#include "platform/engine/Component.h"
#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector2.h"
#include "platform/engine/Vector3.h"

namespace Platform {
class Animator;
class Material;
class Renderer;
class SceneObject;
class Transform;
}  // namespace Platform

namespace Engine {

// Small components that effect and character assets carry to animate their look: texture
// scrolling, colour and alpha curves, facing the camera, an effect on entering an animation
// state, a camera shake from an animation event. Each works on its own object's renderer and
// material instance and changes nothing without them. The engine calls them on the main thread.
//
// The values named Now* are written by the engine's animation curves; the editor-set values are
// plain public fields. The "last applied" values start at NaN, which equals nothing: a curve that
// starts at 0 is applied on its first frame (a fresh alpha of 0 must hide the effect at once).

// The colour property the colour components drive: "_TintColor", else "_Color"; 0 for none.
int FxColorPropertyOf(const Platform::Material* pMaterial);

// Registers the factories that make these components (and the state behaviour) from the records
// of effect and character assets, with their editor fields. Once per process.
void RegisterFxBehaviours();

// Scrolls the main texture by a constant speed; the link beams set its tiling.
class UVAnimation : public Platform::ComponentT<UVAnimation> {
public:
    float xspeed = 0, yspeed = 0;  // offset per second
    void SetTiling(const Platform::Vector2& newTiling);
    const Platform::Vector2& Offset() const { return m_offset; }
    const char* TypeName() const override { return "UVAnimation"; }
    static std::shared_ptr<Platform::Component> FromRecord(const std::string& strJson);

protected:
    void Awake() override;
    void Start() override { m_offset = Platform::Vector2(0, 0); }
    void Update() override;

private:
    Platform::Vector2 m_offset{0, 0};    // accumulated, not wrapped
    Platform::Material* mat = nullptr;   // the renderer's own material; our object owns it
};

// Scrolls the main texture from a default placement, wrapping the offset into (-1, 1].
class UVAnimationAdvance : public Platform::ComponentT<UVAnimationAdvance> {
public:
    Platform::Vector2 uvDefaultTiling{1, 1};
    Platform::Vector2 uvDefaultOffset{0, 0};
    Platform::Vector2 uvOffsetSpeed{0, 0};  // offset per second
    Platform::Color matDefaultColor = Platform::Color::white;
    const Platform::Vector2& Offset() const { return m_offset; }
    const char* TypeName() const override { return "UVAnimationAdvance"; }
    static std::shared_ptr<Platform::Component> FromRecord(const std::string& strJson);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    Platform::Renderer* _renderer = nullptr;
    Platform::Material* _mat = nullptr;
    Platform::Vector2 m_offset{0, 0}, m_tiling{1, 1};
};

// Places the main texture where the curves say, when they change.
class UVAnimationController : public Platform::ComponentT<UVAnimationController> {
public:
    float NowU_Value = 0, NowV_Value = 0;
    const char* TypeName() const override { return "UVAnimationController"; }
    float* AnimatedFloat(std::string_view strField) override;
    static std::shared_ptr<Platform::Component> FromRecord(const std::string& strJson);

protected:
    void Awake() override;
    void Update() override;

private:
    float prevUValue = std::numeric_limits<float>::quiet_NaN();
    float prevVValue = std::numeric_limits<float>::quiet_NaN();
    Platform::Material* myMaterial = nullptr;
};

// Sets the colour property's alpha from the curve, when it changes.
class AlphaAnimationController : public Platform::ComponentT<AlphaAnimationController> {
public:
    float NowAlphaValue = 0;
    int materialIndex = 0;  // which of the renderer's materials; 0 or less: the first
    const char* TypeName() const override { return "AlphaAnimationController"; }
    float* AnimatedFloat(std::string_view strField) override;
    static std::shared_ptr<Platform::Component> FromRecord(const std::string& strJson);

protected:
    void Awake() override;
    void Update() override;

private:
    float prevCurveValue = std::numeric_limits<float>::quiet_NaN();
    Platform::Material* myMaterial = nullptr;
};

// Sets the alpha of the object's interface image from the curve, when it changes.
class UIAlphaAnimationController : public Platform::ComponentT<UIAlphaAnimationController> {
public:
    float NowAlphaValue = 0;
    const char* TypeName() const override { return "UIAlphaAnimationController"; }
    float* AnimatedFloat(std::string_view strField) override;
    static std::shared_ptr<Platform::Component> FromRecord(const std::string& strJson);

protected:
    void Awake() override;
    void Update() override;

private:
    float prevCurveValue = std::numeric_limits<float>::quiet_NaN();
    // Weak: the image is a component of its own and may be removed before this one.
    std::weak_ptr<Platform::Component> image;
};

// Sets the colour property from the curve; a re-enabled (pooled) object starts again from the
// colour the material had at creation.
class ColorAnimationController : public Platform::ComponentT<ColorAnimationController> {
public:
    Platform::Color NowColorValue = Platform::Color::white;
    const Platform::Color& InitColor() const { return InitColorValue; }
    const char* TypeName() const override { return "ColorAnimationController"; }
    float* AnimatedFloat(std::string_view strField) override;  // "NowColorValue.r" .. ".a"
    static std::shared_ptr<Platform::Component> FromRecord(const std::string& strJson);

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    void SetColor(const Platform::Color& color);
    Platform::Color PrevColorValue = Platform::Color::white;
    Platform::Color InitColorValue = Platform::Color::white;
    Platform::Material* mat = nullptr;
};

// Turns its object towards the main camera.
class Billboard : public Platform::ComponentT<Billboard> {
public:
    enum BILLBOARD_TYPE { BILLBOARD_VERTICAL = 0, BILLBOARD_HORIZONTAL = 1, BILLBOARD_NORM = 2 };
    int type = BILLBOARD_VERTICAL;
    const char* TypeName() const override { return "Billboard"; }
    static std::shared_ptr<Platform::Component> FromRecord(const std::string& strJson);

protected:
    void Start() override;
    void Update() override;

private:
    std::weak_ptr<Platform::Component> mainCam;  // the main camera taken before the first frame
    // The turn worked out last and what it came from: an effect that keeps its place before the
    // camera (on a pawn the camera follows) turns the same each frame, without the angles' maths.
    Platform::Vector3 m_lastToCamera{0, 0, 0};
    Platform::Quaternion m_lastRotation;
    int m_nLastType = -1;  // type of m_lastRotation; -1: none worked out yet
};

// Attached to an animation state: entering it starts the skill effect SkillEffectID on the
// animated object, following the row's Bone below it.
class AnimatorStateBehaviour : public Platform::StateMachineBehaviour {
public:
    int SkillEffectID = 0;
    void OnStateEnter(Platform::Animator* pAnimator) override;
    std::shared_ptr<Platform::StateMachineBehaviour> Clone() const override { return std::make_shared<AnimatorStateBehaviour>(*this); }
    const char* TypeName() const override { return "AnimatorStateBehaviour"; }
    static std::shared_ptr<Platform::StateMachineBehaviour> FromRecord(const std::string& strJson);
    // The effect of the row at the object (or its Bone), spawned without substitution; null
    // when the row is missing or no battle world exists.
    static class FollowFxActor* PlaySkillEffect(Platform::SceneObject* pObject, int nSkillEffectID);
};

// Receives animation events that carry a camera-shake id; only the local player's shake.
class AnimEventCaller : public Platform::ComponentT<AnimEventCaller> {
public:
    void CameraShake(int nId);
    const char* TypeName() const override { return "AnimEventCaller"; }
    void ReceiveAnimationEvent(const Platform::AnimationEvent& event) override;  // "CameraShake"
};

}  // namespace Engine
