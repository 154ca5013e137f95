// What the client hands scripts during play comes from memory it keeps: skill rows (copied only
// when a script assigns to one), transform handles, and the commands' argument list and name.
// Reused memory carries nothing of what it held before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/GameInstance.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigSkills.h"
#include "platform/engine/Application.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/lua/LuaState.h"
#include "support/FakeConfigFileSource.h"
#include "support/TempDir.h"
#include "ui/LuaEngineTypes.h"
#include "ui/LuaExports.h"
#include "ui/UIClient.h"
#include "util/alloc/AllocationCount.h"

namespace {

namespace Lua = Platform::Lua;
using Engine::GameInstance;
using Morvane::UI::UIClient;

// The base class decides when ExportClasses runs. Opening this state is the one step the tests
// take before scripts use the Morvane.UI names, so the exports have to be registered through this
// override.
class ExportingState : public Lua::LuaState {
protected:
    void ExportClasses() override { Morvane::UI::LuaExports::ExportAll(*this); }
};

// Every export, and a dispatcher that keeps the last command's name and argument count.
class ScriptHandleReuse : public ::testing::Test {
protected:
    // The process-wide engine objects are reset first, so nothing an earlier test left in them is
    // read here. The Lua dispatcher is defined before StartUp receives the state. A failed ASSERT
    // in SetUp makes gtest skip the test body, so the tests can take an open state for granted.
    void SetUp() override {
        Platform::FrameDriver::ResetForTest();
        GameInstance::ResetForTest();
        Platform::Application::ResetForTest();
        Platform::Application::SetPersistentDataPath(dir.Path().string());
        ASSERT_TRUE(m_state.Open());
        ASSERT_TRUE(m_state.DoString(R"(
            UIManager = {}
            function UIManager.Command(cmd, ...) lastCmd = cmd; lastCount = select('#', ...); lastFirst = ... end
        )").bOk);
        ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    }
    // UIClient is a singleton that was handed a pointer to m_state. It has to be disposed here,
    // because the fixture's members are destroyed after TearDown returns.
    void TearDown() override {
        UIClient::Instance().Dispose();
        GameInstance::ResetForTest();
    }
    // Yields the first value of the expression. A chunk that fails is recorded as a test failure
    // with Lua's message, and the caller gets a default LuaValue to compare.
    Lua::LuaValue Eval(const std::string& strExpr) {
        Lua::CallResult r = m_state.DoString("return " + strExpr);
        EXPECT_TRUE(r.bOk) << r.strError;
        return r.bOk && !r.values.empty() ? r.values[0] : Lua::LuaValue();
    }
    // Heap allocations of one chunk's run on this thread.
    uint64_t AllocationsOf(const std::string& strChunk) {
        // The count covers compiling the chunk and building its CallResult as well as running it,
        // so a single figure means little: callers compare two chunks of the same shape. The
        // second reading is taken before EXPECT_TRUE, which keeps the assertion's own text out of
        // the figure.
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        const Lua::CallResult r = m_state.DoString(strChunk);
        const uint64_t n = Util::AllocationCount::ThisThread() - nBefore;
        EXPECT_TRUE(r.bOk) << r.strError;
        return n;
    }

    TestSupport::TempDir dir;
    ExportingState m_state;
};

// Two objects for the same row are changed in different fields. Each must then show its own change
// next to the table's value for the other field: a reads 999 and "hand", b reads 300 and "head".
TEST_F(ScriptHandleReuse, SkillRowsReadTheTablesRowAndEachCopiesItOnlyWhenAssigned) {
    TestSupport::ScopedConfigFiles tables;
    Config::ConfigSkills t;
    Config::ConfigSkillsUnit row;
    row.Id = 3001;
    row.Range = 300;
    row.JoystickPathBone = "hand";
    t.Data().Set(row.Id, row);
    // Script lookups and shared() both find row 3001 through this file, so it has to be in place
    // before the first lookup.
    tables.Files().Put("Configs/ConfigSkills.bin", t.ToBytes());
    const std::string UI = "Morvane.UI.UIInterface.";
    auto shared = [] { return Engine::ConfigDataGroup<Config::ConfigSkillsUnit>::Instance()->Get(3001); };

    ASSERT_TRUE(m_state.DoString("a = " + UI + "GetConfigSkillByID(3001); b = " + UI + "GetConfigSkillByID(3001)").bOk);
    EXPECT_EQ(Eval("a.Range").AsInt(), 300);
    ASSERT_TRUE(m_state.DoString("a.Range = 999").bOk);
    ASSERT_TRUE(m_state.DoString("b.JoystickPathBone = 'head'").bOk);
    EXPECT_EQ(Eval("a.Range").AsInt(), 999);
    EXPECT_EQ(Eval("a.JoystickPathBone").AsString(), "hand") << "another object's assignment reached this one";
    EXPECT_EQ(Eval("b.Range").AsInt(), 300);
    EXPECT_EQ(Eval("b.JoystickPathBone").AsString(), "head");
    ASSERT_NE(shared(), nullptr);
    EXPECT_EQ(shared()->Range, 300) << "the table every battle reads changed";
    EXPECT_EQ(shared()->JoystickPathBone, "hand");

    // Collected, their memory serves the next rows, which read the table again, not the copies.
    ASSERT_TRUE(m_state.DoString("a = nil; b = nil; collectgarbage('collect'); collectgarbage('collect')").bOk);
    ASSERT_TRUE(m_state.DoString("c = " + UI + "GetConfigSkillByID(3001)").bOk);
    // The values tell the sources apart: 999 or "head" here would be left over from a or b, while
    // 300 and "hand" can come only from the table.
    EXPECT_EQ(Eval("c.Range").AsInt(), 300);
    EXPECT_EQ(Eval("c.JoystickPathBone").AsString(), "hand");
    // An object in reused memory must still copy on its first assignment. Without that copy, the 7
    // would show up in the shared row.
    ASSERT_TRUE(m_state.DoString("c.Range = 7").bOk);
    EXPECT_EQ(Eval("c.Range").AsInt(), 7);
    EXPECT_EQ(shared()->Range, 300);

    // Asked for again and again while aiming, uncollected: the rows take no heap.
    ASSERT_TRUE(m_state.DoString("c = nil; collectgarbage('collect'); collectgarbage('collect')\n"
                                 "function Ask(n) local s = 0 for i = 1, n do s = s + " + UI + "GetConfigSkillByID(3001).Range end return s end")
                    .bOk);
    // This run's count is thrown away, so costs met only the first time stay out of the baseline.
    // The next two chunks differ in one digit, which leaves the eight lookups as the difference
    // between their counts.
    AllocationsOf("return Ask(0)");
    const uint64_t nNone = AllocationsOf("return Ask(0)");
    const uint64_t nAsked = AllocationsOf("return Ask(8)");
    EXPECT_EQ(nAsked, nNone) << "eight row lookups took the heap";
    // Three lookups of Range 300 add up to 900, so the loop does read the row on each pass.
    EXPECT_EQ(Eval("Ask(3)").AsInt(), 900);
}

TEST_F(ScriptHandleReuse, TransformHandlesTakeKeptMemoryAndSeeOnlyTheirOwnObject) {
    constexpr int kObjects = 8;
    std::vector<Platform::SceneObject*> lstObjects;
    for (int i = 0; i < kObjects; ++i) lstObjects.push_back(Platform::SceneObject::Create("obj" + std::to_string(i)));
    std::vector<Lua::LuaValue> lstHandles;
    // Room is reserved before the counter is read. Growing the vector inside the measured loop
    // would count as heap use by the handles.
    lstHandles.reserve(kObjects);
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    for (Platform::SceneObject* p : lstObjects) lstHandles.push_back(Morvane::UI::LuaEngineTypes::PushTransform(m_state, p->transform()));
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "a handle took the heap";
    for (int i = 0; i < kObjects; ++i) {
        ASSERT_TRUE(m_state.SetGlobal("h", lstHandles[static_cast<size_t>(i)]));
        EXPECT_EQ(Eval("h:Name()").AsString(), "obj" + std::to_string(i));
    }

    // Let go and collected; the next handles are built in their memory and name their own objects.
    lstHandles.clear();
    ASSERT_TRUE(m_state.DoString("h = nil; collectgarbage('collect'); collectgarbage('collect')").bOk);
    Platform::SceneObject::DestroyImmediate(lstObjects[0]);
    // The object at index 5 is chosen, so a handle that kept anything from another object's would
    // give a different name.
    ASSERT_TRUE(m_state.SetGlobal("h", Morvane::UI::LuaEngineTypes::PushTransform(m_state, lstObjects[5]->transform())));
    EXPECT_EQ(Eval("h:Name()").AsString(), "obj5");
    EXPECT_EQ(Eval("h:IsAlive()").AsBool(), true);
    Platform::SceneObject::DestroyImmediate(lstObjects[5]);
    EXPECT_EQ(Eval("h:IsAlive()").AsBool(), false) << "a reused handle outlived its object";
    // Objects 0 and 5 are already destroyed, so the loop starts at 1 and skips 5 to avoid
    // destroying either twice.
    for (int i = 1; i < kObjects; ++i)
        if (i != 5) Platform::SceneObject::DestroyImmediate(lstObjects[static_cast<size_t>(i)]);
}

TEST_F(ScriptHandleReuse, TheFirstCommandOfAKindTakesNoMoreThanItsRepeat) {
    // Longer than any name kept in place by the string itself, and more arguments than most.
    const std::string strName = "CmdAFirstCommandWithAName40CharactersLong";
    std::vector<Morvane::UI::LuaArg> lstArgs;
    for (int i = 0; i < 9; ++i) lstArgs.emplace_back(static_cast<int64_t>(10 + i));
    // The name and the nine arguments, 10 to 18, are built outside the measured span, so the count
    // holds just what sending them takes.
    auto Send = [&] {
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        UIClient::Instance().SendCommandArgs(strName, lstArgs);
        return Util::AllocationCount::ThisThread() - nBefore;
    };
    // This has to be the first send of the test: an earlier one could already have grown the kept
    // memory and hidden the cost being looked for.
    const uint64_t nFirst = Send();
    EXPECT_EQ(Eval("lastCmd").AsString(), strName);
    EXPECT_EQ(Eval("lastCount").AsInt(), 9);
    EXPECT_EQ(Eval("lastFirst").AsInt(), 10);
    const uint64_t nRepeat = Send();
    EXPECT_EQ(nFirst, nRepeat) << "the first command grew the list or the name's text";
    // A shorter one after it reads as itself.
    const Morvane::UI::LuaArg one[] = {Morvane::UI::LuaArg(std::string("only"))};
    // One argument after nine: a count of 9, or a first value of 10, would mean the longer
    // command's list was still showing.
    UIClient::Instance().SendCommandArgs("CmdShort", one);
    EXPECT_EQ(Eval("lastCmd").AsString(), "CmdShort");
    EXPECT_EQ(Eval("lastCount").AsInt(), 1);
    EXPECT_EQ(Eval("lastFirst").AsString(), "only");
}

TEST_F(ScriptHandleReuse, NoticesNamingNewTransformsTakeNoMoreThanNoticesNamingNone) {
    constexpr int kObjects = 4;
    std::vector<Platform::SceneObject*> lstObjects;
    for (int i = 0; i < kObjects; ++i) lstObjects.push_back(Platform::SceneObject::Create("struck" + std::to_string(i)));
    auto Send = [](Platform::Transform* pTransform) {
        // The arguments are built before the counter is read, so their construction is not charged
        // to the notice.
        const Morvane::UI::LuaArg args[] = {Morvane::UI::LuaArg(pTransform), Morvane::UI::LuaArg(int64_t{5})};
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        UIClient::Instance().SendCommandArgs("CmdPlayerTakeDamage", args);
        return Util::AllocationCount::ThisThread() - nBefore;
    };
    // A warm-up whose count is dropped, so the four null notices summed below give a steady
    // baseline.
    Send(nullptr);
    uint64_t nNone = 0;
    for (int i = 0; i < kObjects; ++i) nNone += Send(nullptr);
    EXPECT_TRUE(Eval("lastFirst == nil").AsBool().value_or(false));
    uint64_t nNamed = 0;
    for (int i = 0; i < kObjects; ++i) {
        // Each object is named here for the first time, so the cost of making its handle would
        // fall inside this send. The Eval that follows runs outside the counted span.
        nNamed += Send(lstObjects[static_cast<size_t>(i)]->transform());
        EXPECT_EQ(Eval("lastFirst:Name()").AsString(), "struck" + std::to_string(i));
    }
    EXPECT_EQ(nNamed, nNone) << "a transform's first notice took the heap";
    for (Platform::SceneObject* p : lstObjects) Platform::SceneObject::DestroyImmediate(p);
}

}  // namespace
