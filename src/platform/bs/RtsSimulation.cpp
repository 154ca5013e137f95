#include "platform/bs/RtsSimulation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "platform/bs/BSLog.h"

namespace RtsSim {

namespace {
constexpr float kTwoPi = 6.28318530718f;
constexpr float kPi = 3.14159265359f;
constexpr uint32_t kLogError = 4;          // BS log types 1-3 are informational; the client shows 4 as an error
constexpr float kMaxElapseMs = 1000.0f;    // a longer hitch is stepped as one second, not replayed
constexpr float kConverge = 0.5f;          // share of the error an idle local mover closes per frame packet
constexpr float kEpsilon = 1e-4f;
constexpr float kMinTileSize = RtsProto::kMoverRadius / 4;

float AngleDiff(float a, float b) {
    float d = std::fmod(a - b, kTwoPi);
    if (d > kPi) d -= kTwoPi;
    if (d < -kPi) d += kTwoPi;
    return std::fabs(d);
}

float Dist(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

float WrapAngle(float a) {
    if (!std::isfinite(a)) return 0;
    float w = std::fmod(a, kTwoPi);
    if (w < 0) w += kTwoPi;
    return w >= kTwoPi ? 0 : w;
}

RtsSimulation::RtsSimulation(Role role) : m_role(role) {}

bool RtsSimulation::LoadMap(const uint8_t* data, size_t size) {
    std::string strWhy;
    std::optional<RtsProto::MaskGrid> grid = RtsProto::ParseMask(data, size, &strWhy);
    if (!grid) {
        BS_Log(kLogError, ("Rtsmap_Init: " + strWhy).c_str());
        return false;
    }
    // Cells much smaller than a mover would make every collision test cover thousands of them.
    if (grid->tileSize < kMinTileSize) {
        BS_Log(kLogError, "Rtsmap_Init: cells too small for the movers");
        return false;
    }
    m_grid.Load(std::move(*grid));
    Reset();
    WarmQueues();
    m_bAccepting.store(true);
    return true;
}

void RtsSimulation::WarmQueues() {
    // Sized while the battle loads, so that a burst of packets or events in a running battle
    // finds the room already there: the queues never hold more than kMaxQueued packets, and the
    // spare buffers hold any packet the protocol allows.
    m_events.reserve(kWarmEvents);
    m_reportEvents.reserve(kWarmEvents);
    m_reports.reserve(kWarmEvents);
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    m_inbox.reserve(kMaxQueued);
    m_draining.reserve(kMaxQueued);
    m_spare.reserve(kMaxQueued);
    while (m_spare.size() < kWarmBuffers) {
        m_spare.emplace_back();
        m_spare.back().reserve(RtsProto::kHeadSize + RtsProto::kMaxBody);
    }
}

bool RtsSimulation::LoadView(const uint8_t* data, size_t size) {
    std::string strWhy;
    std::optional<RtsProto::FogSettings> fog = RtsProto::ParseFog(data, size, &strWhy);
    if (!fog) {
        BS_Log(kLogError, ("RtsView_Load: " + strWhy).c_str());
        return false;
    }
    m_fog = *fog;
    return true;
}

void RtsSimulation::Release() {
    m_bAccepting.store(false);
    Reset();
    m_grid.Clear();
    m_cb = RtsCallbacks{};
}

void RtsSimulation::ReleaseView() { m_fog.reset(); }

void RtsSimulation::SetBaseCallbacks(const RtsCallbacks& cb) {
    m_cb.frame = cb.frame;
    m_cb.relation = cb.relation;
    m_cb.goal = cb.goal;
    m_cb.pause = cb.pause;
    m_cb.face = cb.face;
    m_cb.path = cb.path;
    m_cb.pauseAttack = cb.pauseAttack;
}

void RtsSimulation::SetExtendCallbacks(const RtsCallbacks& cb) {
    m_cb.removeObj = cb.removeObj;
    m_cb.goForward = cb.goForward;
    m_cb.syncDone = cb.syncDone;
    m_cb.removeMask = cb.removeMask;
    m_cb.setSafeArea = cb.setSafeArea;
}

void RtsSimulation::SetDebugCallbacks(const RtsCallbacks& cb) {
    m_cb.sync = cb.sync;
    m_cb.directSync = cb.directSync;
    m_cb.pathDbg = cb.pathDbg;
}

void RtsSimulation::Reset() {
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        m_inbox.clear();
    }
    m_movers.clear();
    m_events.clear();
    m_outgoing.clear();
    m_fAccumMs = 0;
    m_fClockMs = 0;
    m_nFrame = 0;
    m_nServerFrame = 0;
    m_bServerFrames = false;
    m_bHaveLocal = false;
    m_nLocalId = 0;
    m_fIntentDir = m_fSentDir = 0;
    m_bIntentGo = m_bSentGo = false;
    m_fSentAtMs = -1e9f;
}

// -- network thread --

void RtsSimulation::Drop(const char* szWhy) {
    const uint64_t n = m_nDropped.fetch_add(1, std::memory_order_relaxed) + 1;
    // A peer sending garbage must not flood the log: the first ten, then every thousandth.
    if (n <= 10 || n % 1000 == 0) {
        BS_Log(kLogError, ("Rts_OnSyncPtr: packet dropped (" + std::string(szWhy) + "), " + std::to_string(n) + " so far").c_str());
    }
}

void RtsSimulation::OnSync(const uint8_t* data, size_t size) {
    const RtsProto::HeaderCheck check = RtsProto::CheckHeader(data, size, nullptr);
    if (check != RtsProto::HeaderCheck::Ok) {
        Drop(RtsProto::HeaderCheckText(check));
        return;
    }
    if (!m_bAccepting.load()) return;  // no battle loaded (before Init, after Release): nothing to apply it to
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    if (m_inbox.size() >= kMaxQueued) {
        Drop("queue full");
        return;
    }
    // Into a buffer the main thread gave back: packets arrive every frame, and a buffer that
    // has held one holds the next without allocating.
    if (m_spare.empty()) {
        m_inbox.emplace_back(data, data + size);
    } else {
        m_inbox.push_back(std::move(m_spare.back()));
        m_spare.pop_back();
        m_inbox.back().assign(data, data + size);
    }
}

// -- main thread --

void RtsSimulation::GoForward(uint32_t id, float dir, bool go) {
    if (!std::isfinite(dir)) return;
    if (m_role == Role::Client) {
        m_nLocalId = id;
        m_bHaveLocal = true;
        m_fIntentDir = WrapAngle(dir);
        m_bIntentGo = go;
    }
    auto it = m_movers.find(id);
    if (it == m_movers.end()) return;  // its spawn has not arrived yet; the intent waits for it
    Mover& m = it->second;
    m.dir = WrapAngle(dir);
    m.moving = go;
    if (go) {
        m.path.clear();
        m.pathAt = 0;
    }
}

void RtsSimulation::SetDir(uint32_t id, float fx, float fy, bool bClearCmd) {
    if (!std::isfinite(fx) || !std::isfinite(fy) || (fx == 0 && fy == 0)) return;
    auto it = m_movers.find(id);
    if (it == m_movers.end()) return;
    it->second.face = WrapAngle(std::atan2(fy, fx));
    if (bClearCmd) {
        it->second.moving = false;
        it->second.path.clear();
        it->second.pathAt = 0;
    }
}

RtsSimulation::Mover& RtsSimulation::Ensure(uint32_t id, float x, float y, float face) {
    auto [it, bNew] = m_movers.try_emplace(id);
    Mover& m = it->second;
    if (bNew) {
        m.id = id;
        m.pos = m_grid.Clamp({x, y});
        m.face = WrapAngle(face);
        m.startPos = m.pos;
        m.startFace = m.face;
        m.bNew = true;
        if (m_role == Role::Client && m_bHaveLocal && id == m_nLocalId) {
            m.dir = m_fIntentDir;
            m.moving = m_bIntentGo;
        }
    }
    return m;
}

void RtsSimulation::Emit(const RtsProto::Packet& packet) {
    if (m_role == Role::Authority) m_outgoing.push_back(RtsProto::Encode(packet));
}

void RtsSimulation::Spawn(uint32_t id, float x, float y, float face) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(face)) return;
    Mover& m = Ensure(id, x, y, face);
    m.pos = m_grid.Clamp({x, y});  // a mover placed off the map stands on its edge
    m.face = WrapAngle(face);
    m.path.clear();
    m.pathAt = 0;
    Emit(RtsProto::SpawnPacket{id, x, y, face});
}

