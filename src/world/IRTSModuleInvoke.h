#pragma once
#include <cstdint>
#include <string>

namespace RTS {

// What the battle simulation's callbacks are turned into, in the library's registration order.
// Positions in the server frame (z up), facings in radians. Main thread: the library calls back
// only from within Rts_Update.
class IRTSModuleInvoke {
public:
    virtual ~IRTSModuleInvoke() = default;
    virtual void _OnFrame(uint32_t frameNum) = 0;
    virtual void _OnRelation(uint32_t id, float x, float y, float z, float face, uint32_t type, float time) = 0;
    virtual void _OnGoal(uint32_t id, float x, float y, float z, float face, uint32_t type) = 0;
    virtual void _OnPause(uint32_t id, uint32_t type) = 0;
    virtual void _OnFace(uint32_t id, float face) = 0;
    virtual bool _OnPath(uint32_t id, float x, float y, float z, uint32_t type) = 0;
    virtual int32_t _OnPauseAttack(uint32_t id, uint32_t target, uint32_t type) = 0;
    virtual void _OnRemoveObj(uint32_t id) = 0;
    virtual void _OnGoForward(uint32_t id, float dir, bool go) = 0;
    virtual void _OnSyncDone() = 0;
    virtual void _OnRemoveMask(uint32_t x, uint32_t y) = 0;
    virtual void _OnSetSafeArea(float left, float right, float top, float bottom) = 0;
    virtual void _OnSync(const std::string& msg, uint32_t size) = 0;
    virtual void _OnDirectSync(uint32_t id, const std::string& msg, uint32_t size) = 0;
    virtual void _OnPathDbg(uint32_t id, float x, float y, float z, uint32_t size, uint32_t showline, uint32_t showgrid,
                            uint32_t shownumber, uint32_t type, float grid_width) = 0;
};

}  // namespace RTS
