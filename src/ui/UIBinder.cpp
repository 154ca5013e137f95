#include "ui/UIBinder.h"

#include "core/EngineLogger.h"
#include "platform/uikit/GObject.h"
#include "util/Formatter.h"

namespace Morvane::UI {

std::function<void()> UIBindTarget::GetMethod(const std::string& strName) const {
    auto it = m_dicMethods.find(strName);
    return it == m_dicMethods.end() ? nullptr : it->second;
}

std::string UIBinder::BuildCallbackName(const std::string& comName, const std::string& eventName) {
    return Util::Format("On_{0}_{1}", comName, eventName);
}

std::function<void()> UIBinder::GetCallback(const UIBindTarget& target, const std::string& methodName) {
    return target.GetMethod(methodName);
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
        MLOG_WARN("UIBinder: no list control to bind: " + bindInfo.name);
    }
}

}  // namespace Morvane::UI