void RtsSimulation::Remove(uint32_t id) {
    auto it = m_movers.find(id);
    if (it == m_movers.end()) return;
    // A mover that leaves stops, its path ends where it stood, and every other mover's attack on
    // it pauses: the client hears all of that before the removal itself.
    const Vec2 at = it->second.pos;
    m_movers.erase(it);
    m_events.push_back({EventKind::Pause, id, 0, 0, 0, 0, RtsProto::kLeftBattle});
    m_events.push_back({EventKind::Path, id, at.x, at.y, 0, 0, RtsProto::kLeftBattle});
    for (const auto& [nOther, m] : m_movers) m_events.push_back({EventKind::PauseAttack, nOther, 0, 0, 0, 0, RtsProto::kLeftBattle, id});
    m_events.push_back({EventKind::RemoveObj, id});
    Emit(RtsProto::RemovePacket{id});
}

void RtsSimulation::StartPath(Mover& m, Vec2 goal) {
    m.moving = false;
    m.path.clear();
    m.pathAt = 0;
    m.stuckSteps = 0;
    if (!m_pathFinder.FindPath(m_grid, m.pos, goal, RtsProto::kMoverRadius, m.path)) {
        m.path.clear();
        m_events.push_back({EventKind::Goal, m.id, m.pos.x, m.pos.y, m.face, 0, RtsProto::GOAL_FINDPATH_FAIL});
    }
}

