#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "actors/Actor.h"
#include "actors/PlayerState.h"
#include "core/CTimer.h"
#include "platform/engine/Vector2.h"
#include "core/WorldContext.h"
#include "net/INetWorld.h"
#include "resources/ModelLoad.h"
#include "resources/SoundEffect.h"
#include "world/SpareShelf.h"

namespace Config { class ConfigSkillsUnit; }
namespace NetDriver { class BattleConnection; class Connection; class NetSystem; }
namespace Platform { class Camera; class Component; class SceneObject; class Transform; }
class BattleGameMode;

namespace Engine {

class Actor;
class ActorChannel;
class Controller;
class Player;
class FxActor;
class TimerManager;
class GameActor;
class GameModeBase;
class Pawn;
class PlayerController;
class PlayerState;
class Terrain;
class Vehicle;

// Intrusive list of ticking actors; the links live in each actor's TickFunction.
struct TickList {
    Actor* Head = nullptr;
    Actor* Tail = nullptr;
};

// How the world asks for a model template: load type (MODEL_LOAD_TYPE), model name, load index
// and the completion, which gets the loaded template or null on failure. The model manager
// plugs in here (it also gives the bundle back once the completion has taken the template).
using ModelLoadDone = std::function<void(std::shared_ptr<Platform::SceneObject> pLoaded)>;
using ModelRequester = std::function<void(int nType, const std::string& strName, int nLoadIndex, ModelLoadDone fnDone)>;

// The one current world: the lobby world or a battle world. Owns its game mode, its actors
// (live and pooled), the tick list and the model cache; shares its NetSystem with the world
// that follows it. Main thread only.
class World : public NetDriver::INetWorld {
public:
    static constexpr float TICK_INTERVAL = 0.033f;  // slow-tick interval, seconds

    explicit World(const WorldContext& newContext);
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The current world; null between a world's Cleanup and the next world's InitWorld.
    static World* Instance();

    // -- life cycle (GameInstance::SwitchWorld calls them in this order) --
    void CopyWorldData(World* pNewWorld);   // hands the net system over; null logs and changes nothing
    void InitWorld();
    void InitNetSystem();
    void SetNetSystem(std::shared_ptr<NetDriver::NetSystem> pNetSystem);
    // strType: a registered GameModeBase class name.
    void SetGameMode(std::string_view strType);
    void BeginPlay();
    void Tick(float fDeltaSeconds);
    void PauseWorld() override;
    // The world stops being the game's: no longer current, its timers and handles dropped, its
    // links out of the net system (they drop what they still hold), its tick ended. Its actors,
    // channels, mode and terrain stay until Cleanup, since the call that left it may still hold
    // them. Cleanup leaves first when that has not happened.
    void Leave();
    bool HasLeft() const { return m_bLeft; }
    void Cleanup();
    // Arm timers that belong to the world with this token: they are dropped once it is cleaned up.
    OwnerToken TimerToken() const { return OwnerToken(m_pAlive); }
    std::weak_ptr<const char> AliveCell() const { return m_pAlive; }  // expires at Cleanup
    bool bConnectOnPlay = false;            // set by the game instance before InitWorld: battle worlds connect

    // -- accessors --
    GameModeBase* GetGameMode() const { return m_pCurrGame.get(); }
    BattleGameMode* GetBattleGameMode() const;  // the game mode when it is a battle mode, else null
    int GetHeroCamp() const;                    // the battle mode's hero camp, 0 outside battle
    bool IsActorEyesNeedRot(uint32_t nCamp) const;
    NetDriver::NetSystem* GetNetSystem() const override { return m_pNetSystem.get(); }
    Terrain* GetTerrain() const { return m_pTerrain.get(); }
    void SetTerrain(std::unique_ptr<Terrain> pTerrain);  // InitWorld makes it from the map row; tests give their own
    const WorldContext& GetContext() const override { return m_context; }
    void SetContext(const WorldContext& context) { m_context = context; }
    NetMode GetNetMode() const { return m_context.netMode; }

