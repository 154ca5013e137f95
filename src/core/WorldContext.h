#pragma once
#include <memory>

#include "core/FURL.h"
#include "core/WorldSettings.h"
#include "core/WorldSettingsDirectBattle.h"
#include "core/WorldType.h"

namespace Engine {

// What a world is built from. A plain value: copying it copies every member, so a context
// handed out by GameInstance::DefaultWorldContext never writes back into the default.
class WorldContext {
public:
    virtual ~WorldContext() = default;
    WorldContext() = default;
    WorldContext(const WorldContext&) = default;
    WorldContext& operator=(const WorldContext&) = default;

    virtual std::unique_ptr<WorldContext> Clone() const { return std::make_unique<WorldContext>(*this); }

    WorldType worldType = WorldType::Lobby;
    NetMode netMode = NetMode::NM_CLIENT;
    FURL URL;
    WorldSettings settings;
    DirectBattleType directBattleModel = DirectBattleType::Normal;
    WorldSettingsDirectBattle directBattleSettings;
};

}  // namespace Engine