void RtsSimulation::MoveTo(uint32_t id, float x, float y) {
    auto it = m_movers.find(id);
    if (it == m_movers.end() || !std::isfinite(x) || !std::isfinite(y)) return;
    StartPath(it->second, {x, y});
    Emit(RtsProto::MoveToPacket{id, x, y});
}

void RtsSimulation::EndGoal(uint32_t id, uint8_t goalType) {
    auto it = m_movers.find(id);
    if (it == m_movers.end()) return;
    Mover& m = it->second;
    m.path.clear();
    m.pathAt = 0;
    m.moving = false;
    m_events.push_back({EventKind::Goal, id, m.pos.x, m.pos.y, m.face, 0, goalType});
    Emit(RtsProto::GoalEndPacket{id, goalType});
}

bool RtsSimulation::RemoveMask(int cx, int cy) {
    if (!m_grid.Destroy(cx, cy)) return false;
    m_events.push_back({EventKind::RemoveMask, 0, static_cast<float>(cx), static_cast<float>(cy)});
    Emit(RtsProto::RemoveMaskPacket{static_cast<uint16_t>(cx), static_cast<uint16_t>(cy)});
    return true;
}

void RtsSimulation::SetSafeArea(float left, float right, float top, float bottom) {
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom) || m_grid.Empty()) return;
    // Inside the map: the smog is drawn over cells, and a bound past the edge has none to cover.
    left = std::clamp(left, m_grid.Left(), m_grid.Right());
    right = std::clamp(right, m_grid.Left(), m_grid.Right());
    top = std::clamp(top, m_grid.Bottom(), m_grid.Top());
    bottom = std::clamp(bottom, m_grid.Bottom(), m_grid.Top());
    m_events.push_back({EventKind::SafeArea, 0, left, right, top, bottom});
    Emit(RtsProto::SafeAreaPacket{left, right, top, bottom});
}

std::vector<std::vector<uint8_t>> RtsSimulation::TakeOutgoing() {
    std::vector<std::vector<uint8_t>> out;
    out.swap(m_outgoing);
    return out;
}

std::optional<RtsSimulation::MoverView> RtsSimulation::GetMover(uint32_t id) const {
    auto it = m_movers.find(id);
    if (it == m_movers.end()) return std::nullopt;
    const Mover& m = it->second;
    return MoverView{m.id, m.pos, m.face, m.dir, m.moving, m.pathAt < m.path.size()};
}

