#pragma once
#include <array>
#include <memory>
#include <string>

#include "actors/FxActor.h"
#include "platform/engine/AnimationCurve.h"

namespace Platform { class Component; class LineRenderer; }

namespace Engine {

// The path a skill's missile will take, drawn with its aiming indicator from a bone of the local
// pawn to the aimed point: a line renderer on the path's asset, redrawn only when an end moved.
// Its logical position is the end point's offset from the local pawn (the aim point of the circle
// kinds, zero otherwise); the tick places it exactly as an indicator is placed. Coloured like the
// indicator; started by InitPath and ended by the controller with the indicator, or by itself
// once the local pawn is gone. Main thread only.
class SkillIndicatorPath : public FxActor {
public:
    void PlayEffect() override {}
    void SetSceneObject(Platform::SceneObject* pObject) override;  // then recolours
    void SetLocation(const Platform::Vector3& pos) override;      // stores the end offset only
    void Tick(float fDeltaSeconds) override;
    // Unless already recycled: no more ticks, back into the pool. The lifetime of an effect does
    // not apply (a path has none).
    void EndFX() override;

    // -- virtual, after those of FxActor --
    virtual void InitPath(const std::string& strBoneValue, float fSpeedValue);  // then ticks every frame

    void SetCanCast(bool bValue);        // recolours only when it changes
    void MoveToCancelRect(bool bValue);  // recolours only when it changes
    bool CanCast() const { return bCanCast; }
    bool InCancelRect() const { return bInCancelRect; }
    const std::string& Bone() const { return strBone; }
    float Speed() const { return fSpeed; }
    const Platform::Vector3& Begin() const { return posBegin; }
    const Platform::Vector3& End() const { return posEnd; }

protected:
    // Draws the path from posBegin to posEnd on lineRender (never null here).
    virtual void CreatePath() = 0;
    Platform::LineRenderer* LineRender() const;  // null without one, or once its object is gone

    bool bCanCast = true;
    bool bInCancelRect = false;
    std::string strBone;   // bone of the local pawn the path starts at; empty: the pawn's position
    float fSpeed = 1;      // horizontal speed, units per second
    Platform::Vector3 posBeginLast, posEndLast;  // the ends last drawn
    Platform::Vector3 posBegin, posEnd;          // this frame's ends
    bool m_bRedraw = true;                       // draw at the next tick even if no end moved

private:
    void SetSkillColor();

    Platform::LineRenderer* lineRender = nullptr;  // the scene object's; looked up on first need
    std::weak_ptr<Platform::Component> m_wpLineRender;
};

// A straight path of two points.
class SkillIndicatorLinePath : public SkillIndicatorPath {
public:
    static constexpr int DEFAULT_LINE_AMOUNT = 2;
    const std::array<Platform::Vector3, DEFAULT_LINE_AMOUNT>& LinePositions() const { return linePositions; }

protected:
    void CreatePath() override;

private:
    std::array<Platform::Vector3, DEFAULT_LINE_AMOUNT> linePositions{};
};

// A ballistic arc under ConstDefine::GRAVITY at the path's horizontal speed: nine points sampled
// up to the apex and down to the end, smoothed into 49 once the arc is at least MIN_PATH_LENGTH
// long. A speed that gives no finite flight time draws the straight line instead.
class SkillIndicatorParabolaPath : public SkillIndicatorPath {
public:
    static constexpr float MIN_PATH_LENGTH = 2.0f;
    static constexpr int DEFAULT_LINE_AMOUNT = 9;
    static constexpr int DEFAULT_SEGMENT_SIZE = 6;
    static constexpr int DEFAULT_SEGMENT_TOTAL = 49;

    void InitPath(const std::string& strBoneValue, float fSpeedValue) override;  // also zeroes the segments
    void SmoothLine(const std::array<Platform::Vector3, DEFAULT_LINE_AMOUNT>& points);  // fills lineSegments
    void SetSmoothLinePoint(int nIndex, const Platform::Vector3& v);  // outside 0..48: ignored
    const std::array<Platform::Vector3, DEFAULT_LINE_AMOUNT>& LinePositions() const { return linePositions; }
    const std::array<Platform::Vector3, DEFAULT_SEGMENT_TOTAL>& LineSegments() const { return lineSegments; }

protected:
    void CreatePath() override;

private:
    std::array<Platform::Vector3, DEFAULT_LINE_AMOUNT> linePositions{};   // the sampled arc
    std::array<Platform::Vector3, DEFAULT_SEGMENT_TOTAL> lineSegments{};  // the smoothed arc
    Platform::AnimationCurve m_curveX, m_curveY, m_curveZ;                // refilled by SmoothLine
};

}  // namespace Engine
