#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The battle simulation's own wire and file formats, shared by the simulation library and the
// test battle server (tools/battle-peer), which runs the same simulation as the authority.
// RtsProtocol.md beside this header describes them for people; this header is the definition.
//
// Every number is little-endian; floats are IEEE 754 single precision. A simulation packet is
// a whole battle packet: the 4-byte battle header (u16 total length, u16 message id) and a body.
// Positions are in the server frame (x and y on the ground, the same axes as the mask's
// corners), facings and directions in radians.
namespace RtsProto {

// -- packets --
constexpr size_t kHeadSize = 4;
constexpr uint16_t kIdFirst = 10030;  // the simulation's range of battle message ids, inclusive
constexpr uint16_t kIdLast = 10099;
constexpr size_t kMaxBody = 1024;      // a longer body is not a simulation packet

// -- the model --
constexpr float kStepMs = 1000.0f / 30.0f;  // one logic frame; accumulated in float ms, never rounded
constexpr float kMoverSpeed = 4.0f;          // world units per second
constexpr float kMoverRadius = 0.4f;         // world units; a mover is a circle
constexpr float kGoForwardThreshold = 0.05f; // radians: smaller turns of the intent are not sent
constexpr float kGoForwardIntervalMs = 100.0f;  // at most one direction change sent per interval
constexpr float kSnapDistance = 1.5f;        // prediction error past this snaps to the server
constexpr uint32_t kMaxLeadFrames = 6;       // client frames run at most this far past the server's
constexpr int kBumpSteps = 6;                // goal move stuck this many steps: a bump

enum PacketId : uint16_t {
    SIM_FRAME = 10030,        // u32 frame, u16 count, count x MoverState
    SIM_SPAWN = 10031,        // u32 id, f32 x, f32 y, f32 face
    SIM_REMOVE = 10032,       // u32 id
    SIM_REMOVE_MASK = 10033,  // u16 cell x (column), u16 cell y (row)
    SIM_SAFE_AREA = 10034,    // f32 left, right, top, bottom (world x / y bounds)
    SIM_MOVE_TO = 10035,      // u32 id, f32 x, f32 y: a goal move along a found path
    SIM_GOAL_END = 10036,     // u32 id, u8 goal type: the server ends a mover's goal
    SIM_GO_FORWARD = 10037,   // u32 id, f32 dir, u8 go: a mover's direction intent
};

// Goal types reported by the goal callback.
enum GoalType : uint8_t {
    GOAL_FINDPATH_FAIL = 10, GOAL_PENG = 11, GOAL_FOLLOW = 12, GOAL_SEEK = 13, GOAL_STOP = 14, GOAL_CHARGE = 16,
};

// Why a mover stops, its path ends or an attack on it pauses: the pause, path and pause-attack
// callbacks that come with a removal carry this type.
constexpr uint32_t kLeftBattle = 1;

constexpr uint8_t kMoverMoving = 1;  // MoverState.flags: moving along dir
struct MoverState {                  // 21 bytes on the wire
    uint32_t id = 0;
    float x = 0, y = 0, face = 0, dir = 0;
    uint8_t flags = 0;
};
constexpr size_t kMoverStateSize = 21;
constexpr size_t kMaxMoversPerFrame = (kMaxBody - 6) / kMoverStateSize;  // 48; larger frames are split

struct FramePacket { uint32_t frame = 0; std::vector<MoverState> movers; };
struct SpawnPacket { uint32_t id = 0; float x = 0, y = 0, face = 0; };
struct RemovePacket { uint32_t id = 0; };
struct RemoveMaskPacket { uint16_t x = 0, y = 0; };
struct SafeAreaPacket { float left = 0, right = 0, top = 0, bottom = 0; };
struct MoveToPacket { uint32_t id = 0; float x = 0, y = 0; };
struct GoalEndPacket { uint32_t id = 0; uint8_t type = GOAL_STOP; };
struct GoForwardPacket { uint32_t id = 0; float dir = 0; uint8_t go = 0; };
using Packet = std::variant<FramePacket, SpawnPacket, RemovePacket, RemoveMaskPacket, SafeAreaPacket, MoveToPacket,
                            GoalEndPacket, GoForwardPacket>;

enum class HeaderCheck { Ok, Short, LengthMismatch, NotSimulation, BodyTooLong };
// Checks the battle header of a whole packet of n bytes; *pId gets the id when the header is readable.
HeaderCheck CheckHeader(const uint8_t* p, size_t n, uint16_t* pId);
const char* HeaderCheckText(HeaderCheck c);
// A whole packet, header included. nullopt: bad header, unknown id, short or malformed body
// (*pWhy says which). A body longer than its layout is refused too: it is not ours.
std::optional<Packet> Decode(const uint8_t* p, size_t n, std::string* pWhy = nullptr);
// The same into out, for a receiver that decodes every frame: a frame packet reuses the mover
// list out already holds. False as Decode's nullopt; out's content is then unspecified.
bool DecodeInto(const uint8_t* p, size_t n, Packet& out, std::string* pWhy = nullptr);
// The whole packet with its header. A frame with more than kMaxMoversPerFrame movers is not
// encodable: use EncodeFrames.
std::vector<uint8_t> Encode(const Packet& packet);
std::vector<std::vector<uint8_t>> EncodeFrames(uint32_t frame, const std::vector<MoverState>& movers);

// -- the mask file (the map tools write it; the terrain reads the same bytes) --
// i16 version 1, f32 lbX, lbY, rtX, rtY, tileSize, then width x height type bytes column by
// column (index x * height + y). width = (rtX - lbX) / tileSize truncated, likewise height.
constexpr int16_t kMaskVersion = 1;
constexpr size_t kMaskHeadSize = 22;
constexpr int kMaxMaskCells = 4096 * 4096;  // past this a mask is refused, not allocated
struct MaskGrid {
    float lbX = 0, lbY = 0, rtX = 0, rtY = 0, tileSize = 1;
    int width = 0, height = 0;
    std::vector<uint8_t> cells;  // type bytes, index x * height + y
};
std::optional<MaskGrid> ParseMask(const uint8_t* p, size_t n, std::string* pWhy = nullptr);
std::vector<uint8_t> WriteMask(const MaskGrid& grid);  // for tools and tests
// Kinds (type >> 4) that block movement until destroyed: wall 4, water 5, gadget 7.
constexpr bool BlocksMovement(uint8_t type) { return type >= 16 && ((type >> 4) == 4 || (type >> 4) == 5 || (type >> 4) == 7); }

// -- the fog file ("mapmask/common.fog", one for every map; the client hands it over unread) --
// offset 0  4 bytes  magic "MFOG"
//        4  u16      version 1
//        6  u16      update interval, logic frames between visibility updates (>= 1)
//        8  f32      view radius of a mover, cells (> 0)
//       12  f32      view radius inside grass, cells (>= 0)
//       16  16 bytes sight rule per cell kind (type >> 4): 0 open, 1 blocks sight, 2 hides who stands in it
// Bytes after these 32 are ignored (room for later versions).
constexpr uint16_t kFogVersion = 1;
constexpr size_t kFogSize = 32;
enum SightRule : uint8_t { SIGHT_OPEN = 0, SIGHT_BLOCK = 1, SIGHT_HIDE = 2 };
struct FogSettings {
    uint16_t nUpdateFrames = 3;
    float fViewRadius = 8.0f;
    float fGrassViewRadius = 1.5f;
    uint8_t rules[16] = {0, 0, 0, 0, SIGHT_BLOCK, 0, SIGHT_HIDE, SIGHT_BLOCK, 0, 0, 0, 0, 0, 0, 0, 0};
};
// The writer tools/mapmaker calls for "common.fog".
std::vector<uint8_t> WriteFog(const FogSettings& settings = FogSettings{});
std::optional<FogSettings> ParseFog(const uint8_t* p, size_t n, std::string* pWhy = nullptr);

}  // namespace RtsProto
