// The interface previews of UIClient as the scripts call them.
#include <cfloat>
#include <cmath>
#include <optional>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/lua/LuaState.h"
#include "platform/uikit/GObject.h"
#include "ui/UIClient.h"
#include "ui/UIKitLua.h"
#include "util/Utils.h"

namespace Morvane::UI {

namespace Lua = Platform::Lua;

namespace {

int Int(Lua::LuaArgs& a, int n) { return Util::Utils::GetInt(a, n); }

// A double beyond float is undefined behaviour in the conversion: a Lua error instead.
float Float(Lua::LuaArgs& a, int n) {
    const double f = a.Number(n);
    // Infinities and NaN pass the test because float can represent them. A finite 1e39 exceeds
    // FLT_MAX, about 3.4e38, and raises the error before the cast.
    if (std::isfinite(f) && std::fabs(f) > FLT_MAX)
        throw Lua::LuaArgError("bad argument #" + std::to_string(n) + " to '" + a.Function() + "' (float out of range)");
    return static_cast<float>(f);
}

// The script's callback gets the shown object as a scene handle (nil for none). Its handle goes
// dead with the state, so a load that ends after a restart calls nothing.
UIClient::ObjectLoaded Loaded(Lua::LuaArgs& a, int n) {
    // Without a callback the result is an empty std::function, which the facade tests before
    // calling. Otherwise the closure keeps its own copy of the reference, so it can outlive the
    // Lua call that supplied it.
    std::optional<Lua::LuaRef> fn = a.OptionalCallback(n);
    if (!fn) return nullptr;
    return [ref = *fn](Platform::SceneObject* pObject) {
        if (!ref.IsAlive()) return;
        // The conditional has a pointer type even when there is no object, so the variant holds
        // its Transform alternative and the script receives nil rather than no argument.
        ref.Call(UIClient::Instance().PushToLua({LuaArg(pObject ? pObject->transform() : nullptr)}));
    };
}

// An empty value list, meaning the script gets no return values.
Lua::LuaValues None() { return {}; }

}  // namespace

// The entries capture nothing and fetch the facade when they run, so one list can be registered in
// several places. Argument numbers start at 1 with the holder. C++ converts the arguments before
// it enters the facade method, so a bad one raises its Lua error before that method has cleared or
// loaded anything.
std::vector<std::pair<std::string, UIClient::LuaEntry>> UIClient::PreviewLuaFunctions() {
    using H = UIKitLua;
    return {
        {"LoadUIEffect", [](Lua::LuaArgs& a) {
             Instance().LoadUIEffect(H::ToGraph(a, 1), a.String(2), Int(a, 3), Loaded(a, 4));
             return None();
         }},
        {"ClearUIEffect", [](Lua::LuaArgs& a) {
             Instance().ClearUIEffect(H::ToGraph(a, 1));
             return None();
         }},
        {"LoadUIModel", [](Lua::LuaArgs& a) {
             // The callback sits at 9, ahead of the scale at 10, so a script that wants no
             // callback must still fill place 9 for the scale to be read from the right position.
             Instance().LoadUIModel(H::ToGraph(a, 1), Int(a, 2), Int(a, 3), Int(a, 4), Int(a, 5), Int(a, 6), a.Bool(7),
                                    a.String(8), Loaded(a, 9), Float(a, 10));
             return None();
         }},
        {"LoadUIHeroModel", [](Lua::LuaArgs& a) {
             Instance().LoadUIHeroModel(H::ToGraph(a, 1), Int(a, 2), Int(a, 3), Int(a, 4), a.Bool(5), a.String(6), Loaded(a, 7));
             return None();
         }},
        {"LoadUIMorvaneModel", [](Lua::LuaArgs& a) {
             Instance().LoadUIMorvaneModel(H::ToGraph(a, 1), Int(a, 2), Int(a, 3), Int(a, 4), a.Bool(5), a.String(6),
                                           Loaded(a, 7));
             return None();
         }},
        {"ClearUIModel", [](Lua::LuaArgs& a) {
             Instance().ClearUIModel(H::ToGraph(a, 1));
             return None();
         }},
        {"ClearAllUIModel", [](Lua::LuaArgs&) {
             Instance().ClearAllUIModel();
             return None();
         }},
        {"PlayUIModelAnimation", [](Lua::LuaArgs& a) {
             Instance().PlayUIModelAnimation(H::ToGraph(a, 1), a.String(2));
             return None();
         }},
        {"SetUIModelColor", [](Lua::LuaArgs& a) {
             Instance().SetUIModelColor(H::ToGraph(a, 1), Float(a, 2), Float(a, 3));
             return None();
         }},
    };
}

// Converts its target with ToObject instead of ToGraph, since the facade method accepts a general
// GObject and not just a graph holder.
UIClient::LuaEntry UIClient::PlayGoWrapperAnimationLua() {
    return [](Lua::LuaArgs& a) {
        Instance().PlayGoWrapperAnimation(UIKitLua::ToObject(a, 1, true), a.String(2));
        return None();
    };
}

}  // namespace Morvane::UI
