#pragma once
#include <functional>
#include <vector>

#include "platform/engine/Vector2.h"
#include "platform/uikit/GObject.h"

namespace Platform::UI {

// The top of the interface: every view shown is a child of it. Sizes are in design pixels;
// the program sets the design resolution (1280 x 720) and the root derives its content scale
// from the screen, so one layout fits every screen. Main thread only.
class GRoot : public GComponent {
public:
    static constexpr int kDesignWidth = 1280;
    static constexpr int kDesignHeight = 720;

    static GRoot& inst();

    const char* KindName() const override { return "root"; }
    // The design resolution the packages were laid out for.
    void SetContentScaleFactor(int nDesignWidth, int nDesignHeight);
    int designWidth() const { return m_nDesignWidth; }
    int designHeight() const { return m_nDesignHeight; }
    // Screen pixels per design pixel: the smaller of the two axis ratios, so the whole design fits.
    float contentScaleFactor() const { return m_fContentScale; }
    // A point of the root's own space (design pixels) in screen pixels, both from the top left:
    // the root sits at the screen's corner, scaled by the content scale.
    Vector2 LocalToGlobal(const Vector2& local) const { return Vector2(local.x * m_fContentScale, local.y * m_fContentScale); }

    // -- tests and the program --
    void SetScreenSize(int nWidth, int nHeight);  // pixels; 1280 x 720 unless set
    int screenWidth() const { return m_nScreenWidth; }
    int screenHeight() const { return m_nScreenHeight; }
    // Drops every child and returns to the design and screen defaults.
    void ResetForTest();

private:
    GRoot();
    void ApplyScale();
    int m_nDesignWidth = kDesignWidth;
    int m_nDesignHeight = kDesignHeight;
    int m_nScreenWidth = kDesignWidth;
    int m_nScreenHeight = kDesignHeight;
    float m_fContentScale = 1.f;
};

// The stage under the root: the sound hook and the resize event. Main thread only.
class Stage {
public:
    using SoundHook = std::function<void(int nSoundId)>;
    using ResizeListener = std::function<void()>;

    static Stage& inst();

    // The program's sound player for interface sounds (buttons, pop-ups); null removes it.
    void SetPlaySoundHook(SoundHook fnHook) { m_fnSound = std::move(fnHook); }
    bool hasPlaySoundHook() const { return static_cast<bool>(m_fnSound); }
    // Passes the id to the hook. Without a hook the sound is recorded and dropped. A throwing
    // hook is logged; the interface keeps running.
    void PlaySound(int nSoundId);
    const std::vector<int>& playedSounds() const { return m_lstPlayed; }  // every id asked for

    // Listeners by owner: an owner has at most one; Add again replaces it.
    void AddResizeListener(const void* pOwner, ResizeListener fn);
    void RemoveResizeListener(const void* pOwner);
    // The screen changed size: the root's scale is recomputed, then every listener runs.
    void SetSize(int nWidth, int nHeight);

    // World units per screen pixel of the stage camera: it maps 100 pixels to one unit, the
    // scale at which 3D content inside the interface is placed.
    float unitsPerPixel() const { return 0.01f; }

    void ResetForTest();

private:
    Stage() = default;
    SoundHook m_fnSound;
    std::vector<int> m_lstPlayed;
    struct Listener { const void* pOwner; ResizeListener fn; };
    std::vector<Listener> m_lstResize;
};

// Settings the program gives the toolkit at start.
struct UIConfig {
    static std::string defaultFont;  // font of texts that name none; "" until the program sets it
};

}  // namespace Platform::UI
