#include "ui/UIGLoader.h"

#include "core/RunReport.h"
#include "util/EngineLogger.h"
#include "platform/engine/Asset.h"
#include "platform/uikit/DisplayObject.h"
#include "platform/uikit/UIPackage.h"
#include "ui/UIGLoaderManager.h"

namespace Morvane::UI {

void UIGLoader::RegisterExtension() {
    Platform::UI::UIObjectFactory::SetLoaderExtension([] { return std::make_shared<UIGLoader>(); });
}

void UIGLoader::LoadExternal() {
    Engine::UIGLoaderManager* pManager = Engine::UIGLoaderManager::Instance();
    // The manager answers through a shared handle of the control; a control not held by one
    // (made on the stack) could never be answered later, so it fails now.
    auto pSelf = std::static_pointer_cast<UIGLoader>(weak_from_this().lock());
    if (!pManager || !pSelf) {
        OnLoadFail();
        return;
    }
    if (syncLoad) pManager->SyncLoadUIRes(pSelf, url(), false, fixMode, save);
    else pManager->AsyncLoadUIRes(pSelf, url(), priority, false, fixMode, save);
}

void UIGLoader::FreeExternal(const std::shared_ptr<Platform::UI::NTexture>& pTexture) {
    if (pTexture) pTexture->Dispose();
}

void UIGLoader::OnLoadSuccess(const std::shared_ptr<Platform::Texture2D>& pTexture) {
    if (isDisposed()) return;
    if (!pTexture) {
        OnExternalLoadFailed();
        return;
    }
    // The toolkit drops an answer nobody waits for any more (the url was cleared meanwhile).
    const bool bWaiting = state() == State::Loading;
    OnExternalLoadSuccess(std::make_shared<Platform::UI::NTexture>(pTexture));
    if (bWaiting && state() == State::Loaded) Engine::RunReport::Instance().Count("loader image loaded");
}

void UIGLoader::OnLoadFail() {
    MLOG_ERROR("LoadTexture Fail: " + url());
    OnExternalLoadFailed();
}

}  // namespace Morvane::UI
