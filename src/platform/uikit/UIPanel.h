#pragma once
#include <memory>
#include <string>

#include "platform/engine/Component.h"

namespace Platform::UI {

class GComponent;

// Shows an interface component on a scene object: the program gives it one (SetUI), or it makes
// packageName/componentName from an added package on first access. Main thread only.
class UIPanel : public Platform::Component {
public:
    std::string packageName;
    std::string componentName;

    // The panel's component; null when none was given and the package cannot make it.
    std::shared_ptr<GComponent> ui();
    void SetUI(std::shared_ptr<GComponent> pUI) { m_ui = std::move(pUI); }
    const char* TypeName() const override { return "UIPanel"; }

private:
    std::shared_ptr<GComponent> m_ui;
};

}  // namespace Platform::UI
