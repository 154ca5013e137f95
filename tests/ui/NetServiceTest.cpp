/*
 * Checks how a send through the lobby service ends when what it depends on is absent: with no
 * world it throws, and with a world whose net system holds no connection it returns false and logs
 * the reason.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core/WorldContext.h"
#include "net/NetJson.h"
#include "net/NetSystem.h"
#include "support/LogCapture.h"
#include "ui/NetService.h"
#include "world/World.h"

namespace {

TEST(NetService, WithoutAWorldTheLookupFails) {
    // A world left over from another test would lead to a different outcome, so its absence is
    // asserted first.
    ASSERT_EQ(Engine::World::Instance(), nullptr);
    Morvane::UI::LobbyNetService service;
    const NetDriver::Json msg = NetDriver::Json::object();
    EXPECT_THROW(service.Send(1201, NetDriver::MsgRef(msg)), std::runtime_error);
}

TEST(NetService, AWorldWithoutALobbyConnectionRefusesTheSend) {
    Engine::WorldContext ctx;
    auto world = std::make_unique<Engine::World>(ctx);
    world->InitWorld();
    world->SetNetSystem(std::make_shared<NetDriver::NetSystem>());  // a net system that holds no connection
    ASSERT_EQ(Engine::World::Instance(), world.get());
    TestSupport::LogCapture log;
    Morvane::UI::LobbyNetService service;
    const NetDriver::Json msg = NetDriver::Json::object();
    EXPECT_FALSE(service.Send(1201, NetDriver::MsgRef(msg)));
    EXPECT_TRUE(log.Contains("connection null exception"));
    world->Cleanup();
}

}  // namespace
