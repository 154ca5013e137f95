#pragma once
#include <cstdint>

namespace NetDriver {

// The battle link's frame gate as the link and the simulation reach it: a message stamped for a
// simulation frame waits until that frame has run. The battle's event handler implements it.
// Main thread only.
class IBattleFrames {
public:
    virtual ~IBattleFrames() = default;
    virtual void OnFrame(uint32_t frameNum) = 0;  // the simulation ran frameNum: apply what waited for it
    virtual void ApplyPosted() = 0;               // what the receive thread posted (link lost, ...)
};

}  // namespace NetDriver