    // -- connections --
    void ResetConnectionBytes();
    void RetryConnectInLobby() override;
    void RetryConnectInBattle() override;

    // -- actors --
    // Registry entries: the class names actors are spawned by (ClassRegistry<Actor>).
    Actor* SpawnActor(std::string_view strType, const std::string& strName, const Platform::Vector3& position,
                      const Platform::Quaternion& rotation);
    template <class T>
    T* SpawnActor(const std::string& strName, const Platform::Vector3& position, const Platform::Quaternion& rotation);
    Actor* FindActor(std::type_index type, const std::string& strName);
    // Spare actors: made while a battle world is built, never named, spawned or listed; a
    // SpawnActor<T> that finds no pooled actor takes one of its class before it makes one. A
    // spare is a default-made actor like the one it stands for, with room for a name, so the
    // effects, map pieces and pawns a fight adds are not made on the heap in the middle of it.
    // Battle worlds keep a set from the start; the map adds what its broken cells will leave.
    template <class T>
    void KeepSpareActors(size_t nCount);  // tops the spares of T up to nCount
    size_t SpareActorCount(std::type_index type) const;
    // Spare participant states, the same way: default-made at the battle's build, taken by a
    // Player::Init that makes its state, a new one when none of its class is left.
    template <class T>
    void KeepSpareStates(size_t nCount);  // tops the spares of T up to nCount
    template <class T>
    std::unique_ptr<PlayerState> TakeSpareState();
    size_t SpareStateCount(std::type_index type) const;
    void DestroyActor(Actor* pActor);
    void RecycleActor(Actor* pActor);
    void RegisterTickActor(Actor* pActor);
    void UnRegisterTickActor(Actor* pActor);
    void TickActors(float fDeltaSeconds);
    void LateTickActors(float fDeltaSeconds);
    const TickList& GetTickList() const { return m_everTickList; }

    // -- controllers and pawns (the lists hold live actors only; the world owns them) --
    // The controller lists exist in battle worlds only: elsewhere these do nothing.
    void AddController(Controller* pController);
    void RemoveController(Controller* pController);  // also clears the local-controller cache
    void AddPawn(Pawn* pPawn);
    void RemovePawn(Pawn* pPawn);  // its controller lets go of it first when it still holds it
    const std::vector<Pawn*>& AllPawn() const { return m_lstPawn; }
    const std::vector<PlayerController*>* AllPlayerController() const { return m_pPlayerControllerList.get(); }
    const std::vector<Controller*>* AllController() const { return m_pControllerList.get(); }

    // -- participants (null, 0 or false without a battle connection) --
    uint32_t GetLocalPlayerID() const;
    PlayerController* GetLocalPlayerController();  // cached once found
    ActorChannel* GetActorChannel(uint32_t nUniqueNetID) const;
    template <class T>
    T* GetActorChannel(uint32_t nUniqueNetID) const {
        if constexpr (std::is_same_v<T, Player>) return GetPlayerChannel(nUniqueNetID);  // the hot case
        else return dynamic_cast<T*>(GetActorChannel(nUniqueNetID));
    }
    Player* GetPlayerChannel(uint32_t nUniqueNetID) const;  // GetActorChannel<Player> without a dynamic_cast

