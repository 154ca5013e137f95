/*
 * Makes the panel's component on demand and caches only a success, so a failed attempt is repeated
 * on the next access.
 */
#include "platform/uikit/UIPanel.h"

#include "platform/uikit/GObject.h"
#include "platform/uikit/UIPackage.h"

namespace Platform::UI {

std::shared_ptr<GComponent> UIPanel::ui() {
    if (!m_ui && !packageName.empty() && !componentName.empty())
        m_ui = std::dynamic_pointer_cast<GComponent>(UIPackage::CreateObject(packageName, componentName));
    return m_ui;
}

}  // namespace Platform::UI
