#pragma once
#include <cstdint>

// The simulation's callbacks, as the client registers them (plain functions: the library keeps
// the addresses). Positions in the server frame (z up, 0 here), facings in radians. Every one
// is called only from within Rts_Update, on its caller's thread.
using RtsFrameCallBack = void (*)(uint32_t frameNum);
using RtsRelationCallBack = void (*)(uint32_t id, float x, float y, float z, float face, uint32_t type, float time);
using RtsGoalCallBack = void (*)(uint32_t id, float x, float y, float z, float face, uint32_t type);
using RtsPauseCallBack = void (*)(uint32_t id, uint32_t type);
using RtsFaceCallBack = void (*)(uint32_t id, float face);
using RtsPathCallBack = bool (*)(uint32_t id, float x, float y, float z, uint32_t type);
using RtsPauseAttackCallBack = int32_t (*)(uint32_t id, uint32_t target, uint32_t type);
using RtsRemoveObjCallBack = void (*)(uint32_t id);
using RtsGoForwardCallBack = void (*)(uint32_t id, float dir, bool go);
using RtsSyncDoneCallBack = void (*)();
using RtsRemoveMaskCallBack = void (*)(uint32_t x, uint32_t y);
using RtsSetSafeAreaCallBack = void (*)(float left, float right, float top, float bottom);
using RtsSyncCallBack = void (*)(const char* msg, uint32_t size);
using RtsDirectSyncCallBack = void (*)(uint32_t id, const char* msg, uint32_t size);
using RtsPathDbgCallBack = void (*)(uint32_t id, float x, float y, float z, uint32_t size, uint32_t showline,
                                    uint32_t showgrid, uint32_t shownumber, uint32_t type, float grid_width);

struct RtsCallbacks {
    // base
    RtsFrameCallBack frame = nullptr;
    RtsRelationCallBack relation = nullptr;
    RtsGoalCallBack goal = nullptr;
    RtsPauseCallBack pause = nullptr;
    RtsFaceCallBack face = nullptr;
    RtsPathCallBack path = nullptr;
    RtsPauseAttackCallBack pauseAttack = nullptr;
    // extend
    RtsRemoveObjCallBack removeObj = nullptr;
    RtsGoForwardCallBack goForward = nullptr;
    RtsSyncDoneCallBack syncDone = nullptr;
    RtsRemoveMaskCallBack removeMask = nullptr;
    RtsSetSafeAreaCallBack setSafeArea = nullptr;
    // debug
    RtsSyncCallBack sync = nullptr;
    RtsDirectSyncCallBack directSync = nullptr;
    RtsPathDbgCallBack pathDbg = nullptr;
};
