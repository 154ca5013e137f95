/*
 * Runs a battle from map lookup to the end of the match. InitGame resolves the map files and makes
 * the simulation bridge, StartPlay hands the files over, and Tick steps the bridge while the match
 * is in progress. The match state hooks drive the heart beat, the interface notices and the
 * closing of the link. OnPVPMatchEnd shows the result first and leaves the state change to a
 * delayed EndMatch, which leads to HandleMatchHasEnded.
 */
#include "world/BattleGameMode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory_resource>
#include <vector>

#include "actors/Pawn.h"
#include "actors/PlayerController.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigMapOverview.h"
#include "util/ConstDefine.h"
#include "util/EngineLogger.h"
#include "core/IGameInstance.h"
#include "net/BattleConnection.h"
#include "net/HeartBeatBase.h"
#include "net/NetSystem.h"
#include "platform/engine/Time.h"
#include "resources/VersionManager.h"
#include "core/Notices.h"
#include "util/Formatter.h"
#include "world/RTSModule.h"
#include "world/World.h"

namespace {

constexpr size_t kEndRosterRoom = 32;  // controllers copied at a match's end without the heap

// Null when the world, its net system or the battle connection is absent; callers test for it.
NetDriver::BattleConnection* BattleOf(Engine::World* pWorld) {
    NetDriver::NetSystem* pNet = pWorld ? pWorld->GetNetSystem() : nullptr;
    return pNet ? pNet->GetBattleConnection() : nullptr;
}

bool IsServerNetMode(Engine::World* pWorld) { return pWorld != nullptr && pWorld->GetNetMode() == Engine::NetMode::NM_SERVER; }

// The full path of a map file in the update folder, or empty (logged with szWhat) when it is not there.
std::string ResolveMapFile(const std::string& strName, const char* szWhat, bool bWithName) {
    std::string strPath;
    if (Engine::VersionManager::Instance().IsResFileExist(strName, strPath, false)) return strPath;
    if (bWithName) {
        MLOG_ERROR(std::string(szWhat) + strName + " " + strPath);
    } else {
        MLOG_ERROR(std::string(szWhat) + strPath);
    }
    return std::string();
}

}  // namespace

BattleGameMode::BattleGameMode() = default;

// A mode dropped without Dispose still releases the simulation's map and callbacks.
BattleGameMode::~BattleGameMode() {
    if (m_pRTSModule) m_pRTSModule->Dispose();
}

const char* BattleGameMode::GetBattleGameModeByID(int id) {
    switch (static_cast<RoomType>(id)) {
        case RoomType::BOUNTY_HUNTER: return "BattleBountyHunterGameMode";
        case RoomType::GEM_COLLECT: return "BattleGemCollectGameMode";
        case RoomType::SINGLE_CHAMPION: return "BattleSingleChampionGameMode";
        case RoomType::DOUBLE_CHAMPION: return "BattleDoubleChampionGameMode";
        default: return "BattleGameMode";
    }
}

int64_t BattleGameMode::MatchClockMs() {
    return static_cast<int64_t>(std::floor(Platform::Time::realtimeSinceStartup() * 1000.0));
}

void BattleGameMode::InitGame() {
    GameMode::InitGame();
    // Cleared first, so that a second InitGame whose map has no config row does not keep the
    // previous map's files.
    maskPath.clear();
    fogPath.clear();
    sdfPath.clear();
    Engine::World* pWorld = GetWorld();
    const int nMapID = pWorld ? pWorld->GetContext().URL.gameMapID : 0;
    auto pTable = Engine::ConfigDataGroup<Config::ConfigMapOverviewUnit>::Instance();
    auto pRow = pTable ? pTable->Get(nMapID) : nullptr;
    if (pRow) {
        maskPath = ResolveMapFile(Util::Format("mapmask/{0}.mask", pRow->Mask), "mapmask file not exist!!! ", true);
        fogPath = ResolveMapFile("mapmask/common.fog", "mapfog file not exist!!! ", false);
        sdfPath = ResolveMapFile(Util::Format("mapmask/{0}.sdf", pRow->Mask), "sdf file not exist!!! ", true);
    } else {
        MLOG_ERROR(Util::Format("mapconfig not exist!!! {0}", nMapID));
    }
    if (m_pRTSModule) m_pRTSModule->Dispose();  // InitGame again: the old bridge lets go first
    m_pRTSModule = std::make_unique<RTS::RTSModule>();
    m_pRTSModule->Init();
}

void BattleGameMode::StartPlay() {
    // The base call moves the state to WaitingToStart and runs that hook, so the heart beat is
    // initialised before the simulation gets its map. A path may be empty here.
    GameMode::StartPlay();
    if (m_pRTSModule) m_pRTSModule->Start(maskPath, fogPath, sdfPath);
}

void BattleGameMode::Tick(float fDeltaSeconds) {
    GameMode::Tick(fDeltaSeconds);
    if (IsMatchInProgress() && m_pRTSModule) m_pRTSModule->Update(fDeltaSeconds);
}

