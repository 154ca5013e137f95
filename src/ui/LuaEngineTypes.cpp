/*
 * Carries vectors, rotations and transforms between C++ and the scripts. Outgoing vectors are made
 * by calling the Lua constructors from DefineVectors, which therefore has to run in a state before
 * Push is used there. Incoming tables are read field by field through TableNumber, and a misfit
 * becomes a Lua error through Bad. Transforms travel as weak handles that ArgTransform resolves
 * anew at each use.
 */
#include "ui/LuaEngineTypes.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "platform/engine/KeptBlocks.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/lua/LuaState.h"

extern "C" {
#include <lua.h>
}

namespace Morvane::UI {

namespace Lua = Platform::Lua;

namespace {

[[noreturn]] void Bad(Lua::LuaArgs& a, int n, const std::string& strWhy) {
    throw Lua::LuaArgError("bad argument #" + std::to_string(n) + " to '" + a.Function() + "' (" + strWhy + ")");
}

// A NaN default makes the field required.
double TableNumber(Lua::LuaArgs& a, int n, const char* szKey, int nSlot, double fDefault) {
    lua_State* L = a.RawState();
    const int idx = a.StackIndex(n);
    lua_pushstring(L, szKey);
    // The named field is tried first, then the position, separately for each field: {5, y = 6}
    // gives x = 5 from slot 1 and y = 6 by name. Either way exactly one value is left on the stack
    // for the final pop.
    lua_rawget(L, idx);
    if (lua_type(L, -1) != LUA_TNUMBER) {
        lua_pop(L, 1);
        lua_rawgeti(L, idx, nSlot);
    }
    // The type is tested rather than lua_isnumber, which would also accept a string such as "12".
    const bool bNumber = lua_type(L, -1) == LUA_TNUMBER;
    const double f = bNumber ? lua_tonumber(L, -1) : fDefault;
    lua_pop(L, 1);
    if (!bNumber && std::isnan(fDefault)) Bad(a, n, std::string("field ") + szKey + " expected");
    // Callers narrow the result to float, and a finite double beyond FLT_MAX has no defined
    // conversion: 1e39 is refused here, while infinity and NaN go through.
    if (std::isfinite(f) && std::fabs(f) > FLT_MAX) Bad(a, n, "float out of range");
    return f;
}

Lua::LuaValue Construct(Lua::LuaState& state, const char* szCtor, const Lua::LuaValues& args) {
    Lua::CallResult r = state.Call(szCtor, args);
    // A constructor that failed or returned nothing gives nil instead of an error.
    return r.bOk && !r.values.empty() ? r.values[0] : Lua::LuaValue();
}

// Handles come and go with every notice that names a transform; their blocks are kept for the next.
std::shared_ptr<SceneTransformHandle> MakeTransformHandle(std::weak_ptr<Platform::SceneObject> wpObject) {
    return std::allocate_shared<SceneTransformHandle>(Platform::KeptBlocks<SceneTransformHandle>{}, SceneTransformHandle{std::move(wpObject)});
}

}  // namespace

void LuaEngineTypes::DefineVectors(Lua::LuaState& state) {
    state.DoString("Morvane = Morvane or {}; Morvane.UI = Morvane.UI or {}\n"
                   "Morvane.UI.Vector2 = function(x, y) return {x = x, y = y} end\n"
                   "Morvane.UI.Vector3 = function(x, y, z) return {x = x, y = y, z = z} end",
                   "LuaEngineTypes");
}

Lua::LuaValue LuaEngineTypes::Push(Lua::LuaState& state, const Platform::Vector2& v) {
    return Construct(state, "Morvane.UI.Vector2", {Lua::LuaValue(v.x), Lua::LuaValue(v.y)});
}

Lua::LuaValue LuaEngineTypes::Push(Lua::LuaState& state, const Platform::Vector3& v) {
    return Construct(state, "Morvane.UI.Vector3", {Lua::LuaValue(v.x), Lua::LuaValue(v.y), Lua::LuaValue(v.z)});
}

Lua::LuaValue LuaEngineTypes::PushTransform(Lua::LuaState& state, Platform::Transform* pTransform) {
    Platform::SceneObject* pObject = pTransform ? pTransform->gameObject() : nullptr;
    if (pObject == nullptr) return Lua::LuaValue();
    return Lua::LuaValue(state.NewObject(kTransformClass, MakeTransformHandle(pObject->Weak())));
}

void LuaEngineTypes::WarmTransforms() {
    // All the handles are alive together before any is released; made one after another, they
    // could keep reusing a single block.
    std::shared_ptr<SceneTransformHandle> lst[kWarmTransforms];
    for (auto& p : lst) p = MakeTransformHandle({});
}  // gone here: their blocks wait for the first handles

Platform::Vector3 LuaEngineTypes::ArgVector3(Lua::LuaArgs& a, int n) {
    if (!a.IsTable(n)) Bad(a, n, "vector table expected");
    // The NAN defaults make x, y and z all required.
    return Platform::Vector3(static_cast<float>(TableNumber(a, n, "x", 1, NAN)), static_cast<float>(TableNumber(a, n, "y", 2, NAN)),
                             static_cast<float>(TableNumber(a, n, "z", 3, NAN)));
}

Platform::Quaternion LuaEngineTypes::ArgRotation(Lua::LuaArgs& a, int n) {
    if (!a.IsTable(n)) Bad(a, n, "rotation table expected");
    const char* kKeys[] = {"x", "y", "z", "w"};
    float q[4];
    // Slots count from 1 as Lua arrays do, hence i + 1. Only w, at i == 3, has a default, so {0,
    // 0, 0} reads as the identity rotation.
    for (int i = 0; i < 4; ++i) q[i] = static_cast<float>(TableNumber(a, n, kKeys[i], i + 1, i == 3 ? 1.0 : NAN));
    return Platform::Quaternion(q[0], q[1], q[2], q[3]);
}

Platform::Transform* LuaEngineTypes::ArgTransform(Lua::LuaArgs& a, int n) {
    SceneTransformHandle* pHandle = a.Object<SceneTransformHandle>(n, true);
    if (pHandle == nullptr) return nullptr;
    std::shared_ptr<Platform::SceneObject> pObject = pHandle->wpObject.lock();
    // The scene owns the object; the lock only spans this call.
    return pObject ? pObject->transform() : nullptr;
}

}  // namespace Morvane::UI