    // -- battle participants, camps, view and local actions (WorldBattle.cpp) --
    // Every lookup fails soft: null, 0 or false (nothing logged) without a battle connection,
    // channel, controller, pawn or state.
    PlayerState* GetPlayerStateByID(uint32_t id) const;  // of the Player (or GameAI) channel
    bool RemoveActorChannel(uint32_t uniqueID);         // disposes it; false when absent
    // The player's channel (made or found), state, attributes 2, 1, 9, hero, mount and seated
    // hero; the mount, or null.
    Vehicle* CreatePlayer(uint32_t Iduser, uint32_t UsCamp, const std::string& Name, const Platform::Vector3& inPos,
                          const Platform::Quaternion& inRot, uint32_t Petid, uint32_t PetSkin, uint32_t Heroid, uint32_t HeroSkin,
                          uint32_t Life, uint32_t MaxLife, uint32_t BattleModeNum);
    // A server-driven participant: the enemy-coloured variant for another camp than ours, a
    // summon's skin from its summoner.
    void CreateMonster(uint32_t Idmonster, uint32_t Camp, const Platform::Vector3& inPos, const Platform::Quaternion& inRot,
                       uint32_t Monstertype, uint32_t Idparent, uint32_t Sumskill, uint32_t Life, uint32_t MaxLife,
                       uint32_t CanBeAttack);
    int GetBattleRoomType() const;  // the battle mode's room type, 0 (NONE) outside one
    // Where the camera looks from: the camp's viewing rotation, CamDist behind the point.
    void GetActorEyesViewPoint(const PlayerController* owner, Platform::Vector3& outPos, Platform::Quaternion& outRot) const;
    void GetActorEyesViewPoint(const Platform::Vector3& targetPos, uint32_t targetCamp, Platform::Vector3& outPos,
                               Platform::Quaternion& outRot) const;
    // Proximity over the player controllers in list order; "alive" is a pawn that is not dead;
    // of two at the same distance the one listed first wins.
    bool IsClosedToTeamatePlayer(const Platform::Vector3& pos, float dis) const;
    PlayerController* GetClosedToTargetAlivePlayer(const Actor* curActor) const;   // no actor: the first living
    PlayerController* GetClosedToTeamateAlivePlayer(const Actor* curActor) const;
    PlayerController* GetClosedToEnemyAlivePlayer(const Platform::Vector3& pos, float fDisMax) const;
    // Joystick position, each axis -1..1: to the battle simulation online, to the tutorial simulation offline.
    void LocalPlayerJoystickMove(float x, float y);
    // A cast of the local player: 10021 to the battle server online, to the tutorial simulation offline.
    void LocalPlayerCastSkill(const Config::ConfigSkillsUnit* config, uint32_t targetID, const Platform::Vector3& skillVec);
    void SendBattleAction(int action, uint32_t IdUser, uint32_t DwData, uint32_t DwData2);  // 1010
    void LogConnectionBytes() const {}  // a diagnostic hook; writes nothing
    // One command line of the in-game log viewer: debug commands of the battle world, anything
    // else to the battle server as a talk command, from debug builds only (outside battle: to
    // the interface).
    void LogViewerCommand(const std::string& pmCommond);
    void ReporterCommond(const std::string& pmCommond) { LogViewerCommand(pmCommond); }
    // The participant "trace" marked: whatever applies a server's (or the tutorial simulation's)
    // message to it writes one more line, "[Trace] <id> <what>". fnWhat is called only then.
    bool IsTraced(uint32_t nId) const;
    template <class F>
    void Trace(uint32_t nId, F&& fnWhat) const {
        if (IsTraced(nId)) WriteTrace(nId, fnWhat());
    }
    // The trace-path step: a still copy of every traced monster each 0.05 s. Not called by Tick.
    void TickPM(float fDeltaSeconds);
    uint32_t PMTracePathMonsterType() const { return static_cast<uint32_t>(pmTracePathMonsterType); }
    const std::vector<uint32_t>& PMTracePathMonsterIDs() const { return lstPMTracePathMonsterID; }
    static void WriteTrace(uint32_t nId, const std::string& strWhat);

    // -- scene roots (battle worlds only; null in the lobby) --
    Platform::Transform* transTerrainRoot() const;
    Platform::Transform* transPlayerRoot() const;
    Platform::Transform* transEffectRoot() const;
    // The battle world's view (InitWorld): the scene's main camera; null in the lobby, or once
    // its object is gone.
    Platform::Camera* GetCamera() const;

