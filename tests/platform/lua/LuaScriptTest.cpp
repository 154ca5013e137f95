/*
 * Checks how scripts get into a Lua state. A module name is turned into a relative path, a source
 * registered under the name is tried first, then the search sources in the order they were added,
 * and require caches what comes back. The fixture tests share an open state and its captured log,
 * so each adds its sources before requiring them. The loader test needs no state at all, and a
 * subclass of the state records the hooks that opening runs. The last tests reach the cjson
 * modules through the same require.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LuaTestFixture.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/ScriptLoader.h"
#include "support/TempDir.h"

using Platform::Lua::CallResult;
using Platform::Lua::LuaState;
using Platform::Lua::ScriptLoader;
using LuaTest::kError;

namespace {

class LuaRequire : public LuaTest::LuaFixture {};

TEST_F(LuaRequire, ModulesComeFromTheLoader) {
    // A registered source is keyed by the dotted module name, while a search source is asked with
    // the converted path, so ui.Hud arrives there as ui/Hud.lua.
    m_state.Loader()->AddSource("ui.Login", "Loads = (Loads or 0) + 1; return { name = 'login' }");
    std::vector<std::string> asked;
    m_state.Loader()->AddSearchSource("lua_ui", [&](const std::string& strPath) -> std::optional<std::string> {
        asked.push_back(strPath);
        if (strPath == "ui/Hud.lua") return std::string("return { name = 'hud' }");
        return std::nullopt;
    });
    const CallResult r = Run("local a = require 'ui.Login'; local b = require 'ui.Login'; return a.name, a == b, Loads");
    EXPECT_EQ(r.values.at(0).AsString(), "login");
    EXPECT_EQ(r.values.at(1).AsBool(), true);  // cached by require: the script ran once
    EXPECT_EQ(r.values.at(2).AsInt(), 1);
    EXPECT_EQ(m_state.Require("ui.Hud").values.at(0).AsRef()->TypeName(), "table");
    // One entry proves that ui.Login was answered by its registered source without the search
    // source being asked.
    EXPECT_EQ(asked, std::vector<std::string>{"ui/Hud.lua"});
}

TEST_F(LuaRequire, FailuresAreLoggedAndReturned) {
    m_state.Loader()->AddSource("broken", "return (");
    m_state.Loader()->AddSource("raises", "error('module body fails')");
    struct Case { const char* strModule; const char* strPart; };
    // The three cases fail at different stages: finding the script, compiling it, and running its
    // body.
    const Case kCases[] = {
        {"nope", "no script 'nope' in the script loader"},
        {"broken", "error loading module 'broken'"},
        {"raises", "module body fails"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strModule);
        m_log.Clear();
        const CallResult r = m_state.Require(c.strModule);
        EXPECT_FALSE(r.bOk);
        EXPECT_NE(r.strError.find(c.strPart), std::string::npos) << r.strError;
        EXPECT_TRUE(m_log.Contains(c.strPart, kError));
    }
    // Three failed requires in a row leave no error value behind on the stack.
    EXPECT_EQ(StackTop(), 0);
}

TEST_F(LuaRequire, LooseFilesAreNeverSearched) {
    TestSupport::TempDir dir;
    dir.Write("loose.lua", "return 'from disk'");
    // Passing the path as a global means that no character of the folder name has to be escaped
    // inside the chunk.
    m_state.SetGlobal("DiskPath", dir.Str() + "/?.lua");
    // pcall turns the error of require into a false first result, so the chunk itself succeeds and
    // Run does not fail the test.
    const CallResult r = Run("package.path = DiskPath; return pcall(require, 'loose')");
    EXPECT_EQ(r.values.at(0).AsBool(), false);
}

TEST_F(LuaRequire, ReplacedLoaderServesAfterwards) {
    // The state is already open here, so require has to look up the current loader at each call
    // and not keep the one it was opened with.
    auto loader = std::make_unique<ScriptLoader>();
    loader->AddSource("Main", "return 'replaced'");
    m_state.SetLoader(std::move(loader));
    EXPECT_EQ(m_state.Require("Main").values.at(0).AsString(), "replaced");
}

TEST(ScriptLoader, ModulePathsAndSearchOrder) {
    struct Case { std::string strModule; std::optional<std::string> strPath; };
    // Dots become slashes and .lua is appended. An empty segment (from a leading, trailing or
    // doubled dot), a leading slash, a backslash or a NUL gives no path. The NUL case passes its
    // length, 5, because a plain literal would end at "nul".
    const Case kCases[] = {
        {"Main", "Main.lua"},
        {"ui.Login", "ui/Login.lua"},
        {"a.b.c", "a/b/c.lua"},
        {"ui/Login", "ui/Login.lua"},
        {"", std::nullopt},
        {"..secret", std::nullopt},
        {"a..b", std::nullopt},
        {"a/../b", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"trailing.", std::nullopt},
        {"back\\slash", std::nullopt},
        {std::string("nul\0x", 5), std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strModule);
        EXPECT_EQ(ScriptLoader::ModulePath(c.strModule), c.strPath);
    }

    TestSupport::LogCapture log;
    ScriptLoader loader;
    // The first source answers x.lua alone and the second answers everything, so x shows the order
    // of asking and y shows that nullopt passes the question on.
    loader.AddSearchSource("first", [](const std::string& p) -> std::optional<std::string> {
        return p == "x.lua" ? std::optional<std::string>("first") : std::nullopt;
    });
    loader.AddSearchSource("second", [](const std::string&) -> std::optional<std::string> { return "second"; });
    EXPECT_EQ(loader.Load("x"), "first");
    EXPECT_EQ(loader.Load("y"), "second");
    loader.AddSource("x", "direct");
    EXPECT_EQ(loader.Load("x"), "direct");  // a registered source wins over the bundles
    // Removal goes by name and reports whether anything was removed, hence true and then false.
    EXPECT_TRUE(loader.RemoveSearchSource("second"));
    EXPECT_FALSE(loader.RemoveSearchSource("second"));
    EXPECT_EQ(loader.Load("y"), std::nullopt);
    // A climbing name never reaches a search source, even one that answers everything.
    loader.AddSearchSource("all", [](const std::string&) -> std::optional<std::string> { return "any"; });
    EXPECT_EQ(loader.Load("..x"), std::nullopt);
    EXPECT_TRUE(log.Contains("lua module name refused: ..x", kError));
    EXPECT_EQ(loader.Load("z"), "any");
}

// Records the order in which the state is built, as a subclass of the client would see it.
class OrderedState : public LuaState {
public:
    std::vector<std::string> m_lstOrder;
    bool m_bMainAtLoad = false;

protected:
    std::unique_ptr<ScriptLoader> InitLoader() override {
        m_lstOrder.push_back("InitLoader");
        auto loader = std::make_unique<ScriptLoader>();
        // Main is registered here because LoadLuaFiles below requires it while the state is still
        // being opened.
        loader->AddSource("Main", "Main = { Loaded = true }; return Main");
        return loader;
    }
    void OpenLibs() override {
        m_lstOrder.push_back("OpenLibs");
        // The base version still runs, so the override adds a record without replacing the step.
        LuaState::OpenLibs();
    }
    void ExportClasses() override { m_lstOrder.push_back("ExportClasses"); }
    void LoadLuaFiles() override {
        m_lstOrder.push_back("LoadLuaFiles");
        m_bMainAtLoad = Require("Main").bOk;
    }
};

TEST(LuaStateLifecycle, OpenBuildsInOrder) {
    TestSupport::LogCapture log;
    OrderedState state;
    ASSERT_TRUE(state.Open());
    EXPECT_EQ(state.m_lstOrder, (std::vector<std::string>{"InitLoader", "OpenLibs", "ExportClasses", "LoadLuaFiles"}));
    EXPECT_TRUE(state.m_bMainAtLoad);
    EXPECT_FALSE(state.Open());  // one state per client
    EXPECT_TRUE(log.Contains("lua state already open", kError));
}

class LuaCJson : public LuaTest::LuaFixture {};

TEST_F(LuaCJson, RoundTrip) {
    const CallResult r = Run(R"(
        local cjson = require 'cjson'
        local s = cjson.encode({ a = 1, b = { 1, 2, 3 }, c = "x\"y", d = true })
        local t = cjson.decode(s)
        return t.a, #t.b, t.b[3], t.c, t.d, cjson.decode('[]') ~= nil
    )");
    // The values are indexed without a bounds check below, so a wrong count has to end the test
    // here.
    ASSERT_EQ(r.values.size(), 6u);
    EXPECT_EQ(r.values[0].AsInt(), 1);
    EXPECT_EQ(r.values[1].AsInt(), 3);
    EXPECT_EQ(r.values[2].AsInt(), 3);
    EXPECT_EQ(r.values[3].AsString(), "x\"y");
    EXPECT_EQ(r.values[4].AsBool(), true);
    EXPECT_EQ(r.values[5].AsBool(), true);
}

TEST_F(LuaCJson, SafeReturnsNilOnBadInputWhereThePlainModuleRaises) {
    m_state.SetGlobal("Safe", m_state.Require("cjson.safe").values.at(0));
    m_state.SetGlobal("Plain", m_state.Require("cjson").values.at(0));
    const char* kBad[] = {"{bad", "", "[1,2", "nul", "{\"a\":}", "\xff\xfe"};
    for (const char* szBad : kBad) {
        SCOPED_TRACE(szBad);
        // The input travels as a global, so quotes and bytes that are not valid text reach the
        // decoder unchanged.
        m_state.SetGlobal("Input", szBad);
        const CallResult safe = Run("local v, err = Safe.decode(Input); return v == nil, type(err)");
        EXPECT_EQ(safe.values.at(0).AsBool(), true);
        EXPECT_EQ(safe.values.at(1).AsString(), "string");
        // The plain module raises, so pcall is needed to read the failure as a value; the safe one
        // above returns nil and a message.
        const CallResult plain = Run("return pcall(Plain.decode, Input)");
        EXPECT_EQ(plain.values.at(0).AsBool(), false);
    }
}

}  // namespace
