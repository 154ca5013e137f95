#pragma once
#include <memory>

#include "world/GameState.h"

class BattleGameMode;

namespace Engine {

class World;

// The minimal rules object of a world: made from a registered class name by World::SetGameMode,
// initialised, started and ticked each frame. Main thread only.
class GameModeBase {
public:
    virtual ~GameModeBase() = default;

    virtual void InitGame();                       // makes a new GameState
    virtual void StartPlay() {}
    virtual void Tick(float /*fDeltaSeconds*/) {}
    virtual void Dispose() {}

    void InitGameState() {}
    void Reset() {}
    World* GetWorld() const;                       // World::Instance()
    template <class T>
    T* GetGameState() const { return dynamic_cast<T*>(m_pGameState.get()); }

    // The battle modes answer with themselves; lets the world find one without knowing its type.
    virtual BattleGameMode* AsBattleGameMode() { return nullptr; }

protected:
    std::unique_ptr<GameState> m_pGameState;
};

}  // namespace Engine
