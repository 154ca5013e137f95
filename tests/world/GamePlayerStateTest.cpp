/*
 * Checks how a player's state turns attribute changes into interface commands and into the limits
 * that decide whether a skill can be cast. A test puts in a pet's config row where it needs one,
 * creates a player channel, initialises its state for that pet, sets attributes by number and
 * compares the recorded commands as text. The row has to be there before Init, because the limits
 * are expected right after it. Sent reads and also empties the shared recorder, so each check sees
 * only what happened since the previous one.
 */
#include "support/LuaUI.h"
#include "world/GamePlayerState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/Player.h"
#include "support/ActorWorld.h"

namespace {

using Engine::GamePlayerState;
using Engine::Player;

// Every interface command since the last clear, as "Name(arg, arg, ...)".
std::vector<std::string> Sent() {
    std::vector<std::string> lst;
    for (const auto& call : Morvane::Test::LuaUI::Instance().Calls()) lst.push_back(call.Describe());
    Morvane::Test::LuaUI::Instance().ClearCalls();
    return lst;
}

class PlayerStateTest : public ActorTest::ActorWorld {
protected:
    GamePlayerState* MakeState(uint32_t nId, uint32_t nPet = 100101) {
        Player* p = pBattle->CreateActorChannel<Player>(nId);
        // The second id is the pet id without its last two digits: 100101 / 100 = 1001.
        GamePlayerState* pState = p->Init<GamePlayerState>(nPet, nPet / 100, 0, 1, "n");
        // Drops whatever the creation and Init sent, so a test starts with an empty record.
        Sent();
        return pState;
    }
    void PutPet(int nId, int nNum, int nSpeed, int nAngryMax, int nAngrySpeed) {
        Config::ConfigPetInfoUnit row;
        row.Id = nId;
        row.EnergyNum = nNum;
        row.EnergySpeed = nSpeed;
        row.AngryNeedNum = nAngryMax;
        row.AngrySpeed = nAngrySpeed;
        PutPets({row});
    }
};

TEST_F(PlayerStateTest, AttributeToNotificationTable) {
    PutPet(100101, 3, 20, 100, 7);
    GamePlayerState* pLocal = MakeState(7);  // the first player channel: local
    GamePlayerState* pRemote = MakeState(8);
    ASSERT_TRUE(pLocal->GetOwner()->IsLocalPlayer());
    pLocal->SetAttribute(7, 40);   // energy: sent with the charges
    pRemote->SetAttribute(7, 40);
    pLocal->SetAttribute(11, 50);  // stored before the table below reads it
    Sent();
    struct Case { bool bLocal; int nKey; float fValue; std::vector<std::string> want; };
    // The rows run in order on the same two states and build on each other. Attribute 7 set to 10
    // replaces the 40 from above, so the attribute 8 row reports 2 (2.7 cut down), energy 10, the
    // row's maximum 3, and the speed 30 that follows from the base 20 and attribute 11 at 50.
    // Attributes 6, 8 and 11 are announced for the local player only.
    const std::vector<Case> kCases = {
        {true, 2, 800, {"CmdPlayerAttributeWithHP(7, 800, 0)"}},
        {false, 1, 1000, {"CmdPlayerAttributeWithHP(8, 0, 1000)"}},
        {true, 6, 42, {"CmdPlayerAttributeSyncWithBigAngry(7, 42, 100, 7)"}},
        {false, 6, 42, {}},
        {true, 7, 10, {}},
        {true, 8, 2.7f, {"CmdPlayerAttributeWithLitteEnergy(7, 2, 10, 3, 30)"}},
        {false, 8, 2.7f, {}},
        {true, 11, 50, {"CmdPlayerAttributeWithLitteEnergySpeed(7, 30)"}},
        {false, 11, 50, {}},
        {false, 3, 5, {"CmdPlayerAttributeSync(8, 3, 5)"}},
        {true, 9, 2, {"CmdPlayerAttributeSync(7, 9, 2)"}},
        {true, 0, 1, {"CmdPlayerAttributeSync(7, 0, 1)"}},
        {false, 13, 4, {"CmdPlayerAttributeSync(8, 13, 4)"}},
        {true, 100, 720, {"CmdPlayerAttributeSync(7, 100, 720)"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.nKey) + (c.bLocal ? " local" : " remote"));
        (c.bLocal ? pLocal : pRemote)->SetAttribute(c.nKey, c.fValue);
        EXPECT_EQ(Sent(), c.want);
    }
    EXPECT_EQ(pLocal->GetAttribute(100), 720.f);
}

TEST_F(PlayerStateTest, ProtectAddsUpAndResetsAtZero) {
    GamePlayerState* pState = MakeState(7);
    pState->SetAttribute(12, 20);
    pState->SetAttribute(10, 50);
    // Attribute 10 adds to the protection instead of replacing it: 50 + 30 = 80. Setting attribute
    // 12 to zero clears that sum, so a later shield would not inherit it.
    pState->SetAttribute(10, 30);
    EXPECT_EQ(pState->ProtectValue, 80.f);
    pState->SetAttribute(12, 0);
    EXPECT_EQ(pState->ProtectValue, 0.f);
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "CmdPlayerAttributeSyncWithProtect(7, 20, 0)", "CmdPlayerAttributeSyncWithProtect(7, 20, 50)",
                          "CmdPlayerAttributeSyncWithProtect(7, 20, 80)", "CmdPlayerAttributeSyncWithProtect(7, 0, 0)"}));
}

