/*
 * Keeps an actor's logical pose and the scene object that shows it in step, over the several lives
 * of a pooled actor. BeginPlay reuses the kept object or asks the world to find one; a new one is
 * posed by CreateNewSceneObject and bound by SetSceneObject. Pose setters update the base actor
 * first, then the object when there is one. Destroyed parks the object for the next life, while
 * Dispose really destroys it. The parent pawn and the shadow are held by handles, so they are
 * looked up again at each use.
 */
#include "actors/GameActor.h"

#include "actors/FxActor.h"
#include "actors/Pawn.h"
#include "platform/engine/Camera.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "world/World.h"

namespace Engine {

GameActor::~GameActor() = default;

Platform::SceneObject* GameActor::gameObj() const {
    // The weak pointer is tested first: once it has expired, the raw pointer may dangle and must
    // not be dereferenced, not even for IsDestroyed.
    if (m_wpObject.expired() || m_pObject == nullptr || m_pObject->IsDestroyed()) return nullptr;
    return m_pObject;
}

void GameActor::BeginPlay() {
    Actor::BeginPlay();
    if (gameObj() == nullptr) {
        if (World* pWorld = GetWorld()) pWorld->FindSceneObject(this);
        return;
    }
    // A reused actor: its kept scene object takes the new pose and the wanted visibility.
    SetPositionAndRotation(m_position, m_rotation);
    SetActive(m_bActive);
    if (Pawn* pParent = GetParent()) pParent->AttachToDummy(m_boneName, this);
}

void GameActor::Destroyed() {
    // The next life starts out wanting to be visible; a hide requested while no object existed
    // must not carry over.
    m_bActive = true;
    // Detach while m_parent still names the pawn, and before the object is moved back under its
    // root.
    if (Pawn* pParent = GetParent()) pParent->UnAttachToDummy(m_boneName, this);
    m_parent = ActorHandle();
    RecycleSceneObject();
    // Callbacks still waiting belong to this life and must not run for the next one.
    m_lstLoaded.clear();
    ClearShadow();
    Actor::Destroyed();
}

void GameActor::Dispose() {
    if (Platform::SceneObject* pObject = gameObj()) Platform::SceneObject::DestroyImmediate(pObject);
    m_pObject = nullptr;
    m_wpObject.reset();
    ClearShadow();
}

Platform::Transform* GameActor::RootTransform() const {
    World* pWorld = GetWorld();
    if (pWorld == nullptr) return nullptr;
    switch (RootKind()) {
        case ActorRoot::Terrain: return pWorld->transTerrainRoot();
        case ActorRoot::Player: return pWorld->transPlayerRoot();
        case ActorRoot::Effect: return pWorld->transEffectRoot();
        case ActorRoot::Scene: break;
    }
    // Null stands for both the Scene kind and a missing world; callers pass it on as the parent.
    return nullptr;
}

void GameActor::CreateNewSceneObject(const Platform::SceneObject* pTemplate) {
    if (pTemplate == nullptr) return;
    Platform::SceneObject* pObject = Platform::SceneObject::Instantiate(*pTemplate, RootTransform());
    pObject->transform()->SetPosition(m_position);
    pObject->transform()->SetRotation(m_rotation);
    SetSceneObject(pObject);
}

void GameActor::SetSceneObject(Platform::SceneObject* pObject) {
    // Both pointers are stored before anything else, because SetActive and PushPose reach the
    // object through gameObj().
    m_pObject = pObject;
    m_wpObject = pObject ? pObject->Weak() : std::weak_ptr<Platform::SceneObject>();
    if (pObject == nullptr) return;
    if (Recycled()) {
        // Destroyed while its template was loading: keep the object for the next life, hidden.
        pObject->SetActive(false);
        return;
    }
    SetActive(m_bActive);
    PushPose();
    if (Pawn* pParent = GetParent()) pParent->AttachToDummy(m_boneName, this);
}

void GameActor::RecycleSceneObject() {
    Platform::SceneObject* pObject = gameObj();
    if (pObject == nullptr) return;
    // Moving it back under the root takes it off any bone, so it no longer depends on the pawn
    // that carried it.
    pObject->transform()->SetParent(RootTransform());
    pObject->SetActive(false);
}

void GameActor::SetActive(bool bValue) {
    Platform::SceneObject* pObject = gameObj();
    if (pObject == nullptr) {
        // Only remembered here; SetSceneObject applies it when the object arrives. With an object
        // present, the object's own flag changes and m_bActive stays as it was.
        m_bActive = bValue;
        return;
    }
    if (pObject->activeSelf() != bValue) pObject->SetActive(bValue);
}

void GameActor::RunLoadedCallbacks() {
    // They stay registered until the actor is destroyed; a callback may add another.
    for (size_t i = 0; i < m_lstLoaded.size(); ++i) {
        // Called through a copy: a callback that registers another can make the vector reallocate,
        // which would destroy the function while it runs. Indexing with a fresh size() survives
        // that growth too, and reaches the added entry in the same pass.
        auto fn = m_lstLoaded[i];
        fn();
    }
}

void GameActor::PushPose() {
    if (Platform::SceneObject* pObject = gameObj()) {
        pObject->transform()->SetPosition(m_position);
        pObject->transform()->SetRotation(m_rotation);
    }
}

void GameActor::SetTransform(const Platform::Vector3& pos, const Platform::Quaternion& rot) {
    Actor::SetTransform(pos, rot);
    PushPose();
}

void GameActor::SetLocation(const Platform::Vector3& pos) {
    Actor::SetLocation(pos);
    if (Platform::SceneObject* pObject = gameObj()) pObject->transform()->SetPosition(pos);
    // The shadow follows in x and z but stays at height 0: an actor at (3, 2, 5) has its shadow at
    // (3, 0, 5).
    if (FxActor* pShadow = GetShadow()) pShadow->SetLocation(Platform::Vector3(pos.x, 0, pos.z));
}

// The shadow lies flat on the ground: it takes the yaw alone.
static Platform::Quaternion YawOnly(const Platform::Quaternion& rot) {
    // Most turns of a battle are about the up axis already: the same rotation, normalised, with
    // y >= 0 as the conversion through the angle gives it (a half angle in [0, 180) degrees).
    if (rot.x == 0.f && rot.z == 0.f) {
        const Platform::Quaternion n = Platform::Quaternion::Normalize(rot);
        // A quaternion and its negation are the same turn, so the sign can be chosen freely. For y
        // = -0.6, w = 0.8 (a yaw of about -73.7 degrees) the result is y = 0.6, w = -0.8, which is
        // the same yaw written as about 286.3. With y = 0 and w = -1, the flip gives the identity.
        const bool bFarSide = n.y < 0.f || (n.y == 0.f && n.w < 0.f);
        return bFarSide ? Platform::Quaternion(0.f, -n.y, 0.f, -n.w) : n;
    }
    return Platform::Quaternion::Euler(0, rot.eulerAngles().y, 0);
}

void GameActor::SetRotation(const Platform::Quaternion& rot) {
    Actor::SetRotation(rot);
    if (Platform::SceneObject* pObject = gameObj()) pObject->transform()->SetRotation(rot);
    if (FxActor* pShadow = GetShadow()) pShadow->SetRotation(YawOnly(rot));
}

void GameActor::SetPositionAndRotation(const Platform::Vector3& pos, const Platform::Quaternion& rot) {
    Actor::SetPositionAndRotation(pos, rot);
    PushPose();
    if (FxActor* pShadow = GetShadow()) pShadow->SetPositionAndRotation(Platform::Vector3(pos.x, 0, pos.z), YawOnly(rot));
}

void GameActor::SetScale(const Platform::Vector3& s) {
    Actor::SetScale(s);
    if (Platform::SceneObject* pObject = gameObj()) pObject->transform()->SetLocalScale(s);
}

void GameActor::SetParent(Pawn* pParent, const Util::FName& boneName) {
    m_parent = ActorHandle(pParent);
    m_boneName = boneName;
}

Pawn* GameActor::GetParent() const { return m_parent.GetAs<Pawn>(); }

FxActor* GameActor::GetShadow() const { return m_goShadow.GetAs<FxActor>(); }

void GameActor::CreateShadow(const std::string& strShadowPath, float fShadowSize) {
    // An existing shadow is kept as it is, and the new path and size are ignored until
    // ClearShadow.
    if (strShadowPath.empty() || GetShadow() != nullptr) return;
    World* pWorld = GetWorld();
    if (pWorld == nullptr) return;
    FxActor* pShadow = pWorld->SpawnActor<FxActor>(strShadowPath, m_position, m_rotation);
    if (pShadow == nullptr) return;
    pShadow->SetScale(Platform::Vector3(fShadowSize, fShadowSize, fShadowSize));
    m_goShadow = ActorHandle(pShadow);
}

void GameActor::ClearShadow() {
    // A handle that reads null means the shadow was already recycled (and maybe reused by
    // someone else): destroying it again would take that other owner's effect.
    FxActor* pShadow = GetShadow();
    // The handle is emptied before the world destroys the shadow, so GetShadow() already reads
    // null during that call.
    m_goShadow = ActorHandle();
    if (pShadow != nullptr) {
        if (World* pWorld = pShadow->GetWorld()) pWorld->DestroyActor(pShadow);
    }
}

bool GameActor::IsInCameraView() const {
    const Platform::Camera* pCamera = Platform::Camera::main();
    if (pCamera == nullptr) return false;
    const Platform::Vector3 v = pCamera->WorldToViewportPoint(m_position);
    // Tests one point, not the model's bounds: an actor whose position projects to (0.5, 1.2)
    // counts as outside even if part of it is still on screen.
    return v.x >= 0.f && v.x <= 1.f && v.y >= 0.f && v.y <= 1.f;
}

}  // namespace Engine
