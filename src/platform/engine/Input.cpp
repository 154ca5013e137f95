/*
 * Holds one pointer position for the whole process; the setter drops the given z.
 */
#include "platform/engine/Input.h"

namespace Platform {

namespace {
Vector3 g_mousePosition(0, 0, 0);
}

Vector3 Input::mousePosition() { return g_mousePosition; }

void Input::SetMousePosition(const Vector3& position) { g_mousePosition = Vector3(position.x, position.y, 0); }

}  // namespace Platform
