#pragma once
#include <cstdint>
#include <string>

#include "messages/MsgPlayerHoldRequest.h"
#include "messages/MsgPlayerMoveByDirection.h"
#include "util/MulticastDelegate.h"
#include "world/IRTSModuleInvoke.h"

namespace Engine { class Controller; }
namespace NetDriver { class BattleConnection; }

namespace RTS {

// The client's side of the battle simulation, one per battle, owned by the battle game mode:
// loads the map into the simulation, steps it each frame of the match, and turns its callbacks
// into changes of the world (controller positions and facings, goal ends, removed participants,
// move and hold requests to the server) and into the frame reports that release the battle
// messages waiting for a simulation frame.
// Main thread; the subscriber lists may be changed from any thread.
class RTSModule : public IRTSModuleInvoke {
public:
    using OnPathDelegate = bool(uint32_t id, float x, float y, float z, uint32_t type);
    using OnPathDbgDelegate = void(uint32_t id, float x, float y, float z, uint32_t size, uint32_t showline, uint32_t showgrid,
                                   uint32_t shownumber, uint32_t type, float grid_width);
    using OnRemoveObjDelegate = void(uint32_t id);
    using OnFrameDelegate = void(uint32_t frameNum);

    static RTSModule* Instance();  // the current module; null when none

    RTSModule();   // becomes Instance, unless one exists ("DUPLICATED RTSModule instance!!")
    ~RTSModule() override;  // a module dropped without Dispose still lets go of Instance and the callbacks
    RTSModule(const RTSModule&) = delete;
    RTSModule& operator=(const RTSModule&) = delete;

    // -- life cycle, in the battle game mode's order --
    void Init();
    // Map, fog and callbacks into the simulation, then the frame gate. False (logged) when a
    // file is missing or unusable: nothing is hooked, and Update says once that the battle's
    // frame-stamped messages cannot be released.
    bool Start(const std::string& maskPath, const std::string& fogPath, const std::string& sdfPath);
    void Update(float elapse);  // seconds; the simulation steps in milliseconds
    void GoForward(uint32_t id, float dir, bool go);
    void SetDir(uint32_t id, float fx, float fy, bool bClearCmd);
    void End();      // unhooks the frame gate
    void Dispose();  // map and view released, callbacks and subscribers dropped

    uint32_t CurFrame() const { return _curFrame; }
    bool IsStarted() const { return m_bStarted; }

    // Subscribers are keyed by their owner; one entry per key.
    void RegisterOnFrameCallBack(const void* pKey, std::function<OnFrameDelegate> d) { OnFrameCallBack.Add(pKey, std::move(d)); }
    void UnRegisterOnFrameCallBack(const void* pKey) { OnFrameCallBack.Remove(pKey); }
    void RegisterOnPath(const void* pKey, std::function<OnPathDelegate> d) { OnPathCallBack.Add(pKey, std::move(d)); }
    void RegisterOnPathDbg(const void* pKey, std::function<OnPathDbgDelegate> d) { OnPathCallBack_Dbg.Add(pKey, std::move(d)); }
    void RegisterOnRemoveObj(const void* pKey, std::function<OnRemoveObjDelegate> d) { OnRemoveObjCallBack.Add(pKey, std::move(d)); }

    // -- the simulation's callbacks (IRTSModuleInvoke) --
    void _OnFrame(uint32_t frameNum) override;
    void _OnRelation(uint32_t id, float x, float y, float z, float face, uint32_t type, float time) override;
    void _OnGoal(uint32_t id, float x, float y, float z, float face, uint32_t type) override;
    void _OnPause(uint32_t id, uint32_t type) override;
    void _OnFace(uint32_t id, float face) override;
    bool _OnPath(uint32_t id, float x, float y, float z, uint32_t type) override;
    int32_t _OnPauseAttack(uint32_t id, uint32_t target, uint32_t type) override;
    void _OnRemoveObj(uint32_t id) override;
    void _OnGoForward(uint32_t id, float dir, bool go) override;
    void _OnSyncDone() override;
    void _OnRemoveMask(uint32_t x, uint32_t y) override;
    void _OnSetSafeArea(float left, float right, float top, float bottom) override;
    void _OnSync(const std::string& msg, uint32_t size) override;
    void _OnDirectSync(uint32_t id, const std::string& msg, uint32_t size) override;
    void _OnPathDbg(uint32_t id, float x, float y, float z, uint32_t size, uint32_t showline, uint32_t showgrid,
                    uint32_t shownumber, uint32_t type, float grid_width) override;

    Util::MulticastDelegate<OnPathDelegate> OnPathCallBack;
    Util::MulticastDelegate<OnPathDbgDelegate> OnPathCallBack_Dbg;
    Util::MulticastDelegate<OnRemoveObjDelegate> OnRemoveObjCallBack;
    Util::MulticastDelegate<OnFrameDelegate> OnFrameCallBack;

private:
    static NetDriver::BattleConnection* Battle();  // the current world's battle connection, or null
    static Engine::Controller* ChannelController(uint32_t id);  // the mover of a participant, or null
    bool StartInner(const std::string& maskPath, const std::string& fogPath, const std::string& sdfPath);

    uint32_t _curFrame = 0;                               // last frame the simulation reported
    GameMsg::ProtoBuf::MsgPlayerMoveByDirection msgMove;  // reused for every move request (10028)
    GameMsg::ProtoBuf::MsgPlayerHoldRequest msgMoveEnd;   // reused for every hold request (10029)
    bool m_bStarted = false;                              // Start got through: callbacks and frame gate hooked
    bool m_bToldNotStarted = false;                       // the not-started error was logged
    std::string m_strSafeAreaLog;                         // the safe area's log line, its room made at Start
    static constexpr size_t kSafeAreaLogRoom = 256;
};

}  // namespace RTS
