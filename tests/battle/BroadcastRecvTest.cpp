// The frame-stamped broadcasts (skill phases, hits, timed states, cooldowns, server moves)
// applied to a battle world whose participants have recording pawns; and the same messages fed
// through the battle link's read path, held by the frame gate, or dropped when hostile.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "actors/GameAI.h"
#include "actors/PlayerPawnFixture.h"
#include "actors/StateHandler.h"
#include "config/ConfigSkills.h"
#include "config/ConfigStates.h"
#include "core/TimerManager.h"
#include "messages/MsgDamage.h"
#include "messages/MsgMapObjMoveShow.h"
#include "messages/MsgMasterAction.h"
#include "messages/MsgSkillCD.h"
#include "messages/MsgState.h"
#include "battle/BattleNetClasses.h"
#include "battle/BattleSocketEventHandler.h"
#include "battle-peer/BattlePeer.h"
#include "support/MathExpect.h"
#include "actors/GameAIState.h"

namespace {

using Engine::PlayerController;
using GameMsg::MsgDamage;
using GameMsg::MsgMapObjMoveShow;
using GameMsg::MsgMasterAction;
using GameMsg::MsgSkillCD;
using GameMsg::MsgState;
using Platform::Quaternion;
using Platform::Vector3;
using Calls = std::vector<std::string>;

// Gives the causer's network id, or 0 when there is no controller or it has no player. In the
// recorded lines "by 0" therefore means that nobody is named as the cause.
uint32_t IdOf(const PlayerController* pCauser) {
    return pCauser != nullptr && pCauser->GetPlayer() != nullptr ? pCauser->GetPlayer()->UniqueNetID() : 0;
}

// %g keeps six significant digits and drops trailing zeros, so 0.8f prints as "0.8" although its
// exact value is slightly larger.
std::string Num(float f) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "%g", static_cast<double>(f));
    return sz;
}

// Records what the broadcasts ask of a body, then lets the real pawn act.
class RecordingPawn : public Engine::PlayerPawn {
public:
    // Each override writes its line before calling the base, so anything the base triggers on the
    // same pawn is listed after its cause. The base call has to stay, because some tests check
    // real effects such as the position after a move.
    void TakeDamage(int nDamage, uint32_t nSkill, PlayerController* pCauser) override {
        lst.push_back("damage " + std::to_string(nDamage) + " " + std::to_string(nSkill) + " by " + std::to_string(IdOf(pCauser)));
        PlayerPawn::TakeDamage(nDamage, nSkill, pCauser);
    }
    void TakeDamageEffect(uint32_t nSkill, PlayerController* pCauser) override {
        lst.push_back("effect " + std::to_string(nSkill) + " by " + std::to_string(IdOf(pCauser)));
        PlayerPawn::TakeDamageEffect(nSkill, pCauser);
    }
    void TakeMoveIndependent(PlayerController* pTarget, const Vector3& pos, float fTime) override {
        lst.push_back("move " + Num(pos.x) + "," + Num(pos.y) + "," + Num(pos.z) + " in " + Num(fTime) + " with " +
                      std::to_string(IdOf(pTarget)));
        PlayerPawn::TakeMoveIndependent(pTarget, pos, fTime);
    }
    void TakeMoveIndependentEnd() override {
        lst.push_back("move end");
        PlayerPawn::TakeMoveIndependentEnd();
    }
    void TakeAddState(uint32_t nId, float fTimeLeft, const Config::ConfigStatesUnit* pCfg) override {
        lst.push_back("add " + std::to_string(nId) + " " + Num(fTimeLeft));
        PlayerPawn::TakeAddState(nId, fTimeLeft, pCfg);
    }
    void TakeRemoveState(uint32_t nId, const Config::ConfigStatesUnit* pCfg) override {
        lst.push_back("remove " + std::to_string(nId));
        PlayerPawn::TakeRemoveState(nId, pCfg);
    }
    void AnimatorTrigger(const std::string& strAnim, const std::string& strDriver) override {
        lst.push_back("trigger " + strAnim);
        PlayerPawn::AnimatorTrigger(strAnim, strDriver);
    }
    // Calls in the order they arrived. The tests compare whole lists, so an extra call fails a
    // case just as a lacking one does.
    Calls lst;
};

