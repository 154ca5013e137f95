#include "actors/GameActor.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "world/World.h"

namespace Engine {

GameActor::~GameActor() = default;

Platform::SceneObject* GameActor::gameObj() const {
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
}

void GameActor::Destroyed() {
    m_bActive = true;
    RecycleSceneObject();
    m_lstLoaded.clear();
    Actor::Destroyed();
}

void GameActor::Dispose() {
    if (Platform::SceneObject* pObject = gameObj()) Platform::SceneObject::DestroyImmediate(pObject);
    m_pObject = nullptr;
    m_wpObject.reset();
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
}

void GameActor::RecycleSceneObject() {
    Platform::SceneObject* pObject = gameObj();
    if (pObject == nullptr) return;
    pObject->transform()->SetParent(RootTransform());
    pObject->SetActive(false);
}

void GameActor::SetActive(bool bValue) {
    Platform::SceneObject* pObject = gameObj();
    if (pObject == nullptr) {
        m_bActive = bValue;
        return;
    }
    if (pObject->activeSelf() != bValue) pObject->SetActive(bValue);
}

void GameActor::OnLoaded(std::function<void()> fnLoaded) {
    if (!fnLoaded) return;
    if (gameObj() != nullptr) {
        fnLoaded();
        return;
    }
    m_lstLoaded.push_back(std::move(fnLoaded));
}

void GameActor::RunLoadedCallbacks() {
    // They stay registered until the actor is destroyed; a callback may add another.
    for (size_t i = 0; i < m_lstLoaded.size(); ++i) {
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
}

void GameActor::SetRotation(const Platform::Quaternion& rot) {
    Actor::SetRotation(rot);
    if (Platform::SceneObject* pObject = gameObj()) pObject->transform()->SetRotation(rot);
}

void GameActor::SetPositionAndRotation(const Platform::Vector3& pos, const Platform::Quaternion& rot) {
    Actor::SetPositionAndRotation(pos, rot);
    PushPose();
}

void GameActor::SetScale(const Platform::Vector3& s) {
    Actor::SetScale(s);
    if (Platform::SceneObject* pObject = gameObj()) pObject->transform()->SetLocalScale(s);
}

}  // namespace Engine
