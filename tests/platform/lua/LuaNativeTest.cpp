/*
 * Covers calls from Lua into C++: arguments are read by 1-based index through LuaArgs, results go
 * back as a list of values, and a C++ exception turns into a Lua error. The fixture registers a
 * handful of small functions that the scripts then call, mostly under pcall so that the error text
 * can be checked. Later tests let native code call back into Lua and bind C++ classes whose
 * objects are held by shared_ptr, up to their release when the state closes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "LuaTestFixture.h"
#include "platform/lua/LuaState.h"

using Platform::Lua::CallResult;
using Platform::Lua::LuaArgError;
using Platform::Lua::LuaArgs;
using Platform::Lua::LuaRef;
using Platform::Lua::LuaValue;
using Platform::Lua::LuaValues;
using LuaTest::kError;

namespace {

struct Counter {
    int nValue = 0;
};
// An empty type that differs from Counter only in being another C++ type, which is what the class
// checks below need.
struct Other {};

class LuaNative : public LuaTest::LuaFixture {
protected:
    // The base SetUp comes first because a state that is not open refuses registration.
    void SetUp() override {
        LuaFixture::SetUp();
        ASSERT_TRUE(m_state.RegisterFunction("Morvane.UI.UIInterface.Add", [](LuaArgs& a) -> LuaValues {
            return {a.Int(1) + a.Int(2)};
        }));
        ASSERT_TRUE(m_state.RegisterFunction("Morvane.UI.UIInterface.Throw", [](LuaArgs& a) -> LuaValues {
            const std::string strHeld = "held across the throw: " + a.Function();  // must be freed
            throw std::runtime_error("bad holder " + strHeld);
        }));
        // An int is not a std::exception and carries no message, so the Lua error can only be a
        // general one.
        ASSERT_TRUE(m_state.RegisterFunction("Morvane.UI.UIInterface.ThrowOdd", [](LuaArgs&) -> LuaValues {
            throw 42;
        }));
        // Returns two values, the joined string and the argument count, so callers see that one
        // native call can give several results.
        ASSERT_TRUE(m_state.RegisterFunction("Morvane.UI.UIInterface.Concat", [](LuaArgs& a) -> LuaValues {
            return {a.String(1) + a.String(2), a.Count()};
        }));
        // Echoes its argument read in place, with its length and whether the copying read agrees.
        ASSERT_TRUE(m_state.RegisterFunction("Morvane.UI.UIInterface.EchoView", [](LuaArgs& a) -> LuaValues {
            // The view is copied into a std::string for the result, so the returned value does not
            // depend on the argument's storage. The last value compares a separate copying read
            // with the view.
            const std::string_view view = a.StringView(1);
            return {std::string(view), static_cast<long long>(view.size()), a.String(1) == view};
        }));
    }
};

// A string read in place arrives byte for byte: embedded NULs, bytes above 127, the empty string,
// and strings long past any small-string buffer; a number is refused as for the copying read.
TEST_F(LuaNative, StringArgumentsReadInPlaceArriveIntact) {
    struct Case { const char* szName; std::string strValue; };
    std::string strBinary;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i) strBinary.push_back(static_cast<char>(i));
    // The explicit length of 6 keeps the text with NULs whole; built from the pointer alone, the
    // string would stop after 'a'.
    const Case kCases[] = {{"empty", ""},
                           {"embedded NULs", std::string("a\0b\0\0c", 6)},
                           {"all bytes", strBinary},
                           {"long", std::string(100000, 'x') + "end"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        // The bytes travel through a global rather than inside the chunk's source, so no quoting
        // or escaping can alter them.
        ASSERT_TRUE(m_state.SetGlobal("Arg", LuaValue(c.strValue)));
        const CallResult r = Run("return Morvane.UI.UIInterface.EchoView(Arg)");
        ASSERT_EQ(r.values.size(), 3u);
        EXPECT_EQ(r.values[0].AsString(), c.strValue);
        EXPECT_EQ(r.values[1].AsInt(), static_cast<int64_t>(c.strValue.size()));
        EXPECT_EQ(r.values[2].AsBool(), true);
    }
    // Lua itself readily turns numbers into strings, so this shows that the native read does not.
    // pcall returns false and the message, hence two values.
    const CallResult r = Run("return pcall(Morvane.UI.UIInterface.EchoView, 12)");
    ASSERT_EQ(r.values.size(), 2u);
    EXPECT_EQ(r.values[0].AsBool(), false);
    EXPECT_NE(r.values[1].AsString().value_or("").find("string expected, got number"), std::string::npos);
}

TEST_F(LuaNative, FunctionsUnderDottedPathsAreCallableFromLua) {
    // Lua cuts a call to one value unless it stands last in the list: Add gives 42, then Concat
    // expands to "ab" and 2, three values in all.
    const CallResult r = Run("return Morvane.UI.UIInterface.Add(40, 2), Morvane.UI.UIInterface.Concat('a', 'b')");
    ASSERT_EQ(r.values.size(), 3u);
    EXPECT_EQ(r.values[0].AsInt(), 42);
    EXPECT_EQ(r.values[1].AsString(), "ab");
    EXPECT_EQ(r.values[2].AsInt(), 2);
    // The path's tables are plain tables: the scripts may add their own entries beside ours.
    Run("Morvane.UI.Extra = 1");
    EXPECT_EQ(m_state.GetGlobal("Morvane.UI.Extra").AsInt(), 1);
    EXPECT_EQ(m_state.GetGlobal("Morvane.UI.UIInterface.Add").AsRef()->TypeName(), "function");
}

TEST_F(LuaNative, RegistrationRefusesBadPaths) {
    Run("Taken = 5");
    struct Case { const char* strPath; };
    // The first path would need a table where the number 5 already stands; "A..B" and "Trailing."
    // each contain an empty segment.
    const Case kCases[] = {{"Taken.Fn"}, {""}, {"A..B"}, {"Trailing."}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strPath);
        EXPECT_FALSE(m_state.RegisterFunction(c.strPath, [](LuaArgs&) -> LuaValues { return {}; }));
    }
    EXPECT_EQ(m_state.GetGlobal("Taken").AsInt(), 5);  // not overwritten by a table
}

TEST_F(LuaNative, CppExceptionBecomesLuaErrorAndStateStaysUsable) {
    struct Case { const char* strName; const char* strChunk; const char* strMessage; };
    // The messages count arguments from 1 and name the full registered path. 1e300 is beyond any
    // 64-bit integer and 0/0 is NaN; converting either to an integer in C++ would be undefined
    // behaviour, so the range check has to come before the cast.
    const Case kCases[] = {
        {"std exception", "return pcall(Morvane.UI.UIInterface.Throw)", "bad holder held across the throw"},
        {"other exception", "return pcall(Morvane.UI.UIInterface.ThrowOdd)", "unknown C++ exception"},
        {"argument type", "return pcall(Morvane.UI.UIInterface.Add, 1, 'x')",
         "bad argument #2 to 'Morvane.UI.UIInterface.Add' (number expected, got string)"},
        {"missing argument", "return pcall(Morvane.UI.UIInterface.Concat, 'a')",
         "bad argument #2 to 'Morvane.UI.UIInterface.Concat' (string expected, got no value)"},
        {"number is no string", "return pcall(Morvane.UI.UIInterface.Concat, 'a', 5)", "string expected, got number"},
        {"integer out of range", "return pcall(Morvane.UI.UIInterface.Add, 1, 1e300)", "integer in range"},
        {"nan", "return pcall(Morvane.UI.UIInterface.Add, 1, 0/0)", "integer in range"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // The error is caught by pcall inside the chunk, so Run itself succeeds and the failure
        // shows only in the returned values.
        const CallResult r = Run(c.strChunk);
        ASSERT_EQ(r.values.size(), 2u);
        EXPECT_EQ(r.values[0].AsBool(), false);
        const std::string strErr = r.values[1].AsString().value_or("");
        EXPECT_NE(strErr.find(c.strMessage), std::string::npos) << strErr;
    }
    // Unprotected on the Lua side: the error comes back to the C++ caller as a logged failure.
    Run("CallsThrow = function() return Morvane.UI.UIInterface.Throw() end");
    // Without this, an entry logged by an earlier case could satisfy the "bad holder" check below.
    m_log.Clear();
    const CallResult r = m_state.Call("CallsThrow");
    EXPECT_FALSE(r.bOk);
    EXPECT_NE(r.strError.find("bad holder"), std::string::npos);
    EXPECT_TRUE(m_log.Contains("bad holder", kError));
    // A normal call after the failure gives 1 + 2 = 3, and the empty stack shows that neither call
    // left anything behind.
    EXPECT_EQ(m_state.Call("Morvane.UI.UIInterface.Add", {1, 2}).values.at(0).AsInt(), 3);
    EXPECT_EQ(StackTop(), 0);
}

TEST_F(LuaNative, NativeCodeMayCallBackIntoLua) {
    Run("Twice = function(x) return x * 2 end");
    // This re-enters the state while the outer Lua call is still running. A failed inner call
    // comes back as a result, not an exception, so it is rethrown here to reach the outer script
    // as an error.
    ASSERT_TRUE(m_state.RegisterFunction("Native.CallTwice", [this](LuaArgs& a) -> LuaValues {
        const CallResult r = m_state.Call("Twice", {a.Int(1)});
        if (!r.bOk) throw std::runtime_error(r.strError);
        return {r.values.at(0)};
    }));
    // The callback is held as a reference and called directly, without needing a global name.
    // Callback refuses a non-function, so with 5 as the argument nothing is called.
    ASSERT_TRUE(m_state.RegisterFunction("Native.Apply", [](LuaArgs& a) -> LuaValues {
        const LuaRef fn = a.Callback(1);
        return fn.Call({a.Int(2)}).values;
    }));
    EXPECT_EQ(Run("return Native.CallTwice(21)").values.at(0).AsInt(), 42);
    EXPECT_EQ(Run("return Native.Apply(function(x) return x + 1 end, 1)").values.at(0).AsInt(), 2);
    const CallResult r = Run("return pcall(Native.Apply, 5, 1)");
    EXPECT_NE(r.values.at(1).AsString().value_or("").find("function expected, got number"), std::string::npos);
}

TEST_F(LuaNative, ClassesWithStaticsAndMethods) {
    auto shared = std::make_shared<Counter>();
    // Watches the shared Counter without owning it, so the end of the test can tell when the last
    // owner has gone.
    std::weak_ptr<Counter> weakShared = shared;
    auto builder = m_state.RegisterClass<Counter>("Morvane.UI.Counter");
    ASSERT_TRUE(builder.Ok());
    // Statics are called with a dot and get only the arguments; methods are called with a colon
    // and receive the Counter already checked and unpacked. Create makes a new Counter for each
    // Lua object, while Shared wraps the test's own one, and its lambda keeps a copy of that
    // shared_ptr.
    builder
        .Static("Create",
                [this](LuaArgs& a) -> LuaValues {
                    auto p = std::make_shared<Counter>();
                    p->nValue = static_cast<int>(a.Int(1));
                    return {m_state.NewObject("Morvane.UI.Counter", p)};
                })
        .Static("Shared", [this, shared](LuaArgs&) -> LuaValues { return {m_state.NewObject("Morvane.UI.Counter", shared)}; })
        .Method("Add", [](Counter& c, LuaArgs& a) -> LuaValues {
            c.nValue += static_cast<int>(a.Int(1));
            return {};
        })
        .Method("Get", [](Counter& c, LuaArgs&) -> LuaValues { return {c.nValue}; });
    ASSERT_TRUE(m_state.RegisterClass<Other>("Morvane.UI.Other")
                    .Static("Create", [this](LuaArgs&) -> LuaValues {
                        return {m_state.NewObject("Morvane.UI.Other", std::make_shared<Other>())};
                    })
                    .Ok());
    ASSERT_TRUE(m_state.RegisterFunction("Native.CounterValue", [](LuaArgs& a) -> LuaValues {
        // The second argument lets nil through as a null pointer, which is reported as -1; an
        // object of another class is still an error.
        Counter* p = a.Object<Counter>(1, true);
        return {p ? p->nValue : -1};
    }));

    EXPECT_EQ(Run("local c = Morvane.UI.Counter.Create(5); c:Add(3); return c:Get()").values.at(0).AsInt(), 8);
    EXPECT_EQ(Run("return Native.CounterValue(Morvane.UI.Counter.Create(9))").values.at(0).AsInt(), 9);
    EXPECT_EQ(Run("return Native.CounterValue(nil)").values.at(0).AsInt(), -1);
    // The Lua object shares the C++ object: a change on one side is seen on the other.
    Run("Morvane.UI.Counter.Shared():Add(4)");
    EXPECT_EQ(shared->nValue, 4);

    struct Case { const char* strName; const char* strChunk; const char* strMessage; };
    // Each chunk returns two values with the text to check in second place. Reading the metatable
    // does not fail but yields the string "locked" instead of the table, so that row puts true in
    // front to fit the same shape.
    const Case kCases[] = {
        {"dot instead of colon", "local c = Morvane.UI.Counter.Create(1); return pcall(c.Add, 5)", "bad self to 'Morvane.UI.Counter:Add'"},
        {"object of another class as self", "local c = Morvane.UI.Counter.Create(1); return pcall(c.Add, Morvane.UI.Other.Create(), 1)", "bad self"},
        {"table posing as object", "local c = Morvane.UI.Counter.Create(1); return pcall(c.Get, {})", "bad self"},
        {"other class as argument", "return pcall(Native.CounterValue, Morvane.UI.Other.Create())", "object of the registered class expected, got userdata"},
        {"swap the metatable", "return pcall(setmetatable, Morvane.UI.Counter.Create(1), {})", "table expected"},
        {"read the metatable", "return true, getmetatable(Morvane.UI.Counter.Create(1))", "locked"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        const CallResult r = Run(c.strChunk);
        ASSERT_EQ(r.values.size(), 2u);
        const std::string strErr = r.values[1].AsString().value_or("");
        EXPECT_NE(strErr.find(c.strMessage), std::string::npos) << strErr;
    }
    // A class name cannot be re-bound to another C++ type, and objects need a registered class.
    EXPECT_FALSE(m_state.RegisterClass<Other>("Morvane.UI.Counter").Ok());
    EXPECT_FALSE(m_state.NewObject("Morvane.UI.Nothing", std::make_shared<Counter>()).IsAlive());
    // Here the class is registered, but the object's C++ type is not the one bound to it.
    EXPECT_FALSE(m_state.NewObject("Morvane.UI.Counter", std::make_shared<Other>()).IsAlive());

    // Closing the state lets go of every C++ object Lua held.
    shared.reset();
    m_state.Close();
    // Besides the test's own pointer, the Shared function and the Lua objects it made were owners,
    // so this holds only if closing frees both the registered functions and the objects.
    EXPECT_TRUE(weakShared.expired());
}

}  // namespace
