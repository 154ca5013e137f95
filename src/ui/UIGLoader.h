#pragma once
#include <memory>

#include "platform/uikit/GLoader.h"

namespace Platform { class Texture2D; }

namespace Morvane::UI {

// The client's loader control: the toolkit makes every loader of every package as one of these
// once RegisterExtension ran, and its external images come from UIGLoaderManager, at once with
// the control's syncLoad option, else through the queue (with its priority option). Its fixMode
// and save options are passed on; it never asks for auto-sizing. Main thread only.
class UIGLoader : public Platform::UI::GLoader {
public:
    explicit UIGLoader(std::string strName = "") : GLoader(std::move(strName)) {}

    // Makes the toolkit create every later loader as a UIGLoader.
    static void RegisterExtension();

    // -- answers of the texture loader --
    // Dropped once the control is disposed; a null texture is the toolkit's failed load.
    void OnLoadSuccess(const std::shared_ptr<Platform::Texture2D>& pTexture);
    // Logs "LoadTexture Fail: " with the url, then the toolkit's failed load.
    void OnLoadFail();

protected:
    void LoadExternal() override;
    void FreeExternal(const std::shared_ptr<Platform::UI::NTexture>& pTexture) override;
};

}  // namespace Morvane::UI
