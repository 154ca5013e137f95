#pragma once

namespace Engine {

// The shared state object a game mode makes for its match; the battle modes derive from it.
class GameState {
public:
    virtual ~GameState() = default;
};

}  // namespace Engine
