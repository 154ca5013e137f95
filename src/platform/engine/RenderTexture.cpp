/*
 * Records what cameras would draw instead of drawing it. Camera::Render walks the scene from its
 * roots, collects the objects its mask admits and hands the record to a bounded log. GL::Clear
 * notes its settings on the active target, which is separate from a camera's own targetTexture.
 * The active target and the log are process-wide.
 */
#include "platform/engine/RenderTexture.h"

#include <functional>

#include "platform/engine/Camera.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace Platform {

namespace {
RenderTexture*& ActiveTarget() {
    static RenderTexture* s_pActive = nullptr;  // not owned; whoever sets it restores it
    return s_pActive;
}
struct Log {
    std::vector<CameraRenderRecord> lst;
    int nTotal = 0;
};
Log& TheLog() {
    static Log s_log;
    return s_log;
}

// Parents come before their children. An inactive or destroyed object hides its whole subtree,
// while one on an unmasked layer is only left out itself and its children are still visited.
void CollectVisible(SceneObject* pObject, int nMask, CameraRenderRecord& record) {
    if (pObject == nullptr || !pObject->activeSelf() || pObject->IsDestroyed()) return;
    const int nLayer = pObject->layer();
    // The range test comes first because a shift outside 0 to 31 is undefined. Mask 5 has bits 0
    // and 2 set, so it admits layers 0 and 2.
    if (nLayer >= 0 && nLayer < 32 && (nMask & (1 << nLayer)) != 0) {
        record.lstVisible.push_back(pObject->Weak());
        record.lstVisibleNames.push_back(pObject->name());
    }
    Transform* pTransform = pObject->transform();
    for (int i = 0; i < pTransform->childCount(); ++i) CollectVisible(pTransform->GetChild(i)->gameObject(), nMask, record);
}
}  // namespace

RenderTexture::RenderTexture(int nWidth, int nHeight, int nDepth, RenderTextureFormat eFormat)
    : Texture2D("RenderTexture", nWidth, nHeight), m_nDepth(nDepth), m_eFormat(eFormat) {}

void RenderTexture::Destroy(RenderTexture* pTexture) {
    if (pTexture == nullptr) return;
    pTexture->Release();
    pTexture->MarkDestroyed();
    // Keeps a later GL::Clear from writing to a destroyed target.
    if (ActiveTarget() == pTexture) ActiveTarget() = nullptr;
}

RenderTexture* RenderTexture::active() { return ActiveTarget(); }
void RenderTexture::SetActive(RenderTexture* pTexture) { ActiveTarget() = pTexture; }

void GL::Clear(bool bClearDepth, bool bClearColor, const Color& backgroundColor) {
    RenderTexture* pTarget = ActiveTarget();
    if (pTarget == nullptr) return;
    // Counted even when both flags are false; without bClearColor the last colour stays.
    ++pTarget->m_nClears;
    pTarget->m_bLastClearDepth = bClearDepth;
    if (bClearColor) pTarget->m_lastClearColor = backgroundColor;
}

const std::vector<CameraRenderRecord>& CameraRenderLog::Records() { return TheLog().lst; }
int CameraRenderLog::TotalRenders() { return TheLog().nTotal; }
void CameraRenderLog::Clear() {
    TheLog().lst.clear();
    TheLog().nTotal = 0;
}
void CameraRenderLog::Add(CameraRenderRecord record) {
    Log& log = TheLog();
    ++log.nTotal;
    // The oldest record makes room: after 300 renders the log holds 256 while nTotal says 300.
    if (log.lst.size() >= kMaxRecords) log.lst.erase(log.lst.begin());
    log.lst.push_back(std::move(record));
}

// Renders even while the camera is disabled: that is how a camera kept off draws on request.
void Camera::Render() {
    CameraRenderRecord record;
    record.pCamera = this;
    if (targetTexture) {
        record.wpTarget = targetTexture;
        record.pTarget = targetTexture.get();
        ++targetTexture->m_nRenders;
    }
    for (SceneObject* pRoot : SceneObject::Roots()) CollectVisible(pRoot, cullingMask, record);
    CameraRenderLog::Add(std::move(record));
}

}  // namespace Platform
