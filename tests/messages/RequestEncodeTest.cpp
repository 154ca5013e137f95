// The requests the local player makes in a networked battle, from the call that makes them to
// the bytes on the (fake) battle socket: move and stop (10028, 10029) from the simulation
// bridge, casts (10021) and actions (1010) from the world, operator commands (23048) from the
// log viewer. Each is checked byte for byte and decoded back by the codec.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "config/ConfigSkills.h"
#include "messages/MsgAction.h"
#include "messages/MsgPlayerHoldRequest.h"
#include "messages/MsgPlayerMoveByDirection.h"
#include "messages/MsgSkillActive.h"
#include "messages/MsgTalk.h"
#include "platform/lua/LuaState.h"
#include "support/BattleWorld.h"
#include "ui/LuaExports.h"
#include "world/RTSModule.h"

namespace {

using BattleTest::BattleWorld;
using Engine::NetMode;
using Platform::Vector3;
using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& strHex) {
    Bytes out;
    for (size_t i = 0; i + 1 < strHex.size(); i += 3) out.push_back(static_cast<uint8_t>(std::stoi(strHex.substr(i, 2), nullptr, 16)));
    return out;
}

class ExportingState : public Platform::Lua::LuaState {
protected:
    void ExportClasses() override { Morvane::UI::LuaExports::ExportAll(*this); }
};

class RequestEncode : public BattleWorld {
protected:
    // An online battle with its link up and the local player 5 (camp 2, not mirrored).
    void Online(NetMode eMode = NetMode::NM_SERVER) {
        ASSERT_NE(Enter("BattleGameMode", eMode), nullptr);
        if (eMode == NetMode::NM_SERVER) {
            pSocket = ConnectBattle();
            ASSERT_NE(pSocket, nullptr);
        }
        Mode()->heroCamp = 2;
        ASSERT_NE(MakePlayer(5, 2), nullptr);
        if (pSocket != nullptr) pSocket->sends.clear();
        Told();
        log.Clear();
    }
    // The whole packets handed to the socket, header included.
    std::vector<Bytes> Packets(int nId) const {
        std::vector<Bytes> lst;
        for (const Bytes& b : pSocket->sends) {
            if (b.size() >= 4 && (b[2] | (b[3] << 8)) == nId) lst.push_back(b);
        }
        return lst;
    }

    TestSupport::FakeSocket* pSocket = nullptr;
};

TEST_F(RequestEncode, MoveAndStopFromTheSimulationBridge) {
    Online();
    RTS::RTSModule* pRTS = RTS::RTSModule::Instance();
    ASSERT_NE(pRTS, nullptr);
    pRTS->_OnGoForward(5, static_cast<float>(std::numbers::pi / 2), true);
    pRTS->_OnGoForward(5, 1.0f, false);
    ASSERT_EQ(Packets(10028), std::vector<Bytes>{Hex("0B 00 2C 27 08 05 15 DB 0F C9 3F")});
    ASSERT_EQ(Packets(10029), std::vector<Bytes>{Hex("08 00 2D 27 08 05 10 00")}) << "the zero action is still written";
    const auto move = GameMsg::ProtoBuf::MsgPlayerMoveByDirection::Deserialize(Messages(pSocket, 10028)[0].body);
    EXPECT_EQ(move.User, 5u);
    EXPECT_FLOAT_EQ(move.Dir, static_cast<float>(std::numbers::pi / 2));
    const auto hold = GameMsg::ProtoBuf::MsgPlayerHoldRequest::Deserialize(Messages(pSocket, 10029)[0].body);
    EXPECT_EQ(hold.IdUser, 5u);
    EXPECT_EQ(hold.Action, static_cast<uint32_t>(GameMsg::ProtoBuf::MsgPlayerHoldRequest::ACTION_MOVE_TO_HOLD));

    // With the socket down the bridge sends nothing and says nothing: no failed send, no reconnect.
    pSocket->sends.clear();
    pSocket->SetConnected(false);
    pRTS->_OnGoForward(5, 2.0f, true);
    pRTS->_OnGoForward(5, 0, false);
    EXPECT_TRUE(pSocket->sends.empty());
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(RequestEncode, CastCarriesTheServerAxes) {
    Online();
    Config::ConfigSkillsUnit skill;
    skill.Id = 90000001;
    World()->LocalPlayerCastSkill(&skill, 0, Vector3(1.5f, -2, 0));
    const auto casts = Messages(pSocket, 10021);
    ASSERT_EQ(casts.size(), 1u);
    // Dy carries the world z and Dz the world height.
    EXPECT_EQ(casts[0].body, Hex("08 05 10 00 18 81 95 F5 2A 25 00 00 C0 3F 2D 00 00 00 00 35 00 00 00 C0 38 03"));
    const GameMsg::MsgSkillActive cast = GameMsg::MsgSkillActive::Deserialize(casts[0].body);
    EXPECT_EQ(cast.IdUser, 5u);
    EXPECT_EQ(cast.IdTarget, 0u);
    EXPECT_EQ(cast.Idskill, 90000001u);
    EXPECT_EQ(cast.Dx, 1.5f);
    EXPECT_EQ(cast.Dy, 0.f);
    EXPECT_EQ(cast.Dz, -2.f);
    EXPECT_EQ(cast.Action, GameMsg::MsgSkillActive::ACTION_SKILL);

    // Unlike a move, a cast with the socket down goes to the link's failure path.
    pSocket->sends.clear();
    pSocket->SetConnected(false);
    World()->LocalPlayerCastSkill(&skill, 0, Vector3(1.5f, -2, 0));
    EXPECT_TRUE(pSocket->sends.empty());
    EXPECT_TRUE(log.Contains("Send msg error id = 10021, battle connection not connected"));
}

TEST_F(RequestEncode, ATutorialCastPutsNothingOnTheWire) {
    Online(NetMode::NM_CLIENT);
    Config::ConfigSkillsUnit skill;
    skill.Id = 90000001;
    TestSupport::FakeSocket::ResetCounters();
    World()->LocalPlayerCastSkill(&skill, 0, Vector3(1, 0, 1));
    EXPECT_TRUE(TestSupport::FakeSocket::AllSends().empty());
    EXPECT_FALSE(log.Contains("id = 10021")) << "not even tried on the link";
}

TEST_F(RequestEncode, ActionWritesAllNineFields) {
    Online();
    World()->SendBattleAction(4, 0, 0, 0);
    World()->SendBattleAction(102, 5, 4294967295u, 7);
    const auto actions = Messages(pSocket, 1010);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].body, Hex("08 00 10 00 1D 00 00 00 00 25 00 00 00 00 2D 00 00 00 00 30 00 38 00 40 04 48 00"));
    const GameMsg::MsgAction action = GameMsg::MsgAction::Deserialize(actions[1].body);
    EXPECT_EQ(action.Action, GameMsg::MsgAction::actionGetRecordData);
    EXPECT_EQ(action.IdUser, 5u);
    EXPECT_EQ(action.DwData, 4294967295u);
    EXPECT_EQ(action.DwData2, 7u);
    EXPECT_EQ(action.IdSpirit, 0u);
    EXPECT_EQ(action.Dir, 0u);
}

