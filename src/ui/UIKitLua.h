#pragma once
#include <memory>

#include "platform/lua/LuaValue.h"

namespace Platform {
namespace Lua { class LuaArgs; class LuaState; }
namespace UI { class GGraph; class GObject; }
}  // namespace Platform

namespace Morvane::UI {

// The UI toolkit's objects as the scripts see them: one Lua class "UIKit.GObject" for every kind
// (its `kind` field tells them apart), the root as "UIKit.GRoot.inst", new graph holders from
// "UIKit.GGraph.New(name)" and package objects from "UIKit.UIPackage.CreateObject(pkg, comp)".
// A script's value shares the object, as the toolkit's own objects are shared; a disposed object
// stays readable (`isDisposed`), so a script can still hand it to a call that checks it.
// The client's loader controls are of the derived class "Morvane.UI.UIGLoader" (New(name), and
// the texture loader's answers OnLoadSuccess and OnLoadFail); loaders read and set `url`.
// Main thread only.
class UIKitLua {
public:
    static void Export(Platform::Lua::LuaState& state);

    // A new Lua value for the object; nil for null.
    static Platform::Lua::LuaValue Push(Platform::Lua::LuaState& state, std::shared_ptr<Platform::UI::GObject> pObject);
    // Argument n as a toolkit object: null for nil when bAllowNil; anything else is a Lua error.
    static std::shared_ptr<Platform::UI::GObject> ToObject(const Platform::Lua::LuaArgs& args, int n, bool bAllowNil);
    // Argument n as a graph holder: null for nil; another kind of object, or no object, is a Lua error.
    static std::shared_ptr<Platform::UI::GGraph> ToGraph(const Platform::Lua::LuaArgs& args, int n);
};

}  // namespace Morvane::UI
