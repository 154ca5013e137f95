#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"

namespace Platform::UI { class GComponent; class GObject; }

namespace Morvane::UI {

// The UI toolkit's object kinds the binder knows.
enum class UIObjectType { List = 10, Button = 12 };

struct BindInfo {
    std::string name;  // the child of the panel
    int type = 0;      // UIObjectType value
};

// A class's public callbacks by method name: the binder's stand-in for a method lookup. Each
// method has one of the three shapes a binding asks for.
class UIBindTarget {
public:
    using Method = std::function<void()>;
    using ItemProvider = std::function<std::string(int nIndex)>;
    using ItemRenderer = std::function<void(int nIndex, const std::shared_ptr<Platform::UI::GObject>& pItem)>;

    virtual ~UIBindTarget() = default;
    // The callback of that name and shape, or empty when the class has none.
    virtual Method GetMethod(const std::string& strName) const { return Find(m_dicMethods, strName); }
    virtual ItemProvider GetItemProvider(const std::string& strName) const { return Find(m_dicProviders, strName); }
    virtual ItemRenderer GetItemRenderer(const std::string& strName) const { return Find(m_dicRenderers, strName); }
    void AddMethod(const std::string& strName, Method fn) { m_dicMethods[strName] = std::move(fn); }
    void AddItemProvider(const std::string& strName, ItemProvider fn) { m_dicProviders[strName] = std::move(fn); }
    void AddItemRenderer(const std::string& strName, ItemRenderer fn) { m_dicRenderers[strName] = std::move(fn); }

private:
    template <class Fn> static Fn Find(const std::map<std::string, Fn>& dic, const std::string& strName) {
        auto it = dic.find(strName);
        return it == dic.end() ? Fn() : it->second;
    }
    std::map<std::string, Method> m_dicMethods;
    std::map<std::string, ItemProvider> m_dicProviders;
    std::map<std::string, ItemRenderer> m_dicRenderers;
};

// Wires named children of an interface panel to a target's callbacks by naming convention
// ("On_<child>_<event>"). On waking it takes the component of the UIPanel on its own object as
// the panel to bind. Main thread only.
class UIBinder : public Platform::Component {
public:
    void Awake() override;
    void SetTarget(std::shared_ptr<Platform::UI::GComponent> target) { m_target = std::move(target); }
    const std::shared_ptr<Platform::UI::GComponent>& Target() const { return m_target; }
    // Button: the child's click runs On_<name>_Click. List: its item provider and renderer become
    // On_<name>_ItemProvider and On_<name>_ItemRenderer. Other kinds: nothing. A missing child:
    // "bind target not found:" and the name.
    void Binding(const UIBindTarget& target, const BindInfo& bindInfo);
    static std::string BuildCallbackName(const std::string& comName, const std::string& eventName);
    // The target's method of that name in the shape T (UIBindTarget's Method, ItemProvider or
    // ItemRenderer); empty when it has none.
    template <class T = UIBindTarget::Method> static T GetCallback(const UIBindTarget& target, const std::string& methodName);

    std::vector<BindInfo> infos;
    const char* TypeName() const override { return "UIBinder"; }

private:
    std::shared_ptr<Platform::UI::GComponent> m_target;  // the panel's interface component
};

template <class T> T UIBinder::GetCallback(const UIBindTarget& target, const std::string& methodName) {
    if constexpr (std::is_same_v<T, UIBindTarget::ItemProvider>) return target.GetItemProvider(methodName);
    else if constexpr (std::is_same_v<T, UIBindTarget::ItemRenderer>) return target.GetItemRenderer(methodName);
    else return target.GetMethod(methodName);
}

}  // namespace Morvane::UI
