#pragma once
#include <cstdint>
#include <vector>

#include "platform/bs/RtsCallbacks.h"

namespace RtsSim { class RtsSimulation; }

// The battle simulation's entry points (map, movement, path finding, frames, fog view) over one
// process-wide RtsSimulation in the client role. The packets, the logic step and the file
// formats are in RtsProtocol.h.
//
// -- main thread --     everything but Rts_OnSyncPtr; every callback fires inside Rts_Update.
// -- network thread --  Rts_OnSyncPtr, at any time (before Rtsmap_Init and after Rtsmap_Release
//                       too: the packet is then checked and dropped).

// Loaded-flag modules: the game instance loads the battle-map module at start and unloads it
// at quit. Loading twice or unloading an unloaded module changes nothing.
void Rtsmap_LoadModule();
void Rtsmap_UnLoadModule();
bool Rtsmap_IsLoaded();

// The whole mask file (flag 0). False, with a log line through BS_SET_LOG's hook, when it is
// not a usable mask: the previous map, if any, stays.
bool Rtsmap_Init(const uint8_t* data, uint32_t size, int32_t flag);
void* Rtsmap_GetInstance();  // the map handle RtsView_Load takes; null without a map
void Rtsmap_Release();       // map, movers, queued packets and callbacks are gone
// The local intent: participant id, radians 0..2 pi, go false = stop. Sent on by the next
// Rts_Update through the go-forward callback when it changed.
void Rtsmap_GoForward(uint32_t id, float dir, bool go);
void Rtsmap_SetDir(uint32_t id, float fx, float fy, bool bClearCmd);
// The map's size in cells; false (both 0) without a map.
bool Rtsmap_GetWorldSize(int32_t* pWidth, int32_t* pHeight);

// The whole fog file for the map handle (flag 0); false (logged) for another handle or bytes
// that are not a fog file.
bool RtsView_Load(void* map, const uint8_t* data, uint32_t size, int32_t flag);
void RtsView_Release();
void RtsView_InitBaseCallBack(RtsFrameCallBack frame, RtsRelationCallBack relation, RtsGoalCallBack goal,
                              RtsPauseCallBack pause, RtsFaceCallBack face, RtsPathCallBack path,
                              RtsPauseAttackCallBack pauseAttack);
void RtsView_InitExtendCallBack(RtsRemoveObjCallBack removeObj, RtsGoForwardCallBack goForward, RtsSyncDoneCallBack syncDone,
                                RtsRemoveMaskCallBack removeMask, RtsSetSafeAreaCallBack setSafeArea);
void RtsView_InitDebugCallBack(RtsSyncCallBack sync, RtsDirectSyncCallBack directSync, RtsPathDbgCallBack pathDbg);

// One raw simulation packet (ids 10030-10099), length bytes at address including the 4-byte
// battle header. Called on the reliable-UDP thread; the memory is valid only during the call,
// so it is copied (after its header is checked) and applied by the next Rts_Update.
void Rts_OnSyncPtr(const uint8_t* address, uint32_t length);
// Resets the simulation's state (movers, frames, intents, queued packets); the map stays.
// Called each time a battle link is established.
void Rts_Reset();
// Steps the simulation by the frame time in milliseconds and makes its callbacks.
void Rts_Update(float ms);

// -- the rest of the plug-in's surface --
// Declared so that the client's side of the library is complete; the client calls none of them,
// and this headless simulation does not define them (a call would not link).
bool Rtsmap_GetWorldPos(uint32_t id, float* pX, float* pY, float* pZ);  // a mover's position, server axes
bool Rtsmap_CalcClosestTargetPos(uint32_t id, float targetX, float targetY, float* pX, float* pY);  // nearest reachable point
float Rtsmap_GetHeight(float x, float y);
void Rts_OnSync(const uint8_t* data, uint32_t size);  // Rts_OnSyncPtr's copying twin
void Rts_EnableDebug(bool bEnable);
void RtsView_InitCamp(uint32_t id, uint32_t camp);
void RtsView_SetActiveCamp(uint32_t camp);
bool RtsView_IsVisible(uint32_t id);
bool RtsView_IsMapPosVisible(float x, float y);
bool RtsView_GetBound(float* pLeft, float* pRight, float* pTop, float* pBottom);
void RtsView_OpenAllVisible(bool bOpen);
void RtsView_NotifyMoverPathByID(uint32_t id);
void RtsView_SetFogTexture(void* pTexture, int32_t width, int32_t height);  // the texture the fog is drawn into
void* RtsView_GetRenderEventFunc();  // the render thread's entry for drawing it

// -- inspection --
// The process-wide simulation (main thread).
RtsSim::RtsSimulation& Rts_Simulation();
// What the entries were handed, for tests of their callers (any thread).
struct RtsRecord {
    std::vector<std::vector<uint8_t>> packets;  // every packet handed to Rts_OnSyncPtr since the last clear, in arrival order
    int nResetCount = 0;                        // Rts_Reset calls since the last clear
};
RtsRecord Rts_TakeRecord();  // returns what was recorded and clears it
// Packets are recorded only while this is on (off at start): a copy of every packet is a test's
// need, and the program would pay an allocation per packet for it. Resets are always counted.
void Rts_RecordPackets(bool bOn);