constexpr int kLook = 1001;
constexpr uint32_t kSkill = 1000001;  // a hero skill with a cast animation
// These ids also appear as text in the expected lines: a hit by the local player reads "by 7".
// kMissing gets no channel at all.
constexpr uint32_t kLocal = 7, kOther = 8, kAI = 9, kForeign = 10, kBare = 11, kMissing = 99;

// Participants: the local player 7, another player 8, a server-driven unit 9 (no player
// controller), a channel 10 that is no player at all, and a player 11 without pawn or controller.
class Broadcasts : public PawnTest::PlayerPawnWorld {
protected:
    void SetUp() override {
        PlayerPawnWorld::SetUp();
        // The table rows go in before the participants are made, because Make initialises each of
        // them with kLook.
        PutActors({PawnRow(kLook, 1)});
        Config::ConfigSkillsUnit skill;
        skill.Id = static_cast<int>(kSkill);
        // This is the name a cast passes to AnimatorTrigger, hence "trigger cast" in the expected
        // lists.
        skill.MorvaneAnim = "cast";
        Config::ConfigSkills skills;
        skills.Data().Set(skill.Id, skill);
        tables.Files().Put("Configs/ConfigSkills.bin", skills.ToBytes());
        Config::ConfigStatesUnit state;
        state.Id = 40;
        PutStates({state});
        // The template pair picks the channel and state types. pAI gets a GameAI channel, which
        // has a controller but no player controller; the cases that expect "by 0" or "with 0" for
        // unit 9 rest on that.
        pLocal = Make<Engine::Player, Engine::GamePlayerState>(kLocal);
        pOther = Make<Engine::Player, Engine::GamePlayerState>(kOther);
        pAI = Make<Engine::GameAI, Engine::GameAIState>(kAI);
        ASSERT_NE(pLocal, nullptr);
        ASSERT_NE(pOther, nullptr);
        ASSERT_NE(pAI, nullptr);
        ASSERT_EQ(pBattle->GetLocalPlayerID(), kLocal);
        // A plain channel under an id that messages can name, for the branches that log it as not
        // a player.
        ASSERT_NE(pBattle->CreateActorChannel<Engine::ActorChannel>(kForeign), nullptr);
        auto* pBare = pBattle->CreateActorChannel<Engine::Player>(kBare);
        ASSERT_NE(pBare, nullptr);
        // Initialised without InitPawn, so this player has a state but neither pawn nor
        // controller.
        pBare->Init<Engine::GamePlayerState>(kLook, kLook, 0, 2, "");
        Clear();
    }
    // Creates a participant with 500 health and a recording pawn at (3, 0, 3). The result is null
    // if the channel or the pawn could not be made, which SetUp asserts against.
    template <class TChannel, class TState>
    RecordingPawn* Make(uint32_t nId) {
        auto* pChannel = pBattle->CreateActorChannel<TChannel>(nId);
        if (pChannel == nullptr) return nullptr;
        pChannel->template Init<TState>(kLook, kLook, 0, 1, "");
        pChannel->GetPlayerState()->SetAttribute(Engine::PlayerState::kAttrHealth, 500);
        auto* pPawn = pChannel->template InitPawn<RecordingPawn>(Vector3(3, 0, 3), Quaternion::identity);
        if (pPawn != nullptr) AnswerModel(pPawn->GetName());
        return pPawn;
    }
    // Wipes the recorded calls, the interface commands and the log. Health, states and cooldowns
    // stay as they are, so a test with several cases has to reset those itself.
    void Clear() {
        for (RecordingPawn* p : {pLocal, pOther, pAI})
            if (p != nullptr) p->lst.clear();
        Morvane::Test::LuaUI::Instance().ResetForTest();
        log.Clear();
    }
    // Reads the life from the player state and not from the pawn, so it still answers after the
    // pawn is destroyed.
    int Health(uint32_t nId) const { return pWorld->GetPlayerStateByID(nId)->Health(); }
    Engine::Controller* ControllerOf(RecordingPawn* p) const { return p->GetController(); }

    // Fills a receiver's message and processes it directly, without bytes, queue or frame gate, so
    // no frame stamp is needed. The parameter type comes from TRecv::msg, which cannot be deduced,
    // so callers name the receiver type explicitly.
    template <class TRecv>
    void Process(const std::function<void(decltype(TRecv::msg)&)>& fill) {
        TRecv recv;
        fill(recv.msg);
        recv.Process();
    }

