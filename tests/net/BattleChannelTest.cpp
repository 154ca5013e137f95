/*
 * Checks how a battle connection keeps its participants, one channel per network id.
 * CreateActorChannel makes a channel or returns the existing one, and the first channel of exactly
 * type Player becomes the local player. RemoveActorChannel and Dispose end channels and hand their
 * pawns back to the pool, which the tests observe through Recycled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "actors/Player.h"
#include "actors/PlayerPawn.h"
#include "actors/PlayerState.h"
#include "net/BattleConnection.h"
#include "support/ActorWorld.h"

namespace {

// Adds no behaviour: only the distinct type matters, both for choosing the local player and for
// the check on an existing id.
class ServerUnit : public Engine::Player {  // a subclass of Player: never the local player
public:
    using Engine::Player::Player;
};

class BattleConnectionChannels : public ActorTest::ActorWorld {
protected:
    // Gives the channel a pawn, so that its disposal shows as the pawn going back to the pool.
    Engine::Actor* WithPawn(Engine::Player* pChannel) {
        pChannel->Init<Engine::PlayerState>(1, 1, 0, 1, "");
        return pChannel->InitPawn<Engine::PlayerPawn>(Platform::Vector3::zero, Platform::Quaternion::identity);
    }
};

// Id 3 comes first but is a ServerUnit, so id 7 becomes the local player, and id 9 does not
// displace it.
TEST_F(BattleConnectionChannels, FirstPlayerChannelIsTheLocalPlayer) {
    NetDriver::BattleConnection& conn = *pBattle;
    EXPECT_EQ(conn.GetLocalPlayer(), nullptr);
    EXPECT_TRUE(log.Contains("No Local Player!!"));

    // The pawns are kept apart from their channels because they are examined after the channels
    // are gone.
    std::map<uint32_t, Engine::Actor*> pawns;
    pawns[3] = WithPawn(conn.CreateActorChannel<ServerUnit>(3));
    // Id 0 stands for no local player.
    EXPECT_EQ(conn.GetLocalPlayerID(), 0u);
    Engine::Player* p7 = conn.CreateActorChannel<Engine::Player>(7);
    pawns[7] = WithPawn(p7);
    pawns[9] = WithPawn(conn.CreateActorChannel<Engine::Player>(9));
    EXPECT_EQ(conn.GetLocalPlayerID(), 7u);
    EXPECT_EQ(conn.GetLocalPlayer(), p7);
    EXPECT_TRUE(p7->IsLocalPlayer());
    EXPECT_EQ(conn.CreateActorChannel<Engine::Player>(7), p7);  // an existing id keeps its channel
    EXPECT_EQ(conn.GetActorChannel(9)->UniqueNetID(), 9u);
    // The world's lookup leads to the same channel as the connection's.
    EXPECT_EQ(pWorld->GetActorChannel(9), conn.GetActorChannel(9));
    EXPECT_EQ(conn.GetActorChannel(4), nullptr);
    std::vector<uint32_t> keys = conn.GetActorChannelKeys();
    // Sorted so that the comparison does not depend on the order in which the keys are returned.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<uint32_t>{3, 7, 9}));

    EXPECT_TRUE(conn.RemoveActorChannel(7));
    EXPECT_FALSE(conn.RemoveActorChannel(7));
    // Channel 9 is a plain Player too, but it is not promoted when the local player leaves. The
    // role stays open until the next plain Player is created, here id 11.
    EXPECT_EQ(conn.GetLocalPlayerID(), 0u);
    EXPECT_TRUE(pawns[7]->Recycled()) << "a removed channel hands its pawn back";
    EXPECT_FALSE(pawns[9]->Recycled());
    pawns[11] = WithPawn(conn.CreateActorChannel<Engine::Player>(11));
    EXPECT_EQ(conn.GetLocalPlayerID(), 11u);

    conn.Dispose();  // every channel is disposed with the connection
    for (const auto& [nId, pPawn] : pawns) {
        SCOPED_TRACE(nId);
        EXPECT_TRUE(pPawn->Recycled());
    }
    EXPECT_TRUE(conn.GetActorChannelKeys().empty());
}

// The requested type must match the channel's exact type. A base class pointer would be valid for
// id 8, yet asking for a plain Player there is still refused.
TEST_F(BattleConnectionChannels, AnIdOfAnotherKindIsRefused) {
    NetDriver::BattleConnection& conn = *pBattle;
    Engine::Player* p7 = conn.CreateActorChannel<Engine::Player>(7);
    ServerUnit* p8 = conn.CreateActorChannel<ServerUnit>(8);
    ASSERT_NE(p7, nullptr);
    ASSERT_NE(p8, nullptr);
    // Both ways: a Player asked as its subclass, and a subclass asked as a plain Player.
    EXPECT_EQ(conn.CreateActorChannel<ServerUnit>(7), nullptr);
    EXPECT_TRUE(log.Contains("CreateActorChannel: id 7 already belongs to a participant of another kind"));
    EXPECT_EQ(conn.CreateActorChannel<Engine::Player>(8), nullptr);
    EXPECT_EQ(conn.GetActorChannel(7), p7) << "the refused request leaves the channel as it was";
    EXPECT_EQ(conn.GetActorChannel(8), p8);
    // After the refusals, asking with the right type still finds the original channel.
    EXPECT_EQ(conn.CreateActorChannel<ServerUnit>(8), p8);
}

}  // namespace
