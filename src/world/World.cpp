#include "world/World.h"

#include "core/RunReport.h"
#include "world/BattleSummary.h"

#include <algorithm>
#include <utility>

#include "util/EngineLogger.h"
#include "net/Connection.h"
#include "net/NetSystem.h"
#include "util/ClassRegistry.h"
#include "actors/ActorChannel.h"
#include "actors/Controller.h"
#include "actors/GameActor.h"
#include "actors/Pawn.h"
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "net/BattleConnection.h"
#include "config/ConfigActors.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigMapOverview.h"
#include "platform/engine/Camera.h"
#include "platform/engine/SceneObject.h"
#include "resources/SoundManager.h"
#include "world/GameModeBase.h"
#include "world/Terrain.h"
#include "world/VirtualServer.h"
#include "world/WorldClasses.h"

namespace Engine {

namespace {
ModelRequester g_fnDefaultModelRequester;
// The worlds that have not left, by live serial: a few at most (the current one, the one being
// built, one not yet cleaned up).
std::vector<std::pair<uint32_t, World*>>& LiveWorlds() {
    static std::vector<std::pair<uint32_t, World*>> lstLive;
    return lstLive;
}
uint32_t g_nLastLiveSerial = 0;
// A battle's models (pawns, effects, indicators, map pieces) and actor kinds, with room to spare.
constexpr size_t kModelCacheBuckets = 128;
constexpr size_t kActorKindBuckets = 32;
constexpr size_t kBattleActors = 256;
// The actor pool's arena: room for a battle's kinds and a few hundred names with their tables
// (an entry takes about 50 bytes, a table's buckets 8 bytes each); the lobby's few actors need little.
constexpr size_t kBattlePoolArenaBytes = 64 * 1024;
constexpr size_t kPoolArenaBytes = 4 * 1024;

Platform::SceneObject* MakeRoot(const char* strName, std::weak_ptr<Platform::SceneObject>& wpOut) {
    Platform::SceneObject* pObject = Platform::SceneObject::Create(strName);
    wpOut = pObject->Weak();
    return pObject;
}

Platform::Transform* LiveTransform(Platform::SceneObject* pObject, const std::weak_ptr<Platform::SceneObject>& wp) {
    if (pObject == nullptr || wp.expired() || pObject->IsDestroyed()) return nullptr;
    return pObject->transform();
}
}  // namespace

World::World(const WorldContext& newContext)
    : m_context(newContext),
      m_pPoolArena(std::make_unique<std::pmr::monotonic_buffer_resource>(
          newContext.worldType == WorldType::Battle ? kBattlePoolArenaBytes : kPoolArenaBytes)),
      m_pActorPool(std::make_unique<KindPool>(m_pPoolArena.get())),
      m_pModelCache(std::make_unique<std::unordered_map<std::string, std::shared_ptr<Platform::SceneObject>>>()),
      m_fnModelRequester(g_fnDefaultModelRequester) {
    m_nLiveSerial = ++g_nLastLiveSerial;
    if (LiveWorlds().capacity() == 0) LiveWorlds().reserve(8);
    LiveWorlds().emplace_back(m_nLiveSerial, this);
    if (m_context.worldType == WorldType::Battle) {
        // Sized once for a battle's models, actor kinds and actors: a first spawn mid-fight then
        // adds its entries without growing the tables.
        m_pModelCache->reserve(kModelCacheBuckets);
        m_pActorPool->reserve(kActorKindBuckets);
        m_lstActors.reserve(kBattleActors);
        KeepBattleSpareActors();
        m_pControllerList = std::make_unique<std::vector<Controller*>>();
        m_pPlayerControllerList = std::make_unique<std::vector<PlayerController*>>();
    }
}

void World::SetDefaultModelRequester(ModelRequester fnRequester) { g_fnDefaultModelRequester = std::move(fnRequester); }

Platform::Transform* World::transTerrainRoot() const { return LiveTransform(m_pTerrainRoot, m_wpTerrainRoot); }
Platform::Transform* World::transPlayerRoot() const { return LiveTransform(m_pPlayerRoot, m_wpPlayerRoot); }
Platform::Transform* World::transEffectRoot() const { return LiveTransform(m_pEffectRoot, m_wpEffectRoot); }

World::~World() {
    if (!m_bCleanedUp) Cleanup();
}

// The network core's current world is this one: only worlds make themselves current there.
World* World::Instance() { return static_cast<World*>(NetDriver::INetWorld::Current()); }

void World::CopyWorldData(World* pNewWorld) {
    if (pNewWorld == nullptr) {
        MLOG_ERROR("Copy world data to null!!");
        return;
    }
    if (m_pNetSystem) m_pNetSystem->SetWorld(pNewWorld);
    // Shared, not moved: this world's Cleanup must still reach the net system to dispose the
    // battle connection it owns; the lobby connection already belongs to the new world.
    pNewWorld->SetNetSystem(m_pNetSystem);
}

void World::InitWorld() {
    NetDriver::INetWorld::SetCurrent(this);
    if (m_context.worldType == WorldType::Battle) {
        if (transTerrainRoot() == nullptr) m_pTerrainRoot = MakeRoot("terrain", m_wpTerrainRoot);
        if (transPlayerRoot() == nullptr) m_pPlayerRoot = MakeRoot("player", m_wpPlayerRoot);
        if (transEffectRoot() == nullptr) m_pEffectRoot = MakeRoot("effect", m_wpEffectRoot);
        // The battle map: its terrain model now, its grid when the simulation bridge hands over
        // the mask at begin-play. Without a map row the battle runs without a terrain.
        auto pOverview = ConfigDataGroup<Config::ConfigMapOverviewUnit>::Instance();
        auto pRow = pOverview ? pOverview->Get(m_context.URL.gameMapID) : nullptr;
        if (pRow && !m_pTerrain) {
            m_pTerrain = std::make_unique<Terrain>(this);
            m_pTerrain->Load(pRow->Terrain);
        }
        if (GetCamera() == nullptr) {
            // Another battle world may have left its camera in the scene: that one is taken.
            if (Platform::Camera::main() == nullptr) {
                Platform::SceneObject* pObject = Platform::SceneObject::Create("Main Camera");
                pObject->AddComponent<Platform::Camera>()->SetMainCameraTag(true);
            }
            if (Platform::Camera* pCamera = Platform::Camera::main()) {
                pCamera->allowMSAA = false;
                pCamera->allowHDR = false;
                pCamera->clearFlags = Platform::CameraClearFlags::SolidColor;
                pCamera->fieldOfView = 20.f;
                m_wpCamera = pCamera->Weak();
            }
        }
    }
    InitNetSystem();
}

Platform::Camera* World::GetCamera() const {
    auto p = m_wpCamera.lock();
    auto* pCamera = static_cast<Platform::Camera*>(p.get());
    return pCamera != nullptr && pCamera->gameObject() != nullptr ? pCamera : nullptr;
}

void World::SetTerrain(std::unique_ptr<Terrain> pTerrain) {
    if (m_pTerrain) m_pTerrain->Dispose();
    m_pTerrain = std::move(pTerrain);
}

void World::InitNetSystem() {
    if (!m_pNetSystem) {
        m_pNetSystem = std::make_shared<NetDriver::NetSystem>();
        m_pNetSystem->SetWorld(this);
    }
    m_pNetSystem->CreateConnection(this);
    if (m_context.worldType == WorldType::Battle && !m_bCleanedUp) KeepBattleParticipantRoom();
}

void World::SetNetSystem(std::shared_ptr<NetDriver::NetSystem> pNetSystem) {
    m_pNetSystem = std::move(pNetSystem);
    if (m_pNetSystem) m_pNetSystem->SetWorld(this);
}

void World::SetGameMode(std::string_view strType) {
    if (m_pCurrGame && m_strCurrGameType == strType) return;
    RegisterWorldClasses();
    std::unique_ptr<GameModeBase> pMode = ClassRegistry<GameModeBase>::Create(strType);
    if (!pMode) {
        MLOG_ERROR("Switch Game Mode error!!");
        return;
    }
    m_pCurrGame = std::move(pMode);
    m_strCurrGameType = std::string(strType);
    m_pCurrGame->InitGame();
}

BattleGameMode* World::GetBattleGameMode() const { return m_pCurrGame ? m_pCurrGame->AsBattleGameMode() : nullptr; }

void World::BeginPlay() {
    if (bConnectOnPlay && m_pNetSystem) {
        if (m_context.netMode == NetMode::NM_SERVER) {
            m_pNetSystem->Connect();
        } else {
            m_pNetSystem->ConnectClient();
        }
    }
    if (m_context.worldType == WorldType::Battle) BattleSummary::Instance().OnBattleBegin(*this);
    if (m_pCurrGame) m_pCurrGame->StartPlay();
}

void World::Tick(float fDeltaSeconds) {
    // The tutorial simulation ticks first once it exists (it is idle outside the tutorial).
    if (VirtualServer::HasInstance()) VirtualServer::Instance().Tick(fDeltaSeconds);
    // Held for the call: a restart asked from a message lets go of the net system at Leave.
    if (std::shared_ptr<NetDriver::NetSystem> pNetSystem = m_pNetSystem) pNetSystem->Tick(fDeltaSeconds);
    // A message may have switched the world away (the scripts entering a battle): the rest of
    // this tick belongs to the new world, which runs its own next frame.
    if (m_bLeft) return;
    if (m_pCurrGame) m_pCurrGame->Tick(fDeltaSeconds);
    if (m_bLeft) return;
    TickActors(fDeltaSeconds);
    if (m_bLeft) return;
    if (m_pTerrain) m_pTerrain->Tick(fDeltaSeconds);
    if (m_bLeft) return;
    UpdateCameraManager(fDeltaSeconds);
    if (m_bLeft) return;
    LateTickActors(fDeltaSeconds);
}

void World::PauseWorld() {
    const size_t nCount = m_lstActors.size();
    for (size_t i = 0; i < nCount && i < m_lstActors.size(); ++i) {
        Actor* pActor = m_lstActors[i].get();
        if (pActor->Recycled()) continue;
        if (pActor->ShouldDestroyWhenPaused()) {
            DestroyActor(pActor);
        } else {
            pActor->ResetWhenPaused();
        }
    }
}

void World::Leave() {
    if (m_bLeft) return;
    // First, while it is still current and its actors are alive: the battle's summary is taken,
    // and the tutorial's per-battle state goes with the world.
    if (m_context.worldType == WorldType::Battle && BattleSummary::HasInstance()) BattleSummary::Instance().OnBattleEnd(*this);
    VirtualServer::OnWorldCleanup(*this);
    m_bLeft = true;
    m_pAlive.reset();  // nothing armed on this world or its actors may run from here on
    std::erase_if(LiveWorlds(), [this](const std::pair<uint32_t, World*>& live) { return live.second == this; });
    for (auto& pActor : m_lstActors) pActor->EndHandles();  // nor does a handle reach them
    if (m_pNetSystem) {
        m_lstLeftConnections = m_pNetSystem->Leave(this);
        m_pNetSystem.reset();
    }
    if (NetDriver::INetWorld::Current() == this) NetDriver::INetWorld::SetCurrent(nullptr);
}

void World::Cleanup() {
    Leave();
    m_bCleanedUp = true;
    if (m_pTerrain) {
        m_pTerrain->Dispose();
        m_pTerrain.reset();
    }
    if (m_pCurrGame) {
        m_pCurrGame->Dispose();
        // Kept until the world itself goes: a clean-up asked from outside the running calls may
        // still come from inside one of the mode's own calls.
        m_pDisposedGame = std::move(m_pCurrGame);
    }
    // The battle link's disposal frees its channels, and with them the participants' states.
    for (auto& pConn : m_lstLeftConnections) pConn->Dispose();
    m_lstLeftConnections.clear();
    m_pModelCache.reset();
    m_pControllerList.reset();
    m_pPlayerControllerList.reset();
    m_lstPawn.clear();
    m_pLocalPlayerController = nullptr;
    for (auto& pActor : m_lstActors) pActor->Dispose();
    m_everTickList = TickList{};
    m_pWalkNext = nullptr;
    m_spareActors.Clear();
    m_spareStates.Clear();
    m_pActorPool.reset();  // before the actors: its keys view their names
    m_pPoolArena.reset();
    m_lstActors.clear();
    m_lstPreLoadModel.clear();
    m_fnPreLoadModelDone = nullptr;
    auto DestroyRoot = [](Platform::SceneObject*& pRoot, const std::weak_ptr<Platform::SceneObject>& wp) {
        if (LiveTransform(pRoot, wp) != nullptr) Platform::SceneObject::DestroyImmediate(pRoot);
        pRoot = nullptr;
    };
    DestroyRoot(m_pTerrainRoot, m_wpTerrainRoot);
    DestroyRoot(m_pPlayerRoot, m_wpPlayerRoot);
    DestroyRoot(m_pEffectRoot, m_wpEffectRoot);
}

void World::ResetConnectionBytes() {
    if (!m_pNetSystem) return;
    if (auto* pLobby = m_pNetSystem->GetLobbyConnectionBase()) pLobby->ResetBytesStatistics();
    if (auto* pBattle = m_pNetSystem->GetBattleConnectionBase()) pBattle->ResetBytesStatistics();
}

void World::RetryConnectInLobby() {
    if (!m_pNetSystem) return;
    if (auto* pLobby = m_pNetSystem->GetLobbyConnectionBase()) pLobby->RetryConnect();
}

void World::RetryConnectInBattle() {
    if (!m_pNetSystem) return;
    if (auto* pBattle = m_pNetSystem->GetBattleConnectionBase()) pBattle->RetryConnect();
    auto* pLobby = m_pNetSystem->GetLobbyConnectionBase();
    if (pLobby != nullptr && !pLobby->IsConnected()) pLobby->RetryConnect();
}

Actor* World::SpawnActor(std::string_view strType, const std::string& strName, const Platform::Vector3& position,
                         const Platform::Quaternion& rotation) {
    // Known names look in the pool before making anything: a reuse must not build a throwaway.
    auto itType = m_mapSpawnTypes.find(strType);
    if (itType != m_mapSpawnTypes.end()) {
        if (Actor* pPooled = FindActor(itType->second, strName)) return FinishSpawn(pPooled, position, rotation);
    }
    std::unique_ptr<Actor> pNew = ClassRegistry<Actor>::Create(strType);
    if (!pNew) {
        MLOG_ERROR_FMT("SpawnActor: no actor class {0}", strType);
        return nullptr;
    }
    // Through a reference: typeid of *pNew would count the smart pointer's call as a side effect.
    const Actor& rNew = *pNew;
    const std::type_index type(typeid(rNew));
    if (itType == m_mapSpawnTypes.end()) {
        m_mapSpawnTypes.emplace(std::string(strType), type);
        if (Actor* pPooled = FindActor(type, strName)) return FinishSpawn(pPooled, position, rotation);
    }
    return FinishSpawn(AdoptActor(std::move(pNew), strName), position, rotation);
}

Actor* World::AdoptActor(std::unique_ptr<Actor> pActor, const std::string& strName) {
    pActor->SetName(strName);
    pActor->m_pWorld = this;
    // The pool's entry for this kind is made with its first actor, which allocates anyway: the
    // actor's later recycling (an effect ending in the middle of a fight) then finds it made.
    Actor* pAdopted = pActor.get();
    m_lstActors.push_back(std::move(pActor));
    if (m_pActorPool) {
        const Actor& rActor = *pAdopted;
        (*m_pActorPool)[std::type_index(typeid(rActor))].try_emplace(std::string_view(pAdopted->GetName()));
    }
    return pAdopted;
}

size_t World::SpareActorCount(std::type_index type) const { return m_spareActors.Count(type); }

size_t World::SpareStateCount(std::type_index type) const { return m_spareStates.Count(type); }

Actor* World::FinishSpawn(Actor* pActor, const Platform::Vector3& position, const Platform::Quaternion& rotation) {
    pActor->PostActorCreated(position, rotation);
    return pActor;
}

Actor* World::FindActor(std::type_index type, const std::string& strName) {
    if (!m_pActorPool) {
        MLOG_ERROR("dicActorPool is null!!!");
        return nullptr;
    }
    auto itType = m_pActorPool->find(type);
    if (itType == m_pActorPool->end()) return nullptr;
    auto itName = itType->second.find(std::string_view(strName));
    if (itName == itType->second.end() || itName->second.pHead == nullptr) return nullptr;
    ActorQueue& queue = itName->second;
    Actor* pActor = queue.pHead;
    queue.pHead = pActor->m_pPoolNext;
    if (queue.pHead == nullptr) queue.pTail = nullptr;
    pActor->m_pPoolNext = nullptr;
    return pActor;
}

void World::DestroyActor(Actor* pActor) {
    if (pActor == nullptr || pActor->Recycled()) return;
    pActor->Destroyed();
    RecycleActor(pActor);
}

void World::RecycleActor(Actor* pActor) {
    if (!m_pActorPool || pActor == nullptr) return;
    ActorQueue& queue = (*m_pActorPool)[std::type_index(typeid(*pActor))][std::string_view(pActor->GetName())];
    pActor->m_pPoolNext = nullptr;
    if (queue.pTail == nullptr) {
        queue.pHead = pActor;
    } else {
        queue.pTail->m_pPoolNext = pActor;
    }
    queue.pTail = pActor;
}

void World::RegisterTickActor(Actor* pActor) {
    if (pActor == nullptr) return;
    TickFunction& tf = pActor->tickFunction;
    if (tf.Prev != nullptr || tf.Next != nullptr || m_everTickList.Head == pActor) return;
    tf.nAddedInWalk = m_nWalkSerial;
    if (m_everTickList.Tail == nullptr) {
        m_everTickList.Head = pActor;
    } else {
        m_everTickList.Tail->tickFunction.Next = pActor;
        tf.Prev = m_everTickList.Tail;
    }
    m_everTickList.Tail = pActor;
}

void World::UnRegisterTickActor(Actor* pActor) {
    if (pActor == nullptr) return;
    TickFunction& tf = pActor->tickFunction;
    const bool bListed = tf.Prev != nullptr || tf.Next != nullptr || m_everTickList.Head == pActor;
    if (!bListed) return;
    if (m_pWalkNext == pActor) m_pWalkNext = tf.Next;
    if (m_everTickList.Head == pActor) m_everTickList.Head = tf.Next;
    if (m_everTickList.Tail == pActor) m_everTickList.Tail = tf.Prev;
    if (tf.Prev != nullptr) tf.Prev->tickFunction.Next = tf.Next;
    if (tf.Next != nullptr) tf.Next->tickFunction.Prev = tf.Prev;
    tf.Prev = nullptr;
    tf.Next = nullptr;
}

// Actors linked during a walk (new spawns, or an actor that left and came back) wait for the
// next walk: otherwise an effect recycled and respawned from the pool inside its own tick would
// be ticked twice in one frame.
template <class Fn>
uint32_t World::WalkTickList(Fn&& fnVisit) {
    const uint32_t nOuter = m_nWalkSerial;
    Actor* pOuterNext = m_pWalkNext;
    m_nWalkSerial = ++m_nLastWalk;
    if (m_nWalkSerial == 0) m_nWalkSerial = ++m_nLastWalk;  // 0 means "no walk"
    Actor* pActor = m_everTickList.Head;
    // An actor's tick may leave the world (a notice the scripts answer): the walk ends there.
    while (pActor != nullptr && !m_bLeft) {
        m_pWalkNext = pActor->tickFunction.Next;
        if (pActor->tickFunction.nAddedInWalk != m_nWalkSerial) fnVisit(pActor);
        pActor = m_pWalkNext;
    }
    const uint32_t nThisWalk = m_nWalkSerial;
    m_pWalkNext = pOuterNext;
    m_nWalkSerial = nOuter;
    return nThisWalk;
}

void World::TickActors(float fDeltaSeconds) {
    m_fTickTime += fDeltaSeconds;
    const bool bSlow = m_fTickTime >= TICK_INTERVAL;
    const float fSlowTime = m_fTickTime;
    m_nLastTickWalk = WalkTickList([&](Actor* pActor) {
        switch (pActor->tickFunction.TickType) {
            case TickType::Tick_EveryFrame:
                pActor->tickFunction.nTickedInWalk = m_nWalkSerial;
                pActor->Tick(fDeltaSeconds);
                if (bSlow) pActor->TickSlow(fSlowTime);
                break;
            case TickType::Tick_Interval:
                if (bSlow) pActor->TickSlow(fSlowTime);
                break;
            default: MLOG_ERROR("tick actor of Tick_None"); break;
        }
    });
    if (bSlow) m_fTickTime = 0;
}

// An actor's first LateTick comes after its first Tick: one linked after this frame's
// TickActors walk began (spawned by another actor's tick, by the terrain or the camera step)
// waits for the next frame, as it does for its Tick.
void World::LateTickActors(float fDeltaSeconds) {
    const uint32_t nTickWalk = m_nLastTickWalk;
    WalkTickList([&](Actor* pActor) {
        if (pActor->tickFunction.TickType != TickType::Tick_EveryFrame) return;
        if (nTickWalk == 0 || pActor->tickFunction.nTickedInWalk != nTickWalk) return;
        pActor->LateTick(fDeltaSeconds);
    });
}

void World::AddController(Controller* pController) {
    if (pController == nullptr || !m_pControllerList) return;
    m_pControllerList->push_back(pController);
    if (auto* pPlayerController = dynamic_cast<PlayerController*>(pController))
        if (m_pPlayerControllerList) m_pPlayerControllerList->push_back(pPlayerController);
}

void World::RemoveController(Controller* pController) {
    if (pController == nullptr) return;
    if (m_pControllerList) std::erase(*m_pControllerList, pController);
    if (m_pPlayerControllerList) {
        std::erase_if(*m_pPlayerControllerList, [pController](PlayerController* p) {
            return static_cast<Controller*>(p) == pController;
        });
    }
    if (static_cast<Controller*>(m_pLocalPlayerController) == pController) m_pLocalPlayerController = nullptr;
}

void World::AddPawn(Pawn* pPawn) {
    if (pPawn == nullptr) return;
    // A reused pawn's BeginPlay after a Destroyed that never reached us must not list it twice.
    if (std::find(m_lstPawn.begin(), m_lstPawn.end(), pPawn) == m_lstPawn.end()) m_lstPawn.push_back(pPawn);
}

void World::RemovePawn(Pawn* pPawn) {
    if (pPawn == nullptr) return;
    if (Controller* pController = pPawn->GetController()) {
        if (pController->GetPawn() == pPawn) pController->UnPossess();
    }
    std::erase(m_lstPawn, pPawn);
}

uint32_t World::GetLocalPlayerID() const {
    NetDriver::BattleConnection* pConn = m_pNetSystem ? m_pNetSystem->GetBattleConnection() : nullptr;
    return pConn ? pConn->GetLocalPlayerID() : 0;
}

PlayerController* World::GetLocalPlayerController() {
    if (m_pLocalPlayerController != nullptr) return m_pLocalPlayerController;
    if (!m_pPlayerControllerList) return nullptr;
    const uint32_t nLocal = GetLocalPlayerID();
    for (PlayerController* pController : *m_pPlayerControllerList) {
        Player* pPlayer = pController->GetPlayer();
        if (pPlayer != nullptr && pPlayer->UniqueNetID() == nLocal) {
            m_pLocalPlayerController = pController;
            return pController;
        }
    }
    return nullptr;
}

ActorChannel* World::GetActorChannel(uint32_t nUniqueNetID) const {
    NetDriver::BattleConnection* pConn = m_pNetSystem ? m_pNetSystem->GetBattleConnection() : nullptr;
    return pConn ? pConn->GetActorChannel(nUniqueNetID) : nullptr;
}

Player* World::GetPlayerChannel(uint32_t nUniqueNetID) const {
    ActorChannel* pChannel = GetActorChannel(nUniqueNetID);
    return pChannel ? pChannel->AsPlayer() : nullptr;
}

void World::RequestModel(int nType, const std::string& strName, int nLoadIndex, ModelLoadDone fnDone) {
    if (!m_fnModelRequester) {
        MLOG_ERROR_FMT("World: no model loader for {0}", strName);
        fnDone(nullptr);
        return;
    }
    m_fnModelRequester(nType, strName, nLoadIndex, std::move(fnDone));
}

void World::FindSceneObject(GameActor* pActor) {
    if (!m_pModelCache || pActor == nullptr) return;
    const std::string& strName = pActor->GetName();
    auto it = m_pModelCache->find(strName);
    if (it != m_pModelCache->end()) {
        if (it->second) pActor->CreateNewSceneObject(it->second.get());
        return;
    }
    pActor->asyncLoadIndex = m_nAsyncLoadIndex++;
    // The completion may come after this world is gone: it finds the world by its live serial
    // before it touches the world or the actor (which the world owns). The model's name is read
    // from the actor then: an actor keeps the name it was made with for as long as the world
    // lives. So the completion holds three plain values and is kept without the heap.
    const uint32_t nSerial = m_nLiveSerial;
    const int nLoadIndex = pActor->asyncLoadIndex;
    RequestModel(pActor->ModelLoadType(), strName, nLoadIndex,
                 [nSerial, nLoadIndex, pActor](std::shared_ptr<Platform::SceneObject> pLoaded) {
                     World* pWorld = FindLive(nSerial);
                     if (pWorld == nullptr) return;
                     pWorld->OnLoadModelDone(pActor->GetName(), nLoadIndex, pActor, pLoaded);
                 });
}

World* World::FindLive(uint32_t nSerial) {
    for (const auto& [nLive, pWorld] : LiveWorlds())
        if (nLive == nSerial) return pWorld;
    return nullptr;
}

void World::OnLoadModelDone(const std::string& strAssetName, int nLoadIndex, GameActor* pActor,
                            const std::shared_ptr<Platform::SceneObject>& pLoaded) {
    if (!m_pModelCache) return;
    if (pLoaded && m_pModelCache->find(strAssetName) == m_pModelCache->end()) (*m_pModelCache)[strAssetName] = pLoaded;
    if (pActor == nullptr || pActor->asyncLoadIndex != nLoadIndex) return;  // a newer load was asked since
    if (pLoaded) pActor->CreateNewSceneObject(pLoaded.get());
    pActor->RunLoadedCallbacks();
}

const Platform::SceneObject* World::FindCachedModel(const std::string& strName) const {
    if (!m_pModelCache) return nullptr;
    auto it = m_pModelCache->find(strName);
    return it == m_pModelCache->end() ? nullptr : it->second.get();
}

void World::LoadBattleModel(int nType, const std::string& strName, int nLoadIndex, BattleModelDone fnComplete) {
    if (m_pModelCache) {
        auto it = m_pModelCache->find(strName);
        if (it != m_pModelCache->end()) {
            if (fnComplete) fnComplete(-1, it->second);
            return;
        }
    }
    std::weak_ptr<const char> wpAlive = m_pAlive;
    RequestModel(nType, strName, nLoadIndex,
                 [this, wpAlive, strName, nLoadIndex, fnComplete](std::shared_ptr<Platform::SceneObject> pLoaded) {
                     if (wpAlive.expired()) return;  // the world was cleaned up: nobody is waiting
                     if (pLoaded && m_pModelCache && m_pModelCache->find(strName) == m_pModelCache->end())
                         (*m_pModelCache)[strName] = pLoaded;
                     if (fnComplete) fnComplete(nLoadIndex, pLoaded);
                 });
}

void World::AddPreLoadModel(int nType, const std::string& strName) {
    if (FindCachedModel(strName) != nullptr) return;
    for (const PreLoadUnit& unit : m_lstPreLoadModel)
        if (unit.nType == nType && unit.strName == strName) return;
    m_lstPreLoadModel.push_back(PreLoadUnit{static_cast<MODEL_LOAD_TYPE>(nType), strName});
}

void World::RecordPreLoadModelWithPlayer(int32_t nMorvaneID, int32_t nHeroID) {
    auto pTable = ConfigDataGroup<Config::ConfigActorsUnit>::Instance();
    if (!pTable) return;
    for (int32_t nId : {nMorvaneID, nHeroID}) {
        if (auto pRow = pTable->Get(nId)) AddPreLoadModel(MODEL_LOAD_TYPE_CHARACTER, pRow->Model);
    }
}

void World::StartPreLoadModel(std::function<void()> fnDone) {
    m_fnPreLoadModelDone = std::move(fnDone);
    // Copy first: a cached model completes at once and edits the list.
    const std::vector<PreLoadUnit> lstUnits = m_lstPreLoadModel;
    for (auto it = lstUnits.rbegin(); it != lstUnits.rend(); ++it) {
        const PreLoadUnit unit = *it;
        LoadBattleModel(unit.nType, unit.strName, -1, [this, unit](int, const std::shared_ptr<Platform::SceneObject>& pLoaded) {
            if (!pLoaded) return;  // a failed load stays listed
            for (auto itUnit = m_lstPreLoadModel.begin(); itUnit != m_lstPreLoadModel.end(); ++itUnit) {
                if (itUnit->nType == unit.nType && itUnit->strName == unit.strName) {
                    m_lstPreLoadModel.erase(itUnit);
                    break;
                }
            }
            CheckPreLoadModelDone();
        });
    }
    CheckPreLoadModelDone();
}

void World::CheckPreLoadModelDone() {
    if (!m_lstPreLoadModel.empty() || !m_fnPreLoadModelDone) return;
    auto fnDone = std::move(m_fnPreLoadModelDone);
    m_fnPreLoadModelDone = nullptr;
    fnDone();
}

SoundEffectHandle World::PlayerSoundEffect(int nSoundID, bool bForceNotLoop, uint32_t nOwnerSkin, uint32_t nOwnerHeroSkin,
                                           uint32_t castSkillID, uint32_t castStateID) {
    SoundManager* pSound = SoundManager::Instance();
    if (pSound == nullptr) return {};
    const int nID = SoundManager::GetSkinSoundID(nSoundID, castSkillID, castStateID, nOwnerSkin, nOwnerHeroSkin);
    if (nID != nSoundID) RunReport::Instance().CountJoined({"sound skin variant ", nID});
    return pSound->PlayEffect(nID, bForceNotLoop);
}

}  // namespace Engine
