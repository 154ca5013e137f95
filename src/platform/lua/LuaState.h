#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lua/LuaArgs.h"
#include "platform/lua/LuaLooper.h"
#include "platform/lua/LuaValue.h"
#include "platform/lua/ScriptLoader.h"

struct lua_State;

namespace Platform::Lua {

using NativeFunction = std::function<LuaValues(LuaArgs& args)>;
template <class T> using NativeMethod = std::function<LuaValues(T& self, LuaArgs& args)>;

template <class T> class ClassBuilder;

// The one Lua state of the client, over LuaJIT. Main thread only.
// Open builds it in this order: the script loader (InitLoader), a new state, the libraries
// (OpenLibs), an empty stack, the export of C++ classes (ExportClasses), the scripts (LoadLuaFiles).
// Errors cross in both directions only through protected calls: a Lua error reaching C++ is a
// logged failure in the returned CallResult; a C++ exception in a registered function becomes a
// Lua error with its message in the calling script, and never unwinds through Lua's frames.
class LuaState {
public:
    LuaState();
    virtual ~LuaState();  // closes the state if still open (without calling into the subclass)
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    bool Open();           // false when already open or the state cannot be made
    bool IsOpen() const;
    // Calls global "OnApplicationQuit" (when the scripts define it), then closes the state; every
    // handle goes dead. Refused (false, logged) from inside a call into or out of Lua.
    bool Close();

    // -- calls into Lua --
    // Looks up a dotted global ("UIManager.Command") and calls it protected. A missing function is
    // logged as "lua function not exist: <name>" and fails.
    CallResult Call(std::string_view strDotted, const LuaValues& args = {});
    // The same, and then checks that the results have these kinds in order (Integer also satisfies
    // Number; String and Bytes satisfy each other). A mismatch is logged and fails.
    CallResult CallTyped(std::string_view strDotted, const LuaValues& args,
                         const std::vector<LuaValue::Kind>& resultKinds);
    bool HasFunction(std::string_view strDotted);
    CallResult DoString(std::string_view strChunk, std::string_view strChunkName = "chunk");
    CallResult Require(std::string_view strModule);
    LuaValue GetGlobal(std::string_view strDotted);                 // Nil when absent
    bool SetGlobal(std::string_view strDotted, const LuaValue& value);  // makes missing tables

    // -- C++ made visible to Lua --
    // A function under a dotted path ("Morvane.UI.UIInterface.GetFPS"); missing tables are made.
    // False when the state is closed or a segment on the path holds a non-table value.
    bool RegisterFunction(std::string_view strDotted, NativeFunction function);
    // Called around every C++ function or method a script calls, in every state (null: none).
    // The game counts its running calls with them.
    using NativeCallHook = void (*)();
    static void SetNativeCallHooks(NativeCallHook fnEnter, NativeCallHook fnLeave);
    // An anonymous Lua function that runs `function` (a client callback handed to a script). Lua
    // owns it: the C++ function is destroyed when the Lua value is collected or the state closes.
    // Dead handle when the state is closed.
    LuaRef MakeFunction(NativeFunction function, std::string_view strName = "callback");
    // A new Lua table holding these values at 1..n (a list handed to a script).
    LuaRef MakeArray(const LuaValues& values);
    // A handle to a plain value pushed many times a frame: a string key pushed from its handle is
    // not hashed and looked up again. Dead handle when the state is closed or the value is nil.
    LuaRef MakeRef(const LuaValue& value);
    // A class table under a dotted path; add static functions and methods on the builder.
    template <class T> ClassBuilder<T> RegisterClass(std::string_view strDotted);
    // A class that no script can name: no table under any path, so Lua can neither reach its
    // functions nor make objects of it. The client still makes objects of it (NewObject) that
    // scripts hold and pass back, where LuaArgs::Object<T> recognises them.
    template <class T> bool RegisterHiddenClass(std::string_view strName) { return MakeClass(strName, TypeTag<T>(), false); }
    // A new Lua object of a registered class that shares ownership of the C++ object; the Lua side
    // keeps it alive until collected. Dead handle when the class is not registered or T differs.
    template <class T> LuaRef NewObject(std::string_view strClass, std::shared_ptr<T> object) {
        return NewObjectOf(strClass, TypeTag<T>(), std::static_pointer_cast<void>(std::move(object)));
    }

