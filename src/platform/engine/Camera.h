#pragma once
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector3.h"

namespace Platform {

class RenderTexture;

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// A perspective camera: the projection the game asks of it, nothing drawn. The main camera is
// the enabled camera on an active object that carries the main-camera tag (the last one tagged
// wins while several are). Main thread only.
class Camera : public ComponentT<Camera> {
public:
    float fieldOfView = 60.f;  // vertical, degrees; perspective only
    bool orthographic = false;
    float orthographicSize = 5.f;  // half the view's height in world units; orthographic only
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    int pixelWidth = 1280;     // viewport size in pixels; the device's screen by default
    int pixelHeight = 720;
    // How a real renderer would draw; headless they are kept for whoever asks.
    bool allowMSAA = true;
    bool allowHDR = true;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;

    static Camera* main();  // null when no tagged camera is live
    void SetMainCameraTag(bool bMain);
    bool IsMainCameraTagged() const { return m_bMainTag; }

    float aspect() const { return pixelHeight > 0 ? static_cast<float>(pixelWidth) / static_cast<float>(pixelHeight) : 1.f; }
    // (0,0) bottom left to (1,1) top right; z is the distance in front of the camera.
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 WorldToScreenPoint(const Vector3& world) const;  // pixels, same z
    // Pixels from the bottom left, z the distance in front of the camera; back to the world.
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;

    // -- drawing into textures (RenderTexture.cpp) --
    int cullingMask = -1;                          // bit n: objects on layer n are drawn
    std::shared_ptr<RenderTexture> targetTexture;  // null: the screen
    // Draws once now, enabled or not, and records what it saw (CameraRenderLog).
    void Render();

    const char* TypeName() const override { return "Camera"; }

protected:
    void OnDestroy() override;

private:
    bool m_bMainTag = false;
    // What the projection of every participant's head works out again from values that change
    // only when the camera does: kept with the value each came from, compared bit for bit, so
    // that a kept one is the very value the sum would give.
    mutable uint32_t m_nTanOfFov = 0x7fc00000u;  // bits of the fieldOfView m_fHalfFovTan is of
    mutable float m_fHalfFovTan = std::numeric_limits<float>::quiet_NaN();  // tan of that half angle
    mutable bool m_bInverseKept = false;
    mutable Quaternion m_inverseOf;               // the world rotation m_inverse is of
    mutable Quaternion m_inverse;                 // Quaternion::Inverse of it
};

}  // namespace Platform
