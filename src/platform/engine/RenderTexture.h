#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Asset.h"
#include "platform/engine/Color.h"

namespace Platform {

class Camera;
class SceneObject;

enum class RenderTextureFormat { ARGB32 = 0, Depth = 1, ARGBHalf = 2 };

// A texture a camera draws into. Nothing is drawn here: it records its settings, its clears and
// the cameras that rendered into it. Headless, it is a Texture2D record with the extra settings,
// so the toolkit can show it like any other texture. Main thread only.
class RenderTexture : public Texture2D {
public:
    RenderTexture(int nWidth, int nHeight, int nDepth, RenderTextureFormat eFormat = RenderTextureFormat::ARGB32);

    int depth() const { return m_nDepth; }  // bits of the depth buffer: 0, 16 or 24
    RenderTextureFormat format() const { return m_eFormat; }
    int antiAliasing = 1;   // samples per pixel; 1 is none
    int anisoLevel = 1;
    bool useMipMap = false;

    // Releases the GPU side; the record stays readable. Destroy also marks the asset destroyed.
    void Release() { m_bCreated = false; }
    bool IsCreated() const { return m_bCreated; }
    static void Destroy(RenderTexture* pTexture);

    // The target that draws go to when a camera has none; null is the screen.
    static RenderTexture* active();
    static void SetActive(RenderTexture* pTexture);

    // -- recording, for tests --
    int clearCount() const { return m_nClears; }
    const Color& lastClearColor() const { return m_lastClearColor; }
    bool lastClearDepth() const { return m_bLastClearDepth; }
    int renderCount() const { return m_nRenders; }

private:
    friend class GL;
    friend class Camera;
    int m_nDepth;
    RenderTextureFormat m_eFormat;
    bool m_bCreated = true;
    int m_nClears = 0;
    Color m_lastClearColor;
    bool m_bLastClearDepth = false;
    int m_nRenders = 0;
};

// Immediate drawing on the active target; only the clear exists here.
class GL {
public:
    // Clears the active render texture (the screen when none: recorded nowhere).
    static void Clear(bool bClearDepth, bool bClearColor, const Color& backgroundColor);
};

// What one Camera::Render saw: the target and every active object on a layer of its culling
// mask, in scene order. The log keeps the latest kMaxRecords renders.
struct CameraRenderRecord {
    const Camera* pCamera = nullptr;               // compare only; may be gone by now
    std::weak_ptr<RenderTexture> wpTarget;         // null: the screen
    const RenderTexture* pTarget = nullptr;        // compare only
    std::vector<std::weak_ptr<SceneObject>> lstVisible;
    std::vector<std::string> lstVisibleNames;      // the same objects' names
};

class CameraRenderLog {
public:
    static constexpr size_t kMaxRecords = 256;
    static const std::vector<CameraRenderRecord>& Records();
    static int TotalRenders();  // every render since the last Clear, beyond the kept records too
    static void Clear();
    static void Add(CameraRenderRecord record);
};

}  // namespace Platform
