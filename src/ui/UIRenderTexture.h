#pragma once
#include <memory>
#include <vector>

#include "platform/engine/Vector2.h"
#include "util/TSingleton.h"

namespace Platform {
class Camera;
class Component;
class SceneObject;
class Transform;
namespace UI { class GGraph; }
}  // namespace Platform

namespace Morvane::UI {

class UIRenderTextureUnit;

// The off-screen stage of the interface previews shown through a render texture: a hidden
// camera draws each bound holder's objects, one holder at a time, into that holder's own
// texture. Built once by the Lua host's start-up and kept for the whole run; the per-frame pass
// is a toolkit timer, registered only while a holder is bound. Main thread only.
class UIRenderTexture : public Util::TSingleton<UIRenderTexture> {
public:
    static constexpr int RENDER_LAYER = 10;  // the one layer the stage camera sees
    static constexpr int HIDDEN_LAYER = 11;  // every stage object not being drawn right now

    // Builds the stage once; later calls do nothing while the stage object lives.
    void StartUp();
    // The toolkit stage changed size: the roots' scale and the design resolution follow.
    void OnStageResized();
    // Binds goUIWrapper to the holder, replacing an earlier binding of that holder.
    void AddModel(const std::shared_ptr<Platform::UI::GGraph>& holder, Platform::SceneObject* goUIWrapper, bool bModel);
    void RemoveModel(const Platform::UI::GGraph* holder);
    UIRenderTextureUnit* GetModel(const Platform::UI::GGraph* holder) const;  // null when not bound
    // The object and all its descendants.
    static void SetLayer(Platform::SceneObject* pObject, int nLayer);
    // The per-frame pass runs exactly while a unit is bound.
    void CheckModelRender();
    // The per-frame pass: draws every bound unit into its texture (param unused).
    void RenderModel(const void* param = nullptr);

    void Dispose() override;

    // -- inspection --
    const Platform::Vector2& DesignResolution() const { return m_vDesignResolution; }
    Platform::SceneObject* StageObject() const;
    Platform::Camera* StageCamera() const;
    Platform::Transform* ModelRoot() const;
    Platform::Transform* EffectRoot() const;
    size_t UnitCount() const { return m_lstUnit.size(); }
    bool IsRenderPassOn() const { return m_bRenderLast; }

private:
    friend class Util::TSingleton<UIRenderTexture>;
    UIRenderTexture() = default;
    ~UIRenderTexture() override;
    static float StageScale();
    void ReadDesignResolution();

    std::weak_ptr<Platform::SceneObject> m_goUIRenderTexture;  // the stage, kept across scene loads
    std::weak_ptr<Platform::Component> m_camera;               // the stage camera, on the stage object or below
    std::weak_ptr<Platform::SceneObject> m_tfModelRoot;        // parent of model units
    std::weak_ptr<Platform::SceneObject> m_tfEffectRoot;       // parent of effect units
    bool m_bRenderLast = false;                                // the pass was on at the last check
    Platform::Vector2 m_vDesignResolution{0.f, 0.f};           // the interface's design size, pixels
    std::vector<std::shared_ptr<UIRenderTextureUnit>> m_lstUnit;  // binding order
};

}  // namespace Morvane::UI
