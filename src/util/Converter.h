#pragma once
#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector3.h"

namespace Util {

// Positions and facings between the battle server's frame (x and y on the ground, z up, yaw
// in radians) and the engine's world frame (x and z on the ground, y up, rotations in
// degrees). Only the second and third components are exchanged: no scale, no offset.
struct Converter {
    // Server (x, y, z) -> world (x, z, y).
    static Platform::Vector3 Vector3FromServer(float x, float y, float z) { return {x, z, y}; }
    // World v -> server order (v.x, v.z, v.y).
    static Platform::Vector3 Vector3ToServer(const Platform::Vector3& v) { return {v.x, v.z, v.y}; }
    // A turn about up by 90 - radian * 57.29578 degrees: yaw 0 (server +x) faces world +x,
    // yaw pi/2 (server +y) faces world +z.
    static Platform::Quaternion QuatFromServer(float fRadian);
};

}  // namespace Util
