// Room a battle keeps for its participants before the fight: channels and their table entries
// in the battle connection's pool, spare states in the world, the map's viewer list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "actors/GameAI.h"
#include "actors/GameAIState.h"
#include "actors/Player.h"
#include "net/BattleConnection.h"
#include "support/BattleWorld.h"
#include "util/alloc/AllocationCount.h"
#include "world/GamePlayerState.h"
#include "world/Terrain.h"
#include "world/TerrainFixture.h"

namespace {

using Platform::Quaternion;
using Platform::Vector3;

// Sorts a copy of the keys, so the tests can compare them without relying on the table's own
// order.
std::vector<uint32_t> SortedKeys(const NetDriver::BattleConnection& conn) {
    std::vector<uint32_t> lst = conn.GetActorChannelKeys();
    std::sort(lst.begin(), lst.end());
    return lst;
}

// Room is kept per channel class, while the table entries are shared: 3 players and 3 monsters
// need 6 entries. All of it is reserved before the first count is taken, so only what the
// creations themselves allocate is measured.
TEST(BattleChannelRoom, KeptChannelsAreMadeWithoutTheHeapAndKeepTheTablesRules) {
    NetDriver::BattleConnection conn;
    conn.KeepChannelRoom<Engine::Player>(3);
    conn.KeepChannelRoom<Engine::GameAI>(3);
    conn.KeepChannelEntries(6);

    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    Engine::Player* p9 = conn.CreateActorChannel<Engine::Player>(9);
    Engine::Player* p7 = conn.CreateActorChannel<Engine::Player>(7);
    Engine::GameAI* m30 = conn.CreateActorChannel<Engine::GameAI>(30);
    Engine::GameAI* m31 = conn.CreateActorChannel<Engine::GameAI>(31);
    // The difference is taken before any expectation runs, because the test macros may allocate on
    // this thread too.
    const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
    EXPECT_EQ(nAllocs, 0u) << "channels and entries within the kept room came from the heap";

    ASSERT_NE(p9, nullptr);
    ASSERT_NE(m31, nullptr);
    EXPECT_EQ(p9->UniqueNetID(), 9u);
    EXPECT_EQ(p7->UniqueNetID(), 7u);
    EXPECT_EQ(m30->UniqueNetID(), 30u);
    // The order of creation decides, not the id: 9 was made before 7.
    EXPECT_EQ(conn.GetLocalPlayerID(), 9u) << "the first Player made is still the local one";
    EXPECT_EQ(SortedKeys(conn), (std::vector<uint32_t>{7, 9, 30, 31})) << "the room's own entries never show";
    EXPECT_EQ(conn.GetActorChannel(30), m30);
    EXPECT_EQ(conn.CreateActorChannel<Engine::Player>(7), p7) << "an id present gives its channel back";
    // Asking for an id that exists succeeds only if the channel there is of the requested class.
    // Channel 7 is a plain Player, so a GameAI cannot be had from it.
    EXPECT_EQ(conn.CreateActorChannel<Engine::GameAI>(7), nullptr) << "another kind under a taken id is refused";
    EXPECT_EQ(conn.GetActorChannel(0xFFFFFFFFu), nullptr);

    // A channel made in the room a disposed one left is as new: nothing of the old one shows.
    p7->SetTraceLog(true);
    // The trace flag and the state are marks left on the old channel; the checks on channel 8
    // below look for them.
    p7->Init<Engine::PlayerState>(1, 1, 0, 2, "seven");
    ASSERT_TRUE(conn.RemoveActorChannel(7));
    ASSERT_TRUE(conn.RemoveActorChannel(9));
    // An id of 0 stands for no local player. Channel 7 was removed first, so nobody is left to
    // take the role when 9 goes.
    EXPECT_EQ(conn.GetLocalPlayerID(), 0u);
    const uint64_t nBeforeReuse = Util::AllocationCount::ThisThread();
    Engine::Player* p8 = conn.CreateActorChannel<Engine::Player>(8);
    // Monsters 30 and 31 are still alive, so this takes the third and last place kept for the
    // class.
    Engine::GameAI* m32 = conn.CreateActorChannel<Engine::GameAI>(32);
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nBeforeReuse, 0u) << "a disposed channel's room was not given back";
    ASSERT_NE(p8, nullptr);
    EXPECT_EQ(p8->UniqueNetID(), 8u);
    EXPECT_FALSE(p8->TraceLog());
    EXPECT_EQ(p8->GetPlayerState(), nullptr);
    EXPECT_EQ(p8->GetActor(), nullptr);
    EXPECT_EQ(conn.GetLocalPlayerID(), 8u) << "with no local player left, the next Player made is";
    EXPECT_EQ(m32->UniqueNetID(), 32u);
    EXPECT_EQ(SortedKeys(conn), (std::vector<uint32_t>{8, 30, 31, 32}));
}

