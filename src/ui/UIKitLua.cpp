/*
 * Gives Lua scripts access to toolkit objects and turns their arguments back into C++ pointers.
 * Export registers two Lua classes over the same C++ type, GObject, then the creation functions
 * and the root global. Objects leave for Lua through Push, which picks the class by the object's
 * runtime type, and come back through ToObject or ToGraph, which check what the script handed
 * over. Because both classes share one C++ type, calls that need a certain kind downcast first and
 * raise a Lua argument error when it does not fit.
 */
#include "ui/UIKitLua.h"

#include <string>

#include "platform/lua/LuaState.h"
#include "platform/uikit/GLoader.h"
#include "platform/uikit/GObject.h"
#include "platform/uikit/GRoot.h"
#include "platform/uikit/UIPackage.h"
#include "ui/UIGLoader.h"
#include "util/Utils.h"

namespace Morvane::UI {

namespace Lua = Platform::Lua;
using Platform::UI::GComponent;
using Platform::UI::GGraph;
using Platform::UI::GObject;

namespace {

constexpr const char* kObjectClass = "UIKit.GObject";
constexpr const char* kLoaderClass = "Morvane.UI.UIGLoader";

// The loader class is registered over GObject, so `self` arrives as the base type and has to be
// downcast before the loader's own calls. szCall only serves to name the call in the error.
UIGLoader& NeedLoader(GObject& self, const char* szCall) {
    auto* pLoader = dynamic_cast<UIGLoader*>(&self);
    if (pLoader == nullptr) throw Lua::LuaArgError(std::string(szCall) + ": the object is no UIGLoader");
    return *pLoader;
}

// Tests the kind, not the number of children: a component with none passes, while a plain graph
// raises the error.
GComponent& NeedComponent(GObject& self, const char* szCall) {
    auto* pComponent = dynamic_cast<GComponent*>(&self);
    if (pComponent == nullptr) throw Lua::LuaArgError(std::string(szCall) + ": the object has no children");
    return *pComponent;
}

// Answers a script's field read by comparing the key in turn. Keys of one kind count only if the
// cast fits, so `text` on a graph gives nil, just as a misspelled key does. Writing such a key
// raises an error instead.
Lua::LuaValues Field(GObject& self, const std::string& strKey) {
    auto* pGraph = dynamic_cast<GGraph*>(&self);
    auto* pComponent = dynamic_cast<GComponent*>(&self);
    if (strKey == "name") return {Lua::LuaValue(self.name())};
    if (strKey == "id") return {Lua::LuaValue(self.id())};
    if (strKey == "kind") return {Lua::LuaValue(self.KindName())};
    if (strKey == "x") return {Lua::LuaValue(self.x())};
    if (strKey == "y") return {Lua::LuaValue(self.y())};
    if (strKey == "width") return {Lua::LuaValue(self.width())};
    if (strKey == "height") return {Lua::LuaValue(self.height())};
    if (strKey == "visible") return {Lua::LuaValue(self.visible())};
    if (strKey == "isDisposed") return {Lua::LuaValue(self.isDisposed())};
    if (auto* pLoader = dynamic_cast<Platform::UI::GLoader*>(&self)) {
        if (strKey == "url") return {Lua::LuaValue(pLoader->url())};
        // Compared with one state each, so a loader that is in neither state reads false for both
        // `failed` and `loaded`.
        if (strKey == "failed") return {Lua::LuaValue(pLoader->state() == Platform::UI::GLoader::State::Failed)};
        if (strKey == "loaded") return {Lua::LuaValue(pLoader->state() == Platform::UI::GLoader::State::Loaded)};
    }
    if (auto* pText = dynamic_cast<Platform::UI::GTextField*>(&self); pText != nullptr && strKey == "text")
        return {Lua::LuaValue(pText->text())};
    if (strKey == "numChildren" && pComponent != nullptr) return {Lua::LuaValue(pComponent->numChildren())};
    if (strKey == "dataParam1" && pGraph != nullptr) return {Lua::LuaValue(pGraph->dataParam1)};
    if (strKey == "dataParam2" && pGraph != nullptr) return {Lua::LuaValue(pGraph->dataParam2)};
    return {Lua::LuaValue()};
}

}  // namespace

Lua::LuaValue UIKitLua::Push(Lua::LuaState& state, std::shared_ptr<GObject> pObject) {
    if (!pObject) return Lua::LuaValue();
    // Loaders of the client keep their class, so a script can hand them the loader's answers.
    const char* szClass = dynamic_cast<UIGLoader*>(pObject.get()) ? kLoaderClass : kObjectClass;
    // The move empties pObject, so the class name has to be chosen before this line. Both classes
    // wrap a GObject, which lets ToObject read either one back.
    return Lua::LuaValue(state.NewObject<GObject>(szClass, std::move(pObject)));
}

// The argument yields a raw pointer; shared_from_this turns it into a further owner on the
// object's existing count. The object must therefore already be held by a shared_ptr.
std::shared_ptr<GObject> UIKitLua::ToObject(const Lua::LuaArgs& args, int n, bool bAllowNil) {
    GObject* pObject = args.Object<GObject>(n, bAllowNil);
    return pObject ? pObject->shared_from_this() : nullptr;
}

// Lets nil through ToObject first, so a null after the cast can only mean an object of the wrong
// kind, and the error can name that kind.
std::shared_ptr<GGraph> UIKitLua::ToGraph(const Lua::LuaArgs& args, int n) {
    std::shared_ptr<GObject> pObject = ToObject(args, n, true);
    if (!pObject) return nullptr;
    auto pGraph = std::dynamic_pointer_cast<GGraph>(pObject);
    if (!pGraph)
        throw Lua::LuaArgError("bad argument #" + std::to_string(n) + " to '" + args.Function() + "' (graph expected, got " +
                               pObject->KindName() + ")");
    return pGraph;
}

namespace {

// The toolkit object's members, on its own class and on every client class derived from it.
void AddObjectMembers(Lua::LuaState& state, const char* szClass) {
    Lua::LuaState* pState = &state;  // the functions live in this state and die with it
    state.RegisterClass<GObject>(szClass)
        .Method("GetChild", [pState](GObject& self, Lua::LuaArgs& a) {
            return Lua::LuaValues{UIKitLua::Push(*pState, NeedComponent(self, "GetChild").GetChild(a.String(1)))};
        })
        .Method("GetChildAt", [pState](GObject& self, Lua::LuaArgs& a) {
            // The index goes to the toolkit as the script gave it, with no shift for Lua's habit
            // of counting from 1. A null child becomes nil in Push.
            return Lua::LuaValues{UIKitLua::Push(*pState, NeedComponent(self, "GetChildAt").GetChildAt(Util::Utils::GetInt(a, 1)))};
        })
        .Method("GetChildByPath", [pState](GObject& self, Lua::LuaArgs& a) {
            return Lua::LuaValues{UIKitLua::Push(*pState, NeedComponent(self, "GetChildByPath").GetChildByPath(a.String(1)))};
        })
        .Method("AddChild", [](GObject& self, Lua::LuaArgs& a) {
            // The false makes nil an error here, so the component is never handed a null child.
            NeedComponent(self, "AddChild").AddChild(UIKitLua::ToObject(a, 1, false));
            return Lua::LuaValues{};
        })
        .Method("RemoveFromParent", [](GObject& self, Lua::LuaArgs&) {
            self.RemoveFromParent();
            return Lua::LuaValues{};
        })
        .Method("SetSize", [](GObject& self, Lua::LuaArgs& a) {
            self.SetSize(static_cast<float>(a.Number(1)), static_cast<float>(a.Number(2)));
            return Lua::LuaValues{};
        })
        .Method("SetXY", [](GObject& self, Lua::LuaArgs& a) {
            self.SetXY(static_cast<float>(a.Number(1)), static_cast<float>(a.Number(2)));
            return Lua::LuaValues{};
        })
        .Method("Dispose", [](GObject& self, Lua::LuaArgs&) {
            self.Dispose();
            return Lua::LuaValues{};
        })
        .Indexer([](GObject& self, Lua::LuaArgs& a) { return Field(self, a.String(1)); },
                 [](GObject& self, Lua::LuaArgs& a) {
                     const std::string strKey = a.String(1);
                     auto* pLoader = dynamic_cast<Platform::UI::GLoader*>(&self);
                     auto* pText = dynamic_cast<Platform::UI::GTextField*>(&self);
                     // `url` and `text` are accepted only on a fitting kind; on others they fall
                     // through to the error at the end. Position and size can be read as fields
                     // but end there too: they change through SetXY and SetSize.
                     if (strKey == "visible") self.SetVisible(a.Bool(2));
                     else if (strKey == "url" && pLoader != nullptr) pLoader->SetUrl(a.String(2));
                     else if (strKey == "text" && pText != nullptr) pText->SetText(a.String(2));
                     else if (strKey == "name") self.SetName(a.String(2));
                     else throw Lua::LuaArgError("UIKit.GObject: '" + strKey + "' cannot be set");
                     return Lua::LuaValues{};
                 });
}

}  // namespace

// Both classes are registered before the last statement, because pushing the root creates a value
// of one of them by name.
void UIKitLua::Export(Lua::LuaState& state) {
    Lua::LuaState* pState = &state;  // the functions live in this state and die with it
    AddObjectMembers(state, kObjectClass);
    // The client's loader control, a toolkit object with the texture loader's two answers.
    AddObjectMembers(state, kLoaderClass);
    // Opens the class that AddObjectMembers has just filled, so this relies on a second
    // registration under the same name adding to the earlier members.
    state.RegisterClass<GObject>(kLoaderClass)
        .Static("New", [pState](Lua::LuaArgs& a) {
            const std::string strName = a.Get(1).IsNil() ? std::string() : a.String(1);
            return Lua::LuaValues{Push(*pState, std::make_shared<UIGLoader>(strName))};
        })
        // Lua holds no engine texture, so the answer a script can give is nil: the failed load.
        .Method("OnLoadSuccess", [](GObject& self, Lua::LuaArgs& a) {
            if (!a.Get(1).IsNil()) throw Lua::LuaArgError("bad argument #1 to '" + a.Function() + "' (nil expected: scripts hold no texture)");
            NeedLoader(self, "OnLoadSuccess").OnLoadSuccess(nullptr);
            return Lua::LuaValues{};
        })
        .Method("OnLoadFail", [](GObject& self, Lua::LuaArgs&) {
            NeedLoader(self, "OnLoadFail").OnLoadFail();
            return Lua::LuaValues{};
        });
    state.RegisterFunction("UIKit.GGraph.New", [pState](Lua::LuaArgs& a) {
        const std::string strName = a.Get(1).IsNil() ? std::string() : a.String(1);
        // Push has no class for graphs, so the script gets a plain "UIKit.GObject"; ToGraph finds
        // the real kind again by its cast.
        return Lua::LuaValues{Push(*pState, std::make_shared<GGraph>(strName))};
    });
    state.RegisterFunction("UIKit.UIPackage.CreateObject", [pState](Lua::LuaArgs& a) {
        return Lua::LuaValues{Push(*pState, Platform::UI::UIPackage::CreateObject(a.String(1), a.String(2)))};
    });
    state.SetGlobal("UIKit.GRoot.inst", Push(state, Platform::UI::GRoot::inst().shared_from_this()));
}

}  // namespace Morvane::UI
