#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/GObject.h"

namespace Platform::UI {

// A list control: numItems items made on demand, each filled by the program. itemProvider names
// the item's resource by index ("ui://Package/Component", or empty for the default item);
// itemRenderer fills the made item. Main thread only.
class GList : public GComponent {
public:
    using ItemProvider = std::function<std::string(int nIndex)>;
    using ItemRenderer = std::function<void(int nIndex, const std::shared_ptr<GObject>& pItem)>;

    explicit GList(std::string strName = "") : GComponent(std::move(strName)) {}
    const char* KindName() const override { return "list"; }

    ItemProvider itemProvider;
    ItemRenderer itemRenderer;
    std::string defaultItem;  // the resource of an item the provider names no other for

    int numItems() const { return m_nNumItems; }
    // Makes the items again (the old ones are disposed) and has each rendered in index order.
    void SetNumItems(int nCount);

private:
    int m_nNumItems = 0;
};

}  // namespace Platform::UI
