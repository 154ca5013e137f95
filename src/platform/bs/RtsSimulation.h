#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/bs/RtsCallbacks.h"
#include "platform/bs/RtsGrid.h"
#include "platform/bs/RtsPathFinder.h"
#include "platform/bs/RtsProtocol.h"

namespace RtsSim {

// One battle's movement simulation: the mask grid, movers by network id that walk by direction
// or along a found path, collide with blocked cells and slide along them, fixed logic frames,
// and the simulation packets that keep a client in step with the authority.
//
// The authority (the battle server) owns the truth: it steps its movers and sends a frame
// packet with every mover after each logic frame, plus the orders (spawn, remove, goal moves,
// opened walls, the safe area). A client applies them in Update, predicts its own mover from
// the local intent and corrects it when the authority disagrees by more than kSnapDistance.
//
// -- main thread --     everything but OnSync; callbacks fire only inside Update, after the
//                       update's state changes, so a callback may call back in (even Release).
// -- network thread --  OnSync: copies and queues under a lock; safe at any time.
class RtsSimulation {
public:
    enum class Role { Client, Authority };
    struct MoverView {
        uint32_t id = 0;
        Vec2 pos;
        float face = 0;  // radians, 0..2 pi
        float dir = 0;   // direction of the current intent
        bool moving = false;
        bool onPath = false;
    };

    explicit RtsSimulation(Role role = Role::Client);

    // -- main thread: life cycle --
    bool LoadMap(const uint8_t* data, size_t size);    // false (logged): not a usable mask; the old map stays
    bool LoadView(const uint8_t* data, size_t size);   // false (logged): not a fog file
    void Release();                                    // map, movers, queue and callbacks gone
    void ReleaseView();
    bool HasMap() const { return !m_grid.Empty(); }
    bool HasView() const { return m_fog.has_value(); }
    void SetBaseCallbacks(const RtsCallbacks& cb);     // frame .. pause-attack
    void SetExtendCallbacks(const RtsCallbacks& cb);   // remove object .. safe area
    void SetDebugCallbacks(const RtsCallbacks& cb);    // sync, direct sync, path debug
    void Reset();                                      // movers, frames, intents and the queue; the map stays

    // -- main thread: stepping and input --
    // Applies queued packets, runs the logic frames that fit in the elapsed time and reports:
    // events, relation / face of the movers that changed, the go-forward request, one frame.
    void Update(float fElapseMs);
    // The local intent: kept until the next Update; go false stops. A client sends it on only
    // when it changed (see kGoForwardThreshold, kGoForwardIntervalMs).
    void GoForward(uint32_t id, float dir, bool go);
    void SetDir(uint32_t id, float fx, float fy, bool bClearCmd);

    // -- main thread: orders (the authority sends each one on as a packet) --
    void Spawn(uint32_t id, float x, float y, float face);
    void Remove(uint32_t id);
    void MoveTo(uint32_t id, float x, float y);
    void EndGoal(uint32_t id, uint8_t goalType);
    bool RemoveMask(int cx, int cy);
    void SetSafeArea(float left, float right, float top, float bottom);
    std::vector<std::vector<uint8_t>> TakeOutgoing();  // authority: packets to broadcast, in order

    // -- network thread --
    void OnSync(const uint8_t* data, size_t size);

    // -- inspection (main thread) --
    uint32_t CurrentFrame() const { return m_nFrame; }
    std::optional<MoverView> GetMover(uint32_t id) const;
    size_t MoverCount() const { return m_movers.size(); }
    const RtsGrid& Grid() const { return m_grid; }
    const std::optional<RtsProto::FogSettings>& Fog() const { return m_fog; }
    RtsPathFinder& PathFinder() { return m_pathFinder; }
    uint64_t DroppedPackets() const { return m_nDropped.load(std::memory_order_relaxed); }

