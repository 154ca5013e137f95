#pragma once
#include "platform/engine/Color.h"
#include "platform/engine/Component.h"

namespace Platform {

// The engine's own interface image on a scene object (not the UI toolkit's): a tint over a
// sprite. Nothing is drawn here, so the tint is all it keeps. Main thread only.
class UIImage : public ComponentT<UIImage> {
public:
    Color color = Color::white;
    const char* TypeName() const override { return "Image"; }
};

}  // namespace Platform
