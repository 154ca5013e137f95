/*
 * Gives effect prefabs their moving parts: scrolling textures, animated alpha and colour, facing
 * the camera, and two links from animation to the game. RegisterFxBehaviours ties type names to
 * the factories, which build a component from its JSON record. AnimatedFloat hands out pointers to
 * fields by name; the Update methods compare these fields with the last applied value and touch
 * the material or image on a change. AnimatorStateBehaviour spawns a skill effect when a state is
 * entered, and AnimEventCaller turns an animation event into a camera shake.
 */
#include "actors/FxBehaviours.h"

#include <string>

#include "actors/FollowFxActor.h"
#include "actors/PlayerController.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigSkilleffects.h"
#include "core/RunReport.h"
#include "util/ConstDefine.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/engine/UIImage.h"
#include "util/Utils.h"
#include "world/World.h"

#include "platform/engine/Asset.h"
#include "platform/engine/RecordReader.h"

namespace Engine {

namespace {
// Looks at the component's own object, not at its children as FxActor::CachedMaterial does. Null
// without an object or a renderer, so callers test the result before writing.
Platform::Material* OwnMaterial(Platform::Component& self) {
    Platform::SceneObject* pObject = self.gameObject();
    auto* pRenderer = pObject ? pObject->GetComponent<Platform::Renderer>() : nullptr;
    return pRenderer ? pRenderer->material() : nullptr;
}

// != that also tells NaN (never applied) from every value.
bool Differs(float a, float b) { return !(a == b); }

// The total, and the same by type, so that a run's report shows which behaviours ran. Every
// behaviour ticks every frame: each type's counter is a static of its own Update (named by its
// literal, "effect component ticked " and the type's name), so a tick finds its slot at once.
constinit RunReport::Counter g_ticked("effect component ticked");  // at namespace scope: the count inlines
inline void CountTick(RunReport::Counter& typed) {
    g_ticked.Count();
    typed.Count();
}

// A component of type T with the editor fields fill reads from the record (which comes from a
// bundle: an unfit field keeps its default, with a line naming it).
template <class T, class Fill>
std::shared_ptr<T> FromJson(const std::string& strJson, const char* szType, Fill fill) {
    auto p = std::make_shared<T>();
    Platform::RecordReader r(strJson, szType);
    fill(r, *p);
    return p;
}
using Reader = Platform::RecordReader;
}  // namespace

// Later calls return at once, so it may be called from more than one place. The strings are the
// type names the records use: changing one here cuts the link to existing records.
void RegisterFxBehaviours() {
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    Platform::ComponentRegistry::Register("UVAnimation", &UVAnimation::FromRecord);
    Platform::ComponentRegistry::Register("UVAnimationAdvance", &UVAnimationAdvance::FromRecord);
    Platform::ComponentRegistry::Register("UVAnimationController", &UVAnimationController::FromRecord);
    Platform::ComponentRegistry::Register("AlphaAnimationController", &AlphaAnimationController::FromRecord);
    Platform::ComponentRegistry::Register("UIAlphaAnimationController", &UIAlphaAnimationController::FromRecord);
    Platform::ComponentRegistry::Register("ColorAnimationController", &ColorAnimationController::FromRecord);
    Platform::ComponentRegistry::Register("Billboard", &Billboard::FromRecord);
    // This type has no editor fields, so the record's text is ignored.
    Platform::ComponentRegistry::Register("AnimEventCaller", [](const std::string&) { return std::make_shared<AnimEventCaller>(); });
    // Registered through a separate call because it is a StateMachineBehaviour, not a Component.
    Platform::ComponentRegistry::RegisterStateBehaviour("AnimatorStateBehaviour", &AnimatorStateBehaviour::FromRecord);
}

std::shared_ptr<Platform::Component> UVAnimation::FromRecord(const std::string& strJson) {
    return FromJson<UVAnimation>(strJson, "UVAnimation", [](Reader& r, UVAnimation& c) {
        // The field's present value is passed as the fallback, so a default has one home, the
        // class itself. The other factories follow the same pattern.
        c.xspeed = r.Float("xspeed", c.xspeed);
        c.yspeed = r.Float("yspeed", c.yspeed);
    });
}

std::shared_ptr<Platform::Component> UVAnimationAdvance::FromRecord(const std::string& strJson) {
    return FromJson<UVAnimationAdvance>(strJson, "UVAnimationAdvance", [](Reader& r, UVAnimationAdvance& c) {
        r.Read("uvDefaultTiling", c.uvDefaultTiling);
        r.Read("uvDefaultOffset", c.uvDefaultOffset);
        r.Read("uvOffsetSpeed", c.uvOffsetSpeed);
        r.Read("matDefaultColor", c.matDefaultColor);
    });
}

std::shared_ptr<Platform::Component> UVAnimationController::FromRecord(const std::string& strJson) {
    return FromJson<UVAnimationController>(strJson, "UVAnimationController", [](Reader& r, UVAnimationController& c) {
        c.NowU_Value = r.Float("NowU_Value", c.NowU_Value);
        c.NowV_Value = r.Float("NowV_Value", c.NowV_Value);
    });
}

std::shared_ptr<Platform::Component> AlphaAnimationController::FromRecord(const std::string& strJson) {
    return FromJson<AlphaAnimationController>(strJson, "AlphaAnimationController", [](Reader& r, AlphaAnimationController& c) {
        c.materialIndex = r.Int("materialIndex", c.materialIndex);
        c.NowAlphaValue = r.Float("NowAlphaValue", c.NowAlphaValue);
    });
}

std::shared_ptr<Platform::Component> UIAlphaAnimationController::FromRecord(const std::string& strJson) {
    return FromJson<UIAlphaAnimationController>(strJson, "UIAlphaAnimationController", [](Reader& r, UIAlphaAnimationController& c) {
        c.NowAlphaValue = r.Float("NowAlphaValue", c.NowAlphaValue);
    });
}

std::shared_ptr<Platform::Component> ColorAnimationController::FromRecord(const std::string& strJson) {
    return FromJson<ColorAnimationController>(strJson, "ColorAnimationController", [](Reader& r, ColorAnimationController& c) {
        r.Read("NowColorValue", c.NowColorValue);
    });
}

std::shared_ptr<Platform::Component> Billboard::FromRecord(const std::string& strJson) {
    return FromJson<Billboard>(strJson, "Billboard", [](Reader& r, Billboard& c) {
        // "type" names the record's component type
        c.type = r.Int("billboardType", c.type, Billboard::BILLBOARD_VERTICAL, Billboard::BILLBOARD_NORM);
    });
}

std::shared_ptr<Platform::StateMachineBehaviour> AnimatorStateBehaviour::FromRecord(const std::string& strJson) {
    return FromJson<AnimatorStateBehaviour>(strJson, "AnimatorStateBehaviour", [](Reader& r, AnimatorStateBehaviour& c) {
        c.SkillEffectID = r.Int("SkillEffectID", c.SkillEffectID);
    });
}

// The pointer leads into this component: a write through it lands in the field, and the next
// Update sees the difference and applies it. It must not be used after the component is gone. An
// unknown name gives null.
float* UVAnimationController::AnimatedFloat(std::string_view strField) {
    if (strField == "NowU_Value") return &NowU_Value;
    if (strField == "NowV_Value") return &NowV_Value;
    return nullptr;
}

float* AlphaAnimationController::AnimatedFloat(std::string_view strField) {
    return strField == "NowAlphaValue" ? &NowAlphaValue : nullptr;
}

float* UIAlphaAnimationController::AnimatedFloat(std::string_view strField) {
    return strField == "NowAlphaValue" ? &NowAlphaValue : nullptr;
}

// Channels are addressed singly, so a curve on "NowColorValue.a" alone leaves red, green and blue
// as the record set them.
float* ColorAnimationController::AnimatedFloat(std::string_view strField) {
    if (strField == "NowColorValue.r") return &NowColorValue.r;
    if (strField == "NowColorValue.g") return &NowColorValue.g;
    if (strField == "NowColorValue.b") return &NowColorValue.b;
    if (strField == "NowColorValue.a") return &NowColorValue.a;
    return nullptr;
}

namespace {
// By id: the names are resolved once, not hashed and compared at every frame's colour.
int TintId() {
    static const int kTint = Platform::Shader::PropertyToID("_TintColor");
    return kTint;
}
}  // namespace

// The tint wins: a material with both properties gives "_TintColor", and its "_Color" is left
// alone. 0 stands for no colour property or no material, and callers must test for it before using
// the id.
int FxColorPropertyOf(const Platform::Material* pMaterial) {
    if (pMaterial == nullptr) return 0;
    const int kTint = TintId();
    static const int kColor = Platform::Shader::PropertyToID("_Color");
    if (pMaterial->HasProperty(kTint)) return kTint;
    if (pMaterial->HasProperty(kColor)) return kColor;
    return 0;
}

// -- UVAnimation --

void UVAnimation::Awake() { mat = OwnMaterial(*this); }

void UVAnimation::Update() {
    static RunReport::Counter s_ticked("effect component ticked UVAnimation");
    CountTick(s_ticked);
    // The offset grows by speed times frame time, so the pace does not depend on the frame rate:
    // an xspeed of 0.5 adds 0.01 in a frame of 0.02 s, one whole texture in 2 s. It grows even
    // without a material.
    m_offset = m_offset + Platform::Vector2(xspeed, yspeed) * Platform::Time::deltaTime();
    if (mat != nullptr) mat->SetMainTextureOffset(m_offset);
}

void UVAnimation::SetTiling(const Platform::Vector2& newTiling) {
    if (mat == nullptr) mat = OwnMaterial(*this);  // a beam stretched before its first frame
    if (mat != nullptr) mat->SetMainTextureScale(newTiling);
}

// -- UVAnimationAdvance --

void UVAnimationAdvance::Awake() {
    Platform::SceneObject* pObject = gameObject();
    _renderer = pObject ? pObject->GetComponent<Platform::Renderer>() : nullptr;
    if (_renderer != nullptr) {
        // Done in Awake, so the tint is in place before Start sets tiling and offset.
        if (Platform::Material* pMat = _renderer->material()) pMat->SetColor("_TintColor", matDefaultColor);
    }
}

void UVAnimationAdvance::Start() {
    // Until Start has run, _mat is not set here and the offset is not yet the record's. Start
    // copies the defaults into working values, and Update moves the copy, so uvDefaultOffset keeps
    // the starting point.
    _mat = _renderer ? _renderer->material() : nullptr;
    m_tiling = uvDefaultTiling;
    m_offset = uvDefaultOffset;
    if (_mat != nullptr) {
        _mat->SetMainTextureOffset(m_offset);
        _mat->SetMainTextureScale(m_tiling);
    }
}

void UVAnimationAdvance::Update() {
    static RunReport::Counter s_ticked("effect component ticked UVAnimationAdvance");
    CountTick(s_ticked);
    // Without speed the offset stays where Start put it, and the material is not written each
    // frame.
    if (uvOffsetSpeed.x == 0 && uvOffsetSpeed.y == 0) return;
    const float dt = Platform::Time::deltaTime();
    // Takes off one whole texture past either end, which does not show on a repeating texture and
    // keeps the number small: 0.995 plus a step of 0.01 gives 1.005, which becomes 0.005. Exactly
    // 1 or -1 is left as it is.
    auto Wrap = [](float f) {
        if (f > 1.f) return f - 1.f;
        if (f < -1.f) return f + 1.f;
        return f;
    };
    m_offset.x = Wrap(m_offset.x + uvOffsetSpeed.x * dt);
    m_offset.y = Wrap(m_offset.y + uvOffsetSpeed.y * dt);
    if (_mat != nullptr) _mat->SetMainTextureOffset(m_offset);
}

// -- UVAnimationController --

void UVAnimationController::Awake() { myMaterial = OwnMaterial(*this); }

void UVAnimationController::Update() {
    static RunReport::Counter s_ticked("effect component ticked UVAnimationController");
    CountTick(s_ticked);
    // Both values must be unchanged to skip, since the offset is written as a pair. A previous
    // value of NaN counts as different, so a component that has applied nothing yet writes even
    // its default.
    if (!Differs(NowU_Value, prevUValue) && !Differs(NowV_Value, prevVValue)) return;
    prevUValue = NowU_Value;
    prevVValue = NowV_Value;
    if (myMaterial != nullptr) myMaterial->SetMainTextureOffset(Platform::Vector2(NowU_Value, NowV_Value));
}

// -- AlphaAnimationController --

void AlphaAnimationController::Awake() {
    Platform::SceneObject* pObject = gameObject();
    auto* pRenderer = pObject ? pObject->GetComponent<Platform::Renderer>() : nullptr;
    if (pRenderer == nullptr) return;
    // Zero and negative indices both take the first branch, which also keeps a negative number
    // from becoming a huge size_t in the cast.
    myMaterial = materialIndex <= 0 ? pRenderer->material() : pRenderer->materialAt(static_cast<size_t>(materialIndex));
}

void AlphaAnimationController::Update() {
    static RunReport::Counter s_ticked("effect component ticked AlphaAnimationController");
    CountTick(s_ticked);
    if (!Differs(NowAlphaValue, prevCurveValue)) return;
    // Noted before the material is looked at, so a component without one does the comparison alone
    // while the value rests.
    prevCurveValue = NowAlphaValue;
    if (myMaterial == nullptr) return;
    // The tint colour, when the material has it, is the one FxColorPropertyOf names: found
    // once, not asked about and then found.
    if (Platform::Vector4* pTint = myMaterial->FindVector(TintId())) {
        // w is the alpha of a colour held as a vector; writing it alone keeps the colour's other
        // three channels.
        pTint->w = NowAlphaValue;
        return;
    }
    const int nProp = FxColorPropertyOf(myMaterial);
    // The material has neither colour property, so there is nothing to fade.
    if (nProp == 0) return;
    // In place when the colour is there, as it is in each frame of a fade: one look-up, not two.
    if (Platform::Vector4* pColor = myMaterial->FindVector(nProp)) {
        pColor->w = NowAlphaValue;
        return;
    }
    // The colour could not be reached in place: read it whole, replace the alpha and write it
    // back, so that red, green and blue survive.
    Platform::Color c = myMaterial->GetColor(nProp);
    c.a = NowAlphaValue;
    myMaterial->SetColor(nProp, c);
}

// -- UIAlphaAnimationController --

void UIAlphaAnimationController::Awake() {
    Platform::SceneObject* pObject = gameObject();
    auto* pImage = pObject ? pObject->GetComponent<Platform::UIImage>() : nullptr;
    // Also when there is none: a copy must not keep pointing at its original's image.
    image = pImage ? pImage->Weak() : std::weak_ptr<Platform::Component>();
}

void UIAlphaAnimationController::Update() {
    static RunReport::Counter s_ticked("effect component ticked UIAlphaAnimationController");
    CountTick(s_ticked);
    if (!Differs(NowAlphaValue, prevCurveValue)) return;
    prevCurveValue = NowAlphaValue;
    auto pImage = image.lock();
    // Two ways for the image to be gone: its memory is freed and the lock fails, or something
    // still holds it although it is marked destroyed.
    if (!pImage || pImage->IsDestroyed()) return;
    // Awake filled the pointer from a UIImage, so the downcast holds.
    static_cast<Platform::UIImage*>(pImage.get())->color.a = NowAlphaValue;
}

// -- ColorAnimationController --

void ColorAnimationController::Awake() {
    mat = OwnMaterial(*this);
    const int nProp = FxColorPropertyOf(mat);
    // Remembers the material's colour before any animation touches it, for OnEnable to restore.
    // White stands in when there is no colour property. The previous value starts equal to it, so
    // the first Update writes if the animated field differs.
    InitColorValue = nProp != 0 ? mat->GetColor(nProp) : Platform::Color::white;
    PrevColorValue = InitColorValue;
}

void ColorAnimationController::OnEnable() {
    // Brings back the first colour when the object is shown again. If a run ended on red over an
    // initial white, white is written here; should NowColorValue still be red, the next Update
    // writes red again.
    if (PrevColorValue != InitColorValue) SetColor(InitColorValue);
}

void ColorAnimationController::Update() {
    static RunReport::Counter s_ticked("effect component ticked ColorAnimationController");
    CountTick(s_ticked);
    if (PrevColorValue != NowColorValue) SetColor(NowColorValue);
}

void ColorAnimationController::SetColor(const Platform::Color& color) {
    // Noted even when the material has no colour property, or Update would try again every frame.
    PrevColorValue = color;
    const int nProp = FxColorPropertyOf(mat);
    // A property other than 0 also proves that mat is not null, since FxColorPropertyOf gives 0
    // for null.
    if (nProp != 0) mat->SetColor(nProp, color);
}

// -- Billboard --

void Billboard::Start() {
    // The camera is chosen once, here, and held weakly: a main camera that changes later is not
    // picked up by this method. Without one mainCam is left as it was, and an empty pointer makes
    // Update leave the rotation alone.
    if (Platform::Camera* pCamera = Platform::Camera::main()) mainCam = pCamera->Weak();
}

void Billboard::Update() {
    static RunReport::Counter s_ticked("effect component ticked Billboard");
    CountTick(s_ticked);
    auto pCamera = mainCam.lock();
    if (!pCamera || pCamera->IsDestroyed() || pCamera->transform() == nullptr || transform() == nullptr) return;
    const Platform::Vector3 toCamera = pCamera->transform()->position() - transform()->position();
    // Nearer than about 0.03 units (the root of 0.001) the direction is too short to turn by, so
    // the last rotation stays.
    if (toCamera.sqrMagnitude() <= 0.001f) return;
    // Set every frame all the same: the turn is in the world, and a parent that turned needs
    // another local rotation for it.
    if (type == m_nLastType && toCamera.x == m_lastToCamera.x && toCamera.y == m_lastToCamera.y && toCamera.z == m_lastToCamera.z) {
        transform()->SetRotation(m_lastRotation);
        return;
    }
    const Platform::Vector3 e = Platform::Quaternion::LookRotation(toCamera).eulerAngles();
    // The type decides which angles survive. If e is (315, 90, 0), vertical gives (0, 90, 0) and
    // stays upright, horizontal gives (-90, 90, 0) and lies flat, and the default keeps all three
    // to face the camera fully.
    switch (type) {
        case BILLBOARD_VERTICAL: m_lastRotation = Platform::Quaternion::Euler(0, e.y, 0); break;
        case BILLBOARD_HORIZONTAL: m_lastRotation = Platform::Quaternion::Euler(-90.f, e.y, 0); break;
        default: m_lastRotation = Platform::Quaternion::Euler(e.x, e.y, e.z); break;
    }
    // Direction, type and rotation are stored together; the shortcut above relies on the three
    // belonging to the same computation.
    m_lastToCamera = toCamera;
    m_nLastType = type;
    transform()->SetRotation(m_lastRotation);
}

// -- AnimatorStateBehaviour --

void AnimatorStateBehaviour::OnStateEnter(Platform::Animator* pAnimator) {
    if (pAnimator == nullptr || pAnimator->gameObject() == nullptr) return;
    // The returned effect is not kept, so this method has no hand in when it ends; a positive Time
    // in the row arms its end timer.
    PlaySkillEffect(pAnimator->gameObject(), SkillEffectID);
}

// Spawns the row's effect at the named bone and lets it follow. Null when the object, the row, the
// world or the spawned actor is missing, so callers must test the result.
FollowFxActor* AnimatorStateBehaviour::PlaySkillEffect(Platform::SceneObject* pObject, int nSkillEffectID) {
    if (pObject == nullptr) return nullptr;
    auto pRow = ConfigDataGroup<Config::ConfigSkilleffectsUnit>::Instance()->Get(nSkillEffectID);
    if (!pRow) return nullptr;
    World* pWorld = World::Instance();
    if (pWorld == nullptr) return nullptr;
    Platform::Vector3 position = pObject->transform()->position();
    Platform::Transform* pBone = nullptr;
    if (!pRow->Bone.empty()) {
        // When the row names no bone, or one the object lacks, the effect starts at the object's
        // own position and pBone stays null, which tells SetFollow to leave it there.
        pBone = Util::Utils::FindTransform(pObject->transform(), pRow->Bone);
        if (pBone != nullptr) position = pBone->position();
    }
    auto* pFx = pWorld->SpawnActor<FollowFxActor>(pRow->Path, position, Platform::Quaternion::identity);
    if (pFx == nullptr) return nullptr;
    RunReport::Instance().Count("animator state effect");
    pFx->InitByConfig(pRow.get());
    // InitByConfig can leave a row without delay or rotation lock unticked, as no target is known
    // yet. SetFollow runs CheckTick again, which turns the tick on for a bone. A delayed effect
    // thus follows while still hidden and appears at the bone's current place.
    pFx->SetFollow(pBone);
    return pFx;
}

// -- AnimEventCaller --

void AnimEventCaller::ReceiveAnimationEvent(const Platform::AnimationEvent& event) {
    // The name must match exactly; other events are ignored. The event's integer is the id of the
    // shake.
    if (event.functionName == "CameraShake") CameraShake(event.intParameter);
}

void AnimEventCaller::CameraShake(int nId) {
    // 0 means no shake, and is also what an event with its integer left at zero brings.
    if (nId == 0) return;
    World* pWorld = World::Instance();
    PlayerController* pLocal = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    // The shake goes to the local player's controller, whichever object's animation sent the
    // event. Without a world or a local player the event is dropped, and the count below is not
    // raised.
    if (pLocal == nullptr || !pLocal->IsLocalPlayerController()) return;
    pLocal->PlayCameraShake(nId);
    RunReport::Instance().Count("animation event shake");
}

}  // namespace Engine
