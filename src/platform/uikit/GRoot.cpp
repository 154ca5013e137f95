/*
 * Turns the screen size and the design resolution into the root's content scale and its size in
 * design pixels, and passes on interface sounds and resize events. A resize enters through
 * Stage::SetSize, which updates the root before it calls the listeners, so they read the new
 * layout.
 */
#include "platform/uikit/GRoot.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/engine/Debug.h"

namespace Platform::UI {

// Read when a text field is constructed; fields made earlier keep the font they got then.
std::string UIConfig::defaultFont;

GRoot& GRoot::inst() {
    // Never destroyed: objects held by statics elsewhere may still leave it at exit.
    // Held by a shared pointer so the root's children can find it through weak_from_this.
    static std::shared_ptr<GRoot>* s_pRoot = new std::shared_ptr<GRoot>(new GRoot());
    return **s_pRoot;
}

GRoot::GRoot() : GComponent("GRoot") { ApplyScale(); }

void GRoot::SetContentScaleFactor(int nDesignWidth, int nDesignHeight) {
    // Both values become divisors in ApplyScale, so zero must not get past here.
    if (nDesignWidth <= 0 || nDesignHeight <= 0) {
        Debug::LogError("UI design resolution " + std::to_string(nDesignWidth) + "x" + std::to_string(nDesignHeight) +
                        " ignored");
        return;
    }
    m_nDesignWidth = nDesignWidth;
    m_nDesignHeight = nDesignHeight;
    ApplyScale();
}

void GRoot::SetScreenSize(int nWidth, int nHeight) {
    if (nWidth <= 0 || nHeight <= 0) return;  // a minimised window reports 0: keep the last layout
    m_nScreenWidth = nWidth;
    m_nScreenHeight = nHeight;
    ApplyScale();
}

void GRoot::ApplyScale() {
    // A 2400 x 1080 screen with the 1280 x 720 design has ratios 1.875 and 1.5. The smaller wins,
    // and the root becomes 1600 x 720: the spare width turns into extra design pixels, not a
    // larger scale.
    m_fContentScale = std::min(static_cast<float>(m_nScreenWidth) / static_cast<float>(m_nDesignWidth),
                               static_cast<float>(m_nScreenHeight) / static_cast<float>(m_nDesignHeight));
    SetSize(static_cast<float>(m_nScreenWidth) / m_fContentScale, static_cast<float>(m_nScreenHeight) / m_fContentScale);
}

void GRoot::ResetForTest() {
    // The children are only detached, not disposed; one that is still held elsewhere stays usable.
    RemoveChildren();
    m_nDesignWidth = kDesignWidth;
    m_nDesignHeight = kDesignHeight;
    m_nScreenWidth = kDesignWidth;
    m_nScreenHeight = kDesignHeight;
    ApplyScale();
}

// -- Stage --

Stage& Stage::inst() {
    static Stage s_stage;
    return s_stage;
}

void Stage::PlaySound(int nSoundId) {
    m_lstPlayed.push_back(nSoundId);
    if (!m_fnSound) return;
    const SoundHook fnHook = m_fnSound;  // the hook may replace itself while it runs
    try {
        fnHook(nSoundId);
    } catch (const std::exception& e) {
        Debug::LogError("UI play sound " + std::to_string(nSoundId) + " failed: " + e.what());
    } catch (...) {
        Debug::LogError("UI play sound " + std::to_string(nSoundId) + " failed");
    }
}

void Stage::AddResizeListener(const void* pOwner, ResizeListener fn) {
    // Runs even for an empty fn, so adding one just unregisters the owner. A replaced listener
    // moves to the end of the calling order.
    RemoveResizeListener(pOwner);
    if (fn) m_lstResize.push_back({pOwner, std::move(fn)});
}

void Stage::RemoveResizeListener(const void* pOwner) {
    std::erase_if(m_lstResize, [pOwner](const Listener& l) { return l.pOwner == pOwner; });
}

void Stage::SetSize(int nWidth, int nHeight) {
    // A size the root refuses leaves the old layout in place, but the listeners below still run.
    GRoot::inst().SetScreenSize(nWidth, nHeight);
    const std::vector<Listener> lstNow = m_lstResize;  // a listener may remove itself
    for (const Listener& l : lstNow) {
        try {
            l.fn();
        } catch (const std::exception& e) {
            Debug::LogError(std::string("UI stage resize listener failed: ") + e.what());
        }
    }
}

void Stage::ResetForTest() {
    m_fnSound = nullptr;
    m_lstPlayed.clear();
    m_lstResize.clear();
}

}  // namespace Platform::UI
