/*
 * Starts the engine's parts, drives them once per frame and swaps the current world when the game
 * moves between lobby and battle. A switch builds the new world first, copies data from the old
 * one, retires the old one, and only then starts the new one. Retired worlds wait in a list until
 * no call is running, because a script may ask for a switch from inside the very world it leaves.
 * The context builders turn an address, a room type and a map into the WorldContext that
 * SwitchWorld takes. Cleanup ends the world but keeps the instance, while Dispose ends both.
 */
#include "app/GameInstance.h"

#include <cmath>

#include "util/EngineLogger.h"
#include "actors/FxBehaviours.h"
#include "actors/PlayerController.h"
#include "actors/PlayerPawn.h"
#include "battle/BattleNetClasses.h"
#include "core/LocalDataManager.h"
#include "core/RunReport.h"
#include "core/TimerManager.h"
#include "platform/engine/Asset.h"
#include "platform/engine/Debug.h"
#include "platform/engine/EngineComponents.h"
#include "platform/engine/LogViewer.h"
#include "platform/lua/LuaState.h"
#include "resources/ModelManager.h"
#include "resources/ShaderMgr.h"
#include "resources/SoundManager.h"
#include "ui/UIGLoaderManager.h"
#include "ui/SDKInterface.h"
#include "ui/UINotices.h"
#include "platform/bs/BSLog.h"
#include "platform/bs/RaknetPlugins.h"
#include "platform/bs/RtsPlugins.h"
#include "platform/bs/ZoltModule.h"
#include "util/FName.h"
#include "util/Formatter.h"
#include "util/Utils.h"
#include "platform/engine/Time.h"
#include "util/ClassRegistry.h"
#include "world/GameModeBase.h"
#include "world/BattleGameMode.h"
#include "world/RTSModulePInvoke.h"
#include "world/Terrain.h"
#include "world/World.h"
#include "world/WorldClasses.h"

