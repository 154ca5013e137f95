/*
 * Checks calls from C++ into Lua: finding a function by dotted name, passing arguments, reading
 * results back with their kinds, and turning script errors into failed results. The fixture fills
 * an open state with small global functions and tables, and the tests call them by name, mostly
 * from tables of cases. A failure is looked for both in the returned result and in the captured
 * log, which is cleared before each case. Calls after the failures show that the state still
 * works.
 */
#include "platform/lua/LuaState.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LuaTestFixture.h"
#include "support/TempDir.h"

using Platform::Lua::CallResult;
using Platform::Lua::LuaArgs;
using Platform::Lua::LuaRef;
using Platform::Lua::LuaState;
using Platform::Lua::LuaValue;
using Platform::Lua::LuaValues;
using K = Platform::Lua::LuaValue::Kind;
using LuaTest::kError;

namespace {

class LuaStateCall : public LuaTest::LuaFixture {
protected:
    void SetUp() override {
        // The base must open the state first, since Run executes its chunk in it.
        LuaFixture::SetUp();
        Run(R"(
            UIManager = { Command = function(a, b) return a .. ":" .. tostring(b) end }
            A = { B = { C = { Add = function(x, y) return x + y end } } }
            Boom = function() error("boom here") end
            Half = function() return 3.5 end
            Pair = function() return 1, "two" end
            NotFn = 5
            Meta = setmetatable({}, { __index = function(t, k) error("index fails") end })
            Inherit = setmetatable({}, { __index = { Hello = function() return "hi" end } })
        )");
    }
};

TEST_F(LuaStateCall, DottedNamesAndFailures) {
    struct Case {
        const char* strName;
        LuaValues args;
        bool bOk;
        const char* strErrorPart;  // in the returned error and the log; nullptr on success
    };
    // A name is walked part by part: NotFn.Deeper fails because NotFn is the number 5, and Meta.X
    // fails with the script's own message because its __index raises during the walk. The last
    // case finds its function, but "x" + 1 raises inside it.
    const Case kCases[] = {
        {"UIManager.Command", {"go", 7}, true, nullptr},
        {"A.B.C.Add", {2, 40}, true, nullptr},
        {"Inherit.Hello", {}, true, nullptr},  // found through __index, as scripts build classes
        {"Missing.Func", {}, false, "lua function not exist: Missing.Func"},
        {"UIManager.Nope", {}, false, "lua function not exist: UIManager.Nope"},
        {"NotFn", {}, false, "lua function not exist: NotFn"},
        {"NotFn.Deeper", {}, false, "lua function not exist: NotFn.Deeper"},
        {"A..B", {}, false, "lua function not exist"},
        {"", {}, false, "lua function not exist"},
        {"Boom", {}, false, "boom here"},
        {"Meta.X", {}, false, "index fails"},
        {"A.B.C.Add", {"x", 1}, false, "attempt to perform arithmetic"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        m_log.Clear();
        const CallResult r = m_state.Call(c.strName, c.args);
        EXPECT_EQ(r.bOk, c.bOk) << r.strError;
        if (c.strErrorPart) {
            // A failed call hands back no values, so a caller cannot mistake partial results for
            // an answer.
            EXPECT_TRUE(r.values.empty());
            EXPECT_TRUE(m_log.Contains(c.strErrorPart, kError));
        } else {
            // The log was cleared for this case, so a zero count speaks for this call alone.
            EXPECT_EQ(m_log.Count(kError), 0u);
        }
    }
    EXPECT_EQ(m_state.Call("UIManager.Command", {"go", 7}).values.at(0).AsString(), "go:7");
    EXPECT_EQ(m_state.Call("A.B.C.Add", {2, 40}).values.at(0).AsInt(), 42);
    // The traceback tells a script author where it broke.
    EXPECT_NE(m_state.Call("Boom").strError.find("stack traceback"), std::string::npos);
    // After every failure the state still answers.
    EXPECT_EQ(m_state.Call("Inherit.Hello").values.at(0).AsString(), "hi");
    // Failed lookups, raised errors and good calls alike have left nothing on the stack.
    EXPECT_EQ(StackTop(), 0);
}

TEST_F(LuaStateCall, TypedResults) {
    struct Case {
        const char* strName;
        LuaValues args;
        std::vector<K> kinds;
        bool bOk;
    };
    // Lua has one number type, so the kind is judged by value: 1 + 2 gives 3, which passes as
    // Integer and as Number, while 3.5 passes as Number but not as Integer. A string passes as
    // String and as Bytes. The last case asks for no results and still fails, because the function
    // is not found.
    const Case kCases[] = {
        {"Half", {}, {K::Number}, true},
        {"Half", {}, {K::Integer}, false},  // 3.5 is no integer
        {"A.B.C.Add", {1, 2}, {K::Integer}, true},
        {"A.B.C.Add", {1, 2}, {K::Number}, true},  // an integral number satisfies a number
        {"A.B.C.Add", {1, 2}, {K::String}, false},
        {"UIManager.Command", {"x", 1}, {K::String}, true},
        {"UIManager.Command", {"x", 1}, {K::Bytes}, true},
        {"UIManager.Command", {"x", 1}, {K::Bool}, false},
        {"Pair", {}, {K::Integer, K::String}, true},
        {"Pair", {}, {K::Integer, K::String, K::Integer}, false},  // a missing result reads as nil
        {"Missing", {}, {}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        m_log.Clear();
        const CallResult r = m_state.CallTyped(c.strName, c.args, c.kinds);
        EXPECT_EQ(r.bOk, c.bOk) << r.strError;
        // An error is logged exactly when the call fails, so a wrong result kind is logged just
        // like a raised error.
        EXPECT_EQ(m_log.Count(kError) > 0, !c.bOk);
        if (!c.bOk) {
            EXPECT_TRUE(r.values.empty());
        }
    }
    const CallResult bad = m_state.CallTyped("Half", {}, {K::Integer});
    // Results are counted from 1 in the message, as in Lua, which also names the function and both
    // kinds.
    EXPECT_NE(bad.strError.find("result #1 of Half: integer expected, got number"), std::string::npos) << bad.strError;
}

TEST_F(LuaStateCall, ArgumentsArriveTypedAndComeBackTyped) {
    // The first result tells which type Lua saw, and the second is the value after its way in and
    // back.
    Run("Echo = function(x) return type(x), x end");
    // The length of 3 is given because a plain literal would be cut at the NUL, leaving "a".
    const std::string strWithNul("a\0b", 3);
    const std::vector<uint8_t> bytes = {0x00, 0xFF, 0x0A};
    struct Case {
        const char* strName;
        LuaValue arg;
        const char* strLuaType;
        K backKind;
    };
    // Bytes come back as String because both are plain strings in Lua. The integer is -2^53, which
    // a double holds exactly.
    const Case kCases[] = {
        {"nil", LuaValue(), "nil", K::Nil},
        {"bool", LuaValue(true), "boolean", K::Bool},
        {"integer", LuaValue(-9007199254740992LL), "number", K::Integer},
        {"number", LuaValue(2.5), "number", K::Number},
        {"string with nul", LuaValue(strWithNul), "string", K::String},
        {"bytes", LuaValue(bytes), "string", K::String},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        const CallResult r = m_state.Call("Echo", {c.arg});
        ASSERT_TRUE(r.bOk) << r.strError;
        ASSERT_EQ(r.values.size(), 2u);
        EXPECT_EQ(r.values[0].AsString(), c.strLuaType);
        EXPECT_EQ(r.values[1].GetKind(), c.backKind);
    }
    // The kinds checked above would also match damaged contents, so the values themselves are
    // compared here; AsBytes reads a result whose kind is String.
    EXPECT_EQ(m_state.Call("Echo", {strWithNul}).values.at(1).AsString(), strWithNul);
    EXPECT_EQ(m_state.Call("Echo", {bytes}).values.at(1).AsBytes(), bytes);
    EXPECT_EQ(m_state.Call("Echo", {-9007199254740992LL}).values.at(1).AsInt(), -9007199254740992LL);
    EXPECT_EQ(m_state.Call("Echo", {2.5}).values.at(1).AsNumber(), 2.5);
    // A handle goes in as the very Lua value it refers to.
    const LuaValue fn = m_state.GetGlobal("Echo");
    ASSERT_NE(fn.AsRef(), nullptr);
    const CallResult r = m_state.Call("Echo", {fn});
    EXPECT_EQ(r.values.at(0).AsString(), "function");
    ASSERT_NE(r.values.at(1).AsRef(), nullptr);
    // Two separate handles compare equal because they refer to the same Lua function.
    EXPECT_TRUE(*r.values.at(1).AsRef() == *fn.AsRef());
    // A number too large for 64 bits is a Number, never an overflowed Integer.
    EXPECT_EQ(m_state.DoString("return 2^70").values.at(0).GetKind(), K::Number);
}

TEST_F(LuaStateCall, ChunkErrorsAreFailuresNotCrashes) {
    struct Case { const char* strName; const char* strChunk; const char* strPart; };
    // The chunks fail while compiling, while running, and with an error object that is no string,
    // for which a message has to be made up from its type.
    const Case kCases[] = {
        {"syntax", "return (", "unexpected"},
        {"runtime", "local t = nil; return t.x", "attempt to index"},
        {"error with a table", "error({})", "error object is a table value"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        m_log.Clear();
        const CallResult r = m_state.DoString(c.strChunk);
        EXPECT_FALSE(r.bOk);
        EXPECT_NE(r.strError.find(c.strPart), std::string::npos) << r.strError;
        EXPECT_TRUE(m_log.Contains(c.strPart, kError));
    }
    EXPECT_EQ(m_state.DoString("return 1 + 1").values.at(0).AsInt(), 2);
}

}  // namespace