void RtsSimulation::Apply(const RtsProto::Packet& packet) {
    std::visit(
        [&](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, RtsProto::FramePacket>) {
                ApplyFrame(p);
            } else if constexpr (std::is_same_v<T, RtsProto::SpawnPacket>) {
                Spawn(p.id, p.x, p.y, p.face);
            } else if constexpr (std::is_same_v<T, RtsProto::RemovePacket>) {
                Remove(p.id);
            } else if constexpr (std::is_same_v<T, RtsProto::RemoveMaskPacket>) {
                if (!RemoveMask(p.x, p.y)) BS_Log(kLogError, "Rts_Update: remove mask outside the map dropped");
            } else if constexpr (std::is_same_v<T, RtsProto::SafeAreaPacket>) {
                SetSafeArea(p.left, p.right, p.top, p.bottom);
            } else if constexpr (std::is_same_v<T, RtsProto::MoveToPacket>) {
                MoveTo(p.id, p.x, p.y);
            } else if constexpr (std::is_same_v<T, RtsProto::GoalEndPacket>) {
                EndGoal(p.id, p.type);
            } else if constexpr (std::is_same_v<T, RtsProto::GoForwardPacket>) {
                // The local mover follows the local intent; the authority's echo is for the others.
                if (m_role == Role::Client && m_bHaveLocal && p.id == m_nLocalId) return;
                auto it = m_movers.find(p.id);
                if (it == m_movers.end()) return;
                it->second.dir = WrapAngle(p.dir);
                it->second.moving = p.go != 0;
            }
        },
        packet);
}

void RtsSimulation::ApplyFrame(const RtsProto::FramePacket& f) {
    if (m_role == Role::Authority) return;  // the authority's own frames do not come back to it
    // A frame from before the last one applied is stale (a late duplicate): positions only go forward.
    if (m_bServerFrames && f.frame < m_nServerFrame) return;
    m_bServerFrames = true;
    m_nServerFrame = f.frame;
    if (m_nFrame < f.frame) m_nFrame = f.frame;
    for (const RtsProto::MoverState& s : f.movers) {
        Mover& m = Ensure(s.id, s.x, s.y, s.face);
        const Vec2 server = m_grid.Clamp({s.x, s.y});
        const bool bServerMoving = (s.flags & RtsProto::kMoverMoving) != 0;
        if (m_bHaveLocal && s.id == m_nLocalId) {
            // Our own mover runs ahead of the authority by the round trip: a small gap is the
            // prediction, not an error. Only a large one (a wall we did not know was shut, a
            // push) snaps; when both sides stand still the gap closes smoothly.
            const float fErr = Dist(m.pos, server);
            if (fErr > RtsProto::kSnapDistance) {
                m.pos = server;
            } else if (!m_bIntentGo && !bServerMoving) {
                m.pos = fErr < 0.01f ? server : Vec2{m.pos.x + (server.x - m.pos.x) * kConverge, m.pos.y + (server.y - m.pos.y) * kConverge};
            }
            continue;
        }
        m.pos = server;
        m.face = WrapAngle(s.face);
        m.dir = WrapAngle(s.dir);
        m.moving = bServerMoving && m.pathAt >= m.path.size();
    }
}

Vec2 RtsSimulation::MoveSlide(Vec2 from, Vec2 delta) const {
    const float r = RtsProto::kMoverRadius;
    const Vec2 full{from.x + delta.x, from.y + delta.y};
    // A mover already overlapping a wall (placed there by the authority) walks out freely.
    if (m_grid.CircleBlocked(from, r)) return m_grid.Empty() ? from : m_grid.Clamp(full);
    if (!m_grid.CircleBlocked(full, r)) return full;
    // Blocked: keep each axis that is free on its own, so the mover slides along the wall.
    Vec2 p = from;
    if (delta.x != 0 && !m_grid.CircleBlocked({p.x + delta.x, p.y}, r)) p.x += delta.x;
    if (delta.y != 0 && !m_grid.CircleBlocked({p.x, p.y + delta.y}, r)) p.y += delta.y;
    return p;
}

