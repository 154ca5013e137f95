#pragma once

#include <memory>
#include <vector>

#include "platform/engine/Matrix4x4.h"
#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector2.h"
#include "platform/engine/Vector3.h"

namespace Platform {
class SceneObject;
}

namespace Util {

// Geometry on the engine's vectors and rotations. Angles in degrees unless marked radians; a
// rotation times a vector rotates it; A * B applies B first. A line is a point and a direction;
// "unit" marks a direction the caller must normalise. Main thread only (scene objects and the
// shared motion-sampling registers).
//
// Degenerate input has a defined answer, never NaN: a zero vector keeps its length 0, acos
// inputs are clamped to -1..1, and a parallel or empty configuration answers false with zeros.
class MathUtils {
public:
    using Vector2 = Platform::Vector2;
    using Vector3 = Platform::Vector3;
    using Quaternion = Platform::Quaternion;
    using Matrix4x4 = Platform::Matrix4x4;

    // -- vectors and rotations --
    static Vector3 AddVectorLength(const Vector3& v, float fSize);  // v made fSize longer; zero stays zero
    static Vector3 SetVectorLength(const Vector3& v, float fSize);  // v's direction, length fSize; zero stays zero
    static Quaternion SubtractRotation(const Quaternion& B, const Quaternion& A) { return Quaternion::Inverse(A) * B; }
    static Quaternion AddRotation(const Quaternion& A, const Quaternion& B) { return A * B; }
    static Vector3 TransformDirectionMath(const Quaternion& rotation, const Vector3& v) { return rotation * v; }
    static Vector3 InverseTransformDirectionMath(const Quaternion& rotation, const Vector3& v) { return Quaternion::Inverse(rotation) * v; }
    static Vector3 RotateVectorFromTo(const Quaternion& from, const Quaternion& to, const Vector3& v);
    static Vector3 GetForwardVector(const Quaternion& q) { return q * Vector3::forward; }
    static Vector3 GetUpVector(const Quaternion& q) { return q * Vector3::up; }
    static Vector3 GetRightVector(const Quaternion& q) { return q * Vector3::right; }
    static Quaternion QuaternionFromMatrix(const Matrix4x4& m);  // looks along column 2, column 1 up
    static Vector3 PositionFromMatrix(const Matrix4x4& m);      // column 3
    // Degrees per second about each axis (each Euler angle above 180 taken as negative). Zero for
    // a time step of 0.
    static Vector3 RotDiffToSpeedVec(const Quaternion& q, float fDeltaTime);

    // -- lines, planes and angles --
    static bool PlanePlaneIntersection(Vector3& linePoint, Vector3& lineVec, const Vector3& plane1Normal,
                                       const Vector3& plane1Position, const Vector3& plane2Normal, const Vector3& plane2Position);
    // Right for a direction of any length (the crossing is at linePoint + lineVec * t).
    static bool LinePlaneIntersection(Vector3& point, const Vector3& linePoint, const Vector3& lineVec,
                                      const Vector3& planeNormal, const Vector3& planePoint);
    static bool LineLineIntersection(Vector3& point, const Vector3& p1, const Vector3& V1, const Vector3& p2, const Vector3& V2);
    static bool ClosestPointsOnTwoLines(Vector3& c1, Vector3& c2, const Vector3& p1, const Vector3& V1, const Vector3& p2,
                                        const Vector3& V2);
    static Vector3 ProjectPointOnLine(const Vector3& linePoint, const Vector3& lineVecUnit, const Vector3& point);
    // 0 on the segment, 1 before p1 (p1 itself included), 2 beyond p2.
    static int PointOnWhichSideOfLineSegment(const Vector3& p1, const Vector3& p2, const Vector3& point);
    static Vector3 ProjectPointOnLineSegment(const Vector3& p1, const Vector3& p2, const Vector3& point);
    static float SignedDistancePlanePoint(const Vector3& n, const Vector3& planePoint, const Vector3& point);
    // Right for a normal of any length.
    static Vector3 ProjectPointOnPlane(const Vector3& n, const Vector3& planePoint, const Vector3& point);
    static Vector3 ProjectVectorOnPlane(const Vector3& nUnit, const Vector3& v);
    static float SignedDotProduct(const Vector3& a, const Vector3& b, const Vector3& normal);
    static float SignedVectorAngle(const Vector3& reference, const Vector3& other, const Vector3& normal);
    static float AngleVectorPlane(const Vector3& vUnit, const Vector3& nUnit);  // radians
    static float DotProductAngle(const Vector3& V1Unit, const Vector3& V2Unit);  // radians
    static void PlaneFrom3Points(Vector3& n, Vector3& point, const Vector3& A, const Vector3& B, const Vector3& C);