void BattleGameMode::Dispose() {
    // The pending EndMatch is bound to a plain pointer to this mode, so it is revoked before
    // anything is released.
    m_timerOwner.Revoke();
    if (m_pRTSModule) {
        m_pRTSModule->Dispose();
        m_pRTSModule.reset();
    }
    GameMode::Dispose();
}

void BattleGameMode::HandleMatchIsWaitingToStart() {
    Engine::World* pWorld = GetWorld();
    if (!IsServerNetMode(pWorld)) return;
    NetDriver::BattleConnection* pConn = BattleOf(pWorld);
    if (pConn != nullptr && pConn->HeartBeat() != nullptr) pConn->HeartBeat()->Init(1, 1);
}

void BattleGameMode::HandleMatchHasStarted() {
    Engine::World* pWorld = GetWorld();
    if (IsServerNetMode(pWorld)) {
        NetDriver::BattleConnection* pConn = BattleOf(pWorld);
        if (pConn != nullptr && pConn->HeartBeat() != nullptr) pConn->HeartBeat()->Start();
    }
    // The time left is read once, here. The match length and begin time must be set before
    // StartMatch, or the notice carries a wrong value; with both still 0 it says 0.
    Engine::Notices().MatchStart(GetLeftTime());
}

void BattleGameMode::HandleMatchHasEnded() {
    // The simulation stops before the interface hears of the end, and the link is closed last, in
    // whatever net mode the world has.
    if (m_pRTSModule) m_pRTSModule->End();
    Engine::Notices().MatchEnd();
    if (NetDriver::BattleConnection* pConn = BattleOf(GetWorld())) pConn->ActiveClose();
}

// The state stays InProgress until EndMatch runs, so Tick goes on stepping the simulation during
// the half second in which the animations play.
void BattleGameMode::OnPVPMatchEnd(uint32_t WinCamp, uint32_t InsEndCode) {
    // Both sides are widened because one is signed and the other is not: a heroCamp of -1 must not
    // equal a WinCamp of 4294967295.
    Engine::Notices().BattleResult(static_cast<int64_t>(heroCamp) == static_cast<int64_t>(WinCamp), InsEndCode);
    Engine::World* pWorld = GetWorld();
    if (GetRoomType() != static_cast<int>(RoomType::SINGLE_CHAMPION) && pWorld != nullptr && pWorld->AllPlayerController()) {
        // A copy: a trigger may reach animation code that changes the lists. A battle's roster
        // fits the room on the stack; a larger one takes the heap for the rest.
        const std::vector<Engine::PlayerController*>& lstAll = *pWorld->AllPlayerController();
        std::array<std::byte, kEndRosterRoom * sizeof(Engine::PlayerController*)> room;
        // The arena hands out the stack room first. Room, arena and list are declared in this
        // order so that the list is destroyed before the memory it lives in.
        std::pmr::monotonic_buffer_resource arena(room.data(), room.size());
        const std::pmr::vector<Engine::PlayerController*> lstControllers(lstAll.begin(), lstAll.end(), &arena);
        for (Engine::PlayerController* pController : lstControllers) {
            Engine::Pawn* pPawn = pController->GetPawn();
            if (pPawn == nullptr || pPawn->IsDead()) continue;
            const std::string strTrigger(pController->GetCamp() == WinCamp ? Engine::ConstDefine::TRIGGER_WIN
                                                                            : Engine::ConstDefine::TRIGGER_LOSE);
            pPawn->AnimatorTrigger(strTrigger, strTrigger);
        }
    }
    Engine::TimerManager* pTimers = Engine::IGameInstance::Installed() ? Engine::IGameInstance::Installed()->GetTimerManager() : nullptr;
    if (pTimers == nullptr) {
        MLOG_ERROR("BattleGameMode: no timer manager, the match ends at once");
        // Without a timer the match must still leave InProgress, or the simulation would keep
        // running and the link would stay open.
        EndMatch();
        return;
    }
    // If the server's end arrives twice, two timers are set; the second EndMatch finds the state
    // no longer InProgress and does nothing.
    pTimers->SetTimer(0.5f, Engine::Act<>::Bind(static_cast<Engine::GameMode*>(this), &Engine::GameMode::EndMatch), m_timerOwner.Token());
}

// With the clock at 100000 and 20000 ms already played, the match began at 80000.
void BattleGameMode::SetMathBeginTime(int nPassTime) { beginTime = MatchClockMs() - nPassTime; }

int BattleGameMode::GetLeftTime() const {
    // A begin time ahead of the clock counts as nothing played. For a begin of 80000, a clock of
    // 100500 and a length of 180000, 20500 ms have passed and 159500 are left, which gives 159
    // whole seconds.
    const int64_t nPassed = std::max<int64_t>(0, MatchClockMs() - beginTime);
    const int64_t nLeft = (static_cast<int64_t>(totalTime) - nPassed) / 1000;
    return static_cast<int>(std::max<int64_t>(0, nLeft));
}
