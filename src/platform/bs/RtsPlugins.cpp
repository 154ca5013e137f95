/*
 * Gives the client plain functions over one client-role simulation, created on the first call that
 * needs it. Most entries forward straight to that object; callbacks are packed by group into an
 * RtsCallbacks and handed over. Packets arrive through Rts_OnSyncPtr, which may copy them into a
 * separate record before the simulation queues them, and Rts_Update later applies them. The record
 * has its own mutex and the two flags are atomic, so they can be used from different threads.
 */
#include "platform/bs/RtsPlugins.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/bs/BSLog.h"
#include "platform/bs/RtsSimulation.h"

namespace {

// Tracks the module calls alone: Rtsmap_Init neither reads nor sets it, so it says nothing about
// whether a map is present.
std::atomic<bool> g_bMapLoaded{false};
std::atomic<bool> g_bRecordPackets{false};

struct Recorder {
    std::mutex mutex;  // the transport thread writes, the main thread reads
    RtsRecord record;
};

Recorder& TheRecorder() {
    static Recorder* s_pRecorder = new Recorder();  // outlives any transport thread at exit
    return *s_pRecorder;
}

// A packet storm must not grow the record without bound before anyone takes it.
constexpr size_t kMaxRecordedPackets = 4096;

RtsSim::RtsSimulation& TheSim() {
    // Never destroyed: the transport thread may still hand a packet in while the process exits.
    static RtsSim::RtsSimulation* s_pSim = new RtsSim::RtsSimulation(RtsSim::RtsSimulation::Role::Client);
    return *s_pSim;
}

}  // namespace

void Rtsmap_LoadModule() { g_bMapLoaded.store(true); }
void Rtsmap_UnLoadModule() { g_bMapLoaded.store(false); }
bool Rtsmap_IsLoaded() { return g_bMapLoaded.load(); }

bool Rtsmap_Init(const uint8_t* data, uint32_t size, int32_t /*flag*/) { return TheSim().LoadMap(data, size); }
// The handle is the address of the one simulation, so it is the same for whichever map is loaded.
void* Rtsmap_GetInstance() { return TheSim().HasMap() ? &TheSim() : nullptr; }
void Rtsmap_Release() { TheSim().Release(); }
void Rtsmap_GoForward(uint32_t id, float dir, bool go) { TheSim().GoForward(id, dir, go); }
void Rtsmap_SetDir(uint32_t id, float fx, float fy, bool bClearCmd) { TheSim().SetDir(id, fx, fy, bClearCmd); }

bool Rtsmap_GetWorldSize(int32_t* pWidth, int32_t* pHeight) {
    const RtsSim::RtsSimulation& sim = TheSim();
    const int32_t w = sim.HasMap() ? sim.Grid().Width() : 0, h = sim.HasMap() ? sim.Grid().Height() : 0;
    if (pWidth) *pWidth = w;
    if (pHeight) *pHeight = h;
    return sim.HasMap();
}

bool RtsView_Load(void* map, const uint8_t* data, uint32_t size, int32_t /*flag*/) {
    // The null test comes first because Rtsmap_GetInstance also returns null without a map, and
    // two nulls would compare equal.
    if (map == nullptr || map != Rtsmap_GetInstance()) {
        BS_Log(4, "RtsView_Load: not the handle of the loaded map");
        return false;
    }
    return TheSim().LoadView(data, size);
}
void RtsView_Release() { TheSim().ReleaseView(); }

void RtsView_InitBaseCallBack(RtsFrameCallBack frame, RtsRelationCallBack relation, RtsGoalCallBack goal, RtsPauseCallBack pause,
                              RtsFaceCallBack face, RtsPathCallBack path, RtsPauseAttackCallBack pauseAttack) {
    // Only this group's fields are filled in; SetBaseCallbacks copies just these, so callbacks
    // registered by the other two functions stay.
    RtsCallbacks cb;
    cb.frame = frame;
    cb.relation = relation;
    cb.goal = goal;
    cb.pause = pause;
    cb.face = face;
    cb.path = path;
    cb.pauseAttack = pauseAttack;
    TheSim().SetBaseCallbacks(cb);
}

void RtsView_InitExtendCallBack(RtsRemoveObjCallBack removeObj, RtsGoForwardCallBack goForward, RtsSyncDoneCallBack syncDone,
                                RtsRemoveMaskCallBack removeMask, RtsSetSafeAreaCallBack setSafeArea) {
    RtsCallbacks cb;
    cb.removeObj = removeObj;
    cb.goForward = goForward;
    cb.syncDone = syncDone;
    cb.removeMask = removeMask;
    cb.setSafeArea = setSafeArea;
    TheSim().SetExtendCallbacks(cb);
}

void RtsView_InitDebugCallBack(RtsSyncCallBack sync, RtsDirectSyncCallBack directSync, RtsPathDbgCallBack pathDbg) {
    RtsCallbacks cb;
    cb.sync = sync;
    cb.directSync = directSync;
    cb.pathDbg = pathDbg;
    TheSim().SetDebugCallbacks(cb);
}

void Rts_OnSyncPtr(const uint8_t* address, uint32_t length) {
    // Null with length 0 goes on, and OnSync drops it as shorter than a header.
    if (address == nullptr && length != 0) return;
    // Relaxed order is enough because the flag publishes no data; the mutex guards the record.
    // Recording precedes the header check, so malformed packets are kept too.
    if (g_bRecordPackets.load(std::memory_order_relaxed)) {
        Recorder& rec = TheRecorder();
        std::lock_guard<std::mutex> lock(rec.mutex);
        // At the limit the oldest packet goes: the 4097th pushes out the first.
        if (rec.record.packets.size() >= kMaxRecordedPackets) rec.record.packets.erase(rec.record.packets.begin());
        rec.record.packets.emplace_back(address, address + length);
    }
    TheSim().OnSync(address, length);
}

void Rts_Reset() {
    {
        Recorder& rec = TheRecorder();
        std::lock_guard<std::mutex> lock(rec.mutex);
        ++rec.record.nResetCount;
    }
    TheSim().Reset();
}

void Rts_Update(float ms) { TheSim().Update(ms); }

RtsSim::RtsSimulation& Rts_Simulation() { return TheSim(); }

void Rts_RecordPackets(bool bOn) { g_bRecordPackets.store(bOn, std::memory_order_relaxed); }

RtsRecord Rts_TakeRecord() {
    Recorder& rec = TheRecorder();
    std::lock_guard<std::mutex> lock(rec.mutex);
    RtsRecord out = std::move(rec.record);
    // Moving the record copies its int, so without this fresh value the reset count would carry
    // over into the next take.
    rec.record = RtsRecord{};
    return out;
}