    // -- scene object placement (null objects are left alone) --
    static void Init();  // the two hidden helper objects of TransformWithParent; made on demand too
    static void LookRotationExtended(Platform::SceneObject* pObj, const Vector3& alignWithVector, const Vector3& alignWithNormal,
                                     const Vector3& customForward, const Vector3& customUp);
    static void PreciseAlign(Platform::SceneObject* pObj, const Vector3& alignWithVector, const Vector3& alignWithNormal,
                             const Vector3& alignWithPosition, const Vector3& triangleForward, const Vector3& triangleNormal,
                             const Vector3& trianglePosition);
    static void VectorsToTransform(Platform::SceneObject* pObj, const Vector3& position, const Vector3& direction, const Vector3& normal);
    static void TransformWithParent(Quaternion& childRotation, Vector3& childPosition, const Quaternion& parentRotation,
                                    const Vector3& parentPosition, const Quaternion& startParentRotation,
                                    const Vector3& startParentPosition, const Quaternion& startChildRotation,
                                    const Vector3& startChildPosition);

    // -- screen distances: the main camera's view of world points against the pointer --
    // Pixels from the pointer to its projection on the screen segment p1-p2 (depth 0); 0 without
    // a main camera, since nothing is on screen then.
    static float MouseDistanceToLine(const Vector3& p1, const Vector3& p2);
    // Pixels from the pointer to the screen point of point (depth 0), less radius; 0 without a
    // main camera.
    static float MouseDistanceToCircle(const Vector3& point, float radius);

    // -- regions --
    static bool IsPointInRectangle(const Vector3& point, const Vector3& rectA, const Vector3& rectC, const Vector3& rectB,
                                   const Vector3& rectD);
    static bool IsLineInRectangle(const Vector3& p1, const Vector3& p2, const Vector3& rectA, const Vector3& rectB,
                                  const Vector3& rectC, const Vector3& rectD);
    static bool AreLineSegmentsCrossing(const Vector3& A1, const Vector3& A2, const Vector3& B1, const Vector3& B2);
    // Ends included. Segments on one line cross only where they overlap (or touch).
    static bool AreLineSegmentsCrossing2D(const Vector2& s0, const Vector2& e0, const Vector2& s1, const Vector2& e1);
    // rectanglePoint is the centre, rectangleTopRight the half size; touching counts.
    static bool AreRectangleCircleIntersection(const Vector2& rectanglePoint, const Vector2& rectangleTopRight,
                                               const Vector2& circlePoint, float fRadius);
    static bool TwoPointClosedIgnoreY(const Vector3& p1, const Vector3& p2, float fDistance);

    // -- motion sampling (one shared register each: one moving object at a time) --
    // False until `samples` (at least 3) samples on distinct game times are in; then the mean
    // change of speed per second over the register.
    static bool LinearAcceleration(Vector3& vector, const Vector3& position, int nSamples);
    static bool AngularAcceleration(Vector3& vector, const Quaternion& rotation, int nSamples);
    static void ResetSamples();  // forgets both registers (tests, or a new object to follow)

    // -- linear functions through P (the origin for Basic) and Q; a vertical line answers P's y --
    static float LinearFunction2DBasic(float x, float Qx, float Qy);
    static float LinearFunction2DFull(float x, float Px, float Py, float Qx, float Qy);

private:
    struct Register {
        std::vector<Vector3> lstPosition;
        std::vector<Quaternion> lstRotation;
        std::vector<float> lstTime;  // game time of each entry
        int nSamplesTaken = 0;
    };
    static Register s_linear;   // positionRegister, posTimeRegister, positionSamplesTaken
    static Register s_angular;  // rotationRegister, rotTimeRegister, rotationSamplesTaken
    static std::weak_ptr<Platform::SceneObject> s_wpTempParent;  // "Math3d_TempParent"
    static std::weak_ptr<Platform::SceneObject> s_wpTempChild;   // "Math3d_TempChild", under the parent
};

}  // namespace Util
