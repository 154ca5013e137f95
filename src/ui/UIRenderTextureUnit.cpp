#include "ui/UIRenderTextureUnit.h"

#include <algorithm>

#include "platform/engine/Asset.h"
#include "platform/engine/RenderTexture.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/uikit/DisplayObject.h"
#include "platform/uikit/GObject.h"
#include "ui/UIRenderTexture.h"

namespace Morvane::UI {

void UIRenderTextureUnit::Init(const std::shared_ptr<Platform::UI::GGraph>& pHolder, Platform::SceneObject* goUIWrapper,
                               bool bModelIn, Platform::Transform* tfModelRoot) {
    holder = pHolder;
    bModel = bModelIn;
    // A holder narrower than a pixel still gets a texture: a 0 x n texture cannot be made.
    width = std::max(static_cast<int>(pHolder->width()), 1);
    height = std::max(static_cast<int>(pHolder->height()), 1);

    Platform::SceneObject* pRoot = Platform::SceneObject::Create(goUIWrapper ? goUIWrapper->name() : std::string("UIRenderTextureUnit"));
    if (tfModelRoot) pRoot->transform()->SetParent(tfModelRoot, false);
    // The stage roots are scaled for the design height; a texture of another height would show
    // the model at the wrong size without this.
    const float k = UIRenderTexture::Instance().DesignResolution().y / static_cast<float>(height);
    pRoot->transform()->SetLocalScale(Platform::Vector3(k, k, k));
    go = pRoot->Weak();
    if (goUIWrapper) goUIWrapper->transform()->SetParent(pRoot->transform(), false);

    image = std::dynamic_pointer_cast<Platform::UI::Image>(pHolder->displayObjectShared());
    if (!image) {
        image = std::make_shared<Platform::UI::Image>();
        pHolder->SetNativeObject(image);
    }
    renderTexture = std::make_shared<Platform::RenderTexture>(width, height, 24, Platform::RenderTextureFormat::ARGB32);
    renderTexture->antiAliasing = 1;
    renderTexture->SetFilterMode(Platform::FilterMode::Bilinear);
    renderTexture->anisoLevel = 0;
    renderTexture->useMipMap = false;
    image->SetTexture(std::make_shared<Platform::UI::NTexture>(renderTexture));
}

void UIRenderTextureUnit::Destroy() {
    if (Platform::SceneObject* pRoot = Go()) {
        // The shown objects belong to their previews (pooled or destroyed there), not to the stage.
        pRoot->transform()->DetachChildren();
        Platform::SceneObject::Destroy(pRoot);
    }
    go.reset();
    if (renderTexture) {
        Platform::RenderTexture::Destroy(renderTexture.get());
        renderTexture.reset();
    }
    if (image) {
        image->SetTexture(nullptr);
        image.reset();
    }
}

bool UIRenderTextureUnit::IsVaild() const { return Holder() != nullptr; }

Platform::UI::GGraph* UIRenderTextureUnit::Holder() const {
    auto p = holder.lock();
    return p && !p->isDisposed() ? p.get() : nullptr;
}

Platform::SceneObject* UIRenderTextureUnit::Go() const {
    auto p = go.lock();
    return p && !p->IsDestroyed() ? p.get() : nullptr;
}

}  // namespace Morvane::UI
