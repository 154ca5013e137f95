#pragma once
#include <cstdint>

#include "platform/bs/RtsCallbacks.h"

namespace RTS {

class IRTSModuleInvoke;

// The plain functions the simulation library calls, forwarding to the one IRTSModuleInvoke.
// The fifteen callback addresses stay in statics for as long as the library may call them; a
// call that arrives after Dispose (no invoke) is dropped. Main thread.
class RTSModulePInvoke {
public:
    static bool Init(IRTSModuleInvoke* invoke);  // false for null
    static void Dispose();
    static IRTSModuleInvoke* iInvoke;

    static RtsFrameCallBack _frame;
    static RtsRelationCallBack _relation;
    static RtsGoalCallBack _goal;
    static RtsPauseCallBack _pause;
    static RtsFaceCallBack _face;
    static RtsPathCallBack _path;
    static RtsPauseAttackCallBack _pauseAttack;
    static RtsRemoveObjCallBack _removeObj;
    static RtsGoForwardCallBack _goForward;
    static RtsSyncDoneCallBack _syncDone;
    static RtsRemoveMaskCallBack _removeMask;
    static RtsSetSafeAreaCallBack _setSafeArea;
    static RtsSyncCallBack _sync;
    static RtsDirectSyncCallBack _directSync;
    static RtsPathDbgCallBack _pathDbg;

    // -- trampolines --
    static void OnFrame(uint32_t frameNum);
    static void OnRelation(uint32_t id, float x, float y, float z, float face, uint32_t type, float time);
    static void OnGoal(uint32_t id, float x, float y, float z, float face, uint32_t type);
    static void OnPause(uint32_t id, uint32_t type);
    static void OnFace(uint32_t id, float face);
    static bool OnPath(uint32_t id, float x, float y, float z, uint32_t type);
    static int32_t OnPauseAttack(uint32_t id, uint32_t target, uint32_t type);
    static void OnRemoveObj(uint32_t id);
    static void OnGoForward(uint32_t id, float dir, bool go);
    static void OnSyncDone();
    static void OnRemoveMask(uint32_t x, uint32_t y);
    static void OnSetSafeArea(float left, float right, float top, float bottom);
    static void OnSync(const char* msg, uint32_t size);
    static void OnDirectSync(uint32_t id, const char* msg, uint32_t size);
    static void OnPathDbg(uint32_t id, float x, float y, float z, uint32_t size, uint32_t showline, uint32_t showgrid,
                          uint32_t shownumber, uint32_t type, float grid_width);

    // The library's log hook (BS_SET_LOG): types 1 to 3 are chatter and not logged; any other
    // type is an error. Any thread: it only writes a log line.
    static void _OnLog(const char* msg, uint32_t type);
};

}  // namespace RTS