    RecordingPawn* pLocal = nullptr;
    RecordingPawn* pOther = nullptr;
    RecordingPawn* pAI = nullptr;
};

MsgMasterAction::Target Target(uint32_t nId) {
    MsgMasterAction::Target t;
    t.Idtarget = nId;
    return t;
}

// nLife is the life after the hit as the message states it; it is stored as given and not worked
// out from nPower.
MsgDamage::Target Hit(uint32_t nId, int nPower, uint32_t nLife) {
    MsgDamage::Target t;
    t.Idtarget = nId;
    t.Power = nPower;
    t.Curlife = nLife;
    return t;
}

// nAction is the raw action number: 1 removes, 2 adds, 3 resets, 4 syncs, and 5 to 7 change
// nothing in these tests. nId names the instance, while every entry uses state row 40, the one
// SetUp provides. nTimeLeft is in milliseconds.
MsgState::State StateEntry(int nAction, uint32_t nId, uint32_t nTimeLeft, float fX = 0, float fY = 0) {
    MsgState::State s;
    s.Action = static_cast<MsgState::State::Actiontype>(nAction);
    s.Id = nId;
    s.Idstate = 40;
    s.Timeleft = nTimeLeft;
    s.X = fX;
    s.Y = fY;
    return s;
}

}  // namespace