TEST_F(PlayerStateTest, CastReadinessRoundsHalfToEven) {
    PutPet(100101, 3, 20, 100, 7);
    GamePlayerState* pState = MakeState(7);
    struct Case { int nKey; float fValue; bool bLittle, bBig; };
    // The values are rounded before the comparison, and a half goes to the even neighbour: 0.5
    // charges become 0 and cannot be cast, 1.5 become 2. Anger 99.4 becomes 99 and misses the
    // needed 100, while 99.6 and 100.5 both become 100. The 1.5 charges of the second row stay
    // stored, which keeps the little skill ready in the anger rows.
    const Case kCases[] = {
        {8, 0.5f, false, false}, {8, 1.5f, true, false}, {6, 99.4f, true, false}, {6, 99.6f, true, true}, {6, 100.5f, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fValue);
        pState->SetAttribute(c.nKey, c.fValue);
        EXPECT_EQ(pState->IsLittleSkillCanCast(), c.bLittle);
        EXPECT_EQ(pState->IsBigSkillCanCast(), c.bBig);
    }
}

TEST_F(PlayerStateTest, PetLimitsComeFromTheFullPetIdAndAMissingRowResetsThem) {
    PutPet(100101, 3, 20, 3000, 7);
    Player* p = pBattle->CreateActorChannel<Player>(7);
    // The row is found by 100101; the short id 1001 passed beside it has no row of its own.
    GamePlayerState* pState = p->Init<GamePlayerState>(100101, 1001, 0, 1, "n");
    EXPECT_EQ(pState->LittleSkillNumMax, 3);
    EXPECT_EQ(pState->LittleSkillEnergySpeed, 20);
    EXPECT_EQ(pState->BigSkillAngryMax, 3000);
    EXPECT_EQ(pState->BigSkillAngrySpeed, 7);
    // Reused for a pet without a row: the previous pet's limits must not stay.
    p->Init<GamePlayerState>(100199, 1001, 0, 1, "n");
    EXPECT_EQ(pState->LittleSkillNumMax, 0);
    EXPECT_EQ(pState->LittleSkillEnergySpeed, 0);
    EXPECT_EQ(pState->BigSkillAngryMax, 0);
    EXPECT_EQ(pState->BigSkillAngrySpeed, 0);
    EXPECT_TRUE(pState->IsBigSkillCanCast()) << "no anger needed without a row";
    // A second Init with the same missing id, so that the count below can tell one log line per id
    // from one per call.
    p->Init<GamePlayerState>(100199, 1001, 0, 1, "n");
    size_t nLogged = 0;
    for (const auto& line : log.Lines())
        if (line.strText.find("no ConfigPetInfo row 100199") != std::string::npos) ++nLogged;
    EXPECT_EQ(nLogged, 1u) << "the missing row is logged once";
}

TEST_F(PlayerStateTest, HeroFacadeAndNewPlayerSequence) {
    GamePlayerState* pState = MakeState(7);
    pState->InitHero(200101, 2001, 0);
    EXPECT_EQ(pState->GetHeroFacadeID(), 2001);
    // As the world creates a player: health, then maximum, then the battle mode number.
    pState->SetAttribute(2, 800);
    pState->SetAttribute(1, 1000);
    pState->SetAttribute(9, 3);
    // The first command carries a maximum of 0 because attribute 1 has not arrived yet; the second
    // repeats the stored health 800 with the new maximum. InitHero sends nothing itself.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"CmdPlayerAttributeWithHP(7, 800, 0)", "CmdPlayerAttributeWithHP(7, 800, 1000)",
                                                "CmdPlayerAttributeSync(7, 9, 3)"}));
}

}  // namespace
