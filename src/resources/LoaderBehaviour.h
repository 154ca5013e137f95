#pragma once
#include "platform/engine/Component.h"

namespace Engine {

// The host of a manager's multi-frame loads: an empty behaviour on a hidden, persistent scene
// object named after the manager. It does nothing itself; the manager's routines run on it.
class LoaderBehaviour : public Platform::Component {
public:
    const char* TypeName() const override { return "LoaderBehaviour"; }
};

}  // namespace Engine
