/*
 * Maps points between the world, the viewport and the screen, and finds the main camera.
 * WorldToViewportPoint brings a point into camera space and projects it, WorldToScreenPoint scales
 * that to pixels, and ScreenToWorldPoint goes the other way. SetMainCameraTag maintains a shared
 * list that main() searches on each call, so activity changes need no bookkeeping here.
 */
#include "platform/engine/Camera.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Mathf.h"
#include "platform/engine/Quaternion.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace Platform {

namespace {
// Tagged cameras, newest last; weak so a destroyed camera drops out without a hook. The raw
// pointer beside each is read only while its handle has not expired: main() is asked per
// participant and frame, and a lock would write the camera's counts twice each time.
struct TaggedCamera {
    Camera* pCamera;
    std::weak_ptr<Component> wp;
};
// Unlike ==, this tells 0 from -0 and lets a NaN match the same NaN.
bool SameBits(const Quaternion& a, const Quaternion& b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) && std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z) && std::bit_cast<uint32_t>(a.w) == std::bit_cast<uint32_t>(b.w);
}

std::vector<TaggedCamera>& Tagged() {
    static std::vector<TaggedCamera> s_lst;
    return s_lst;
}
}  // namespace

Camera* Camera::main() {
    auto& lst = Tagged();
    // Newest first, so the last camera tagged wins, and an inactive one falls through to the one
    // tagged before it.
    for (auto it = lst.rbegin(); it != lst.rend(); ++it) {
        if (it->wp.expired()) continue;
        Camera* pCamera = it->pCamera;
        // A destroyed camera may still be held by someone, so an unexpired handle does not prove
        // it is live.
        if (pCamera->IsDestroyed()) continue;
        if (pCamera->m_bMainTag && pCamera->isActiveAndEnabled()) return pCamera;
    }
    return nullptr;
}

void Camera::SetMainCameraTag(bool bMain) {
    m_bMainTag = bMain;
    auto& lst = Tagged();
    // Drops this camera's earlier entry too: tagging again moves it to the newest place without a
    // duplicate.
    std::erase_if(lst, [this](const TaggedCamera& tagged) { return tagged.wp.expired() || tagged.pCamera == this; });
    if (bMain) lst.push_back(TaggedCamera{this, Weak()});
}

void Camera::OnDestroy() { m_bMainTag = false; }

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    const Transform* pTransform = transform();
    Vector3 local = world;
    if (pTransform != nullptr) {
        const Quaternion rotation = pTransform->rotation();
        if (!m_bInverseKept || !SameBits(rotation, m_inverseOf)) {
            m_inverseOf = rotation;
            m_inverse = Quaternion::Inverse(rotation);
            m_bInverseKept = true;
        }
        local = m_inverse * (world - pTransform->position());
    }
    if (orthographic) {
        // No extent to divide by: the point reads as the centre of the view.
        if (orthographicSize <= 0.f) return {0.5f, 0.5f, local.z};
        return {0.5f + 0.5f * local.x / (orthographicSize * aspect()), 0.5f + 0.5f * local.y / orthographicSize, local.z};
    }
    // The kept bits start as those of a NaN, so an ordinary angle is worked out on the first call.
    if (std::bit_cast<uint32_t>(fieldOfView) != m_nTanOfFov) {
        m_nTanOfFov = std::bit_cast<uint32_t>(fieldOfView);
        m_fHalfFovTan = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    }
    const float fTan = m_fHalfFovTan;
    // With a 60 degree view the tangent is about 0.577, so at depth 10 a local y of 5.77 lands on
    // the top edge, 1. Behind the camera z is negative and x and y come out mirrored, so callers
    // must check z.
    if (std::fabs(local.z) < 1e-6f || fTan <= 0.f) return {0.5f, 0.5f, local.z};
    const float fX = local.x / (local.z * fTan * aspect());
    const float fY = local.y / (local.z * fTan);
    return {0.5f + 0.5f * fX, 0.5f + 0.5f * fY, local.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    const Vector3 v = WorldToViewportPoint(world);
    return {v.x * static_cast<float>(pixelWidth), v.y * static_cast<float>(pixelHeight), v.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    // A zero or negative size counts as 1, which avoids a division by zero.
    const float fW = pixelWidth > 0 ? static_cast<float>(pixelWidth) : 1.f;
    const float fH = pixelHeight > 0 ? static_cast<float>(pixelHeight) : 1.f;
    // From pixels to -1..1: x = 960 on a 1280 wide screen gives 0.5.
    const float fNdcX = screen.x / fW * 2.f - 1.f;
    const float fNdcY = screen.y / fH * 2.f - 1.f;
    // Half the view's extent at the point's depth: fixed for an orthographic view, growing with
    // the distance for a perspective one.
    const float fHalfH = orthographic ? orthographicSize : screen.z * std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
    const Vector3 local(fNdcX * fHalfH * aspect(), fNdcY * fHalfH, screen.z);
    const Transform* pTransform = transform();
    if (pTransform == nullptr) return local;
    return pTransform->position() + pTransform->rotation() * local;
}

}  // namespace Platform
