#pragma once
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "actors/Actor.h"
#include "util/FName.h"

namespace Platform { class SceneObject; class Transform; }

namespace Engine {

class Pawn;
class FxActor;

// Which of the world's root objects a game actor's scene object lives under.
enum class ActorRoot { Scene = 0, Terrain = 1, Player = 2, Effect = 3 };

// An actor shown by one scene object, made from a template loaded by the actor's name and kept
// under one of the world's roots. Owns its scene object; a recycled actor keeps it, inactive,
// for its next life. Main thread only.
class GameActor : public Actor {
public:
    ~GameActor() override;

    void BeginPlay() override;
    void Destroyed() override;
    void Dispose() override;
    void SetTransform(const Platform::Vector3& pos, const Platform::Quaternion& rot) override;
    void SetLocation(const Platform::Vector3& pos) override;
    void SetRotation(const Platform::Quaternion& rot) override;
    void SetPositionAndRotation(const Platform::Vector3& pos, const Platform::Quaternion& rot) override;
    void SetScale(const Platform::Vector3& s) override;

    // -- scene object binding (virtual, in this order) --
    virtual void SetSceneObject(Platform::SceneObject* pObject);
    virtual void CreateNewSceneObject(const Platform::SceneObject* pTemplate);
    virtual void RecycleSceneObject();

    // The root by kind (map actors: terrain, pawns: player, effects: effect) and the model load
    // type the world asks for (see MODEL_LOAD_TYPE); the kinds override both.
    virtual ActorRoot RootKind() const { return ActorRoot::Scene; }
    virtual int ModelLoadType() const { return 0; }

    Platform::SceneObject* gameObj() const;   // null while none exists (or it was destroyed)
    void SetActive(bool bValue);
    bool WantedActive() const { return m_bActive; }
    // Now with a scene object, else when it comes. A callable is only wrapped when it has to
    // wait: a pooled actor keeps its object, so most calls run at once and allocate nothing.
    template <class Fn>
    void OnLoaded(Fn&& fnLoaded) {
        if constexpr (std::is_constructible_v<bool, Fn&>) {
            if (!static_cast<bool>(fnLoaded)) return;  // an empty callback
        }
        if (gameObj() != nullptr) {
            fnLoaded();
            return;
        }
        std::function<void()> fn(std::forward<Fn>(fnLoaded));
        if (fn) m_lstLoaded.push_back(std::move(fn));
    }
    // The world's completion runs these, also when the load failed.
    void RunLoadedCallbacks();
    size_t PendingLoadedCallbacks() const { return m_lstLoaded.size(); }

    // -- bone attachment and shadow --
    // Remembers the pawn and bone to attach to when the scene object is bound or play begins.
    void SetParent(Pawn* pParent, const Util::FName& boneName);
    Pawn* GetParent() const;                     // null when none, or it was recycled since
    const Util::FName& GetBoneName() const { return m_boneName; }
    // Spawns the blob shadow (an effect named strShadowPath) when the path is set and none exists.
    void CreateShadow(const std::string& strShadowPath, float fShadowSize);
    void ClearShadow();                          // hands the shadow back to the world
    FxActor* GetShadow() const;                  // null when none (or it was recycled elsewhere)
    // The logical position projected by the main camera lies in the viewport ([0, 1] both ways,
    // borders included; depth not tested). False without a main camera.
    bool IsInCameraView() const;

private:
    Platform::Transform* RootTransform() const;
    void PushPose();

    // The frame's fields first; the class's size decides where a pawn's own frame fields start.
    std::weak_ptr<Platform::SceneObject> m_wpObject;  // the scene owns it; we destroy it at Dispose
    Platform::SceneObject* m_pObject = nullptr;       // valid while m_wpObject is
    bool m_bActive = true;                            // wanted visibility while no scene object exists

public:
    int asyncLoadIndex = 0;                          // latest template load asked for this actor (set by the world)

private:
    std::vector<std::function<void()>> m_lstLoaded;   // waiting for the scene object
    ActorHandle m_parent;                             // the pawn whose bone carries us (not owned)
    Util::FName m_boneName;                           // that bone
    ActorHandle m_goShadow;                           // our blob shadow effect (the world owns it)
};

}  // namespace Engine