    // -- script loading --
    ScriptLoader* Loader() { return m_loader.get(); }
    void SetLoader(std::unique_ptr<ScriptLoader> loader);  // nullptr: a loader with nothing in it

    LuaLooper& Looper() { return m_looper; }

    // The raw state for code that reads the VM in place (shared arrays); nullptr when closed.
    lua_State* RawState() const;

protected:
    virtual std::unique_ptr<ScriptLoader> InitLoader();
    virtual void OpenLibs();  // the default libraries, then "cjson" and "cjson.safe"
    virtual void ExportClasses() {}
    virtual void LoadLuaFiles() {}

    // Registers lua-cjson's two modules for `require`. False (logged) when it cannot be loaded.
    bool OpenCJson();

private:
    template <class T> friend class ClassBuilder;
    using ErasedMethod = std::function<LuaValues(void* pSelf, LuaArgs& args)>;
    bool MakeClass(std::string_view strDotted, const void* pTag, bool bGlobal = true);
    bool AddStatic(const std::string& strClass, const std::string& strName, NativeFunction fn);
    bool AddMethod(const std::string& strClass, const std::string& strName, ErasedMethod fn);
    bool SetIndexer(const std::string& strClass, ErasedMethod get, ErasedMethod set);
    LuaRef NewObjectOf(std::string_view strClass, const void* pTag, std::shared_ptr<void> object);
    void InstallRequireSearcher();
    void CloseRaw();

    std::shared_ptr<StateCore> m_core;      // handles hold it weakly
    std::unique_ptr<ScriptLoader> m_loader;
    LuaLooper m_looper;
};

// Adds functions to a class registered with LuaState::RegisterClass. Each call is ignored (and
// logged) when the class could not be made.
template <class T> class ClassBuilder {
public:
    ClassBuilder& Static(const std::string& strName, NativeFunction fn) {
        if (m_bOk) m_pState->AddStatic(m_strClass, strName, std::move(fn));
        return *this;
    }
    // Called from Lua as obj:Name(...); a call on anything but an object of T is a Lua error.
    ClassBuilder& Method(const std::string& strName, NativeMethod<T> fn) {
        if (m_bOk)
            m_pState->AddMethod(m_strClass, strName,
                                [fn = std::move(fn)](void* p, LuaArgs& a) { return fn(*static_cast<T*>(p), a); });
        return *this;
    }
    // Field access by name on objects of T: obj.Name reads through get (args: 1 the key) when
    // no method has that name; obj.Name = v runs set (args: 1 the key, 2 the value). Either may
    // be empty (a read gives nil; a write is a Lua error).
    ClassBuilder& Indexer(NativeMethod<T> get, NativeMethod<T> set) {
        if (m_bOk) {
            ErasedMethod g, st;
            if (get) g = [get = std::move(get)](void* p, LuaArgs& a) { return get(*static_cast<T*>(p), a); };
            if (set) st = [set = std::move(set)](void* p, LuaArgs& a) { return set(*static_cast<T*>(p), a); };
            m_pState->SetIndexer(m_strClass, std::move(g), std::move(st));
        }
        return *this;
    }
    bool Ok() const { return m_bOk; }

private:
    using ErasedMethod = std::function<LuaValues(void* pSelf, LuaArgs& args)>;
    friend class LuaState;
    ClassBuilder(LuaState* pState, std::string strClass, bool bOk)
        : m_pState(pState), m_strClass(std::move(strClass)), m_bOk(bOk) {}
    LuaState* m_pState;
    std::string m_strClass;
    bool m_bOk;
};

template <class T> ClassBuilder<T> LuaState::RegisterClass(std::string_view strDotted) {
    const bool bOk = MakeClass(strDotted, TypeTag<T>());
    return ClassBuilder<T>(this, std::string(strDotted), bOk);
}

}  // namespace Platform::Lua
