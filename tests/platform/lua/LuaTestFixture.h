#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/lua/LuaState.h"
#include "support/LogCapture.h"

extern "C" {
#include <lua.h>
}

namespace LuaTest {

constexpr int kError = Platform::ILogSink::Error;

// An open state with the log captured; Run fails the test when a chunk does not run.
class LuaFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_state.Open()); }

    Platform::Lua::CallResult Run(const std::string& strChunk) {
        Platform::Lua::CallResult r = m_state.DoString(strChunk, "test");
        EXPECT_TRUE(r.bOk) << r.strError;
        return r;
    }

    // Every operation must leave the stack as it found it, or a long session overflows it.
    int StackTop() const { return lua_gettop(m_state.RawState()); }

    TestSupport::LogCapture m_log;  // before the state: it must outlive the state's last log line
    Platform::Lua::LuaState m_state;
};

}  // namespace LuaTest