// Makes 40 channels with room for only 2 players and none for monsters, so nearly all of them and
// their entries go beyond what was kept. Behaviour has to stay the same past that point; only the
// absence of allocations is no longer asked for.
TEST(BattleChannelRoom, ChannelsPastTheRoomAreMadeAsBefore) {
    NetDriver::BattleConnection conn;
    conn.KeepChannelRoom<Engine::Player>(2);
    conn.KeepChannelEntries(2);
    std::vector<uint32_t> lstIds;
    for (uint32_t nId = 100; nId < 140; ++nId) {
        // Even ids become players and odd ids monsters, so kept and unkept classes alternate while
        // the table grows.
        Engine::Player* p = nId % 2 ? conn.CreateActorChannel<Engine::GameAI>(nId) : conn.CreateActorChannel<Engine::Player>(nId);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->UniqueNetID(), nId);
        p->Init<Engine::PlayerState>(nId, 1, 0, 1, "");
        lstIds.push_back(nId);
    }
    EXPECT_EQ(SortedKeys(conn), lstIds);
    // A second pass, after all 40 exist, shows that growing the table left the earlier channels
    // and their states intact.
    for (uint32_t nId : lstIds) {
        auto* p = dynamic_cast<Engine::Player*>(conn.GetActorChannel(nId));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetPlayerState()->ID(), nId) << "each channel keeps its own state";
        EXPECT_EQ(dynamic_cast<Engine::GameAI*>(p) != nullptr, nId % 2 == 1);
    }
    // Steps through 100, 103 and so on to 139, which is 14 ids, leaving 26 of the 40.
    for (uint32_t nId = 100; nId < 140; nId += 3) EXPECT_TRUE(conn.RemoveActorChannel(nId));
    EXPECT_EQ(conn.GetActorChannelKeys().size(), 40u - 14u);
    // The rest go with the connection: its table is emptied before its pool.
}

// Battle worlds keep states for the roster and the summons; the channels' room is the link's.
class ParticipantRoom : public BattleTest::BattleWorld {};

// Follows spare states from the world's stock into participants. The counts are taken first and
// compared afterwards, because the number kept is the world's own choice; more than one of each is
// all the test asks for.
TEST_F(ParticipantRoom, AParticipantTakesASpareStateThatActsAsANewOne) {
    ASSERT_NE(Enter("BattleGameMode", Engine::NetMode::NM_SERVER), nullptr);
    Engine::World* w = World();
    const size_t nPlayers = w->SpareStateCount(typeid(Engine::GamePlayerState));
    const size_t nMonsters = w->SpareStateCount(typeid(Engine::GameAIState));
    ASSERT_GT(nPlayers, 1u);
    ASSERT_GT(nMonsters, 1u);

    NetDriver::BattleConnection* pConn = Battle();
    ASSERT_NE(pConn, nullptr);
    Engine::Player* pPlayer = pConn->CreateActorChannel<Engine::Player>(40);
    Engine::GamePlayerState* pState = pPlayer->Init<Engine::GamePlayerState>(100101, 1001, 0, 2, "Bo");
    // (The player's state reads the pet table, which these tables lack and which logs; the
    // monster's reads nothing.)
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    Engine::GameAI* pAI = pConn->CreateActorChannel<Engine::GameAI>(41);
    Engine::GameAIState* pAIState = pAI->Init<Engine::GameAIState>(3001, 3001, 0, 2, "");
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "a participant's channel or state came from the heap";
    ASSERT_NE(pState, nullptr);
    ASSERT_NE(pAIState, nullptr);
    // Stock is counted by exact class: one participant of each kind lowers each count by exactly
    // one.
    EXPECT_EQ(w->SpareStateCount(typeid(Engine::GamePlayerState)), nPlayers - 1);
    EXPECT_EQ(w->SpareStateCount(typeid(Engine::GameAIState)), nMonsters - 1);
    EXPECT_EQ(pState->GetOwner(), pPlayer);
    EXPECT_EQ(pState->Name(), "Bo");
    EXPECT_EQ(pState->Camp(), 2u);
    EXPECT_EQ(pState->HeroSkin, 0u);
    // The name is the channel's id, 41, and not the 3001 passed to Init.
    EXPECT_EQ(pAIState->Name(), "41") << "a spare state still names an unnamed participant by its id";
    EXPECT_EQ(pAIState->parentId, 0u);
    // A sample of attribute keys must read zero, as a state made in advance may carry no values
    // into its first use.
    for (int nKey : {1, 2, 6, 9, 12, 55}) {
        EXPECT_EQ(pState->GetAttribute(nKey), 0.f) << nKey;
        EXPECT_EQ(pAIState->GetAttribute(nKey), 0.f) << nKey;
    }

    // Two participants made from spares keep their values apart.
    ASSERT_NE(MakePlayer(42, 1), nullptr);
    ASSERT_NE(MakePlayer(43, 2), nullptr);
    Engine::PlayerState* p42 = w->GetPlayerStateByID(42);
    Engine::PlayerState* p43 = w->GetPlayerStateByID(43);
    ASSERT_NE(p42, nullptr);
    ASSERT_NE(p42, p43);
    // Only one of the two is changed; the other must still read the 800 it started with, which it
    // would not if they shared storage.
    p42->SetAttribute(Engine::PlayerState::kAttrHealth, 5);
    EXPECT_EQ(p43->GetAttribute(Engine::PlayerState::kAttrHealth), 800.f);
    EXPECT_EQ(p42->Name(), "p42");
    EXPECT_EQ(p43->Name(), "p43");

    // For a class never kept, a state is made as before.
    EXPECT_EQ(w->SpareStateCount(typeid(Engine::PlayerState)), 0u);
    // The stock for this class is empty, so the call has to make a state instead of returning
    // null. The caller owns the result, which is exactly a PlayerState with no owner yet, and the
    // last check shows that no monster spare was used for it.
    std::unique_ptr<Engine::PlayerState> pMade = w->TakeSpareState<Engine::PlayerState>();
    ASSERT_NE(pMade, nullptr);
    EXPECT_EQ(typeid(*pMade), typeid(Engine::PlayerState));
    EXPECT_EQ(pMade->GetOwner(), nullptr);
    EXPECT_EQ(w->SpareStateCount(typeid(Engine::GameAIState)), nMonsters - 1);
}

