#pragma once
#include <cstddef>
#include <memory>

#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector2.h"
#include "platform/engine/Vector3.h"
#include "platform/lua/LuaValue.h"

namespace Platform {
class SceneObject;
class Transform;
namespace Lua { class LuaArgs; class LuaState; }
}  // namespace Platform

namespace Morvane::UI {

// What a script holds for a scene object it was told about: the object may be destroyed while
// the script keeps the handle, so the handle only ever sees it weakly.
struct SceneTransformHandle {
    std::weak_ptr<Platform::SceneObject> wpObject;
};

// The engine's small value types as the scripts see them: vectors and rotations are plain tables
// ({x =, y =, z = [, w =]} or {x, y, z [, w]}), made by Morvane.UI.Vector2 and Morvane.UI.Vector3;
// a transform is a Morvane.UI.SceneTransform handle. Main thread only.
class LuaEngineTypes {
public:
    static constexpr const char* kTransformClass = "Morvane.UI.SceneTransform";

    // Defines Morvane.UI.Vector2 and Morvane.UI.Vector3 in the state (again is harmless).
    static void DefineVectors(Platform::Lua::LuaState& state);
    static Platform::Lua::LuaValue Push(Platform::Lua::LuaState& state, const Platform::Vector2& v);
    static Platform::Lua::LuaValue Push(Platform::Lua::LuaState& state, const Platform::Vector3& v);
    // Nil for null or for an object that is already gone.
    static Platform::Lua::LuaValue PushTransform(Platform::Lua::LuaState& state, Platform::Transform* pTransform);
    // Makes the room of kWarmTransforms transform handles: notices hand scripts transforms
    // during play, and a handle's memory is taken back for the next only after it is collected.
    static void WarmTransforms();
    static constexpr size_t kWarmTransforms = 16;

    // Argument reads; anything else is a Lua error with the argument's number. The table is read
    // raw, so no script metamethod runs outside a protected call.
    static Platform::Vector3 ArgVector3(Platform::Lua::LuaArgs& a, int n);
    static Platform::Quaternion ArgRotation(Platform::Lua::LuaArgs& a, int n);  // w defaults to 1
    // A transform handle: null for nil and for a handle whose object is gone.
    static Platform::Transform* ArgTransform(Platform::Lua::LuaArgs& a, int n);
};

}  // namespace Morvane::UI
