/*
 * Connects named children of a panel to a target's callbacks. Binding finds the child, builds the
 * callback name from the child's name and an event, and asks the target for a function of the
 * matching shape. The panel must be set first, by Awake or SetTarget; without one each binding is
 * logged as not found.
 */
#include "ui/UIBinder.h"

#include "util/EngineLogger.h"
#include "platform/engine/SceneObject.h"
#include "platform/uikit/GList.h"
#include "platform/uikit/GObject.h"
#include "platform/uikit/UIPanel.h"
#include "util/Formatter.h"

namespace Morvane::UI {

void UIBinder::Awake() {
    Platform::SceneObject* pObject = gameObject();
    Platform::UI::UIPanel* pPanel = pObject ? pObject->GetComponent<Platform::UI::UIPanel>() : nullptr;
    // An object without a UIPanel leaves an earlier SetTarget in force.
    if (pPanel) m_target = pPanel->ui();
}

std::string UIBinder::BuildCallbackName(const std::string& comName, const std::string& eventName) {
    return Util::Format("On_{0}_{1}", comName, eventName);
}

void UIBinder::Binding(const UIBindTarget& target, const BindInfo& bindInfo) {
    std::shared_ptr<Platform::UI::GObject> child = m_target ? m_target->GetChild(bindInfo.name) : nullptr;
    if (!child) {
        Engine::EngineLogger::LogError("bind target not found:" + bindInfo.name);
        return;
    }
    if (bindInfo.type == static_cast<int>(UIObjectType::Button)) {
        if (auto fn = GetCallback(target, BuildCallbackName(bindInfo.name, "Click"))) child->AddClick(std::move(fn));
    } else if (bindInfo.type == static_cast<int>(UIObjectType::List)) {
        auto pList = std::dynamic_pointer_cast<Platform::UI::GList>(child);
        if (!pList) {
            Engine::EngineLogger::LogError("bind target is no list:" + bindInfo.name);
            return;
        }
        // Unlike a button's missing click, a missing callback is still assigned here, so it
        // empties the list's earlier one.
        pList->itemProvider = GetCallback<UIBindTarget::ItemProvider>(target, BuildCallbackName(bindInfo.name, "ItemProvider"));
        pList->itemRenderer = GetCallback<UIBindTarget::ItemRenderer>(target, BuildCallbackName(bindInfo.name, "ItemRenderer"));
    }
}

}  // namespace Morvane::UI