void RtsSimulation::StepMover(Mover& m, float fDt) {
    const float fStep = RtsProto::kMoverSpeed * fDt;
    if (m.pathAt < m.path.size()) {
        const Vec2 before = m.pos;
        float fLeft = fStep;
        while (fLeft > kEpsilon && m.pathAt < m.path.size()) {
            const Vec2 target = m.path[m.pathAt];
            const float dx = target.x - m.pos.x, dy = target.y - m.pos.y;
            const float fLen = std::hypot(dx, dy);
            if (fLen > kEpsilon) m.face = WrapAngle(std::atan2(dy, dx));
            if (fLen <= fLeft) {
                const Vec2 next = MoveSlide(m.pos, {dx, dy});
                fLeft -= Dist(m.pos, next);
                m.pos = next;
                if (Dist(next, target) > kEpsilon) break;  // held up short of the corner
                ++m.pathAt;
            } else {
                m.pos = MoveSlide(m.pos, {dx / fLen * fLeft, dy / fLen * fLeft});
                fLeft = 0;
            }
        }
        if (m.pathAt >= m.path.size()) {
            m.path.clear();
            m.pathAt = 0;
            m_events.push_back({EventKind::Goal, m.id, m.pos.x, m.pos.y, m.face, 0, RtsProto::GOAL_STOP});
            return;
        }
        // Something the path did not know of holds the mover (another wall, a push): a bump.
        m.stuckSteps = Dist(before, m.pos) < fStep * 0.1f ? m.stuckSteps + 1 : 0;
        if (m.stuckSteps >= RtsProto::kBumpSteps) {
            m.path.clear();
            m.pathAt = 0;
            m.stuckSteps = 0;
            m_events.push_back({EventKind::Goal, m.id, m.pos.x, m.pos.y, m.face, 0, RtsProto::GOAL_PENG});
        }
        return;
    }
    if (!m.moving) return;
    m.face = m.dir;
    m.pos = MoveSlide(m.pos, {std::cos(m.dir) * fStep, std::sin(m.dir) * fStep});
}

void RtsSimulation::Step(float fDtSeconds) {
    for (auto& [id, m] : m_movers) StepMover(m, fDtSeconds);
    if (m_role == Role::Authority) {
        ++m_nFrame;
        std::vector<RtsProto::MoverState> states;
        states.reserve(m_movers.size());
        for (const auto& [id, m] : m_movers) {
            states.push_back({id, m.pos.x, m.pos.y, m.face, m.dir, static_cast<uint8_t>(m.moving ? RtsProto::kMoverMoving : 0)});
        }
        for (auto& bytes : RtsProto::EncodeFrames(m_nFrame, states)) m_outgoing.push_back(std::move(bytes));
        return;
    }
    // Alone (no authority heard yet) the client counts its own frames; with one it may run only
    // a few frames ahead, so frame-stamped messages are not released long before their state.
    if (!m_bServerFrames || m_nFrame < m_nServerFrame + RtsProto::kMaxLeadFrames) ++m_nFrame;
}

void RtsSimulation::ReportGoForward() {
    if (m_role != Role::Client || !m_bHaveLocal) return;
    bool bSend = false;
    if (m_bIntentGo != m_bSentGo) {
        bSend = true;  // starting and stopping are never held back
    } else if (m_bIntentGo && AngleDiff(m_fIntentDir, m_fSentDir) > RtsProto::kGoForwardThreshold &&
               m_fClockMs - m_fSentAtMs >= RtsProto::kGoForwardIntervalMs) {
        bSend = true;
    }
    if (!bSend) return;
    m_bSentGo = m_bIntentGo;
    m_fSentDir = m_fIntentDir;
    m_fSentAtMs = m_fClockMs;
    if (m_cb.goForward) m_cb.goForward(m_nLocalId, m_fIntentDir, m_bIntentGo);
}

