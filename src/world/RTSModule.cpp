#include "world/RTSModule.h"

#include "core/RunReport.h"

#include <cmath>
#include <optional>
#include <vector>

#include "actors/Controller.h"
#include "actors/Player.h"
#include "platform/engine/Debug.h"
#include "util/EngineLogger.h"
#include "net/BattleConnection.h"
#include "net/IBattleFrames.h"
#include "net/NetSystem.h"
#include "net/Socket.h"
#include "platform/bs/RtsPlugins.h"
#include "resources/ZoltPlugin.h"
#include "util/Converter.h"
#include "world/RTSModulePInvoke.h"
#include "world/RTSPlugins.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace RTS {

namespace {
RTSModule* g_pInstance = nullptr;

// The whole file through the file-system module; nullopt after logging the two failure forms.
std::optional<std::vector<uint8_t>> ReadMapFile(const std::string& strPath, const char* szWhat) {
    if (Engine::ZoltPlugin::Zolt_Exist(strPath) != 0) {
        MLOG_ERROR_FMT("CheckFile Cannot find {0} file {1}", std::string(szWhat), strPath);
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> bytes = Engine::ZoltPlugin::LoadBytesFromFile(strPath);
    if (!bytes) {
        MLOG_ERROR_FMT("Cannot find {0} file {1}", std::string(szWhat), strPath);
        return std::nullopt;
    }
    return bytes;
}
}  // namespace

RTSModule* RTSModule::Instance() { return g_pInstance; }

RTSModule::RTSModule() {
    if (g_pInstance != nullptr) {
        MLOG_ERROR("DUPLICATED RTSModule instance!!");
        return;
    }
    g_pInstance = this;
}

RTSModule::~RTSModule() {
    if (RTSModulePInvoke::iInvoke == this) RTSModulePInvoke::Dispose();
    if (g_pInstance == this) g_pInstance = nullptr;
}

void RTSModule::Init() { RTSPlugins::Init = true; }

bool RTSModule::Start(const std::string& maskPath, const std::string& fogPath, const std::string& sdfPath) {
    m_strSafeAreaLog.reserve(kSafeAreaLogRoom);
    m_bStarted = StartInner(maskPath, fogPath, sdfPath);
    return m_bStarted;
}

bool RTSModule::StartInner(const std::string& maskPath, const std::string& fogPath, const std::string& sdfPath) {
    RTSModulePInvoke::Init(this);
    std::optional<std::vector<uint8_t>> mask = ReadMapFile(maskPath, "mask");
    if (!mask) return false;
    Engine::World* pWorld = Engine::World::Instance();
    Engine::Terrain* pTerrain = pWorld != nullptr ? pWorld->GetTerrain() : nullptr;
    // The terrain refuses a file it cannot trust and keeps its old grid; the simulation must
    // then not walk a map the terrain does not show.
    if (pTerrain != nullptr && !pTerrain->LoadMask(*mask)) {
        MLOG_ERROR_FMT("Cannot load mask file {0}", maskPath);
        return false;
    }
    // A mask the simulation cannot read stops the battle here: a map half loaded would walk
    // movers through walls the terrain shows.
    if (!Rtsmap_Init(mask->data(), static_cast<uint32_t>(mask->size()), 0)) {
        MLOG_ERROR_FMT("Cannot load mask file {0}", maskPath);
        return false;
    }
    // As a loading screen would: the battle's smog is made before its first frames, not when
    // the safe area is drawn in.
    if (pTerrain != nullptr) pTerrain->PreloadSmog();
    if (pWorld != nullptr && pWorld->GetNetMode() == Engine::NetMode::NM_CLIENT) {
        // Only the tutorial walks on the distance field; without one it goes on.
        std::optional<std::vector<uint8_t>> sdf = ReadMapFile(sdfPath, "sdf");
        if (sdf && pTerrain != nullptr) pTerrain->LoadSDF(*sdf);
    }
    std::optional<std::vector<uint8_t>> fog = ReadMapFile(fogPath, "fog");
    if (!fog) return false;
    if (!RtsView_Load(Rtsmap_GetInstance(), fog->data(), static_cast<uint32_t>(fog->size()), 0)) {
        MLOG_ERROR_FMT("Cannot load fog file {0}", fogPath);
        return false;
    }
    RtsView_InitBaseCallBack(RTSModulePInvoke::_frame, RTSModulePInvoke::_relation, RTSModulePInvoke::_goal, RTSModulePInvoke::_pause,
                             RTSModulePInvoke::_face, RTSModulePInvoke::_path, RTSModulePInvoke::_pauseAttack);
    RtsView_InitExtendCallBack(RTSModulePInvoke::_removeObj, RTSModulePInvoke::_goForward, RTSModulePInvoke::_syncDone,
                               RTSModulePInvoke::_removeMask, RTSModulePInvoke::_setSafeArea);
    RtsView_InitDebugCallBack(RTSModulePInvoke::_sync, RTSModulePInvoke::_directSync, RTSModulePInvoke::_pathDbg);
    // The frame gate is looked up at every frame rather than held: the battle connection (and
    // its handler) may go with its world before this module is disposed.
    OnFrameCallBack.Add(this, [](uint32_t frameNum) {
        if (NetDriver::BattleConnection* pConn = Battle()) {
            if (NetDriver::IBattleFrames* pFrames = pConn->BattleFrames()) pFrames->OnFrame(frameNum);
        }
    });
    return true;
}

void RTSModule::Update(float elapse) {
    if (!m_bStarted) {
        // Without the simulation no frame comes, and every frame-stamped message would wait
        // for ever: say so once rather than let the battle stall in silence.
        if (!m_bToldNotStarted) {
            m_bToldNotStarted = true;
            MLOG_ERROR("RTSModule not started: the battle's frame-stamped messages cannot be released");
        }
        return;
    }
    Rts_Update(elapse * 1000.0f);
}

void RTSModule::GoForward(uint32_t id, float dir, bool go) { Rtsmap_GoForward(id, dir, go); }

void RTSModule::SetDir(uint32_t id, float fx, float fy, bool bClearCmd) { Rtsmap_SetDir(id, fx, fy, bClearCmd); }

void RTSModule::End() { OnFrameCallBack.Remove(this); }

void RTSModule::Dispose() {
    RTSPlugins::Init = false;
    if (RTSModulePInvoke::iInvoke == this) RTSModulePInvoke::Dispose();
    Rtsmap_Release();
    RtsView_Release();
    OnPathCallBack.Clear();
    OnPathCallBack_Dbg.Clear();
    OnRemoveObjCallBack.Clear();
    OnFrameCallBack.Clear();
    m_bStarted = false;
    if (g_pInstance == this) g_pInstance = nullptr;
}

NetDriver::BattleConnection* RTSModule::Battle() {
    Engine::World* pWorld = Engine::World::Instance();
    NetDriver::NetSystem* pNet = pWorld ? pWorld->GetNetSystem() : nullptr;
    return pNet ? pNet->GetBattleConnection() : nullptr;
}

// Players and server-driven participants (GameAI is a Player) with a controller; any other
// channel, or one whose controller is gone, is no mover of ours.
Engine::Controller* RTSModule::ChannelController(uint32_t id) {
    NetDriver::BattleConnection* pConn = Battle();
    auto* pPlayer = pConn ? dynamic_cast<Engine::Player*>(pConn->GetActorChannel(id)) : nullptr;
    return pPlayer ? pPlayer->GetControllerBase() : nullptr;
}

// -- callbacks --

void RTSModule::_OnFrame(uint32_t frameNum) {
    _curFrame = frameNum;
    for (const auto& e : *OnFrameCallBack.Snapshot()) e.fn(frameNum);
}

void RTSModule::_OnRelation(uint32_t id, float x, float y, float z, float face, uint32_t /*type*/, float /*time*/) {
    if (Engine::Controller* pController = ChannelController(id))
        pController->SetTransform(Util::Converter::Vector3FromServer(x, y, z), Util::Converter::QuatFromServer(face));
}

void RTSModule::_OnGoal(uint32_t id, float x, float y, float z, float face, uint32_t type) {
    Engine::Controller* pController = ChannelController(id);
    if (pController == nullptr) return;
    pController->SetTransform(Util::Converter::Vector3FromServer(x, y, z), Util::Converter::QuatFromServer(face));
    pController->SetGoalEnd(type);
}

// The simulation reports a mover that left the battle with these three before removing it; the
// client has nothing to stop for them (the removal takes the participant), so they are counted.
void RTSModule::_OnPause(uint32_t, uint32_t) { Engine::RunReport::Instance().Count("simulation pause"); }

void RTSModule::_OnFace(uint32_t id, float face) {
    if (Engine::Controller* pController = ChannelController(id)) pController->SetRotation(Util::Converter::QuatFromServer(face));
}

bool RTSModule::_OnPath(uint32_t id, float x, float y, float z, uint32_t type) {
    Engine::RunReport::Instance().Count("simulation path");
    bool bAnswer = false;  // the last subscriber answers, as a multicast call does
    for (const auto& e : *OnPathCallBack.Snapshot()) bAnswer = e.fn(id, x, y, z, type);
    return bAnswer;
}

int32_t RTSModule::_OnPauseAttack(uint32_t, uint32_t, uint32_t) {
    Engine::RunReport::Instance().Count("simulation pause attack");
    return 0;
}

void RTSModule::_OnRemoveObj(uint32_t id) {
    NetDriver::BattleConnection* pConn = Battle();
    if (pConn == nullptr) return;
    pConn->RemoveActorChannel(id);
    Engine::RunReport::Instance().Count("simulation remove object");
    for (const auto& e : *OnRemoveObjCallBack.Snapshot()) e.fn(id);
}

void RTSModule::_OnGoForward(uint32_t id, float dir, bool go) {
    NetDriver::BattleConnection* pConn = Battle();
    // During a reconnect the request would only fail and start yet another reconnect.
    if (pConn == nullptr || pConn->socket() == nullptr || !pConn->socket()->Isconnected()) return;
    if (go) {
        msgMove.User = id;
        msgMove.Dir = dir;
        pConn->SendMessage(10028, msgMove);
    } else {
        msgMoveEnd.IdUser = id;
        msgMoveEnd.Action = GameMsg::ProtoBuf::MsgPlayerHoldRequest::ACTION_MOVE_TO_HOLD;
        pConn->SendMessage(10029, msgMoveEnd);
    }
}

void RTSModule::_OnSyncDone() {}

void RTSModule::_OnRemoveMask(uint32_t x, uint32_t y) {
    if (Battle() == nullptr) return;
    // Both bounds: a column past the width would otherwise land in the next column's cells.
    int32_t nWidth = 0, nHeight = 0;
    if (!Rtsmap_GetWorldSize(&nWidth, &nHeight) || x >= static_cast<uint32_t>(nWidth) || y >= static_cast<uint32_t>(nHeight)) {
        MLOG_ERROR_FMT("RemoveMask outside the map ({0}, {1}) dropped", x, y);
        return;
    }
    if (Engine::Terrain* pTerrain = Engine::World::Instance() ? Engine::World::Instance()->GetTerrain() : nullptr) pTerrain->RemoveMask(x, y);
}

void RTSModule::_OnSetSafeArea(float left, float right, float top, float bottom) {
    if (Battle() == nullptr) return;
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) {
        MLOG_ERROR("SetSafeArea with a bound that is not a number dropped");
        return;
    }
    if (Engine::Terrain* pTerrain = Engine::World::Instance() ? Engine::World::Instance()->GetTerrain() : nullptr) {
        // The bounds beside the map's own: where the smog starts is the fight's state, and a
        // server that draws it wrongly shows here first.
        const Platform::Vector2 lb = pTerrain->LeftBottom(), rt = pTerrain->RightTop();
        Util::FormatInto(m_strSafeAreaLog, "RTSModule: safe area left {0} right {1} top {2} bottom {3} on the map from {4},{5} to {6},{7}",
                         left, right, top, bottom, lb.x, lb.y, rt.x, rt.y);
        Platform::Debug::Log(m_strSafeAreaLog);
        pTerrain->CreateMapEffectWithSmog(left, right, top, bottom);
    }
}

void RTSModule::_OnSync(const std::string&, uint32_t) {}

void RTSModule::_OnDirectSync(uint32_t, const std::string&, uint32_t) {}

void RTSModule::_OnPathDbg(uint32_t id, float x, float y, float z, uint32_t size, uint32_t showline, uint32_t showgrid,
                           uint32_t shownumber, uint32_t type, float grid_width) {
    for (const auto& e : *OnPathCallBack_Dbg.Snapshot()) e.fn(id, x, y, z, size, showline, showgrid, shownumber, type, grid_width);
}

}  // namespace RTS
