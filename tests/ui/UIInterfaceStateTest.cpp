/*
 * Hands the state of a participant in a battle world to Lua and follows what the script can do
 * with it, before and after the participant leaves. The C++ side creates the participant on
 * channel 7, the script fetches it by that id, and each side then reads what the other wrote.
 * Removing the channel ends the participant while the script still keeps its handles, which must
 * notice this.
 */
#include <gtest/gtest.h>

#include <string>

#include "actors/Player.h"
#include "platform/lua/LuaState.h"
#include "support/ActorWorld.h"
#include "ui/LuaExports.h"
#include "world/GamePlayerState.h"

namespace {

namespace Lua = Platform::Lua;

class ExportingState : public Lua::LuaState {
protected:
    void ExportClasses() override { Morvane::UI::LuaExports::ExportAll(*this); }
};

// Participant states handed to scripts, in a battle world with its battle connection.
class UIInterfaceState : public ActorTest::ActorWorld {
protected:
    void SetUp() override {
        ActorWorld::SetUp();
        ASSERT_TRUE(m_state.Open());
    }
    // Only the first returned value is kept. A failing chunk marks the test as failed and still
    // yields a default value, so the caller's own check runs too.
    Lua::LuaValue Eval(const std::string& strExpr) {
        Lua::CallResult r = m_state.DoString("return " + strExpr);
        EXPECT_TRUE(r.bOk) << r.strError;
        return r.bOk && !r.values.empty() ? r.values[0] : Lua::LuaValue();
    }
    ExportingState m_state;
};

TEST_F(UIInterfaceState, ScriptsReadAndSetAGameStateThroughAHandleThatNeverDangles) {
    Engine::Player* pPlayer = pBattle->CreateActorChannel<Engine::Player>(7);
    auto* pState = pPlayer->Init<Engine::GamePlayerState>(100101, 1001, 0, 1, "Ann");
    ASSERT_NE(pState, nullptr);
    pState->InitHero(200301, 2003, 5);
    // Both globals refer to participant 7: s is used for the game state fields and p for the
    // general ones, and they stay set for every later chunk.
    ASSERT_TRUE(m_state.DoString("s = Morvane.UI.UIInterface.GetGamePlayerStateByID(7); p = Morvane.UI.UIInterface.GetPlayerStateByID(7)").bOk);
    EXPECT_EQ(Eval("s.HeroID").AsInt(), 200301);
    EXPECT_EQ(Eval("s.HeroSkin").AsInt(), 5);
    EXPECT_EQ(Eval("p.Name").AsString(), "Ann");
    EXPECT_EQ(Eval("p.Camp").AsInt(), 1);
    ASSERT_TRUE(m_state.DoString("s.ProtectValue = 2.5; s.BigSkillAngryMax = 100; s:SetAttribute(2, 50)").bOk);
    EXPECT_FLOAT_EQ(pState->ProtectValue, 2.5f);
    EXPECT_EQ(pState->BigSkillAngryMax, 100);
    EXPECT_FLOAT_EQ(pState->GetAttribute(2), 50.f);
    EXPECT_EQ(Eval("s:GetAttribute(2)").AsNumber(), 50.0);
    EXPECT_EQ(Eval("s:IsBigSkillCanCast()").AsBool(), false) << "no anger yet";
    EXPECT_TRUE(Eval("Morvane.UI.UIInterface.GetPlayerStateByID(8)").IsNil());
    // pcall turns the refused assignment into a first result of false, so the chunk itself still
    // ends well.
    Lua::CallResult bad = m_state.DoString("return pcall(function() s.HeroID = -1 end)");
    ASSERT_TRUE(bad.bOk);
    EXPECT_EQ(bad.values.at(0).AsBool(), false) << "a uint property takes no negative number";

    // The participant leaves while the script still holds its state.
    ASSERT_TRUE(pBattle->RemoveActorChannel(7));
    EXPECT_EQ(Eval("s:IsValid()").AsBool(), false);
    // Once the participant has left, a property read gives nil, while the method call below raises
    // an error that names the reason.
    EXPECT_TRUE(Eval("s.HeroID").IsNil());
    Lua::CallResult gone = m_state.DoString("return pcall(function() return s:GetAttribute(2) end)");
    ASSERT_TRUE(gone.bOk);
    EXPECT_EQ(gone.values.at(0).AsBool(), false);
    EXPECT_NE(gone.values.at(1).AsString().value_or("").find("the participant is gone"), std::string::npos);
}

}  // namespace
