/*
 * Supplies the one camera for the interface and refits it to the root's screen size on each
 * request, so callers should ask again after a resize.
 */
#include "platform/uikit/StageCamera.h"

#include <memory>

#include "platform/engine/Camera.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/uikit/GRoot.h"

namespace Platform::UI {

Camera* StageCamera::main() {
    static std::weak_ptr<Component> s_wpCamera;
    auto pComponent = s_wpCamera.lock();
    // A component can be marked destroyed while something still holds it, so a successful lock
    // alone is not enough.
    if (!pComponent || pComponent->IsDestroyed()) {
        Camera* pMade = SceneObject::CreatePersistentHost("Stage Camera")->AddComponent<Camera>();
        pMade->orthographic = true;
        pMade->nearClipPlane = -30.f;  // the interface plane sits at the camera's own depth
        pMade->farClipPlane = 30.f;
        s_wpCamera = pMade->Weak();
        pComponent = s_wpCamera.lock();
    }
    auto* pCamera = static_cast<Camera*>(pComponent.get());
    const GRoot& root = GRoot::inst();
    const float fWidth = static_cast<float>(root.screenWidth());
    const float fHeight = static_cast<float>(root.screenHeight());
    pCamera->pixelWidth = root.screenWidth();
    pCamera->pixelHeight = root.screenHeight();
    // This is half the view height: 720 pixels give 3.6 units, and at 1280 x 720 the camera then
    // sits at (6.4, -3.6).
    pCamera->orthographicSize = fHeight * 0.5f * Stage::inst().unitsPerPixel();
    // Centred on the screen's middle, so its top-left corner lands on the origin.
    pCamera->transform()->SetPosition(Vector3(fWidth * 0.5f * Stage::inst().unitsPerPixel(), -pCamera->orthographicSize, 0.f));
    return pCamera;
}

}  // namespace Platform::UI
