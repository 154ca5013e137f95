#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/IGameInstance.h"
#include "core/WorldContext.h"
#include "util/TSingleton.h"

namespace Engine {

class World;
class TimerManager;
class LocalDataManager;
class ModelManager;
class UIGLoaderManager;
class SoundManager;

// The one long-lived game object: owns the current World and replaces it when the game moves
// between lobby and battle, runs the per-frame tick for the entry object, measures the frame
// rate, keeps the last battle latency and holds the interface language.
// Main thread only.
class GameInstance : public Util::TSingleton<GameInstance>, public IGameInstance {
public:
    static constexpr int FPS_REQUIRED_FRAMES = 10;      // frames that must be exceeded before a rate is taken
    static constexpr float FPS_UPDATE_INTERVAL = 0.25f; // real seconds that must be exceeded likewise
    static constexpr const char* SET_LANGUAGE = "CSLanguage";

    // Instance() (TSingleton) creates it on first access and runs Init once right after.
    ~GameInstance() override;

    void Init() override;
    // The factories of every component type the game reads from a model record (the engine's
    // animators, renderers and curves, the client's effect behaviours). Init runs it; anything
    // that builds models without a game instance (tests, benches) calls it too. Once per process.
    static void RegisterComponents();
    void Tick();
    // Quit: releases the world and everything else, then clears the singleton (a later
    // Instance() builds a new game instance).
    void Dispose() override;
    // Re-login: releases the world and the resources; the instance, settings store, timer
    // manager and native modules live on.
    void Cleanup();

    // -- worlds --
    void SwitchWorld(const WorldContext& context) override;
    void SwitchLobbyWorld(const std::string& strHost, int nPort, bool bAutoLogin, int nTipCode) override;
    void SwitchBattleWorld(const std::string& strHost, int nPort, int nRoomType, int nGameMapID) override;
    // The registered class name of the battle mode of a room type (100-103, else the plain mode).
    static const char* BattleGameModeForRoom(int nRoomType);
    // strGameMode: a registered GameModeBase class name.
    void SwitchGameMode(std::string_view strGameMode);
    World* GetWorld() const { return m_pWorld.get(); }
    // A fresh copy of the default context on every call.
    static WorldContext DefaultWorldContext();
    // The directly started battles of the Lua API: the in-house test battle asks the server at
    // host:port for a test battle; the tutorial runs on the device (no address).
    static WorldContext InsideTestWorldContext(const std::string& strHost, int nPort, int nRoomType, int nGameMapID,
                                               int nHeroID, int nMorvaneID, int nRobNum);
    static WorldContext NewbieGuideWorldContext(int nRoomType, int nGameMapID, int nHeroID, int nMorvaneID, int nRobNum);
    WorldContext MakeInsideTestWorldContext(const std::string& strHost, int nPort, int nRoomType, int nGameMapID, int nHeroID,
                                            int nMorvaneID, int nRobNum) const override;
    WorldContext MakeNewbieGuideWorldContext(int nRoomType, int nGameMapID, int nHeroID, int nMorvaneID, int nRobNum) const override;

    // -- managers --
    TimerManager* GetTimerManager() const override { return m_pTimerManager.get(); }  // null before Init
    LocalDataManager& GetLocalDataManager();   // made on first use, never null
    ModelManager& GetModelManager();           // made on first use, never null
    UIGLoaderManager& GetUIGLoaderManager();   // made on first use, never null
    SoundManager& GetSoundManager() override;  // made on first use, never null

    // -- frame rate, latency, language --
    int GetFPS() const override { return m_nFPS; }
    int GetPing() const override { return m_nPing; }
    void SetPing(int nPing) override { m_nPing = nPing; }  // battle heart beat, milliseconds
    const std::string& GetLanguage() override;
    void SetLanguage(const std::string& strLanguage) override;

    // -- running calls: RunningCall, EnterCall, LeaveCall and RunningCalls are the interface's --
    size_t LeftWorldCount() const { return m_lstRetiredWorlds.size(); }  // left, not yet cleaned up

    // -- tests --
    // Ends the current instance with Dispose when one lives (a fixture's tear-down).
    static void ResetForTest();

private:
    friend class Util::TSingleton<GameInstance>;
    GameInstance();

    void CalcFPS();
    // Takes the current world away: Leave at once; Cleanup now when no call runs, else once the
    // outermost running call returns.
    void LeaveWorld();
    void FinishLeftWorlds() override;  // cleans up and frees the left worlds

    std::unique_ptr<World> m_pWorld;                    // the current world, null before the first switch
    // The worlds left while a call ran, waiting for their Cleanup: a switch or a restart asked
    // from inside a world's own tick or a notice returns into that world's code. More than one
    // when the scripts switch twice within one call.
    std::vector<std::unique_ptr<World>> m_lstRetiredWorlds;
    bool m_bFinishingLeftWorlds = false;                // a clean-up's own calls must not start another
    std::unique_ptr<TimerManager> m_pTimerManager;      // game-time timers, made by Init
    std::unique_ptr<LocalDataManager> m_pLocalDataManager;  // the settings store
    std::shared_ptr<ModelManager> m_pModelManager;      // shared: its completions hold it weakly
    std::shared_ptr<UIGLoaderManager> m_pUIGLoaderManager;  // shared: its loads hold it weakly
    std::shared_ptr<SoundManager> m_pSoundManager;      // shared: its loads and the interface's sound hook hold it weakly
    int m_nFPS = 0;                // last measured frame rate, 0 until the first measurement
    int m_nPing = 0;               // milliseconds
    bool m_bFirstTime = true;      // the frame-rate measurement has not started
    int m_nFrames = 0;             // frames since the last measurement
    double m_fLastUpdate = 0;      // real seconds since start at the last measurement
    bool m_bInitLanguage = false;
    std::string m_strLanguage;
};

}  // namespace Engine
