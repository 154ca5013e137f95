/*
 * Draws a line from the local pawn to the aimed point, either straight or as a thrown arc.
 * InitPath stores the bone and speed and starts the ticking. A tick then takes the start from the
 * pawn, moves the scene object towards the aim, reads the end back from that object and calls the
 * subclass's CreatePath if an end moved or a redraw is due. Colour is independent of this: it
 * follows two flags and is applied again when the scene object changes. EndFX stops the ticking,
 * so a pooled path needs InitPath before its next use.
 */
#include "actors/SkillIndicatorPath.h"

#include <cmath>

#include "actors/Pawn.h"
#include "actors/SkillIndicator.h"
#include "util/ConstDefine.h"
#include "platform/engine/LineRenderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "world/World.h"

namespace Engine {

using Platform::Vector3;

// -- SkillIndicatorPath --

void SkillIndicatorPath::InitPath(const std::string& strBoneValue, float fSpeedValue) {
    strBone = strBoneValue;
    fSpeed = fSpeedValue;
    // A pooled path may come back with the same ends and another speed: draw it anew.
    m_bRedraw = true;
    SetTick(TickType::Tick_EveryFrame);
}

void SkillIndicatorPath::SetLocation(const Vector3& pos) { m_position = pos; }

void SkillIndicatorPath::SetSceneObject(Platform::SceneObject* pObject) {
    // The base takes the new object first, so that the colour set below reaches it. The cached
    // renderer belonged to the old object and is dropped; the next tick looks it up again.
    FxActor::SetSceneObject(pObject);
    lineRender = nullptr;
    m_wpLineRender.reset();
    SetSkillColor();
}

Platform::LineRenderer* SkillIndicatorPath::LineRender() const {
    // The weak pointer is tested before the raw one is followed, because IsDestroyed may not be
    // called on a component that has already been freed.
    if (lineRender != nullptr && !m_wpLineRender.expired() && !lineRender->IsDestroyed()) return lineRender;
    return nullptr;
}

void SkillIndicatorPath::Tick(float fDeltaSeconds) {
    FxActor::Tick(fDeltaSeconds);
    Platform::SceneObject* pObject = gameObj();
    if (pObject == nullptr) return;
    if (LineRender() == nullptr) {
        if (auto* p = pObject->GetComponent<Platform::LineRenderer>()) {
            lineRender = p;
            m_wpLineRender = p->Weak();
        }
    }
    bool bMirrored = false;
    Pawn* pPawn = SkillIndicator::LocalPawn(GetWorld(), bMirrored);
    if (pPawn == nullptr) {
        // EndFX hands this object back to the pool, so nothing of it may be touched afterwards.
        EndFX();
        return;
    }
    posBegin = strBone.empty() ? pPawn->Position() : pPawn->DummyPos(strBone);
    SkillIndicator::PlaceAroundPawn(*pObject, pPawn->Position(), bMirrored, m_position, m_rotation);
    // Read back after placing, not computed from the offset: the object may have been eased only
    // part of the way, and the line must end where it really stands. With 1 unit to go it moves
    // 0.618, so the end trails by 0.382 and the line is redrawn over the next frames until it
    // settles.
    posEnd = pObject->transform()->position();
    if (m_bRedraw || posBegin != posBeginLast || posEnd != posEndLast) {
        if (LineRender() != nullptr) CreatePath();
        posBeginLast = posBegin;
        posEndLast = posEnd;
        m_bRedraw = false;
    }
}

void SkillIndicatorPath::SetCanCast(bool bValue) {
    if (bCanCast == bValue) return;
    bCanCast = bValue;
    SetSkillColor();
}

void SkillIndicatorPath::MoveToCancelRect(bool bValue) {
    if (bInCancelRect == bValue) return;
    bInCancelRect = bValue;
    SetSkillColor();
}

void SkillIndicatorPath::SetSkillColor() {
    // The cancel area wins: inside it the path shows the cannot-cast colour even while the skill
    // could be cast.
    SetIndicatorOnlyColor(*this, (bInCancelRect || !bCanCast) ? ConstDefine::COLOR_INDICATOR_CANNOTCAST
                                                               : ConstDefine::COLOR_INDICATOR_CANCAST);
}

void SkillIndicatorPath::EndFX() {
    // A path that ended itself when the pawn went may be ended again by the controller; the second
    // call must not return it to the pool twice.
    if (Recycled()) return;
    SetTick(TickType::Tick_None);
    FxActor::EndFX();
}

// -- SkillIndicatorLinePath --

void SkillIndicatorLinePath::CreatePath() {
    Platform::LineRenderer* pLine = LineRender();
    if (pLine == nullptr) return;
    linePositions = {posBegin, posEnd};
    pLine->SetPositionCount(DEFAULT_LINE_AMOUNT);
    pLine->SetPositions(linePositions.data(), linePositions.size());
}

// -- SkillIndicatorParabolaPath --

void SkillIndicatorParabolaPath::InitPath(const std::string& strBoneValue, float fSpeedValue) {
    SkillIndicatorPath::InitPath(strBoneValue, fSpeedValue);
    // Straight and short drawings never fill the segments, so without this LineSegments would
    // still return the arc of an earlier use.
    lineSegments.fill(Vector3::zero);
}

void SkillIndicatorParabolaPath::SetSmoothLinePoint(int nIndex, const Vector3& v) {
    if (nIndex < 0 || nIndex >= DEFAULT_SEGMENT_TOTAL) return;
    lineSegments[static_cast<size_t>(nIndex)] = v;
}

// Works in time rather than distance: horizontal speed is constant, so the flight time follows
// from the ground distance, and the launch speed upwards is then chosen so that gravity brings the
// arc to the end point at that time.
void SkillIndicatorParabolaPath::CreatePath() {
    Platform::LineRenderer* pLine = LineRender();
    if (pLine == nullptr) return;
    const Vector3 d = posEnd - posBegin;
    const Vector3 h(d.x, 0, d.z);
    const float fLength = h.magnitude();
    auto DrawStraight = [&]() {
        const Vector3 ends[2] = {posBegin, posEnd};
        pLine->SetPositionCount(2);
        pLine->SetPositions(ends, 2);
    };
    // Zero or negative speed gives 0 here, but the next test looks at the speed first and so draws
    // the straight line instead of taking the return for t = 0. A tiny positive speed can still
    // overflow to infinity, hence the finite test.
    const float t = fSpeed > 0 ? fLength / fSpeed : 0.f;
    // No finite flight time: the straight line stands in for the arc.
    if (!(fSpeed > 0) || !std::isfinite(t)) return DrawStraight();
    if (!(t > 0)) return;  // both ends above the same point: the last drawing stays

    // Heights follow the start: y0 is how far the start lies above the end (negative when the
    // end is higher), so the arc meets the end point at time t either way.
    const float g = static_cast<float>(ConstDefine::GRAVITY);
    const float y0 = -d.y;
    // Solves the height at time t for the end's height. On level ground with 10 units at speed 10,
    // t is 1, y0 is 0 and u is g/2, which puts the apex at 0.5. The division relies on the return
    // above for t = 0.
    const float u = t * g * 0.5f - y0 / t;
    const Vector3 dir = h.normalized();
    auto At = [&](float tau) {
        Vector3 p = posBegin + dir * (fSpeed * tau);
        p.y = posBegin.y + u * tau - g * tau * tau * 0.5f;
        return p;
    };
    linePositions[0] = posBegin;
    const float ta = u / g;
    // True only if the apex falls inside the flight, that is, if the end lies less than g*t*t/2
    // above or below the start.
    if (u > 0 && ta < t) {
        // Three samples up to the apex, four on the way down.
        for (int i = 1; i <= 3; ++i) linePositions[static_cast<size_t>(i)] = At(ta / 3 * static_cast<float>(i));
        // Steps of a fifth, but only four of them: the fifth would be the end itself, which is
        // stored below. With t = 1 and the apex at 0.5 the samples fall at 0.6, 0.7, 0.8 and 0.9.
        for (int j = 1; j <= 4; ++j) linePositions[static_cast<size_t>(3 + j)] = At(ta + (t - ta) / 5 * static_cast<float>(j));
    } else {
        // Only falling, or still rising when it arrives: evenly in time.
        for (int i = 1; i <= 7; ++i) linePositions[static_cast<size_t>(i)] = At(t / 8 * static_cast<float>(i));
    }
    // The exact end rather than At(t), so rounding cannot make the line miss the aimed point.
    linePositions[DEFAULT_LINE_AMOUNT - 1] = posEnd;
    // A crawling speed throws the arc beyond what a float holds: the straight line again.
    for (const Vector3& p : linePositions) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return DrawStraight();
    }