    // -- model cache --
    // Gives the actor its scene object from the cache, or asks for the template by its name.
    void FindSceneObject(GameActor* pActor);
    // Completion of FindSceneObject's load; acts only for the latest load asked for the actor.
    void OnLoadModelDone(const std::string& strAssetName, int nLoadIndex, GameActor* pActor,
                         const std::shared_ptr<Platform::SceneObject>& pLoaded);
    // Cached: fnComplete(-1, cached) at once; else loads and calls fnComplete(nLoadIndex, loaded or null).
    // A completion that arrives after this world's Cleanup is dropped.
    using BattleModelDone = std::function<void(int nLoadIndex, const std::shared_ptr<Platform::SceneObject>& pLoaded)>;
    void LoadBattleModel(int nType, const std::string& strName, int nLoadIndex, BattleModelDone fnComplete);
    const Platform::SceneObject* FindCachedModel(const std::string& strName) const;
    void ClearPreLoadModel() { m_lstPreLoadModel.clear(); }
    void AddPreLoadModel(int nType, const std::string& strName);
    void RecordPreLoadModelWithPlayer(int32_t nMorvaneID, int32_t nHeroID);
    void StartPreLoadModel(std::function<void()> fnDone);
    const std::vector<PreLoadUnit>& GetPreLoadModels() const { return m_lstPreLoadModel; }
    // The requester new worlds use (the model manager sets it); a world can be given its own.
    static void SetDefaultModelRequester(ModelRequester fnRequester);
    void SetModelRequester(ModelRequester fnRequester) { m_fnModelRequester = std::move(fnRequester); }
    size_t GetActorCount() const { return m_lstActors.size(); }

    // -- sound --
    // The pawns' sound entry (skills, states, damage, mounts): the id becomes the owner's skin
    // variant first (SoundManager::GetSkinSoundID), then plays. nOwnerSkin is the owner's
    // PlayerState.Skin, nOwnerHeroSkin a GamePlayerState's HeroSkin; 0 when the owner, its state
    // or the hero is missing. Null when nothing plays (also without a sound manager).
    SoundEffectHandle PlayerSoundEffect(int nSoundID, bool bForceNotLoop, uint32_t nOwnerSkin, uint32_t nOwnerHeroSkin,
                                        uint32_t castSkillID, uint32_t castStateID);
    // The same with the skins read from the owner's state (Skin, and a GamePlayerState's HeroSkin).
    SoundEffectHandle PlayerSoundEffect(int nSoundID, bool bForceNotLoop, const Pawn* pOwner, uint32_t castSkillID,
                                        uint32_t castStateID);

    // -- effects (WorldFx.cpp) --
    // The effect factory: the id becomes the owner's enemy variant and skin variant, its row
    // picks the kind (projectile, link, link to target, bounce ball, else plain or customType),
    // the effect is placed at the owner's bone or fastened to it. Null when nothing was made,
    // also for projectiles spawned one per target. pTargets is read during the call only.
    using FxActorClass = FxActor* (*)(World& world, const std::string& strPath, const Platform::Vector3& position,
                                      const Platform::Quaternion& rotation);
    FxActor* SpawnFxActor(int effectId, const Platform::Vector3& position, const Platform::Quaternion& rotation, Pawn* pOwner,
                          int castSkillID, int castStateID, const Platform::Vector3& targetVec,
                          const std::vector<Actor*>* pTargets, bool bUseOwnerCtrlPos, FxActorClass customType = nullptr);
    FxActor* SpawnFxActor(int effectId, const Platform::Vector3& position, const Platform::Quaternion& rotation, Pawn* pOwner,
                          int castSkillID, int castStateID);
    template <class T>
    static FxActor* SpawnFxOfClass(World& world, const std::string& strPath, const Platform::Vector3& position,
                                   const Platform::Quaternion& rotation) {
        static_assert(std::is_base_of_v<FxActor, T>, "an effect class derives from FxActor");
        return world.SpawnActor<T>(strPath, position, rotation);
    }
    // The effect id an owner shows: bEnemy takes the enemy variant first, then the skin of what is
    // cast (a skill id decides over a state id): nSkin for Morvane ids, nHeroSkin for hero ids.
    static int SubstituteEffectID(int effectId, bool bEnemy, uint32_t castSkillID, uint32_t castStateID, uint32_t nSkin,
                                  uint32_t nHeroSkin);

