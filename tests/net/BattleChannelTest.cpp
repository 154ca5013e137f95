#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#if __has_include("actors/ActorChannel.h")
// The real channel classes exist: their own tests cover them, and the table is exercised by
// the battle entry tests.
#else
#include "net/BattleConnection.h"
#include "support/LogCapture.h"

// Stand-ins for the channel classes the actors bring: enough to watch the table's rules.
namespace Engine {
class ActorChannel {
public:
    explicit ActorChannel(uint32_t uniqueID) : m_nId(uniqueID) {}
    virtual ~ActorChannel() = default;
    virtual void Dispose() { s_disposed.push_back(m_nId); }
    uint32_t UniqueNetID() const { return m_nId; }
    static inline std::vector<uint32_t> s_disposed;

private:
    uint32_t m_nId;
};
class Player : public ActorChannel {
public:
    using ActorChannel::ActorChannel;
};
}  // namespace Engine

namespace {
class ServerUnit : public Engine::Player {  // a subclass of Player: never the local player
public:
    using Engine::Player::Player;
};
}  // namespace

TEST(BattleConnectionChannels, FirstPlayerChannelIsTheLocalPlayer) {
    Engine::ActorChannel::s_disposed.clear();
    NetDriver::BattleConnection conn(nullptr);
    TestSupport::LogCapture log;
    EXPECT_EQ(conn.GetLocalPlayer(), nullptr);
    EXPECT_TRUE(log.Contains("No Local Player!!"));

    conn.CreateActorChannel<ServerUnit>(3);
    EXPECT_EQ(conn.GetLocalPlayerID(), 0u);
    Engine::Player* p7 = conn.CreateActorChannel<Engine::Player>(7);
    conn.CreateActorChannel<Engine::Player>(9);
    EXPECT_EQ(conn.GetLocalPlayerID(), 7u);
    EXPECT_EQ(conn.GetLocalPlayer(), p7);
    EXPECT_EQ(conn.CreateActorChannel<Engine::Player>(7), p7);  // an existing id keeps its channel
    EXPECT_EQ(conn.GetActorChannel(9)->UniqueNetID(), 9u);
    EXPECT_EQ(conn.GetActorChannel(4), nullptr);
    std::vector<uint32_t> keys = conn.GetActorChannelKeys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<uint32_t>{3, 7, 9}));

    EXPECT_TRUE(conn.RemoveActorChannel(7));
    EXPECT_FALSE(conn.RemoveActorChannel(7));
    EXPECT_EQ(conn.GetLocalPlayerID(), 0u);
    EXPECT_EQ(Engine::ActorChannel::s_disposed, std::vector<uint32_t>{7});
    conn.CreateActorChannel<Engine::Player>(11);
    EXPECT_EQ(conn.GetLocalPlayerID(), 11u);

    conn.Dispose();  // every channel is disposed with the connection
    std::vector<uint32_t> disposed = Engine::ActorChannel::s_disposed;
    std::sort(disposed.begin(), disposed.end());
    EXPECT_EQ(disposed, (std::vector<uint32_t>{3, 7, 9, 11}));
    EXPECT_TRUE(conn.GetActorChannelKeys().empty());
}
#endif
