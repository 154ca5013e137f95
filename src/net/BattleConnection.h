#pragma once
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "core/TimerManager.h"
#include "net/Connection.h"

namespace Engine {
class ActorChannel;
class Player;
}  // namespace Engine

namespace NetDriver {

class IBattleFrames;

// The reliable-UDP link to the battle server of a battle world: a Connection with the table of
// actor channels (one per participant, by net id), a local start for the tutorial battle, and
// the battle reconnection rules. Main thread.
class BattleConnection : public Connection {
public:
    static constexpr int kReconnectMax = 4;
    static constexpr float kAttemptDelay = 1.0f;    // seconds before each attempt
    static constexpr float kLocalStartDelay = 0.5f;  // game seconds until the tutorial link counts as up

    explicit BattleConnection(INetWorld* world = nullptr);
    ~BattleConnection() override;
    BattleConnection* AsBattleConnection() override { return this; }

    void Init(const std::string& socketType, const std::string& eventHandlerType, const std::string& recvFactoryType,
              const std::string& sendFactoryType, const std::string& heartBeatType) override;
    void ConnectClient() override;
    void ReconnectInner() override;
    void Disconnect() override;
    void DisconnectInner() override;
    void Dispose() override;
    bool _SendMessage(ISender* sender, MsgRef data) override;
    void OnConnected() override;
    void ConnectClientSuccess();

    // -- actor channels --
    // The channel of uniqueID when present; otherwise a new T(uniqueID), stored under the id. A
    // channel made as exactly Engine::Player while no local player is set makes uniqueID local.
    // Null (logged) when the id already holds a channel of another class: a server that reuses
    // an id for another kind of participant must not get one object read as the other.
    // bMayBecomeLocal false: a new channel never becomes the local player (the roster names
    // everybody, in the server's order, and must not pick ours by position).
    template <class T>
    T* CreateActorChannel(uint32_t uniqueID, bool bMayBecomeLocal = true);
    // Room for nCount channels of class T and their table entries, taken from the connection's
    // own pool: a participant that joins or is summoned mid-fight is then made without the
    // heap. The channel itself is built as a new one would be, when it is created.
    template <class T>
    void KeepChannelRoom(size_t nCount);
    // Room in the table for nCount more entries than it holds, nodes included.
    void KeepChannelEntries(size_t nCount);
    // Makes uniqueID the local player when none is set and its channel is exactly a Player;
    // true when uniqueID is the local player afterwards.
    bool ClaimLocalPlayer(uint32_t uniqueID);
    Engine::ActorChannel* GetActorChannel(uint32_t uniqueID) const;
    bool RemoveActorChannel(uint32_t uniqueID);  // disposes it; false when absent
    std::vector<uint32_t> GetActorChannelKeys() const;
    // Timers that belong to the current link: dropped once it closes (closed, lost, disposed).
    Engine::OwnerToken LinkToken() const { return m_linkOwner.Token(); }
    uint32_t GetLocalPlayerID() const { return uniqueIDLocal; }
    // The local channel as a Player; logs "No Local Player!!" when none is set.
    Engine::ActorChannel* GetLocalPlayer() const;

    // The battle's event handler (defined with it, above the network core); null when another
    // kind of handler is set. The link itself only reaches its frame gate.
    IBattleFrames* BattleFrames() const;
    // The game instance's timers, or the ones a test installed.
    static Engine::TimerManager* Timers();
    static void SetTimerManagerForTest(Engine::TimerManager* pTimers);

protected:
    void OnActiveClosed() override { OnLinkDown(); }

private:
    using Disposer = void (*)(Engine::ActorChannel*, std::pmr::memory_resource*);
    struct ChannelEntry {
        Engine::ActorChannel* pChannel = nullptr;  // owned; released through fnDispose
        Disposer fnDispose = nullptr;              // Dispose(), then destroyed into m_channelPool, made where the type is complete
        bool bPlayer = false;                      // made as exactly Engine::Player
        const std::type_info* pKind = nullptr;     // the class it was made as
    };
    Engine::ActorChannel* AddChannel(uint32_t uniqueID, ChannelEntry entry, bool bMayBecomeLocal);
    void OnLinkDown() { m_linkOwner.Revoke(); }
    static void LogKindMismatch(uint32_t uniqueID);
    bool IsInsideTest() const;
    void ClearChannels();
    void DisposeEntry(const ChannelEntry& entry) { entry.fnDispose(entry.pChannel, &m_channelPool); }

    // Channels and their table nodes come from here and go back here when disposed; declared
    // before the table, so it outlives every channel.
    std::pmr::unsynchronized_pool_resource m_channelPool;
    std::pmr::unordered_map<uint32_t, ChannelEntry> channels{&m_channelPool};
    uint32_t uniqueIDLocal = 0;                 // the local player's id, 0 while none
    std::shared_ptr<char> m_pAlive = std::make_shared<char>(0);  // retry actions handed to the interface hold it weakly
    Engine::TimerOwner m_timerOwner;
    Engine::TimerOwner m_linkOwner;  // revoked whenever the link goes down
};

template <class T>
T* BattleConnection::CreateActorChannel(uint32_t uniqueID, bool bMayBecomeLocal) {
    auto it = channels.find(uniqueID);
    if (it != channels.end()) {
        if (it->second.pKind == nullptr || *it->second.pKind != typeid(T)) {
            LogKindMismatch(uniqueID);
            return nullptr;
        }
        return static_cast<T*>(it->second.pChannel);
    }
    void* pRoom = m_channelPool.allocate(sizeof(T), alignof(T));
    T* pNew = nullptr;
    try {
        pNew = ::new (pRoom) T(uniqueID);
    } catch (...) {
        m_channelPool.deallocate(pRoom, sizeof(T), alignof(T));
        throw;
    }
    ChannelEntry entry;
    entry.pChannel = pNew;
    entry.fnDispose = [](Engine::ActorChannel* p, std::pmr::memory_resource* pPool) {
        T* pTyped = static_cast<T*>(p);
        pTyped->Dispose();
        pTyped->~T();
        pPool->deallocate(pTyped, sizeof(T), alignof(T));
    };
    entry.bPlayer = std::is_same_v<T, Engine::Player>;
    entry.pKind = &typeid(T);
    AddChannel(uniqueID, entry, bMayBecomeLocal);
    return pNew;
}

template <class T>
void BattleConnection::KeepChannelRoom(size_t nCount) {
    static_assert(std::is_base_of_v<Engine::ActorChannel, T>, "a channel derives from ActorChannel");
    // Taken and given back at once: the pool keeps the blocks for the channels to come.
    std::vector<void*> lstRoom;
    lstRoom.reserve(nCount);
    for (size_t i = 0; i < nCount; ++i) lstRoom.push_back(m_channelPool.allocate(sizeof(T), alignof(T)));
    for (void* p : lstRoom) m_channelPool.deallocate(p, sizeof(T), alignof(T));
}

}  // namespace NetDriver