TEST_F(RequestEncode, ScriptsSendActionsThroughTheWorld) {
    Online();
    ExportingState lua;
    ASSERT_TRUE(lua.Open());
    const Platform::Lua::CallResult r = lua.DoString("Morvane.UI.UIInterface.SendBattleAction(33, 5, 300, 4)");
    ASSERT_TRUE(r.bOk) << r.strError;
    const auto actions = Messages(pSocket, 1010);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].body, Hex("08 05 10 00 1D 00 00 00 00 25 00 00 00 00 2D 00 00 00 00 30 00 38 AC 02 40 21 48 04"));
}

// Operator commands steer the battle server, so only a debug build passes them on.
TEST_F(RequestEncode, OperatorCommandOnlyFromDebugBuilds) {
    Online();
    World()->ReporterCommond("hiddenui");
    EXPECT_EQ(Told(), std::vector<std::string>{"CmdHiddenUI()"}) << "the client-side half runs in every build";
#ifdef NDEBUG
    EXPECT_TRUE(Packets(23048).empty());
    EXPECT_TRUE(log.Contains("operator command not sent"));
#else
    ASSERT_EQ(Packets(23048),
              std::vector<Bytes>{Hex("23 00 08 5A 10 00 18 00 20 00 28 00 30 00 3A 09 2F 68 69 64 64 65 6E 75 69 48 00 50 00 58 00 60 00 68 00")});
    const GameMsg::MsgTalk talk = GameMsg::MsgTalk::Deserialize(Messages(pSocket, 23048)[0].body);
    EXPECT_EQ(talk.Channel, GameMsg::MsgTalk::channelNone);
    EXPECT_EQ(talk.Words, std::optional<std::string>("/hiddenui"));
    EXPECT_FALSE(talk.TalkerFromName.has_value());
    EXPECT_FALSE(talk.TalkerToName.has_value());
    EXPECT_TRUE(talk.Paramlist.empty());
    // Non-ASCII text goes as UTF-8 bytes.
    pSocket->sends.clear();
    World()->ReporterCommond("gm \xC3\xA9");
    const GameMsg::MsgTalk utf = GameMsg::MsgTalk::Deserialize(Messages(pSocket, 23048).at(0).body);
    EXPECT_EQ(utf.Words, std::optional<std::string>("/gm \xC3\xA9"));
#endif
}

#ifndef NDEBUG
TEST_F(RequestEncode, OverlongOperatorCommandFailsCleanly) {
    Online();
    struct Case { const char* szName; size_t nLength; const char* szLog; };
    const Case kCases[] = {
        {"a pasted screenful", 100000, "operator command of 100000 bytes is too long to send"},
        {"one byte short of the payload", 1023, "Send msg error id = 23048, body of"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        log.Clear();
        pSocket->sends.clear();
        World()->ReporterCommond(std::string(c.nLength, 'x'));
        EXPECT_TRUE(pSocket->sends.empty());
        EXPECT_TRUE(log.Contains(c.szLog));
        EXPECT_TRUE(Battle()->IsConnected()) << "a refused command is no link failure";
        // The shared encode state is intact: the next command goes out whole.
        World()->ReporterCommond("gm ok");
        const auto talks = Messages(pSocket, 23048);
        ASSERT_EQ(talks.size(), 1u);
        EXPECT_EQ(GameMsg::MsgTalk::Deserialize(talks[0].body).Words, std::optional<std::string>("/gm ok"));
    }
}
#endif

}  // namespace