using ViewerList = TerrainTest::TerrainFixture;

// Exercises the viewer list on an open 10 x 10 map: removal from the front, a move after the list
// was reordered, a repeated removal, and joining without allocation. Each step checks both a cell
// that must be seen and one that must not, or a neighbour left untouched.
TEST_F(ViewerList, ViewersComeAndGoInAnyOrderAndEachKeepsItsOwnRectangle) {
    ASSERT_TRUE(Load({"..........", "..........", "..........", "..........", "..........", "..........", "..........",
                      "..........", "..........", ".........."}));
    // Adds half a tile so that a position lies in the middle of its cell and not on the border
    // between two.
    auto At = [](float x, float z) { return Vector3(x + 0.5f, 0, z + 0.5f); };
    pTerrain->OnTeamateActorMove(1, At(1, 1), 0);
    pTerrain->OnTeamateActorMove(2, At(5, 5), 0);
    pTerrain->OnTeamateActorMove(3, At(8, 8), 0);
    for (float f : {1.f, 5.f, 8.f}) EXPECT_TRUE(pTerrain->IsInTeamateActorView(At(f, f))) << f;
    // Cell 3, 3 lies between the viewers at 1 and 5 and must be dark now, so that seeing it later
    // can only come from viewer 3 moving there.
    EXPECT_FALSE(pTerrain->IsInTeamateActorView(At(3, 3)));

    pTerrain->OnTeamateActorRemove(1);  // the first leaves: the last takes its place
    EXPECT_FALSE(pTerrain->IsInTeamateActorView(At(1, 1)));
    EXPECT_TRUE(pTerrain->IsInTeamateActorView(At(8, 8)));
    // Viewer 3 was last in the list and has just changed place, so a stale index would move the
    // wrong viewer or add a second one.
    pTerrain->OnTeamateActorMove(3, At(3, 3), 0);  // found where it moved to
    EXPECT_TRUE(pTerrain->IsInTeamateActorView(At(3, 3)));
    EXPECT_FALSE(pTerrain->IsInTeamateActorView(At(8, 8))) << "a moved viewer's old rectangle is released";
    pTerrain->OnTeamateActorRemove(1);  // gone already: nothing changes
    EXPECT_TRUE(pTerrain->IsInTeamateActorView(At(5, 5)));
    pTerrain->OnTeamateActorRemove(3);
    EXPECT_FALSE(pTerrain->IsInTeamateActorView(At(3, 3)));
    EXPECT_TRUE(pTerrain->IsInTeamateActorView(At(5, 5)));

    // Viewers that join once the map is loaded find their room kept.
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    // Eight viewers line up on row 0 at x 0 to 7 while viewer 2 is still present, so the list
    // holds nine without touching the heap.
    for (int nId = 10; nId < 18; ++nId) pTerrain->OnTeamateActorMove(nId, At(static_cast<float>(nId - 10), 0), 0);
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u);
    for (int x = 0; x < 8; ++x) EXPECT_TRUE(pTerrain->IsInTeamateActorView(At(static_cast<float>(x), 0))) << x;
    pTerrain->OnTeamateActorRemove(2);
    // Viewer 15 stands at 5, 0, in the same column but another row, so only viewer 2 was lighting
    // this cell.
    EXPECT_FALSE(pTerrain->IsInTeamateActorView(At(5, 5)));
}

}  // namespace
