#include "platform/uikit/GList.h"

#include <string_view>

#include "platform/uikit/UIPackage.h"

namespace Platform::UI {

namespace {

// "ui://Package/Component" made from its package; anything else (or a missing component) is a
// plain component of that name, so a list never holds a null item.
std::shared_ptr<GObject> MakeItem(const std::string& strUrl, int nIndex) {
    constexpr std::string_view kPrefix = "ui://";
    if (std::string_view(strUrl).starts_with(kPrefix)) {
        const std::string_view rest = std::string_view(strUrl).substr(kPrefix.size());
        const size_t nSlash = rest.find('/');
        if (nSlash != std::string_view::npos) {
            if (auto p = UIPackage::CreateObject(rest.substr(0, nSlash), rest.substr(nSlash + 1))) return p;
        }
    }
    return std::make_shared<GComponent>("item" + std::to_string(nIndex));
}

}  // namespace

void GList::SetNumItems(int nCount) {
    if (nCount < 0) nCount = 0;
    while (std::shared_ptr<GObject> pOld = GetChildAt(0)) {
        RemoveChild(pOld.get());
        pOld->Dispose();
    }
    m_nNumItems = nCount;
    for (int i = 0; i < nCount; ++i) {
        const std::string strUrl = itemProvider ? itemProvider(i) : defaultItem;
        std::shared_ptr<GObject> pItem = MakeItem(strUrl.empty() ? defaultItem : strUrl, i);
        AddChild(pItem);
        if (itemRenderer) itemRenderer(i, pItem);
    }
}

}  // namespace Platform::UI
