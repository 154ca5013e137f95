#pragma once
#include <string>

#include "core/WorldContext.h"

namespace Engine {

class SoundManager;
class TimerManager;

// What the layers below the game instance ask of it: the world switches the interface asks for,
// the game-time timers, latency, frame rate and language. The game instance installs itself for
// its lifetime; they never include it. Main thread only.
class IGameInstance {
public:
    virtual ~IGameInstance() = default;

    static IGameInstance* Installed() { return s_pInstalled; }  // null while no game instance lives

    // -- worlds --
    virtual void SwitchWorld(const WorldContext& context) = 0;
    virtual void SwitchLobbyWorld(const std::string& strHost, int nPort, bool bAutoLogin, int nTipCode) = 0;
    virtual void SwitchBattleWorld(const std::string& strHost, int nPort, int nRoomType, int nGameMapID) = 0;
    // The game instance's InsideTestWorldContext and NewbieGuideWorldContext.
    virtual WorldContext MakeInsideTestWorldContext(const std::string& strHost, int nPort, int nRoomType, int nGameMapID,
                                                    int nHeroID, int nMorvaneID, int nRobNum) const = 0;
    virtual WorldContext MakeNewbieGuideWorldContext(int nRoomType, int nGameMapID, int nHeroID, int nMorvaneID,
                                                     int nRobNum) const = 0;

    // -- managers --
    virtual TimerManager* GetTimerManager() const = 0;  // null before Init
    virtual SoundManager& GetSoundManager() = 0;        // made on first use, never null

    // -- frame rate, latency, language --
    virtual int GetFPS() const = 0;
    virtual int GetPing() const = 0;
    virtual void SetPing(int nPing) = 0;  // battle heart beat, milliseconds
    virtual const std::string& GetLanguage() = 0;
    virtual void SetLanguage(const std::string& strLanguage) = 0;

    // -- running calls --
    // Held for the length of a tick, a received message's handling, a notice to the scripts or a
    // script's call into the game. A world left while one runs stops at once (it is no longer
    // current, its timers and links are dropped) but keeps its actors and channels until the
    // outermost call has returned: the code that call returns into still holds them.
    class RunningCall {
    public:
        RunningCall() { EnterCall(); }
        ~RunningCall() { LeaveCall(); }
        RunningCall(const RunningCall&) = delete;
        RunningCall& operator=(const RunningCall&) = delete;
    };
    static int RunningCalls() { return s_nRunningCalls; }
    static void EnterCall() { ++s_nRunningCalls; }
    static void LeaveCall() noexcept;  // the outermost one cleans up the worlds left meanwhile

protected:
    static void Install(IGameInstance* pInstance) { s_pInstalled = pInstance; }

private:
    virtual void FinishLeftWorlds() = 0;  // cleans up and frees the left worlds

    static inline IGameInstance* s_pInstalled = nullptr;  // main thread
    static inline int s_nRunningCalls = 0;                // depth of the running calls (main thread)
};

}  // namespace Engine
