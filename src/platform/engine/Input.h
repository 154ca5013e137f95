#pragma once
#include "platform/engine/Vector3.h"

namespace Platform {

// The pointer, in screen pixels with z 0. Headless there is no finger or mouse: it rests at the
// screen's bottom-left corner until a test or the program moves it. Main thread only.
class Input {
public:
    static Vector3 mousePosition();
    static void SetMousePosition(const Vector3& position);
};

}  // namespace Platform
