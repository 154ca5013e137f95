#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/TimerManager.h"
#include "world/GameMode.h"
#include "world/RoomType.h"

namespace Engine {
class Controller;
class PlayerPawn;
}  // namespace Engine
namespace RTS { class RTSModule; }

// The game mode of every battle world: finds the map's files, owns the bridge to the battle
// simulation and steps it while the match is in progress, runs the battle link's heart beat in
// an online battle, tells the interface when the match starts and ends, and keeps the local
// player's camp and the match clock. The battle server starts the match (StartMatch from its
// start message); the mode never starts it by itself. The room types derive from it.
// Main thread only.
//
// Match clock: every time here is in milliseconds. GameTime (the match length, 20011) and
// BattleTime (the time already played, 20010) come from the server in milliseconds and are
// stored as they come; the begin time is a reading of MatchClockMs, so the one subtraction in
// GetLeftTime never mixes units.
class BattleGameMode : public Engine::GameMode {
public:
    BattleGameMode();
    ~BattleGameMode() override;

    // The registered class name of the mode of a room type: 100 to 103 their own, any other
    // value the plain battle mode.
    static const char* GetBattleGameModeByID(int id);
    // Milliseconds of the unscaled real-time clock: steady, runs on while the game is paused.
    static int64_t MatchClockMs();

    // -- life cycle --
    void InitGame() override;   // map files resolved, simulation bridge made
    void StartPlay() override;  // WaitingToStart, then the map into the simulation
    void Tick(float fDeltaSeconds) override;  // steps the simulation only while InProgress
    void Dispose() override;    // bridge released; a pending end-of-match timer is dropped

    void HandleMatchIsWaitingToStart() override;
    void HandleMatchHasStarted() override;
    void HandleMatchHasEnded() override;
    void HandleMatchLeavingMap() override {}
    void HandleMatchAborted() override {}
    bool ReadyToStartMatch() override { return false; }
    BattleGameMode* AsBattleGameMode() override { return this; }

    // -- virtual, after GameMode's --
    virtual int GetRoomType() const { return static_cast<int>(RoomType::NONE); }
    virtual bool IsObserveTarget(Engine::Controller* /*ctrl*/) { return false; }
    // Every player pawn's death and revival (the pawns call them).
    virtual void OnPlayerPawnDead(Engine::PlayerPawn* /*pawn*/, float /*timeLeft*/) {}
    virtual void OnPlayerPawnAlive(Engine::PlayerPawn* /*pawn*/) {}
    // The server's match end: the result, win and lose animations, and EndMatch 0.5 s later.
    virtual void OnPVPMatchEnd(uint32_t WinCamp, uint32_t InsEndCode);

    // -- match clock (milliseconds) --
    void SetMathBeginTime(int nPassTime);  // the match began nPassTime ms before now
    void SetMathTotalTime(int nTime) { totalTime = nTime; }
    int GetLeftTime() const;               // whole seconds left, never below 0

    RTS::RTSModule* RTSModule() const { return m_pRTSModule.get(); }
    const std::string& MaskPath() const { return maskPath; }
    const std::string& FogPath() const { return fogPath; }
    const std::string& SdfPath() const { return sdfPath; }

    int heroCamp = 0;        // the local player's absolute camp; set by the server's hero message
    int64_t beginTime = 0;   // MatchClockMs at which the match began
    int totalTime = 0;       // match length, milliseconds

private:
    std::unique_ptr<RTS::RTSModule> m_pRTSModule;  // made by InitGame, released by Dispose
    std::string maskPath;  // empty when the file is missing
    std::string fogPath;
    std::string sdfPath;
    Engine::TimerOwner m_timerOwner;  // the end-of-match timers die with the mode
};
