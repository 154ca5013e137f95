// What a script reads from a scene object handle it was given (a preview's loaded callback): the
// name, local position and scale, and the children, counted from 1 as Lua counts; nothing once
// the object is gone.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/lua/LuaState.h"
#include "ui/LuaEngineTypes.h"
#include "ui/LuaExports.h"

namespace {

namespace Lua = Platform::Lua;

// Exports the UI classes into the state, which the scripts need for the methods on root and for
// Morvane.UI.Utils.
class ExportingState : public Lua::LuaState {
protected:
    void ExportClasses() override { Morvane::UI::LuaExports::ExportAll(*this); }
};

class SceneTransformLua : public ::testing::Test {
protected:
    // Builds a chain of three, mount, dummy_seat01 and rider, with different positions on each so
    // that a local value cannot be mistaken for a parent's. Scripts get only the top one, as the
    // global root.
    void SetUp() override {
        ASSERT_TRUE(m_state.Open());
        m_pRoot = Platform::SceneObject::Create("mount");
        m_pSeat = Platform::SceneObject::Create("dummy_seat01", m_pRoot->transform());
        m_pSeat->transform()->SetLocalPosition(Platform::Vector3(0, 1, 0));
        m_pRider = Platform::SceneObject::Create("rider", m_pSeat->transform());
        m_pRider->transform()->SetLocalPosition(Platform::Vector3(0, 0.08f, -0.05f));
        m_pRider->transform()->SetLocalScale(Platform::Vector3(1.2f, 1.2f, 1.2f));
        m_state.SetGlobal("root", Morvane::UI::LuaEngineTypes::PushTransform(m_state, m_pRoot->transform()));
    }
    void TearDown() override {
        // A test that destroys the tree itself sets the pointer to null, so it is not destroyed
        // twice. The children go with their root.
        if (m_pRoot != nullptr) Platform::SceneObject::DestroyImmediate(m_pRoot);
    }
    // Returns the script's first value as text. A failed script gives "error" and one without
    // values gives an empty string, so neither can pass for an expected answer here.
    std::string Eval(const std::string& strCode) {
        Lua::CallResult r = m_state.DoString(strCode);
        if (!r.bOk) return "error";
        return r.values.empty() ? "" : r.values[0].AsString().value_or("not text");
    }

    ExportingState m_state;
    Platform::SceneObject* m_pRoot = nullptr;
    Platform::SceneObject* m_pSeat = nullptr;
    Platform::SceneObject* m_pRider = nullptr;
};

TEST_F(SceneTransformLua, AScriptReadsNamesLocalValuesAndChildrenFromOne) {
    const struct {
        const char* szName;
        const char* szCode;
        const char* szWant;
    } kCases[] = {
        {"name", "return root:Name()", "mount"},
        {"children", "return tostring(root:ChildCount()) .. ' ' .. root:Child(1):Name()", "1 dummy_seat01"},
        {"past the end and before the start",
         "return tostring(root:Child(2)) .. ' ' .. tostring(root:Child(0)) .. ' ' .. tostring(root:Child(-1))", "nil nil nil"},
        {"found by name, then its child",
         "local r = Morvane.UI.Utils.FindTransform(root, 'dummy_seat01'):Child(1) "
         "local p, s = r:LocalPosition(), r:LocalScale() "
         "return string.format('%s %.2f %.2f %.2f %.2f %.2f %.2f', r:Name(), p.x, p.y, p.z, s.x, s.y, s.z)",
         "rider 0.00 0.08 -0.05 1.20 1.20 1.20"},
        {"the seat's own position", "local p = root:Child(1):LocalPosition() return string.format('%.1f %.1f %.1f', p.x, p.y, p.z)",
         "0.0 1.0 0.0"},
        {"a leaf has no children", "return tostring(root:Child(1):Child(1):ChildCount())", "0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szName);
        EXPECT_EQ(Eval(c.szCode), c.szWant);
    }
}

TEST_F(SceneTransformLua, AHandleOfAGoneObjectReadsNothing) {
    // rider is a Lua global, so the handle outlives this script and can be used again by the next
    // one.
    ASSERT_EQ(Eval("rider = root:Child(1):Child(1) return rider:Name()"), "rider");
    Platform::SceneObject::DestroyImmediate(m_pRoot);
    // Tells TearDown that the tree is already gone.
    m_pRoot = nullptr;
    // Only the root was destroyed by name, yet the handle two levels down is dead too. Its reads
    // give nil instead of an error, except that IsAlive gives false and ChildCount gives 0, so a
    // loop over the children simply does not run.
    EXPECT_EQ(Eval("return tostring(rider:IsAlive()) .. ' ' .. tostring(rider:Name()) .. ' ' .. tostring(rider:LocalPosition()) .. "
                   "' ' .. tostring(rider:LocalScale()) .. ' ' .. tostring(rider:ChildCount()) .. ' ' .. tostring(rider:Child(1))"),
              "false nil nil nil 0 nil");
}

}  // namespace
