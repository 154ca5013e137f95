#pragma once
#include <cstdint>
#include <vector>

// The battle simulation's entry points that the transport and the game instance call. The
// simulation itself (map, movement, path finding, frames, fog) is not part of this module yet:
// until it is, the entries record what they are handed, so callers can be checked.

// Loaded-flag modules: the game instance loads the battle-map module at start and unloads it
// at quit. Loading twice or unloading an unloaded module changes nothing.
void Rtsmap_LoadModule();
void Rtsmap_UnLoadModule();
bool Rtsmap_IsLoaded();

// One raw simulation packet (ids 10030-10099), length bytes at address including the 4-byte
// battle header. Called on the reliable-UDP thread; the memory is valid only during the call,
// so it is copied.
void Rts_OnSyncPtr(const uint8_t* address, uint32_t length);
// Resets the simulation's state; called each time a battle link is established.
void Rts_Reset();

// -- inspection (any thread) --
struct RtsRecord {
    std::vector<std::vector<uint8_t>> packets;  // every packet since the last clear, in arrival order
    int nResetCount = 0;                        // Rts_Reset calls since the last clear
};
RtsRecord Rts_TakeRecord();  // returns what was recorded and clears it
