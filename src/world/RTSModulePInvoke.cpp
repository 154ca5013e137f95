/*
 * Carries the simulation's plain function callbacks to one IRTSModuleInvoke object. Init stores
 * that receiver and fills the static function pointers, which RTSModule then hands to the
 * simulation library, so Init has to run before that registration. When the library calls one of
 * the handlers, it forwards its arguments to the receiver, or does nothing if there is none.
 * Dispose clears the receiver and the pointers again.
 */
#include "world/RTSModulePInvoke.h"

#include <string>

#include "util/EngineLogger.h"
#include "world/IRTSModuleInvoke.h"

namespace RTS {

// Not owned: nothing here deletes it, so the receiver has to be cleared before it dies. RTSModule
// does so in Dispose and in its destructor, each time only if it is still the receiver.
IRTSModuleInvoke* RTSModulePInvoke::iInvoke = nullptr;
RtsFrameCallBack RTSModulePInvoke::_frame = nullptr;
RtsRelationCallBack RTSModulePInvoke::_relation = nullptr;
RtsGoalCallBack RTSModulePInvoke::_goal = nullptr;
RtsPauseCallBack RTSModulePInvoke::_pause = nullptr;
RtsFaceCallBack RTSModulePInvoke::_face = nullptr;
RtsPathCallBack RTSModulePInvoke::_path = nullptr;
RtsPauseAttackCallBack RTSModulePInvoke::_pauseAttack = nullptr;
RtsRemoveObjCallBack RTSModulePInvoke::_removeObj = nullptr;
RtsGoForwardCallBack RTSModulePInvoke::_goForward = nullptr;
RtsSyncDoneCallBack RTSModulePInvoke::_syncDone = nullptr;
RtsRemoveMaskCallBack RTSModulePInvoke::_removeMask = nullptr;
RtsSetSafeAreaCallBack RTSModulePInvoke::_setSafeArea = nullptr;
RtsSyncCallBack RTSModulePInvoke::_sync = nullptr;
RtsDirectSyncCallBack RTSModulePInvoke::_directSync = nullptr;
RtsPathDbgCallBack RTSModulePInvoke::_pathDbg = nullptr;

namespace {
// Single-byte characters up to the terminating zero, never past the size the library gave.
std::string Text(const char* msg, uint32_t size) {
    // Returns before the loop, which would otherwise read through the null pointer whenever size
    // is above 0.
    if (msg == nullptr) return {};
    // With size 5, the bytes a, b, 0, c, d give "ab"; five characters without a zero give all
    // five.
    size_t n = 0;
    while (n < size && msg[n] != '\0') ++n;
    return std::string(msg, n);
}
}  // namespace

// A null receiver is refused and leaves the earlier state untouched. A second call with another
// object replaces the receiver, while the handler addresses stay the same.
bool RTSModulePInvoke::Init(IRTSModuleInvoke* invoke) {
    if (invoke == nullptr) return false;
    iInvoke = invoke;
    _frame = &OnFrame;
    _relation = &OnRelation;
    _goal = &OnGoal;
    _pause = &OnPause;
    _face = &OnFace;
    _path = &OnPath;
    _pauseAttack = &OnPauseAttack;
    _removeObj = &OnRemoveObj;
    _goForward = &OnGoForward;
    _syncDone = &OnSyncDone;
    _removeMask = &OnRemoveMask;
    _setSafeArea = &OnSetSafeArea;
    _sync = &OnSync;
    _directSync = &OnDirectSync;
    _pathDbg = &OnPathDbg;
    return true;
}

// Clearing these fields does not take back the addresses the library was already given. A late
// call still lands in the handlers below, and the null iInvoke is what makes it harmless there.
void RTSModulePInvoke::Dispose() {
    iInvoke = nullptr;
    _frame = nullptr;
    _relation = nullptr;
    _goal = nullptr;
    _pause = nullptr;
    _face = nullptr;
    _path = nullptr;
    _pauseAttack = nullptr;
    _removeObj = nullptr;
    _goForward = nullptr;
    _syncDone = nullptr;
    _removeMask = nullptr;
    _setSafeArea = nullptr;
    _sync = nullptr;
    _directSync = nullptr;
    _pathDbg = nullptr;
}

void RTSModulePInvoke::OnFrame(uint32_t frameNum) {
    if (iInvoke) iInvoke->_OnFrame(frameNum);
}
void RTSModulePInvoke::OnRelation(uint32_t id, float x, float y, float z, float face, uint32_t type, float time) {
    if (iInvoke) iInvoke->_OnRelation(id, x, y, z, face, type, time);
}
void RTSModulePInvoke::OnGoal(uint32_t id, float x, float y, float z, float face, uint32_t type) {
    if (iInvoke) iInvoke->_OnGoal(id, x, y, z, face, type);
}
void RTSModulePInvoke::OnPause(uint32_t id, uint32_t type) {
    if (iInvoke) iInvoke->_OnPause(id, type);
}
void RTSModulePInvoke::OnFace(uint32_t id, float face) {
    if (iInvoke) iInvoke->_OnFace(id, face);
}
// Without a receiver the simulation still needs an answer and gets false, the same as from an
// RTSModule with no path subscribers.
bool RTSModulePInvoke::OnPath(uint32_t id, float x, float y, float z, uint32_t type) {
    return iInvoke ? iInvoke->_OnPath(id, x, y, z, type) : false;
}
int32_t RTSModulePInvoke::OnPauseAttack(uint32_t id, uint32_t target, uint32_t type) {
    return iInvoke ? iInvoke->_OnPauseAttack(id, target, type) : 0;
}
void RTSModulePInvoke::OnRemoveObj(uint32_t id) {
    if (iInvoke) iInvoke->_OnRemoveObj(id);
}
void RTSModulePInvoke::OnGoForward(uint32_t id, float dir, bool go) {
    if (iInvoke) iInvoke->_OnGoForward(id, dir, go);
}
void RTSModulePInvoke::OnSyncDone() {
    if (iInvoke) iInvoke->_OnSyncDone();
}
void RTSModulePInvoke::OnRemoveMask(uint32_t x, uint32_t y) {
    if (iInvoke) iInvoke->_OnRemoveMask(x, y);
}
void RTSModulePInvoke::OnSetSafeArea(float left, float right, float top, float bottom) {
    if (iInvoke) iInvoke->_OnSetSafeArea(left, right, top, bottom);
}
void RTSModulePInvoke::OnSync(const char* msg, uint32_t size) {
    // The size passed on is the library's own, not the length of the copied text: the two differ
    // when a zero ends the text early.
    if (iInvoke) iInvoke->_OnSync(Text(msg, size), size);
}
void RTSModulePInvoke::OnDirectSync(uint32_t id, const char* msg, uint32_t size) {
    if (iInvoke) iInvoke->_OnDirectSync(id, Text(msg, size), size);
}
void RTSModulePInvoke::OnPathDbg(uint32_t id, float x, float y, float z, uint32_t size, uint32_t showline, uint32_t showgrid,
                                 uint32_t shownumber, uint32_t type, float grid_width) {
    if (iInvoke) iInvoke->_OnPathDbg(id, x, y, z, size, showline, showgrid, shownumber, type, grid_width);
}

void RTSModulePInvoke::_OnLog(const char* msg, uint32_t type) {
    // Types 1 to 3 are dropped; 0 and anything from 4 up is logged as an error. The receiver is
    // not involved, so this works before Init and after Dispose too.
    if (msg == nullptr || (type >= 1 && type <= 3)) return;
    // The message goes in as an argument, not as the format, so braces inside it are not taken for
    // placeholders.
    MLOG_ERROR_FMT("{0}", std::string(msg));
}

}  // namespace RTS