void RtsSimulation::Update(float fElapseMs) {
    if (m_grid.Empty()) return;
    if (!std::isfinite(fElapseMs) || fElapseMs < 0) fElapseMs = 0;
    fElapseMs = std::min(fElapseMs, kMaxElapseMs);
    for (auto& [id, m] : m_movers) {
        m.startPos = m.pos;
        m.startFace = m.face;
        m.bNew = false;
    }
    {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        m_draining.swap(m_inbox);
    }
    m_bSynced = !m_draining.empty();
    for (const std::vector<uint8_t>& bytes : m_draining) {
        std::string strWhy;
        const bool bFrame = bytes.size() >= RtsProto::kHeadSize &&
                            (bytes[2] | (bytes[3] << 8)) == RtsProto::SIM_FRAME;
        RtsProto::Packet& decoded = bFrame ? m_decodedFrame : m_decoded;
        if (!RtsProto::DecodeInto(bytes.data(), bytes.size(), decoded, &strWhy)) {
            Drop(strWhy.c_str());
            continue;
        }
        Apply(decoded);
    }
    if (!m_draining.empty()) {
        std::lock_guard<std::mutex> lock(m_inboxMutex);
        for (std::vector<uint8_t>& bytes : m_draining)
            if (m_spare.size() < kMaxQueued) m_spare.push_back(std::move(bytes));
    }
    m_draining.clear();

    m_fAccumMs += fElapseMs;
    m_fClockMs += fElapseMs;
    while (m_fAccumMs >= RtsProto::kStepMs) {
        m_fAccumMs -= RtsProto::kStepMs;
        Step(RtsProto::kStepMs / 1000.0f);
    }

    // Reports go out after every change of this update, from copies: a callback may call back
    // into the simulation, even release it.
    const RtsCallbacks cb = m_cb;
    // The scratch lists are this call's unless an outer Update is reporting from them.
    const bool bOuter = !m_bReporting;
    std::vector<Event> nestedEvents;
    std::vector<Report> nestedReports;
    std::vector<Event>& events = bOuter ? m_reportEvents : nestedEvents;
    std::vector<Report>& reports = bOuter ? m_reports : nestedReports;
    events.clear();
    reports.clear();
    events.swap(m_events);
    struct ReportingScope {
        RtsSimulation& sim;
        bool bOuter;
        ~ReportingScope() {
            if (bOuter) sim.m_bReporting = false;
        }
    } reporting{*this, bOuter};
    m_bReporting = true;
    for (const auto& [id, m] : m_movers) {
        const bool bMoved = m.bNew || Dist(m.pos, m.startPos) > kEpsilon;
        if (bMoved || AngleDiff(m.face, m.startFace) > kEpsilon) reports.push_back({id, m.pos, m.face, bMoved});
    }
    const uint32_t nFrame = m_nFrame;
    const bool bSynced = m_bSynced;

    for (const Event& e : events) {
        switch (e.kind) {
            case EventKind::Goal:
                if (cb.goal) cb.goal(e.id, e.a, e.b, 0, e.c, e.type);
                break;
            case EventKind::Pause:
                if (cb.pause) cb.pause(e.id, e.type);
                break;
            case EventKind::Path:
                if (cb.path) cb.path(e.id, e.a, e.b, 0, e.type);
                break;
            case EventKind::PauseAttack:
                if (cb.pauseAttack) cb.pauseAttack(e.id, e.target, e.type);
                break;
            case EventKind::RemoveObj:
                if (cb.removeObj) cb.removeObj(e.id);
                break;
            case EventKind::RemoveMask:
                if (cb.removeMask) cb.removeMask(static_cast<uint32_t>(e.a), static_cast<uint32_t>(e.b));
                break;
            case EventKind::SafeArea:
                if (cb.setSafeArea) cb.setSafeArea(e.a, e.b, e.c, e.d);
                break;
        }
    }
    for (const Report& r : reports) {
        if (r.bMoved) {
            if (cb.relation) cb.relation(r.id, r.pos.x, r.pos.y, 0, r.face, 0, fElapseMs);
        } else if (cb.face) {
            cb.face(r.id, r.face);
        }
    }
    if (bSynced && cb.syncDone) cb.syncDone();
    ReportGoForward();
    if (cb.frame) cb.frame(nFrame);
}

}  // namespace RtsSim