TEST_F(Broadcasts, SkillPhasesPlayOnTheCastersController) {
    struct Case { const char* szName; uint32_t nCaster; uint32_t nPhase; uint32_t nSkill; Calls local; Calls other; };
    const Case kCases[] = {
        {"cast point plays", kLocal, 100, kSkill, {"trigger cast"}, {}},
        {"another caster's cast point", kOther, 100, kSkill, {}, {"trigger cast"}},
        {"casting phase plays nothing", kLocal, 200, kSkill, {}, {}},
        {"dodge phase plays nothing", kLocal, 500, kSkill, {}, {}},
        {"a skill without a row plays nothing", kLocal, 100, 1000077, {}, {}},
        {"an unknown caster is dropped", kMissing, 100, kSkill, {}, {}},
        {"a caster without a controller is dropped", kBare, 100, kSkill, {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        Clear();
        Process<GameMsg::MsgMasterActionRecv>([&](MsgMasterAction& m) {
            m.PlayerID = c.nCaster;
            m.Skill = c.nSkill;
            m.Action = c.nPhase;
            m.TargetInfo.push_back(Target(kOther));
            // Every case lists an id without a channel as well, so an unknown target must not hold
            // back the cast.
            m.TargetInfo.push_back(Target(kMissing));
        });
        EXPECT_EQ(pLocal->lst, c.local);
        EXPECT_EQ(pOther->lst, c.other);
        EXPECT_FALSE(log.Contains("[Battle]"));
        // Each phase ends its cast, so the next case starts from an idle caster.
        for (RecordingPawn* p : {pLocal, pOther}) ControllerOf(p)->PlaySkill(static_cast<int>(kSkill), Vector3::zero, 999, nullptr);
    }
    // A channel under the caster's id that is no player is logged, not cast on.
    Clear();
    Process<GameMsg::MsgMasterActionRecv>([&](MsgMasterAction& m) {
        m.PlayerID = kForeign;
        m.Skill = kSkill;
        m.Action = 100;
    });
    EXPECT_TRUE(log.Contains("[Battle] MsgMasterAction: channel 10 is not a player"));
}

TEST_F(Broadcasts, DamageReachesEachKnownTargetAndStoresItsLife) {
    struct Case {
        const char* szName;
        uint32_t nAttacker;
        MsgDamage::DamageAction eAction;
        std::vector<MsgDamage::Target> hits;
        Calls other;
        Calls ai;
        int nOtherLife;
        int nAILife;
    };
    // The stored life is the message's value, whatever the powers add up to. The unit hit for 10
    // and then 20 goes from 500 to 490 and then to 0, not to 470. A power of -40 with life 540
    // likewise ends at 540.
    const Case kCases[] = {
        {"damage then effect, life stored", kLocal, MsgDamage::Action_Default, {Hit(kOther, 120, 380)},
         {"damage 120 1000001 by 7", "effect 1000001 by 7"}, {}, 380, 500},
        {"effect only changes no life", kLocal, MsgDamage::Action_Effect, {Hit(kOther, 120, 380), Hit(kAI, 5, 1)},
         {"effect 1000001 by 7"}, {"effect 1000001 by 7"}, 500, 500},
        {"an unknown action value counts as damage", kLocal, static_cast<MsgDamage::DamageAction>(9), {Hit(kAI, 3, 497)},
         {}, {"damage 3 1000001 by 7", "effect 1000001 by 7"}, 500, 497},
        {"listed twice: hit twice, the second life stays", kOther, MsgDamage::Action_Default, {Hit(kAI, 10, 490), Hit(kAI, 20, 0)},
         {}, {"damage 10 1000001 by 8", "effect 1000001 by 8", "damage 20 1000001 by 8", "effect 1000001 by 8"}, 500, 0},
        {"a negative power reaches the pawn as it is", kLocal, MsgDamage::Action_Default, {Hit(kOther, -40, 540)},
         {"damage -40 1000001 by 7", "effect 1000001 by 7"}, {}, 540, 500},
        {"an attacker without a player controller causes as nobody", kAI, MsgDamage::Action_Default, {Hit(kOther, 1, 499)},
         {"damage 1 1000001 by 0", "effect 1000001 by 0"}, {}, 499, 500},
        {"unknown, foreign and pawnless targets are skipped", kLocal, MsgDamage::Action_Default,
         {Hit(kMissing, 1, 1), Hit(kForeign, 1, 1), Hit(kBare, 1, 1), Hit(kOther, 2, 498)},
         {"damage 2 1000001 by 7", "effect 1000001 by 7"}, {}, 498, 500},
        {"an unknown attacker drops the whole message", kMissing, MsgDamage::Action_Default, {Hit(kOther, 1, 1)}, {}, {}, 500, 500},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        Clear();
        // Clear leaves health alone. Without this reset a case would start from the life stored by
        // the one before, and the expected 500 for an untouched target would fail.
        for (uint32_t n : {kOther, kAI}) pWorld->GetPlayerStateByID(n)->SetHealth(500);
        Process<GameMsg::MsgDamageRecv>([&](MsgDamage& m) {
            m.PlayerID = c.nAttacker;
            m.Skill = kSkill;
            m.Action = c.eAction;
            m.TargetInfo = c.hits;
        });
        EXPECT_EQ(pOther->lst, c.other);
        EXPECT_EQ(pAI->lst, c.ai);
        EXPECT_EQ(Health(kOther), c.nOtherLife);
        EXPECT_EQ(Health(kAI), c.nAILife);
    }
    // A channel under a target's id that is no player is logged and skipped.
    Clear();
    Process<GameMsg::MsgDamageRecv>([&](MsgDamage& m) {
        m.PlayerID = kLocal;
        m.TargetInfo = {Hit(kForeign, 1, 1)};
    });
    EXPECT_TRUE(log.Contains("[Battle] MsgDamage: channel 10 is not a player"));
}

TEST_F(Broadcasts, DamageNeverReachesARecycledPawn) {
    // The other player's pawn is destroyed; its channel still names the old actor.
    pWorld->DestroyActor(pOther);
    // The pawn is gone after DestroyActor, so the pointer must not be used again.
    pOther = nullptr;
    pAI->lst.clear();
    Process<GameMsg::MsgDamageRecv>([&](MsgDamage& m) {
        m.PlayerID = kLocal;
        m.Skill = kSkill;
        // Action is left unset, which counts as damage. Processing the first hit would store a
        // life of 1; the 500 below shows that it was skipped, while the next target in the list is
        // still served.
        m.TargetInfo = {Hit(kOther, 5, 1), Hit(kAI, 5, 495)};
    });
    EXPECT_EQ(Health(kOther), 500);
    EXPECT_EQ(pAI->lst, (Calls{"damage 5 1000001 by 7", "effect 1000001 by 7"}));
}

TEST_F(Broadcasts, StatesAreAddedRefreshedAndRemovedInListOrder) {
    // fEndIn: seconds from now at which the last entry's instance ends; 0 when it is absent.
    struct Case { const char* szName; std::vector<MsgState::State> entries; Calls shown; size_t nLeft; float fEndIn; };
    // Later entries act on what earlier ones left. In the reset and sync case the instance is
    // added with 800 ms, then moved to 900 and to 700, so it ends 0.7 s from now although it was
    // shown once, with 0.8.
    const Case kCases[] = {
        {"add shows the state", {StateEntry(2, 1, 1500)}, {"add 1 1.5"}, 1, 1.5f},
        {"remove then add of one instance leaves it", {StateEntry(1, 1, 0), StateEntry(2, 1, 800)}, {"add 1 0.8"}, 1, 0.8f},
        {"add then remove leaves it absent", {StateEntry(2, 1, 800), StateEntry(1, 1, 0)}, {"add 1 0.8", "remove 1"}, 0, 0},
        {"reset and sync of a present instance only move its end", {StateEntry(2, 1, 800), StateEntry(3, 1, 900), StateEntry(4, 1, 700)},
         {"add 1 0.8"}, 1, 0.7f},
        {"reset of an absent instance shows it", {StateEntry(3, 2, 900)}, {"add 2 0.9"}, 1, 0.9f},
        {"sync of an absent instance shows it", {StateEntry(4, 3, 600)}, {"add 3 0.6"}, 1, 0.6f},
        {"on, off and value change nothing", {StateEntry(5, 1, 800), StateEntry(6, 2, 800), StateEntry(7, 3, 800)}, {}, 0, 0},
        {"remove of an absent instance changes nothing", {StateEntry(1, 4, 0)}, {}, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        // Instances 1 to 3 can be left over from the case before. They are removed ahead of Clear,
        // so that these removals do not land in the list under test. Instance 4 is never added.
        for (uint32_t n : {1u, 2u, 3u}) ControllerOf(pOther)->RemoveState(n);
        Clear();
        Process<GameMsg::MsgStateRecv>([&](MsgState& m) {
            m.PlayerID = kOther;
            m.StateContent = c.entries;
        });
        EXPECT_EQ(pOther->lst, c.shown);
        EXPECT_EQ(ControllerOf(pOther)->GetStateHandle()->Count(), c.nLeft);
        const Engine::StateInfo* pLast = ControllerOf(pOther)->GetStateHandle()->Find(c.entries.back().Id);
        if (c.fEndIn > 0) {
            ASSERT_NE(pLast, nullptr);
            // timeEnd is a point in time and not a duration, so the current time is taken off to
            // get the seconds left.
            EXPECT_NEAR(pLast->timeEnd - Engine::StateHandler::GetTimeNow(), c.fEndIn, 1e-3f);
        } else {
            EXPECT_EQ(pLast, nullptr);
        }
        EXPECT_TRUE(pLocal->lst.empty());
    }
}

TEST_F(Broadcasts, StateTimeCountsFromProcessingAndTheCarrierIsTheLow32Bits) {
    Process<GameMsg::MsgStateRecv>([&](MsgState& m) {
        // The value is 5 * 4294967296 + 8 = 21474836488; the low half, 8, picks the carrier.
        m.PlayerID = (uint64_t{5} << 32) | kOther;
        m.StateContent = {StateEntry(2, 1, 1500)};
    });
    Engine::Controller* pController = ControllerOf(pOther);
    ASSERT_EQ(pController->GetStateHandle()->Count(), 1u);
    // The clock moves before each tick, since the end is an absolute time. After 1.4 s the state
    // has 0.1 s left and stays; 0.2 s more makes 1.6 s, past the end at 1.5 s, and the state is
    // gone after the tick.
    Platform::Time::AdvanceFrame(1.4f);
    pController->TickSlow(1.4f);
    EXPECT_EQ(pController->GetStateHandle()->Count(), 1u);
    Platform::Time::AdvanceFrame(0.2f);
    pController->TickSlow(0.2f);
    EXPECT_EQ(pController->GetStateHandle()->Count(), 0u) << "1500 ms end 1.5 s after the message was applied";
}

TEST_F(Broadcasts, StatesForCarriersThatCannotTakeThemAreDropped) {
    struct Case { const char* szName; uint64_t nCarrier; const char* szLog; };
    const Case kCases[] = {
        {"unknown carrier, silently", kMissing, nullptr},
        {"a channel that is no player", kForeign, "[Battle] MsgState: channel 10 is not a player"},
        {"a carrier without a controller", kBare, "[Battle] MsgState: carrier 11 has no controller"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        Clear();
        Process<GameMsg::MsgStateRecv>([&](MsgState& m) {
            m.PlayerID = c.nCarrier;
            m.StateContent = {StateEntry(2, 1, 1500)};
        });
        // A null szLog marks a carrier that must be dropped without any battle log line.
        if (c.szLog != nullptr) {
            EXPECT_TRUE(log.Contains(c.szLog));
        } else {
            EXPECT_FALSE(log.Contains("[Battle]"));
        }
        for (RecordingPawn* p : {pLocal, pOther, pAI}) EXPECT_TRUE(p->lst.empty());
    }
}

TEST_F(Broadcasts, CooldownsGoToThePlayerController) {
    Process<GameMsg::MsgSkillCDRecv>([&](MsgSkillCD& m) {
        m.PlayerID = kLocal;
        // Two entries for one skill, in milliseconds. They are applied in list order, so 9000 is
        // replaced by 2500 and 2.5 s remain, yet each entry sends its own notice to the interface.
        m.SkillInfo.resize(2);
        m.SkillInfo[0].SkillId = kSkill;
        m.SkillInfo[0].SkillCd = 9000;
        m.SkillInfo[1].SkillId = kSkill;
        m.SkillInfo[1].SkillCd = 2500;  // the later entry wins
    });
    auto* pController = pLocal->GetPlayerController();
    EXPECT_NEAR(pController->GetSkillCD(kSkill), 2.5f, 1e-3f);
    const auto calls = Commands("CmdSyncSkillCD");
    ASSERT_EQ(calls.size(), 2u) << "the local player's hero skill reaches the interface";

    // Another player's cooldowns are stored without a notice; a server-driven unit's and an
    // unknown id's are ignored.
    Clear();
    // Of these four owners only kOther has a player controller, so only its 1000 ms are stored.
    for (uint32_t nOwner : {kOther, kAI, kMissing, kForeign}) {
        Process<GameMsg::MsgSkillCDRecv>([&](MsgSkillCD& m) {
            m.PlayerID = nOwner;
            m.SkillInfo.resize(1);
            m.SkillInfo[0].SkillId = kSkill;
            m.SkillInfo[0].SkillCd = 1000;
        });
    }
    EXPECT_NEAR(pOther->GetPlayerController()->GetSkillCD(kSkill), 1.0f, 1e-3f);
    EXPECT_TRUE(Commands("CmdSyncSkillCD").empty());
    EXPECT_TRUE(log.Contains("[Battle] MsgSkillCD: channel 10 is not a player"));
}

TEST_F(Broadcasts, MoveShowsStartAndCancelServerMoves) {
    struct Case { const char* szName; MsgMapObjMoveShow::ActionType eAct; uint32_t nObj; uint32_t nTarget; Calls other; };
    // The message's X and Y become x and z of the world point, with height 0, and its time is in
    // milliseconds: 4, 6 and 250 turn into "move 4,0,6 in 0.25".
    const Case kCases[] = {
        {"a move to a point", MsgMapObjMoveShow::ACT_MOVE, kOther, 0, {"move 4,0,6 in 0.25 with 0"}},
        {"a move with a player", MsgMapObjMoveShow::ACT_MOVE, kOther, kLocal, {"move 4,0,6 in 0.25 with 7"}},
        {"a target without a player controller or channel goes alone", MsgMapObjMoveShow::ACT_MOVE, kOther, kAI,
         {"move 4,0,6 in 0.25 with 0"}},
        {"a cancel", MsgMapObjMoveShow::ACT_CANCEL, kOther, 0, {"move end"}},
        {"another action does nothing", static_cast<MsgMapObjMoveShow::ActionType>(3), kOther, 0, {}},
        {"an unknown mover is dropped", MsgMapObjMoveShow::ACT_MOVE, kMissing, 0, {}},
        {"a mover without a controller is dropped", MsgMapObjMoveShow::ACT_MOVE, kBare, 0, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        Clear();
        Process<GameMsg::MsgMapObjMoveShowRecv>([&](MsgMapObjMoveShow& m) {
            m.ActType = c.eAct;
            m.ObjID = c.nObj;
            m.TargetObjID = c.nTarget;
            m.Time = 250;
            m.PosX = 4;
            m.PosY = 6;
        });
        EXPECT_EQ(pOther->lst, c.other);
        // Even when the local player is the target of the move, its own pawn gets no call; it is
        // only passed to the mover's pawn.
        EXPECT_TRUE(pLocal->lst.empty());
    }
}

TEST_F(Broadcasts, MoveShowOf1500MsTakesOneAndAHalfSeconds) {
    const Vector3 start = pOther->Position();
    Process<GameMsg::MsgMapObjMoveShowRecv>([&](MsgMapObjMoveShow& m) {
        m.ActType = MsgMapObjMoveShow::ACT_MOVE;
        m.ObjID = kOther;
        m.Time = 1500;
        m.PosX = start.x + 6;
        m.PosY = start.z;
    });
    // Frames of 10 ms: the path steps over what is left of its time, so it is along the line
    // in proportion to the time passed, and on the point once 1.5 s are up (not after 1 s).
    auto Run = [&](int nFrames) {
        for (int i = 0; i < nFrames; ++i) Frame(pOther, 0.01f);
    };
    // 75 frames are 0.75 s, half of the time, so 3 of the 6 units are covered. The tolerance of
    // 0.05 leaves room for one frame's step of 6 / 150 = 0.04. A move lasting 1 s would already be
    // 4.5 units along.
    Run(75);
    EXPECT_TRUE(TestSupport::Vec3Near(pOther->Position(), Vector3(start.x + 3, 0, start.z), 0.05f)) << "half way at 0.75 s";
    // That makes 140 frames: 6 * 1.4 / 1.5 is 5.6 units, clearly short of the 5.9 checked below.
    Run(65);
    EXPECT_LT(pOther->Position().x, start.x + 5.9f) << "still on its way at 1.4 s";
    Run(15);
    EXPECT_TRUE(TestSupport::Vec3Near(pOther->Position(), Vector3(start.x + 6, 0, start.z), 1e-3f)) << "there at 1.55 s";
}

namespace {

// The same world with the battle link's receive path: packets go through the read, the queue
// and the frame gate as they do from the server.
class BroadcastLink : public Broadcasts {
protected:
    void SetUp() override {
        NetDriver::RegisterBattleNetClasses();
        // Set ahead of the base setup and withdrawn after the base teardown, so a timer manager is
        // in place while the world is built and taken down.
        NetDriver::BattleConnection::SetTimerManagerForTest(&timers);
        Broadcasts::SetUp();
        // The world's own battle connection is initialised in place, so fed messages act on the
        // participants that the base setup created.
        pBattle->Init("RakNetUDP", "BattleSocketEventHandler", "GameBattleSocketReceiverFactory", "GameBattleSocketSenderFactory", "");
        pBattle->ConnectClient();  // makes the event handler
        pHandler = NetDriver::BattleSocketEventHandler::Of(pBattle);
        ASSERT_NE(pHandler, nullptr);
    }
    void TearDown() override {
        Broadcasts::TearDown();
        NetDriver::BattleConnection::SetTimerManagerForTest(nullptr);
    }
    void Feed(const std::vector<uint8_t>& packet) {
        // The id sits in bytes 2 and 3, low byte first. A packet shorter than its header goes in
        // as type 0 and is left for OnRead to refuse.
        const uint16_t type = packet.size() >= 4 ? static_cast<uint16_t>(packet[2] | (packet[3] << 8)) : 0;
        pHandler->OnRead(packet.data(), static_cast<int>(packet.size()), type);
    }
    // Serialises a message, frames it under its id and hands it to the byte overload, so typed
    // messages take the same read path as raw ones.
    template <class T>
    void Feed(int nId, const T& msg) { Feed(TestSupport::BattlePeer::Frame(nId, T::SerializeToBytes(msg))); }

    Engine::TimerManager timers;
    NetDriver::BattleSocketEventHandler* pHandler = nullptr;
};

}  // namespace

TEST_F(BroadcastLink, EachBroadcastWaitsUntilTheSimulationPassedItsFrame) {
    pHandler->OnFrame(3);
    MsgMasterAction cast;
    cast.FrameNum = 5;
    cast.PlayerID = kOther;
    cast.Skill = kSkill;
    cast.Action = 100;
    Feed(10012, cast);
    MsgDamage dmg;
    dmg.FrameNum = 5;
    dmg.PlayerID = kLocal;
    dmg.Skill = kSkill;
    dmg.TargetInfo = {Hit(kAI, 7, 493)};
    Feed(10008, dmg);
    MsgState st;
    st.FrameNum = 5;
    st.PlayerID = kLocal;
    st.StateContent = {StateEntry(2, 1, 1000)};
    Feed(10009, st);
    MsgSkillCD cd;  // its frame is the last field on the wire
    cd.FrameNum = 5;
    cd.PlayerID = kOther;
    cd.SkillInfo.resize(1);
    cd.SkillInfo[0].SkillId = kSkill;
    cd.SkillInfo[0].SkillCd = 4000;
    Feed(10149, cd);
    // Without its action field: a move. Frame 5, mover 9, 1000 ms.
    Feed(TestSupport::BattlePeer::Frame(10155, {0x10, 0x05, 0x18, 0x09, 0x28, 0xE8, 0x07}));
    // Reading only queues. In the raw body above, 0x10 0x05 is field 2 with frame 5, 0x18 0x09 is
    // field 3 with mover 9, and 0x28 opens field 5, where 0xE8 0x07 is 104 + 7 * 128 = 1000.
    ASSERT_EQ(pHandler->QueuedCount(), 5);

    // OnUpdate takes the messages from the queue to the gate. Frame 5 is not greater than their
    // stamp of 5, so all five wait there.
    pHandler->OnUpdate(0.016f);
    pHandler->OnFrame(5);
    EXPECT_EQ(pHandler->WaitingCount(), 5);
    EXPECT_TRUE(pOther->lst.empty());
    EXPECT_TRUE(pAI->lst.empty());
    EXPECT_TRUE(pLocal->lst.empty());

    // Frame 6 is the first one past the stamp and releases everything in arrival order, so unit 9
    // takes its damage before its move. The move carries neither point nor target, hence "0,0,0"
    // and "with 0".
    pHandler->OnFrame(6);
    EXPECT_EQ(pHandler->WaitingCount(), 0);
    EXPECT_EQ(pOther->lst, Calls{"trigger cast"});
    EXPECT_EQ(pAI->lst, (Calls{"damage 7 1000001 by 7", "effect 1000001 by 7", "move 0,0,0 in 1 with 0"}));
    EXPECT_EQ(Health(kAI), 493);
    EXPECT_EQ(pLocal->lst, Calls{"add 1 1"});
    EXPECT_NEAR(pOther->GetPlayerController()->GetSkillCD(kSkill), 4.0f, 1e-3f);
}

TEST_F(BroadcastLink, HostileBodiesAreDroppedWithALogLine) {
    using Bytes = std::vector<uint8_t>;
    using TestSupport::BattlePeer;
    struct Case { const char* szName; Bytes packet; const char* szLog; };
    Bytes lying = BattlePeer::Frame(10008, {0x10, 0x07});
    lying[0] = 3;
    // The last four rows break off inside a value. 0x22 0x09 announces nine bytes and two follow.
    // 0x1A 0x01 gives the entry one byte, which holds the key 0x08 and leaves its value outside.
    // The final 0xFF still has its continuation bit set. 0x35 announces a 4-byte value and two
    // bytes are there.
    const Case kCases[] = {
        {"shorter than a header", {0x03, 0x00, 0x18}, "shorter than its header"},
        {"header length differs", lying, "header says"},
        {"oversized", BattlePeer::Frame(10009, Bytes(1025, 0x08)), "past the limit"},
        {"key 0", BattlePeer::Frame(10012, {0x10, 0x08, 0x00}), "Invalid field id: 0"},
        {"target entry longer than the body", BattlePeer::Frame(10008, {0x10, 0x07, 0x22, 0x09, 0x08, 0x09}), "Read Error:___"},
        {"state entry past its own length", BattlePeer::Frame(10009, {0x10, 0x08, 0x1A, 0x01, 0x08, 0x02}), "Read past max limit"},
        {"cooldown cut inside a varint", BattlePeer::Frame(10149, {0x08, 0x08, 0x12, 0x03, 0x08, 0xFF, 0xFF}), "Read Error:___"},
        {"move cut inside a float", BattlePeer::Frame(10155, {0x18, 0x08, 0x35, 0x00, 0x00}), "Read Error:___"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        log.Clear();
        Feed(c.packet);
        EXPECT_TRUE(log.Contains(c.szLog));
        // A packet is refused as a whole, even when the fields ahead of the broken one could be
        // read.
        EXPECT_EQ(pHandler->QueuedCount(), 0);
    }
    // An update and a much later frame would release anything that had slipped into the queue or
    // the gate, so the untouched pawns and health show that nothing was kept.
    pHandler->OnUpdate(0.016f);
    pHandler->OnFrame(100);
    EXPECT_TRUE(pOther->lst.empty());
    EXPECT_TRUE(pAI->lst.empty());
    EXPECT_EQ(Health(kOther), 500);
}
