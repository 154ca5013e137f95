#pragma once
#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector3.h"

namespace Engine {

// The camera view being built for this frame: where the camera stands and how it is turned.
struct ViewInfo {
    Platform::Vector3 location;
    Platform::Quaternion rotation = Platform::Quaternion::identity;
};

}  // namespace Engine
