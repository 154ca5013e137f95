#pragma once

namespace Engine {
class WorldContext;
}  // namespace Engine

namespace NetDriver {

class NetSystem;

// The world as the network core sees it: the owner of its connections, whose context names the
// address, the classes and the kind of battle, and the one current world. The world implements
// it; the network core never includes the world. Main thread only.
class INetWorld {
public:
    virtual ~INetWorld() = default;

    // The current world (Engine::World::Instance()); null between a world's Leave and the next
    // world's InitWorld.
    static INetWorld* Current() { return s_pCurrent; }
    static void SetCurrent(INetWorld* pWorld) { s_pCurrent = pWorld; }  // the world, as it becomes current or leaves

    virtual const Engine::WorldContext& GetContext() const = 0;
    virtual NetSystem* GetNetSystem() const = 0;
    virtual void RetryConnectInLobby() = 0;
    virtual void RetryConnectInBattle() = 0;
    virtual void PauseWorld() = 0;

private:
    static inline INetWorld* s_pCurrent = nullptr;  // main thread
};

}  // namespace NetDriver