    // -- timers and camera --
    // The game instance's timer manager unless one was given (tests); null when neither exists.
    TimerManager* GetTimerManager() const;
    void SetTimerManager(TimerManager* pTimers) { m_pTimerManager = pTimers; }
    void UpdateCameraManager(float fDeltaSeconds);  // the local player's camera, once per frame
    // The battle map's corners (the terrain's LeftBottom and RightTop); false without a map.
    bool GetMapCorners(Platform::Vector2& lb, Platform::Vector2& rt) const;

private:
    Actor* AdoptActor(std::unique_ptr<Actor> pActor, const std::string& strName);
    // -- spare actors --
    void KeepBattleSpareActors();  // the battle's kinds (WorldFx.cpp)
    // The participants' states, and channels with their entries in the battle connection
    // (WorldBattle.cpp).
    void KeepBattleParticipantRoom();
    template <class Fn>
    uint32_t WalkTickList(Fn&& fnVisit);  // the walk's number
    void RequestModel(int nType, const std::string& strName, int nLoadIndex, ModelLoadDone fnDone);
    void CheckPreLoadModelDone();
    Actor* FinishSpawn(Actor* pActor, const Platform::Vector3& position, const Platform::Quaternion& rotation);
    // First-in first-out queue of pooled actors, linked through the actors themselves
    // (Actor::m_pPoolNext): recycling and reuse allocate nothing.
    struct ActorQueue {
        Actor* pHead = nullptr;
        Actor* pTail = nullptr;
    };
    // The names are views of the first actor adopted under each: actors keep their names and
    // stay in m_lstActors until Cleanup, which drops the pool first. Entries are never erased,
    // so the tables draw from a monotonic arena made with the world (see m_pPoolArena).
    using NamePool = std::pmr::unordered_map<std::string_view, ActorQueue>;
    using KindPool = std::pmr::unordered_map<std::type_index, NamePool>;

