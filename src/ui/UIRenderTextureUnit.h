#pragma once
#include <memory>

namespace Platform {
class RenderTexture;
class SceneObject;
class Transform;
namespace UI { class GGraph; class Image; }
}  // namespace Platform

namespace Morvane::UI {

// One holder bound to the render-texture stage: the holder's image shows the texture that the
// stage camera draws this unit's objects into. The unit owns its render texture and its root
// object on the stage (through the scene); it refers to the holder and the image without
// keeping the holder alive. Main thread only.
class UIRenderTextureUnit {
public:
    // The holder shows the texture from now on; goUIWrapper moves under the unit's own root.
    void Init(const std::shared_ptr<Platform::UI::GGraph>& pHolder, Platform::SceneObject* goUIWrapper, bool bModel,
              Platform::Transform* tfModelRoot);
    // Lets the shown objects go (they stay in the scene), drops the root and the texture.
    void Destroy();
    // The holder is still there and not disposed. Nothing in the client asks (kept for scripts'
    // debugging helpers).
    bool IsVaild() const;
    Platform::UI::GGraph* Holder() const;  // null once gone or disposed
    Platform::SceneObject* Go() const;     // null once destroyed

    std::weak_ptr<Platform::UI::GGraph> holder;        // shows the result
    int width = 0;                                     // texture size, pixels, at least 1
    int height = 0;
    std::shared_ptr<Platform::UI::Image> image;        // the holder's image display object
    std::shared_ptr<Platform::RenderTexture> renderTexture;
    std::weak_ptr<Platform::SceneObject> go;           // the unit's root on the stage, owned by the scene
    bool bModel = false;                               // a model (ModelRoot) or an effect (EffectRoot)
    bool bEditMaterial = false;                        // the image's blend factors were set
};

}  // namespace Morvane::UI
