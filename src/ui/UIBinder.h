#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace Platform::UI { class GComponent; }

namespace Morvane::UI {

// The UI toolkit's object kinds the binder knows.
enum class UIObjectType { List = 10, Button = 12 };

struct BindInfo {
    std::string name;  // the child of the panel
    int type = 0;      // UIObjectType value
};

// A class's public callbacks by method name: the binder's stand-in for a method lookup.
class UIBindTarget {
public:
    virtual ~UIBindTarget() = default;
    // The callback of that name, or empty when the class has none.
    virtual std::function<void()> GetMethod(const std::string& strName) const;
    void AddMethod(const std::string& strName, std::function<void()> fn) { m_dicMethods[strName] = std::move(fn); }
private:
    std::map<std::string, std::function<void()>> m_dicMethods;
};

// Wires named children of an interface panel to a target's callbacks by naming convention
// ("On_<child>_<event>"). Main thread only.
class UIBinder : public Platform::Component {
public:
    void SetTarget(std::shared_ptr<Platform::UI::GComponent> target) { m_target = std::move(target); }
    // Button: the child's click runs On_<name>_Click. List: the toolkit has no list control, so
    // nothing is bound (logged). Other kinds: nothing. A missing child: "bind target not found:".
    void Binding(const UIBindTarget& target, const BindInfo& bindInfo);
    static std::string BuildCallbackName(const std::string& comName, const std::string& eventName);
    static std::function<void()> GetCallback(const UIBindTarget& target, const std::string& methodName);

    std::vector<BindInfo> infos;
    const char* TypeName() const override { return "UIBinder"; }

private:
    std::shared_ptr<Platform::UI::GComponent> m_target;  // the panel's interface component
};

}  // namespace Morvane::UI
