// The demo package's readiness rings through the program's effect factory: an enemy's ring of
// both skills takes the enemy variant of its row, which is a link effect and no ring. The pawn
// then holds no ring, and the link it made must not go on playing under nobody's hand.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "actors/LinkFxActor.h"
#include "actors/PlayerPawnFixture.h"
#include "util/ConstDefine.h"
#include "world/BattleGameMode.h"

namespace {

std::string PackageTable(const std::string& strName) {
    std::ifstream in(std::string(MORVANE_TEST_PACKAGE) + "/assets/Configs/" + strName + ".bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DemoFootRing : public PawnTest::PlayerPawnWorld {
protected:
    void SetUp() override {
        PlayerPawnWorld::SetUp();
        for (const char* szTable : {"ConfigSkilleffects", "ConfigActorFacade"}) {
            const std::string strBytes = PackageTable(szTable);
            ASSERT_FALSE(strBytes.empty()) << szTable;
            tables.Files().Put(std::string("Configs/") + szTable + ".bin", std::vector<uint8_t>(strBytes.begin(), strBytes.end()));
        }
        // The program's factory and colours; both skills ready.
        Engine::PlayerPawnHooks h;
        h.fnCanCastSkill = [](Engine::PlayerController&, uint32_t) { return true; };
        Engine::PlayerPawn::SetHooks(std::move(h));
        pWorld->SetGameMode("BattleGameMode");
        ASSERT_NE(pWorld->GetBattleGameMode(), nullptr);
        pWorld->GetBattleGameMode()->heroCamp = 1;
        PutActors({PawnRow(1001, 1)});
    }
    size_t LiveLinks() const {
        size_t n = 0;
        for (Engine::Actor* p = pWorld->GetTickList().Head; p != nullptr; p = p->tickFunction.Next)
            n += dynamic_cast<Engine::LinkFxActor*>(p) != nullptr && !p->Recycled();
        return n;
    }
};

TEST_F(DemoFootRing, AnEnemysRingRowOfAnotherClassGivesNoRingAndEndsWhatItMade) {
    Engine::PlayerPawn* pFriend = MakePawn(7, 1, 1001);
    Engine::PlayerPawn* pEnemy = MakePawn(8, 2, 1001);
    ASSERT_NE(pFriend, nullptr);
    ASSERT_NE(pEnemy, nullptr);
    pFriend->CheckSkillFootIndicator();
    ASSERT_NE(pFriend->GetSkillFootIndicator(), nullptr) << "a friend's ring of both skills is a ring";
    pEnemy->CheckSkillFootIndicator();
    EXPECT_EQ(pEnemy->GetSkillFootIndicator(), nullptr) << "the enemy variant is no ring";
    EXPECT_EQ(pEnemy->GetSkillFootIndicatorType(), Engine::SkillFootIndicatorType::SKILLFOOTINDICATOR_ALL);
    // The link has no lifetime of its own: only the pawn's end stops it. Game time is driven by
    // hand, so this bounds the clip time it may take to go, not a wait.
    for (int i = 0; i < 50 && LiveLinks() > 0; ++i) Frame(pEnemy, 0.1f);
    EXPECT_EQ(LiveLinks(), 0u) << "the enemy's link went on playing";
    EXPECT_NE(pFriend->GetSkillFootIndicator(), nullptr) << "the friend's ring stays";
}

}  // namespace