    WorldContext m_context;
    std::unique_ptr<GameModeBase> m_pCurrGame;
    std::unique_ptr<GameModeBase> m_pDisposedGame;  // the mode after Cleanup, freed with the world (see Cleanup)
    std::string m_strCurrGameType;                      // registered name m_pCurrGame was made from
    std::shared_ptr<NetDriver::NetSystem> m_pNetSystem; // passes from world to world
    std::unique_ptr<Terrain> m_pTerrain;                // battle map; none in the lobby or without a map row
    std::vector<std::unique_ptr<Actor>> m_lstActors;    // every actor this world made, live or pooled
    TickList m_everTickList;
    float m_fTickTime = 0;                              // slow-tick accumulator, seconds
    // The tick walk's cursor: the actor to visit next. Unregistering that actor moves the cursor
    // on, so an actor may remove itself or its successor during its own tick.
    Actor* m_pWalkNext = nullptr;
    uint32_t m_nWalkSerial = 0;                         // number of the walk in progress (0: none)
    uint32_t m_nLastWalk = 0;                           // walks started so far
    uint32_t m_nLastTickWalk = 0;                       // the walk of this frame's TickActors (0: none yet)
    std::unique_ptr<std::vector<Controller*>> m_pControllerList;              // battle worlds only
    std::unique_ptr<std::vector<PlayerController*>> m_pPlayerControllerList;  // battle worlds only
    std::vector<Pawn*> m_lstPawn;                       // pawns that began play and were not destroyed
    PlayerController* m_pLocalPlayerController = nullptr;  // cache; cleared when it leaves
    // The pool's storage: a battle's kinds and names fit in its first block, so a kind or name
    // first seen mid-fight adds its entry without asking the heap.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> m_pPoolArena;
    std::unique_ptr<KindPool> m_pActorPool;  // null after Cleanup
    std::map<std::string, std::type_index, std::less<>> m_mapSpawnTypes;  // registered name -> runtime class
    SpareShelf<Actor> m_spareActors;                    // battle worlds only, emptied by Cleanup
    SpareShelf<PlayerState> m_spareStates;              // battle worlds only, emptied by Cleanup
    bool m_bLeft = false;                               // Leave ran: nothing of the game reaches it any more
    bool m_bCleanedUp = false;
    std::vector<std::unique_ptr<NetDriver::Connection>> m_lstLeftConnections;  // taken from the net system at Leave
    Platform::SceneObject* m_pTerrainRoot = nullptr;    // "terrain", "player", "effect": battle worlds
    Platform::SceneObject* m_pPlayerRoot = nullptr;
    Platform::SceneObject* m_pEffectRoot = nullptr;
    std::weak_ptr<Platform::SceneObject> m_wpTerrainRoot, m_wpPlayerRoot, m_wpEffectRoot;
    std::weak_ptr<Platform::Component> m_wpCamera;  // the scene's main camera, which the scene owns
    // Loaded templates by model name; null after Cleanup.
    std::unique_ptr<std::unordered_map<std::string, std::shared_ptr<Platform::SceneObject>>> m_pModelCache;
    int m_nAsyncLoadIndex = 0;                           // next load index; only grows
    std::vector<PreLoadUnit> m_lstPreLoadModel;
    std::function<void()> m_fnPreLoadModelDone;
    ModelRequester m_fnModelRequester;
    TimerManager* m_pTimerManager = nullptr;            // not owned; null: the game instance's
    std::shared_ptr<const char> m_pAlive = std::make_shared<const char>(0);  // liveness for handles and timers
    // The same liveness as a number, for completions that must stay small enough to be kept
    // inside their std::function: FindLive gives the world back until it leaves. Never reused.
    uint32_t m_nLiveSerial = 0;
    static World* FindLive(uint32_t nSerial);

    // -- battle debug: the trace-path clones --
    NetDriver::BattleConnection* GetBattleConnection() const;  // the net system's, or null
    uint32_t pmVirtualPoolMonsterIDBegin = 90000001;  // first clone id; clones are never cloned again
    uint32_t pmVirtualPoolMonsterID = 0;              // next clone id; 0 until the first clone
    int pmTracePathMonsterType = 0;                   // monster type traced; 0 = off
    CTimer timerpmTracePath;                          // the 0.05 s interval, real time
    std::vector<uint32_t> lstPMTracePathMonsterID;    // clones made so far
};

template <class T>
T* World::SpawnActor(const std::string& strName, const Platform::Vector3& position, const Platform::Quaternion& rotation) {
    static_assert(std::is_base_of_v<Actor, T>, "SpawnActor<T>: T must derive from Actor");
    Actor* pActor = FindActor(std::type_index(typeid(T)), strName);
    if (pActor == nullptr) pActor = AdoptActor(m_spareActors.Take<T>(), strName);
    return static_cast<T*>(FinishSpawn(pActor, position, rotation));
}

template <class T>
void World::KeepSpareActors(size_t nCount) {
    // Room for an effect's or model's path: naming the spare then copies into it.
    constexpr size_t kSpareNameChars = 80;
    m_spareActors.Keep<T>(nCount, [](T& spare) { spare.m_strName.reserve(kSpareNameChars); });
}

template <class T>
void World::KeepSpareStates(size_t nCount) {
    m_spareStates.Keep<T>(nCount);
}

template <class T>
std::unique_ptr<PlayerState> World::TakeSpareState() {
    return m_spareStates.Take<T>();
}

}  // namespace Engine