    // Compares the ground distance only, so a steep throw over less than 2 units keeps its nine
    // raw points however high it goes.
    if (fLength < MIN_PATH_LENGTH) {
        pLine->SetPositionCount(DEFAULT_LINE_AMOUNT);
        pLine->SetPositions(linePositions.data(), linePositions.size());
        return;
    }
    SmoothLine(linePositions);
    pLine->SetPositionCount(DEFAULT_SEGMENT_TOTAL);
    pLine->SetPositions(lineSegments.data(), lineSegments.size());
}

void SkillIndicatorParabolaPath::SmoothLine(const std::array<Vector3, DEFAULT_LINE_AMOUNT>& points) {
    m_curveX.Clear();
    m_curveY.Clear();
    m_curveZ.Clear();
    for (int i = 0; i < DEFAULT_LINE_AMOUNT; ++i) {
        const Vector3& p = points[static_cast<size_t>(i)];
        m_curveX.AddKey(static_cast<float>(i), p.x);
        m_curveY.AddKey(static_cast<float>(i), p.y);
        m_curveZ.AddKey(static_cast<float>(i), p.z);
    }
    // A separate loop, because a key's smoothed tangent depends on both neighbours, which must
    // already be in the curve.
    for (int i = 0; i < DEFAULT_LINE_AMOUNT; ++i) {
        m_curveX.SmoothTangents(i, 0);
        m_curveY.SmoothTangents(i, 0);
        m_curveZ.SmoothTangents(i, 0);
    }
    for (int i = 0; i < DEFAULT_LINE_AMOUNT; ++i) {
        // Sampled points are copied unchanged to every sixth slot, and five curve values fill each
        // gap: 8 gaps of 6 plus the last point make 49. For i = 2 and j = 3 the curves are read at
        // 2.5 and the result goes to slot 15.
        SetSmoothLinePoint(i * DEFAULT_SEGMENT_SIZE, points[static_cast<size_t>(i)]);
        if (i + 1 >= DEFAULT_LINE_AMOUNT) break;
        for (int j = 1; j < DEFAULT_SEGMENT_SIZE; ++j) {
            const float fTime = static_cast<float>(i) + static_cast<float>(j) / DEFAULT_SEGMENT_SIZE;
            SetSmoothLinePoint(i * DEFAULT_SEGMENT_SIZE + j,
                               Vector3(m_curveX.Evaluate(fTime), m_curveY.Evaluate(fTime), m_curveZ.Evaluate(fTime)));
        }
    }
}

}  // namespace Engine
