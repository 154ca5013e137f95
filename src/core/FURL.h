#pragma once
#include <string>

namespace Engine {

// Address and start options of a world. gameType names a registered GameModeBase class
// (see world/ClassRegistry.h); empty means "no game mode".
struct FURL {
    std::string host;          // server host, empty for none
    int port = 0;
    std::string gameType;      // registered class name of the game mode
    int gameMapID = 0;         // map row id
    bool autoLogin = false;
    int tipCode = 0;

    bool operator==(const FURL&) const = default;
};

}  // namespace Engine