namespace Engine {

namespace {

// Lobby and battle names are both filled in, whichever world the context ends up describing. The
// builders further down overwrite world type, net mode and URL, and leave these names alone.
WorldContext MakeDefaultContext() {
    WorldContext ctx;
    ctx.worldType = WorldType::Lobby;
    ctx.netMode = NetMode::NM_CLIENT;
    ctx.settings.lobbySocketType = "SystemTCP";
    ctx.settings.lobbySocketReceiverType = "GameLobbySocketReceiverFactory";
    ctx.settings.lobbySocketSenderType = "GameLobbySocketSenderFactory";
    ctx.settings.lobbyEventHandlerType = "LobbySocketEventHandler";
    ctx.settings.battleSocketType = "RakNetUDP";
    ctx.settings.battleSocketReceiverType = "GameBattleSocketReceiverFactory";
    ctx.settings.battleSocketSenderType = "GameBattleSocketSenderFactory";
    ctx.settings.battleEventHandlerType = "BattleSocketEventHandler";
    return ctx;
}

// Worlds load their model templates through the model manager; the bundle is given back as
// soon as the completion has taken the template (the template keeps its asset alive).
void RequestModelFromManager(int nType, const std::string& strName, int nLoadIndex, ModelLoadDone fnDone) {
    ModelManager* pManager = ModelManager::Instance();
    // Without a manager the completion still runs, at once and with null, so a caller waiting for
    // its model is answered either way.
    if (pManager == nullptr) {
        fnDone(nullptr);
        return;
    }
    pManager->AsyncLoadModel(
        static_cast<MODEL_LOAD_TYPE>(nType), strName, std::any{},
        [fnDone = std::move(fnDone)](const std::shared_ptr<ModelLoad>& pLoader, const std::shared_ptr<AssetBundleInfo>&,
                 const std::shared_ptr<Platform::Asset>& pAsset) {
            // Stays null when the asset is missing, is not a prefab or has no root. The completion
            // is called with null then, so it must accept that.
            std::shared_ptr<Platform::SceneObject> pTemplate;
            if (auto pPrefab = std::dynamic_pointer_cast<Platform::PrefabAsset>(pAsset); pPrefab && pPrefab->root()) {
                // The pointer addresses the root object but shares ownership with the prefab
                // asset. That is how a held template outlives the ClearModel below.
                pTemplate = std::shared_ptr<Platform::SceneObject>(pPrefab, pPrefab->root());
            }
            // A completion that throws a std::exception is logged here, so the bundle is still
            // given back afterwards.
            try {
                fnDone(pTemplate);
            } catch (const std::exception& e) {
                MLOG_ERROR_FMT("World: model completion failed {0}", e.what());
            }
            // The manager is looked up again instead of being captured, because it may be gone by
            // the time a load completes.
            if (pLoader && ModelManager::Instance()) ModelManager::Instance()->ClearModel(pLoader->strAssetBundle);
        },
        "", nLoadIndex, false, false);
}

// A line typed into the log viewer's command field. It waits until a battle world is current
// and its local player is in it: the commands act on the map, the fight and its participants
// ("trace -1" and "showcircle" on the local player and its model), none of which the lobby has,
// and the tutorial's world is up a while before its scripts create the player.
bool RunLogViewerCommand(const std::string& strLine) {
    World* pWorld = World::Instance();
    if (pWorld == nullptr || pWorld->GetContext().worldType != WorldType::Battle) return false;
    PlayerController* pLocal = pWorld->GetLocalPlayerController();
    PlayerPawn* pPawn = pLocal != nullptr ? pLocal->GetPlayerPawn() : nullptr;
    if (pPawn == nullptr || pPawn->gameObj() == nullptr) return false;  // its model is not in yet
    // Log line and counter come after the checks, so a line that has to wait leaves no trace until
    // it runs.
    Platform::Debug::Log(Util::Format("LogViewer: command {0}", strLine));
    RunReport::Instance().Count("log viewer command run");
    pWorld->LogViewerCommand(strLine);
    return true;
}

const WorldContext& DefaultContext() {
    // Built on the first call and constant from then on. DefaultWorldContext returns it by value,
    // so a caller's edits never reach this object.
    static const WorldContext ctx = MakeDefaultContext();
    return ctx;
}
}  // namespace

GameInstance::GameInstance() = default;
GameInstance::~GameInstance() {
    // Withdraws the installed pointer only if it is this object, so a different game installed
    // since then stays reachable.
    if (Installed() == this) Install(nullptr);
}

void GameInstance::ResetForTest() {
    // HasInstance is asked first because Instance() would otherwise create and initialise a game
    // just to dispose of it.
    if (HasInstance()) Instance().Dispose();
}

WorldContext GameInstance::DefaultWorldContext() { return DefaultContext(); }

void GameInstance::Init() {
    // Comes first so that code reached by the later steps can already find the game through
    // IGameInstance::Installed().
    Install(this);
    Util::FName::Init();
    Morvane::UI::UINotices::Install();  // the layers below the interface tell it through these
    // The lambda puts off the SDKInterface lookup until the update platform is really asked for.
    IUpdatePlatform::InstallSource([]() -> IUpdatePlatform& { return SDKInterface::Instance(); });
    // Class names must be registered before the first switch, since a world gets its game mode by
    // name.
    RegisterWorldClasses();
    NetDriver::RegisterBattleNetClasses();
    RegisterComponents();
    GetLocalDataManager().Init();  // folder = persistent data path, then the settings file
    m_pTimerManager = std::make_unique<TimerManager>();
    GetModelManager().Init();
    Util::Utils::SetShaderLookup(&ShaderMgr::Find);
    // The requester is a plain function that finds the model manager on each request, so the world
    // layer holds no pointer to it.
    World::SetDefaultModelRequester(&RequestModelFromManager);
    GetUIGLoaderManager().Init();
    GetSoundManager().Init();
    // Map sounds (bumps, broken walls) go through the one sound manager; the terrain never holds it.
    Terrain::SetSoundPlayer([](int nSoundID, bool bForceNotLoop) {
        // Looked up per sound: with no sound manager alive the effect is dropped silently.
        if (SoundManager* pSound = SoundManager::Instance()) pSound->PlayEffect(nSoundID, bForceNotLoop);
    });
    // A script's call into the game is a running call: a world it leaves is cleaned up after it.
    Platform::Lua::LuaState::SetNativeCallHooks(&GameInstance::EnterCall, &GameInstance::LeaveCall);
    BS_SET_LOG(&RTS::RTSModulePInvoke::_OnLog);
    Platform::LogViewer::SetCommandHandler(&RunLogViewerCommand);
    // Zolt is loaded first, and Dispose unloads it last, so the other two modules are not up
    // without it. Keep the two orders matched.
    Zolt_LoadModule();
    Rtsmap_LoadModule();
    Raknet_LoadModule();
}

void GameInstance::RegisterComponents() {
    Platform::RegisterEngineComponents();
    RegisterFxBehaviours();
}

void GameInstance::LeaveWorld() {
    if (!m_pWorld) return;
    // Leave runs while the world is still the current one, so code it reaches can still get it
    // from GetWorld.
    m_pWorld->Leave();
    // The move leaves m_pWorld null: GetWorld returns null from here on and a second LeaveWorld
    // does nothing.
    m_lstRetiredWorlds.push_back(std::move(m_pWorld));
    // Within Tick the count is at least 1, so a world left from its own tick stays in the list.
    // With a count of 0 it is cleaned up before this returns.
    if (RunningCalls() == 0) FinishLeftWorlds();
}

void GameInstance::FinishLeftWorlds() {
    // Guards against re-entry. If cleaning up world A makes a script leave world B, the nested
    // call returns here with B in the list, and the outer loop takes B next.
    if (m_bFinishingLeftWorlds) return;
    m_bFinishingLeftWorlds = true;
    // A world's clean-up may notify the scripts, which may switch again: take one at a time.
    while (!m_lstRetiredWorlds.empty()) {
        // Taken out of the list before Cleanup runs, since Cleanup may append another world and so
        // move the vector's elements.
        std::unique_ptr<World> pWorld = std::move(m_lstRetiredWorlds.front());
        m_lstRetiredWorlds.erase(m_lstRetiredWorlds.begin());
        // A failed clean-up is logged and the loop goes on, so the remaining worlds get their turn
        // and the flag below is reset.
        try {
            pWorld->Cleanup();
        } catch (const std::exception& e) {
            MLOG_ERROR_FMT("GameInstance: world clean-up failed {0}", e.what());
        } catch (...) {
            MLOG_ERROR("GameInstance: world clean-up failed");
        }
        pWorld.reset();
    }
    m_bFinishingLeftWorlds = false;
}

void GameInstance::Tick() {
    // Lives until the end of the function, so a world left by a timer or by its own tick is
    // cleaned up only after the managers below have ticked.
    RunningCall call;
    CalcFPS();
    const float fStep = Platform::Time::deltaTime();
    if (m_pTimerManager) m_pTimerManager->Tick(fStep);
    // Read after the timers have run: if a timer switched worlds, it is the new world that ticks
    // in this frame.
    if (m_pWorld) m_pWorld->Tick(fStep);
    // The fields are tested directly instead of going through the getters, so a tick never creates
    // a manager.
    if (m_pModelManager) {
        m_pModelManager->LoadAssetBundleByTick();
        m_pModelManager->UnLoadAssetBundleByTick();
    }
    if (m_pUIGLoaderManager) m_pUIGLoaderManager->Tick(fStep);
    if (m_pSoundManager) m_pSoundManager->Tick(fStep);
}

void GameInstance::CalcFPS() {
    const double fNow = Platform::Time::realtimeSinceStartup();
    // The first call only starts the clock. It counts no frame, because there is no earlier moment
    // to measure from.
    if (m_bFirstTime) {
        m_bFirstTime = false;
        m_fLastUpdate = fNow;
        m_nFrames = 0;
        return;
    }
    ++m_nFrames;
    const double fElapsed = fNow - m_fLastUpdate;
    // Both limits must be exceeded. At a steady 20 frames per second 0.25 s is over after 6
    // frames, but the rate is taken at the 11th: 11 / 0.55 s = 20. At higher rates the time limit
    // decides instead.
    if (fElapsed > FPS_UPDATE_INTERVAL && m_nFrames > FPS_REQUIRED_FRAMES) {
        m_nFPS = static_cast<int>(std::nearbyint(m_nFrames / fElapsed));
        m_fLastUpdate = fNow;
        m_nFrames = 0;
    }
}

void GameInstance::SwitchWorld(const WorldContext& context) {
    // Only the world type is compared: asking for a battle during a battle does nothing, even with
    // another address or map. Go through the other world type, or leave first, to get a fresh one.
    if (m_pWorld && m_pWorld->GetContext().worldType == context.worldType) return;
    GetModelManager().Cleanup(false);
    auto pNewWorld = std::make_unique<World>(context);
    if (m_pWorld) {
        // Copied before LeaveWorld, while the old world is still current and has not been told to
        // leave.
        m_pWorld->CopyWorldData(pNewWorld.get());
        // The old world's clean-up waits for the running call when there is one (a script
        // leaving from a notice returns into code that still holds its actors).
        LeaveWorld();
    }
    m_pWorld = std::move(pNewWorld);
    // Decided by the world type alone, so the tutorial gets true as well. It is set before
    // InitWorld and BeginPlay so that both see the final value.
    m_pWorld->bConnectOnPlay = context.worldType == WorldType::Battle;
    m_pWorld->InitWorld();
    // The mode must exist before play begins. Its class name travels in the URL, such as
    // "LobbyGameMode" or the result of BattleGameModeForRoom.
    m_pWorld->SetGameMode(context.URL.gameType);
    m_pWorld->BeginPlay();
}

void GameInstance::SwitchLobbyWorld(const std::string& strHost, int nPort, bool bAutoLogin, int nTipCode) {
    WorldContext ctx = DefaultWorldContext();
    ctx.worldType = WorldType::Lobby;
    ctx.netMode = NetMode::NM_SERVER;
    ctx.directBattleModel = DirectBattleType::Normal;
    // The fields are positional: host, port, mode name, map, auto login, tip code. The lobby
    // passes map 0, and the battle builders pass false and 0 for the last two.
    ctx.URL = FURL{strHost, nPort, "LobbyGameMode", 0, bAutoLogin, nTipCode};
    ctx.directBattleSettings = WorldSettingsDirectBattle{};
    SwitchWorld(ctx);
}

const char* GameInstance::BattleGameModeForRoom(int nRoomType) { return BattleGameMode::GetBattleGameModeByID(nRoomType); }

void GameInstance::SwitchBattleWorld(const std::string& strHost, int nPort, int nRoomType, int nGameMapID) {
    WorldContext ctx = DefaultWorldContext();
    ctx.worldType = WorldType::Battle;
    ctx.netMode = NetMode::NM_SERVER;
    ctx.directBattleModel = DirectBattleType::Normal;
    ctx.URL = FURL{strHost, nPort, BattleGameModeForRoom(nRoomType), nGameMapID, false, 0};
    SwitchWorld(ctx);
}

WorldContext GameInstance::InsideTestWorldContext(const std::string& strHost, int nPort, int nRoomType, int nGameMapID,
                                                  int nHeroID, int nMorvaneID, int nRobNum) {
    WorldContext ctx = DefaultWorldContext();
    // Room type and map go in twice: as numbers here, and in the URL below as mode name and map
    // id. Keep the two in step.
    ctx.directBattleSettings = WorldSettingsDirectBattle{nRoomType, nGameMapID, nHeroID, nMorvaneID, nRobNum};
    ctx.worldType = WorldType::Battle;
    ctx.netMode = NetMode::NM_SERVER;
    ctx.directBattleModel = DirectBattleType::InsideTest;
    ctx.URL = FURL{strHost, nPort, BattleGameModeForRoom(nRoomType), nGameMapID, false, 0};
    return ctx;
}

WorldContext GameInstance::NewbieGuideWorldContext(int nRoomType, int nGameMapID, int nHeroID, int nMorvaneID, int nRobNum) {
    // Starts from the test battle with an empty address and changes just net mode and battle
    // model, so a field added to that builder reaches the tutorial too.
    WorldContext ctx = InsideTestWorldContext("", 0, nRoomType, nGameMapID, nHeroID, nMorvaneID, nRobNum);
    ctx.netMode = NetMode::NM_CLIENT;
    ctx.directBattleModel = DirectBattleType::NewbieGuide;
    return ctx;
}

WorldContext GameInstance::MakeInsideTestWorldContext(const std::string& strHost, int nPort, int nRoomType, int nGameMapID,
                                                      int nHeroID, int nMorvaneID, int nRobNum) const {
    return InsideTestWorldContext(strHost, nPort, nRoomType, nGameMapID, nHeroID, nMorvaneID, nRobNum);
}

WorldContext GameInstance::MakeNewbieGuideWorldContext(int nRoomType, int nGameMapID, int nHeroID, int nMorvaneID,
                                                       int nRobNum) const {
    return NewbieGuideWorldContext(nRoomType, nGameMapID, nHeroID, nMorvaneID, nRobNum);
}

void GameInstance::SwitchGameMode(std::string_view strGameMode) {
    if (!m_pWorld) return;
    // Init has called this already, so it must stay repeatable. Calling it again makes the check
    // below valid even without Init.
    RegisterWorldClasses();
    // Checked before the world is touched, so an unknown name leaves the current mode running.
    if (!ClassRegistry<GameModeBase>::Contains(strGameMode)) {
        MLOG_ERROR_FMT("Switch GameMode, type error!! {0}", strGameMode);
        return;
    }
    m_pWorld->SetGameMode(strGameMode);
}

ModelManager& GameInstance::GetModelManager() {
    // Creating the manager does not run its Init; GameInstance::Init does that.
    if (!m_pModelManager) m_pModelManager = std::make_shared<ModelManager>();
    return *m_pModelManager;
}

UIGLoaderManager& GameInstance::GetUIGLoaderManager() {
    if (!m_pUIGLoaderManager) m_pUIGLoaderManager = std::make_shared<UIGLoaderManager>();
    return *m_pUIGLoaderManager;
}

SoundManager& GameInstance::GetSoundManager() {
    if (!m_pSoundManager) m_pSoundManager = std::make_shared<SoundManager>();
    return *m_pSoundManager;
}

LocalDataManager& GameInstance::GetLocalDataManager() {
    if (!m_pLocalDataManager) m_pLocalDataManager = std::make_unique<LocalDataManager>();
    return *m_pLocalDataManager;
}

const std::string& GameInstance::GetLanguage() {
    if (m_bInitLanguage) return m_strLanguage;
    // The stored choice wins over the system's language.
    m_strLanguage = GetLocalDataManager().GetLocalDataStr(SET_LANGUAGE);
    if (m_strLanguage.empty()) {
        m_strLanguage = SDKInterface::Instance().GetSystemLanguage();
        // An empty answer is not stored, so the next run asks the system again.
        if (!m_strLanguage.empty()) GetLocalDataManager().AddLocalData(SET_LANGUAGE, m_strLanguage);
    }
    // Held for good, even when empty: the system is asked once per run.
    m_bInitLanguage = true;
    return m_strLanguage;
}

void GameInstance::SetLanguage(const std::string& strLanguage) {
    m_strLanguage = strLanguage;
    // Marks the language as settled, so a later GetLanguage returns this choice without consulting
    // the store.
    m_bInitLanguage = true;
    GetLocalDataManager().AddLocalData(SET_LANGUAGE, strLanguage, true);
    SDKInterface::Instance().ChangeLanguage(strLanguage);
}

void GameInstance::Cleanup() {
    // A restart is asked for from inside a Lua call, which may run inside the world's tick.
    LeaveWorld();
    // The managers are cleared at once, even when the world just left still waits for its own
    // Cleanup.
    GetModelManager().Cleanup(true);
    GetUIGLoaderManager().Dispose();
    GetSoundManager().Dispose();
}

void GameInstance::Dispose() {
    // Does not go through LeaveWorld, because quitting does not wait: the worlds in the list are
    // finished below whatever RunningCalls says. The caller must therefore be outside any world's
    // code.
    if (m_pWorld) {
        m_pWorld->Leave();
        m_lstRetiredWorlds.push_back(std::move(m_pWorld));
    }
    FinishLeftWorlds();
    GetModelManager().Cleanup(true);
    // Saved after the worlds are finished, so settings written during their clean-up are included.
    GetLocalDataManager().SaveSetting();
    GetUIGLoaderManager().Dispose();
    GetSoundManager().Dispose();
    Platform::LogViewer::SetCommandHandler(nullptr);
    Rtsmap_UnLoadModule();
    Raknet_UnLoadModule();
    Zolt_Uninit();
    Zolt_UnLoadModule();
    Util::TSingleton<GameInstance>::Dispose();
    if (Installed() == this) Install(nullptr);
}

}  // namespace Engine
