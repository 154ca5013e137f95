/*
 * Runs the Lua export layer in a real Lua state and checks two promises: a config row shared from
 * C++ reads and writes its fields by name, and an exporter that throws does not stop the ones
 * after it. Both tests open an ExportingState, whose ExportClasses override runs the export list
 * during Open, so anything passed to LuaExports::Add has to be registered before Open. That list
 * outlives the state, which is why the second test removes its two entries by name.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/ConfigSkills.h"
#include "platform/lua/LuaState.h"
#include "ui/LuaExports.h"
#include "ui/LuaExportsBuiltin.h"

namespace {

namespace Lua = Platform::Lua;

class ExportingState : public Lua::LuaState {
protected:
    void ExportClasses() override { Morvane::UI::LuaExports::ExportAll(*this); }
};

TEST(LuaExports, TableRowsReadAndAssignTheirFieldsByName) {
    ExportingState state;
    ASSERT_TRUE(state.Open());
    auto row = std::make_shared<Config::ConfigSkillsUnit>();
    row->Id = 3001;
    row->JoystickPathBone = "hand";
    ASSERT_TRUE(state.SetGlobal("row", Morvane::UI::LuaExportsBuiltin::PushConfigRow<Config::ConfigSkillsUnit>(state, row)));
    Lua::CallResult r = state.DoString("return row.Id, row.JoystickPathBone, row.NoSuchField, type(row.FxCp)");
    ASSERT_TRUE(r.bOk) << r.strError;
    EXPECT_EQ(r.values.at(0).AsInt(), 3001);
    EXPECT_EQ(r.values.at(1).AsString(), "hand");
    EXPECT_TRUE(r.values.at(2).IsNil());
    ASSERT_TRUE(state.DoString("row.Range = 450; row.JoystickPathBone = 'head'").bOk);
    EXPECT_EQ(row->Range, 450) << "the shared row itself changes";
    EXPECT_EQ(row->JoystickPathBone, "head");
    struct Case { const char* szChunk; const char* szError; };
    const Case kCases[] = {{"row.FxCp = {}", "read-only"}, {"row.Range = 'far'", "int32 expected"}, {"row.Nope = 1", "no field Nope"}};
    for (const Case& c : kCases) {
        // pcall turns the Lua error into results, so the chunk itself succeeds: value 0 is false
        // and value 1 is the message, searched for a part of its text.
        Lua::CallResult bad = state.DoString(std::string("return pcall(function() ") + c.szChunk + " end)");
        ASSERT_TRUE(bad.bOk);
        EXPECT_EQ(bad.values.at(0).AsBool(), false) << c.szChunk;
        EXPECT_NE(bad.values.at(1).AsString().value_or("").find(c.szError), std::string::npos) << c.szChunk;
    }
}

TEST(LuaExports, AFailingExporterIsSkippedAndTheRestStillRun) {
    Morvane::UI::LuaExports::Add("broken", [](Lua::LuaState&) { throw std::runtime_error("boom"); });
    Morvane::UI::LuaExports::Add("after", [](Lua::LuaState& s) { s.SetGlobal("Test.after", Lua::LuaValue(true)); });
    ExportingState state;
    ASSERT_TRUE(state.Open());
    EXPECT_EQ(state.GetGlobal("Test.after").AsBool(), true);
    // The built-in exports ran too, despite the throw: comparing 1.0.1 with 1.0.2 gives 1.
    EXPECT_EQ(state.DoString("return Morvane.UI.VersionManager.CompareVersion('1.0.1', '1.0.2')").values.at(0).AsInt(), 1);
    Morvane::UI::LuaExports::Remove("broken");
    Morvane::UI::LuaExports::Remove("after");
}

}  // namespace