    static constexpr size_t kMaxQueued = 2048;  // packets waiting for Update; past it new ones are dropped
    static constexpr size_t kWarmBuffers = 32;  // packet buffers made with the map, each for the longest packet
    static constexpr size_t kWarmEvents = 64;   // room for one update's events and reports, made with the map

private:
    struct Mover {
        uint32_t id = 0;
        Vec2 pos;
        float face = 0;
        float dir = 0;
        bool moving = false;          // walking along dir (no path)
        std::vector<Vec2> path;       // goal move legs still to walk
        size_t pathAt = 0;
        int stuckSteps = 0;
        Vec2 startPos;                // at the start of this Update, for the relation report
        float startFace = 0;
        bool bNew = false;            // appeared in this Update: always reported
    };
    enum class EventKind { Goal, Pause, Path, PauseAttack, RemoveObj, RemoveMask, SafeArea };
    struct Event {
        EventKind kind;
        uint32_t id = 0;
        float a = 0, b = 0, c = 0, d = 0;  // goal: x, y, face; path: x, y; mask: x, y; area: l, r, t, b
        uint32_t type = 0;
        uint32_t target = 0;               // pause-attack: the mover whose attack pauses is id, on target
    };

    void Apply(const RtsProto::Packet& packet);
    void ApplyFrame(const RtsProto::FramePacket& f);
    void Step(float fDtSeconds);
    void StepMover(Mover& m, float fDt);
    Vec2 MoveSlide(Vec2 from, Vec2 delta) const;
    void StartPath(Mover& m, Vec2 goal);
    Mover& Ensure(uint32_t id, float x, float y, float face);
    void Emit(const RtsProto::Packet& packet);
    void ReportGoForward();
    void Drop(const char* szWhy);
    void WarmQueues();

    Role m_role;
    RtsGrid m_grid;
    RtsPathFinder m_pathFinder;
    std::optional<RtsProto::FogSettings> m_fog;
    RtsCallbacks m_cb;
    std::map<uint32_t, Mover> m_movers;               // ordered: reports go out by id
    std::vector<Event> m_events;                      // this Update's, in order
    // The reports' scratch lists: kept between updates so that a steady update allocates nothing;
    // a nested Update (from a callback) uses lists of its own.
    struct Report { uint32_t id; Vec2 pos; float face; bool bMoved; };
    std::vector<Event> m_reportEvents;
    std::vector<Report> m_reports;
    bool m_bReporting = false;
    RtsProto::Packet m_decoded;                       // the packet being applied, unless a frame packet
    // Frame packets decode here and nothing else does: a spawn or a removal between two frames
    // would otherwise replace the frame's mover list, and the next frame would build it again.
    RtsProto::Packet m_decodedFrame;
    std::vector<std::vector<uint8_t>> m_outgoing;     // authority only
    float m_fAccumMs = 0;                             // time not yet stepped, < one step after Update
    float m_fClockMs = 0;                             // simulation time since Reset, for rate limits
    uint32_t m_nFrame = 0;                            // last logic frame, in the authority's numbering
    uint32_t m_nServerFrame = 0;                      // last frame packet applied (client)
    bool m_bServerFrames = false;                     // a frame packet arrived since Reset (client)
    bool m_bSynced = false;                           // packets were applied in this Update
    // The local intent and what was last sent on of it (client).
    uint32_t m_nLocalId = 0;
    bool m_bHaveLocal = false;
    float m_fIntentDir = 0;
    bool m_bIntentGo = false;
    float m_fSentDir = 0;
    bool m_bSentGo = false;
    float m_fSentAtMs = -1e9f;

    // -- shared with the network thread --
    std::mutex m_inboxMutex;
    std::vector<std::vector<uint8_t>> m_inbox;        // checked packets in arrival order
    std::vector<std::vector<uint8_t>> m_draining;     // main thread's swap partner (keeps capacity)
    std::vector<std::vector<uint8_t>> m_spare;        // drained buffers, for the next packets to fill
    std::atomic<bool> m_bAccepting{false};            // a map is loaded: packets are queued
    std::atomic<uint64_t> m_nDropped{0};
};

float WrapAngle(float a);  // into [0, 2 pi)

}  // namespace RtsSim
