/*
 * Computes geometry on the engine's vectors, rotations and scene objects: projections,
 * intersections, region tests, placement and sampled accelerations. The larger tests are built
 * from the small ones; a segment crossing, for example, takes the closest points of two lines and
 * then asks on which side of each segment they fall. The state kept between calls is a pair of
 * helper scene objects, posed by TransformWithParent, and two sample histories, filled by repeated
 * calls to the acceleration functions and emptied by ResetSamples. None of it is locked.
 */
#include "util/MathUtils.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Camera.h"
#include "platform/engine/Input.h"
#include "platform/engine/Mathf.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Vector4.h"

namespace Util {

using Platform::Mathf;
using Platform::Quaternion;
using Platform::Vector2;
using Platform::Vector3;

// One history for positions and one for rotations, shared by all callers: samples of two different
// objects fed in turn would mix into one motion.
MathUtils::Register MathUtils::s_linear;
MathUtils::Register MathUtils::s_angular;
// Weak, so these references do not keep the helpers alive; Init tests both before they are used.
std::weak_ptr<Platform::SceneObject> MathUtils::s_wpTempParent;
std::weak_ptr<Platform::SceneObject> MathUtils::s_wpTempChild;

// -- vectors and rotations ----------------------------------------------------------------------

Vector3 MathUtils::AddVectorLength(const Vector3& v, float fSize) {
    const float fMag = v.magnitude();
    if (fMag == 0.f) return v;  // no direction to grow along
    // A vector of length 5 grown by 2 is scaled by 7 / 5. An fSize below minus the length makes
    // the factor negative and turns the vector round.
    return v * ((fMag + fSize) / fMag);
}

Vector3 MathUtils::SetVectorLength(const Vector3& v, float fSize) { return Vector3::Normalize(v) * fSize; }

// For unit quaternions this equals to * (inverse(from) * v): v is read in the local frame of from,
// and the same local vector is then turned by to. With from as the identity the result is to * v.
Vector3 MathUtils::RotateVectorFromTo(const Quaternion& from, const Quaternion& to, const Vector3& v) {
    const Quaternion inv = Quaternion::Inverse(from);
    return from * ((inv * to) * (inv * v));
}

Quaternion MathUtils::QuaternionFromMatrix(const Matrix4x4& m) {
    // Column 2 serves as the forward axis and column 1 as the up axis, the order LookRotation
    // takes them in.
    const Platform::Vector4 c2 = m.GetColumn(2), c1 = m.GetColumn(1);
    return Quaternion::LookRotation({c2.x, c2.y, c2.z}, {c1.x, c1.y, c1.z});
}

Vector3 MathUtils::PositionFromMatrix(const Matrix4x4& m) {
    const Platform::Vector4 c3 = m.GetColumn(3);
    return {c3.x, c3.y, c3.z};
}

Vector3 MathUtils::RotDiffToSpeedVec(const Quaternion& q, float fDeltaTime) {
    if (fDeltaTime == 0.f) return Vector3::zero;
    // Euler angles come back as 0 to 360, so a small backward turn reads as a large one. The loop
    // maps 350 to -10, which over 0.5 seconds gives -20 degrees per second.
    Vector3 e = q.eulerAngles();
    for (int i = 0; i < 3; ++i)
        if (e[i] > 180.f) e[i] -= 360.f;
    return e / fDeltaTime;
}

// -- lines, planes and angles -------------------------------------------------------------------

bool MathUtils::PlanePlaneIntersection(Vector3& linePoint, Vector3& lineVec, const Vector3& N1, const Vector3& p1,
                                       const Vector3& N2, const Vector3& p2) {
    linePoint = Vector3::zero;
    lineVec = Vector3::Cross(N1, N2);
    // d lies in the second plane at right angles to the common line, so walking along it from p2
    // reaches the first plane at a point of both.
    const Vector3 d = Vector3::Cross(N2, lineVec);
    const float fDenominator = Vector3::Dot(N1, d);
    // The denominator equals the squared length of lineVec. With unit normals the limit of 0.006
    // rejects planes less than about 4.4 degrees from parallel; linePoint is then zero, while
    // lineVec still holds the short cross product.
    if (std::fabs(fDenominator) > 0.006f) {
        linePoint = p2 + d * (Vector3::Dot(N1, p1 - p2) / fDenominator);
        return true;
    }
    return false;
}

bool MathUtils::LinePlaneIntersection(Vector3& point, const Vector3& linePoint, const Vector3& lineVec,
                                      const Vector3& planeNormal, const Vector3& planePoint) {
    point = Vector3::zero;
    const float a = Vector3::Dot(planePoint - linePoint, planeNormal);
    const float b = Vector3::Dot(lineVec, planeNormal);
    // Zero means the line runs parallel to the plane, and a line lying inside the plane is refused
    // too. point then stays zero, so callers must look at the result first.
    if (b == 0.f) return false;
    // The line parameter a / b counts in lengths of lineVec, not in units: scale lineVec itself.
    point = linePoint + lineVec * (a / b);
    return true;
}

bool MathUtils::LineLineIntersection(Vector3& point, const Vector3& p1, const Vector3& V1, const Vector3& p2, const Vector3& V2) {
    point = Vector3::zero;
    const Vector3 w = p2 - p1;
    const Vector3 c = Vector3::Cross(V1, V2);
    const float fCross2 = c.sqrMagnitude();
    // The first test asks whether the lines share a plane, the second whether they are not
    // parallel. Both products grow with the lengths of V1 and V2, so the tolerances are not plain
    // distances.
    if (std::fabs(Vector3::Dot(w, c)) < 0.0001f && fCross2 > 0.0001f) {
        // From the origin along (1, 0, 0), against a line through (2, -1, 0) along (0, 1, 0), the
        // factor is 2 and the point (2, 0, 0).
        point = p1 + V1 * (Vector3::Dot(Vector3::Cross(w, V2), c) / fCross2);
        return true;
    }
    return false;
}

bool MathUtils::ClosestPointsOnTwoLines(Vector3& c1, Vector3& c2, const Vector3& p1, const Vector3& V1, const Vector3& p2,
                                        const Vector3& V2) {
    c1 = c2 = Vector3::zero;
    const float a = Vector3::Dot(V1, V1), b = Vector3::Dot(V1, V2), e = Vector3::Dot(V2, V2);
    // d is the squared length of the cross product of V1 and V2, so it is zero for parallel lines
    // and for a direction of zero length. Both points are then left at zero.
    const float d = a * e - b * b;
    if (d == 0.f) return false;
    const Vector3 r = p1 - p2;
    const float c = Vector3::Dot(V1, r), f = Vector3::Dot(V2, r);
    // These two factors make the link between c1 and c2 perpendicular to both lines. They are not
    // limited to any range, so the points may lie beyond the ends of a segment;
    // AreLineSegmentsCrossing checks that itself.
    c1 = p1 + V1 * ((b * f - c * e) / d);
    c2 = p2 + V2 * ((a * f - c * b) / d);
    return true;
}

// lineVec must have length 1, because it enters the product twice. Along (2, 0, 0) from the
// origin, a point at x = 3 would land at x = 12.
Vector3 MathUtils::ProjectPointOnLine(const Vector3& linePoint, const Vector3& lineVec, const Vector3& point) {
    return linePoint + lineVec * Vector3::Dot(point - linePoint, lineVec);
}

// Returns 0 for within the segment, 1 for before p1 and 2 for past p2, and expects a point already
// on the line. A point equal to p1 gives 1, one equal to p2 gives 0.
int MathUtils::PointOnWhichSideOfLineSegment(const Vector3& p1, const Vector3& p2, const Vector3& point) {
    const Vector3 lineVec = p2 - p1;
    const Vector3 pointVec = point - p1;
    if (Vector3::Dot(pointVec, lineVec) > 0.f) return pointVec.magnitude() <= lineVec.magnitude() ? 0 : 2;
    return 1;
}

float MathUtils::MouseDistanceToLine(const Vector3& p1, const Vector3& p2) {
    const Platform::Camera* pCamera = Platform::Camera::main();
    if (pCamera == nullptr) return 0;
    // Without a camera the result above is 0, which a caller cannot tell from a mouse exactly on
    // the line.
    const Vector3 mouse = Platform::Input::mousePosition();
    Vector3 s1 = pCamera->WorldToScreenPoint(p1);
    Vector3 s2 = pCamera->WorldToScreenPoint(p2);
    // The depth of each end is dropped so that it adds nothing to the distance on the screen.
    s1.z = 0;
    s2.z = 0;
    return (ProjectPointOnLineSegment(s1, s2, mouse) - mouse).magnitude();
}

float MathUtils::MouseDistanceToCircle(const Vector3& point, float radius) {
    const Platform::Camera* pCamera = Platform::Camera::main();
    if (pCamera == nullptr) return 0;
    Vector3 s = pCamera->WorldToScreenPoint(point);
    s.z = 0;
    // radius is in screen units, not world units. The result is negative inside the circle: 30
    // from the centre with radius 50 gives -20.
    return (s - Platform::Input::mousePosition()).magnitude() - radius;
}

Vector3 MathUtils::ProjectPointOnLineSegment(const Vector3& p1, const Vector3& p2, const Vector3& point) {
    // Normalized because ProjectPointOnLine needs a unit direction. The side test then replaces a
    // projection outside the segment with the nearer end.
    const Vector3 projected = ProjectPointOnLine(p1, Vector3::Normalize(p2 - p1), point);
    switch (PointOnWhichSideOfLineSegment(p1, p2, projected)) {
        case 0: return projected;
        case 1: return p1;
        default: return p2;
    }
}

// Positive on the side n points to. The value is a true distance only for a unit n.
float MathUtils::SignedDistancePlanePoint(const Vector3& n, const Vector3& planePoint, const Vector3& point) {
    return Vector3::Dot(n, point - planePoint);
}

Vector3 MathUtils::ProjectPointOnPlane(const Vector3& n, const Vector3& planePoint, const Vector3& point) {
    // Measure along the unit normal: with a longer normal the signed distance would be scaled too.
    const Vector3 nUnit = Vector3::Normalize(n);
    const float fDistance = SignedDistancePlanePoint(nUnit, planePoint, point);
    return point + nUnit * -fDistance;
}

// n must have length 1, since it enters the product twice. (1, 2, 0) on the plane with normal (0,
// 1, 0) becomes (1, 0, 0).
Vector3 MathUtils::ProjectVectorOnPlane(const Vector3& n, const Vector3& v) { return v - n * Vector3::Dot(v, n); }

// Despite the name this follows the sine, not the cosine: for a and b in the plane of a unit
// normal it is |a| * |b| * sin of the turn from a to b. Parallel vectors therefore give 0.
float MathUtils::SignedDotProduct(const Vector3& a, const Vector3& b, const Vector3& normal) {
    return Vector3::Dot(Vector3::Cross(normal, a), b);
}

float MathUtils::SignedVectorAngle(const Vector3& reference, const Vector3& other, const Vector3& normal) {
    const float fAngle = Vector3::Angle(reference, other);
    // Angle alone has no sign, so the side is taken from a vector a quarter turn from reference
    // about normal. With up as normal and +z as reference, +x gives 90 and -x gives -90; an exact
    // 0 or 180 stays positive.
    return Vector3::Dot(Vector3::Cross(normal, reference), other) < 0.f ? -fAngle : fAngle;
}

// In radians, with both vectors of length 1: a quarter turn minus the angle to the normal. It is 0
// for a vector in the plane and negative for one pointing away from the normal.
float MathUtils::AngleVectorPlane(const Vector3& v, const Vector3& n) {
    // Rounding can push the dot product of two unit vectors just past 1.
    return 1.5707964f - std::acos(std::clamp(Vector3::Dot(v, n), -1.f, 1.f));
}

float MathUtils::DotProductAngle(const Vector3& V1, const Vector3& V2) {
    // acos returns NaN outside -1 to 1, hence the clamp. The result is in radians, unlike
    // SignedVectorAngle, which works in degrees.
    return std::acos(std::clamp(Vector3::Dot(V1, V2), -1.f, 1.f));
}

void MathUtils::PlaneFrom3Points(Vector3& n, Vector3& point, const Vector3& A, const Vector3& B, const Vector3& C) {
    // The order of the points decides the side: swapping B and C reverses n.
    n = Vector3::Normalize(Vector3::Cross(B - A, C - A));
    const Vector3 middleAB = A + (B - A) / 2.f;
    const Vector3 middleAC = A + (C - A) / 2.f;
    Vector3 other;
    // The two lines are medians of the triangle, so point is its centroid: (0, 0, 0), (3, 0, 0),
    // (0, 3, 0) give (1, 1, 0). If the lines are found parallel, the ignored failure leaves point
    // at zero.
    ClosestPointsOnTwoLines(point, other, middleAB, C - middleAB, middleAC, B - middleAC);
}

// -- placement ----------------------------------------------------------------------------------

void MathUtils::Init() {
    // Repeated calls cost nothing while both helpers live. If either is gone a new pair is made,
    // because TransformWithParent relies on the child hanging under this very parent.
    if (!s_wpTempParent.expired() && !s_wpTempChild.expired()) return;
    Platform::SceneObject* pParent = Platform::SceneObject::CreatePersistentHost("Math3d_TempParent");
    Platform::SceneObject* pChild = Platform::SceneObject::Create("Math3d_TempChild", pParent->transform());
    pChild->SetHidden(true);
    s_wpTempParent = pParent->Weak();
    s_wpTempChild = pChild->Weak();
}

void MathUtils::LookRotationExtended(Platform::SceneObject* pObj, const Vector3& alignWithVector, const Vector3& alignWithNormal,
                                     const Vector3& customForward, const Vector3& customUp) {
    if (!pObj) return;
    const Quaternion rotA = Quaternion::LookRotation(alignWithVector, alignWithNormal);
    const Quaternion rotB = Quaternion::LookRotation(customForward, customUp);
    // The inverse of rotB first brings the object's own customForward and customUp onto the
    // standard axes, and rotA then carries them to the target. The object's custom axis thus ends
    // up along alignWithVector.
    pObj->transform()->SetRotation(rotA * Quaternion::Inverse(rotB));
}

void MathUtils::PreciseAlign(Platform::SceneObject* pObj, const Vector3& alignWithVector, const Vector3& alignWithNormal,
                             const Vector3& alignWithPosition, const Vector3& triangleForward, const Vector3& triangleNormal,
                             const Vector3& trianglePosition) {
    if (!pObj) return;
    // The rotation must come first: TransformPoint below depends on it, and an offset taken from
    // the old pose would miss alignWithPosition.
    LookRotationExtended(pObj, alignWithVector, alignWithNormal, triangleForward, triangleNormal);
    const Vector3 trianglePositionWorld = pObj->transform()->TransformPoint(trianglePosition);
    pObj->transform()->Translate(alignWithPosition - trianglePositionWorld);
}

void MathUtils::VectorsToTransform(Platform::SceneObject* pObj, const Vector3& position, const Vector3& direction,
                                   const Vector3& normal) {
    if (!pObj) return;
    pObj->transform()->SetPosition(position);
    pObj->transform()->SetRotation(Quaternion::LookRotation(direction, normal));
}

void MathUtils::TransformWithParent(Quaternion& childRotation, Vector3& childPosition, const Quaternion& parentRotation,
                                    const Vector3& parentPosition, const Quaternion& startParentRotation,
                                    const Vector3& startParentPosition, const Quaternion& startChildRotation,
                                    const Vector3& startChildPosition) {
    Init();  // a scene reset may have taken the helpers; without them this would have nothing to pose
    auto pParent = s_wpTempParent.lock();
    auto pChild = s_wpTempChild.lock();
    Platform::Transform* pP = pParent->transform();
    Platform::Transform* pC = pChild->transform();
    // Any scale left on the helpers would stretch the child's offset from its parent.
    pP->SetLocalScale(Vector3::one);
    pC->SetLocalScale(Vector3::one);
    // The order matters. Posing the child after the parent's start pose fixes its local offset;
    // moving the parent afterwards carries the child along. With no rotation, a parent going from
    // x = 0 to 5 takes a child from x = 1 to 6.
    pP->SetRotation(startParentRotation);
    pP->SetPosition(startParentPosition);
    pC->SetRotation(startChildRotation);
    pC->SetPosition(startChildPosition);
    pP->SetRotation(parentRotation);
    pP->SetPosition(parentPosition);
    childRotation = pC->rotation();
    childPosition = pC->position();
}

// -- regions ------------------------------------------------------------------------------------

bool MathUtils::IsPointInRectangle(const Vector3& point, const Vector3& rectA, const Vector3& rectC, const Vector3& rectB,
                                   const Vector3& rectD) {
    // The corner parameters come in the order A, C, B, D, with C opposite A; passing them in
    // outline order would swap B and C.
    const Vector3 vAB = rectB - rectA, vAD = rectD - rectA;
    const Vector3 middle = rectA + (rectC - rectA) * 0.5f;
    const float fHalfWidth = vAB.magnitude() * 0.5f;
    const float fHalfHeight = vAD.magnitude() * 0.5f;
    const Vector3 onWidthAxis = ProjectPointOnLine(middle, Vector3::Normalize(vAB), point);
    const Vector3 onHeightAxis = ProjectPointOnLine(middle, Vector3::Normalize(vAD), point);
    // The distance from the width axis is measured across the height, so each distance is held
    // against the other half extent. In a 4 by 2 rectangle, a point 1.5 along and 0.5 across
    // passes with 0.5 <= 1 and 1.5 <= 2. Edges count as inside.
    return (onWidthAxis - point).magnitude() <= fHalfHeight && (onHeightAxis - point).magnitude() <= fHalfWidth;
}

bool MathUtils::IsLineInRectangle(const Vector3& p1, const Vector3& p2, const Vector3& rectA, const Vector3& rectB,
                                  const Vector3& rectC, const Vector3& rectD) {
    if (IsPointInRectangle(p1, rectA, rectC, rectB, rectD) || IsPointInRectangle(p2, rectA, rectC, rectB, rectD)) return true;
    // Catches a segment that passes right through with both ends outside. The corners must follow
    // the outline, since each neighbouring pair is taken as an edge.
    return AreLineSegmentsCrossing(p1, p2, rectA, rectB) || AreLineSegmentsCrossing(p1, p2, rectB, rectC) ||
           AreLineSegmentsCrossing(p1, p2, rectC, rectD) || AreLineSegmentsCrossing(p1, p2, rectD, rectA);
}

bool MathUtils::AreLineSegmentsCrossing(const Vector3& A1, const Vector3& A2, const Vector3& B1, const Vector3& B2) {
    Vector3 closestA, closestB;
    // Both segments are taken to lie in one plane, as the gap between the two closest points is
    // not measured. Lines reported as parallel give false, even when the segments overlap.
    if (!ClosestPointsOnTwoLines(closestA, closestB, A1, Vector3::Normalize(A2 - A1), B1, Vector3::Normalize(B2 - B1)))
        return false;
    return PointOnWhichSideOfLineSegment(A1, A2, closestA) == 0 && PointOnWhichSideOfLineSegment(B1, B2, closestB) == 0;
}

namespace {
bool IsZero(float f) { return Mathf::Approximately(f, 0.f); }
}  // namespace

bool MathUtils::AreLineSegmentsCrossing2D(const Vector2& s0, const Vector2& e0, const Vector2& s1, const Vector2& e1) {
    const Vector2 d0 = e0 - s0, d1 = e1 - s1, w = s1 - s0;
    // These are the cross products of the equation s0 + t * d0 = s1 + u * d1. a is zero for
    // parallel directions or a point segment; b is then zero when s1 lies on the first line.
    const float a = d0.x * d1.y - d0.y * d1.x;
    const float b = d0.y * w.x - d0.x * w.y;
    if (IsZero(a)) {
        if (!IsZero(b)) return false;  // parallel, apart
        // On one line: they cross only where their extents along it overlap.
        const bool bPoint0 = d0.sqrMagnitude() == 0.f, bPoint1 = d1.sqrMagnitude() == 0.f;
        if (bPoint0 && bPoint1) return s0 == s1;
        // Measures along whichever segment has a length. The projections are scaled by that
        // length, but equally for both, so they still compare: (0,0)-(4,0) and (3,0)-(6,0) give
        // 0..16 and 12..24, which overlap.
        const Vector2 axis = bPoint0 ? d1 : d0;
        const Vector2 origin = bPoint0 ? s1 : s0;
        const auto along = [&](const Vector2& p) { return Vector2::Dot(p - origin, axis); };
        const float fMin0 = std::min(along(s0), along(e0)), fMax0 = std::max(along(s0), along(e0));
        const float fMin1 = std::min(along(s1), along(e1)), fMax1 = std::max(along(s1), along(e1));
        if (bPoint0 || bPoint1) {
            // A point segment with w perpendicular to nothing: it must also lie on the other's line.
            const Vector2 rel = (bPoint0 ? s0 : s1) - origin;
            if (!IsZero(axis.x * rel.y - axis.y * rel.x)) return false;
        }
        return std::max(fMin0, fMin1) <= std::min(fMax0, fMax1);
    }
    const float t = (d1.y * w.x - d1.x * w.y) / a;
    const float u = b / a;
    // Both parameters must fall within their segments, ends included. The diagonals (0,0)-(2,2)
    // and (0,2)-(2,0) give a = -8 and t = u = 0.5.
    return t >= 0.f && t <= 1.f && u >= 0.f && u <= 1.f;
}

bool MathUtils::AreRectangleCircleIntersection(const Vector2& rectanglePoint, const Vector2& rectangleTopRight,
                                               const Vector2& circlePoint, float fRadius) {
    // rectanglePoint is the centre and rectangleTopRight the half extents, not a corner position.
    // What remains is how far the circle's centre lies outside on each axis, zero when within:
    // half extents (2, 1) and an offset of (3, 1.5) leave (1, 0.5), reached by a radius of 1.2.
    const float qx = std::max(std::fabs(circlePoint.x - rectanglePoint.x) - rectangleTopRight.x, 0.f);
    const float qy = std::max(std::fabs(circlePoint.y - rectanglePoint.y) - rectangleTopRight.y, 0.f);
    return qx * qx + qy * qy <= fRadius * fRadius;
}

bool MathUtils::TwoPointClosedIgnoreY(const Vector3& p1, const Vector3& p2, float fDistance) {
    const float dx = p1.x - p2.x, dz = p1.z - p2.z;
    // Compares squares to save the root; a distance of exactly fDistance counts as close.
    return dx * dx + dz * dz <= fDistance * fDistance;
}

// -- motion sampling ----------------------------------------------------------------------------

namespace {
template <class T>
void Shift(std::vector<T>& lst, const T& value) {
    // Moves the oldest sample to the end, where the new one overwrites it. The list must not be
    // empty.
    std::rotate(lst.begin(), lst.begin() + 1, lst.end());
    lst.back() = value;
}

// The mean change of speed between neighbouring sample pairs, per second of the whole window.
// False (out untouched) when two samples share a time: there is no speed between them.
template <class T, class SpeedFn>
bool MeanAcceleration(const std::vector<T>& lstSample, const std::vector<float>& lstTime, SpeedFn fnSpeed, Vector3& out) {
    // Needs at least 3 samples, which both callers ensure by raising nSamples before sizing the
    // lists. With 2 the mean would divide by zero, and with fewer the unsigned nSize - 2 would
    // wrap.
    const size_t nSize = lstTime.size();
    Vector3 sum;
    for (size_t i = 0; i + 2 < nSize; ++i) {
        const float dt1 = lstTime[i + 1] - lstTime[i];
        const float dt2 = lstTime[i + 2] - lstTime[i + 1];
        if (dt1 == 0.f || dt2 == 0.f) return false;
        sum += fnSpeed(lstSample[i + 1], lstSample[i + 2], dt2) - fnSpeed(lstSample[i], lstSample[i + 1], dt1);
    }
    out = sum / static_cast<float>(nSize - 2) / (lstTime.back() - lstTime.front());
    return true;
}
}  // namespace

bool MathUtils::LinearAcceleration(Vector3& vector, const Vector3& position, int nSamples) {
    vector = Vector3::zero;
    // An acceleration needs two speeds, and two speeds need three samples.
    if (nSamples < 3) nSamples = 3;
    Register& r = s_linear;
    // Only the first call after a reset sizes the window. Keep nSamples the same until
    // ResetSamples, because later values change the count tested below but not the window.
    if (r.lstTime.empty()) {
        r.lstPosition.assign(static_cast<size_t>(nSamples), Vector3::zero);
        r.lstTime.assign(static_cast<size_t>(nSamples), 0.f);
    }
    Shift(r.lstPosition, position);
    Shift(r.lstTime, Platform::Time::time());
    ++r.nSamplesTaken;
    // Until then the window still holds zero entries from its creation, which would read as real
    // motion.
    if (r.nSamplesTaken < nSamples) return false;

    return MeanAcceleration(r.lstPosition, r.lstTime,
                            [](const Vector3& a, const Vector3& b, float dt) { return (b - a) / dt; }, vector);
}

bool MathUtils::AngularAcceleration(Vector3& vector, const Quaternion& rotation, int nSamples) {
    vector = Vector3::zero;
    if (nSamples < 3) nSamples = 3;
    Register& r = s_angular;
    if (r.lstTime.empty()) {
        r.lstRotation.assign(static_cast<size_t>(nSamples), Quaternion::identity);
        r.lstTime.assign(static_cast<size_t>(nSamples), 0.f);
    }
    Shift(r.lstRotation, rotation);
    Shift(r.lstTime, Platform::Time::time());
    ++r.nSamplesTaken;
    if (r.nSamplesTaken < nSamples) return false;

    return MeanAcceleration(r.lstRotation, r.lstTime,
                            [](const Quaternion& a, const Quaternion& b, float dt) {
                                // Each step becomes signed Euler degrees per second, so the result
                                // is in degrees per second squared.
                                return RotDiffToSpeedVec(SubtractRotation(b, a), dt);
                            },
                            vector);
}

void MathUtils::ResetSamples() {
    // Empties the lists as well as the count, so the next call sizes its window anew. Use it
    // before following another object.
    s_linear = Register{};
    s_angular = Register{};
}

// -- linear functions ---------------------------------------------------------------------------

float MathUtils::LinearFunction2DBasic(float x, float Qx, float Qy) {
    if (Qx == 0.f) return 0.f;  // the line's other point is the origin
    return Qy / Qx * x;
}

float MathUtils::LinearFunction2DFull(float x, float Px, float Py, float Qx, float Qy) {
    // A vertical line has no single y for x; returning Py also avoids dividing by zero. Otherwise
    // P (1, 2) and Q (3, 6) give 4 at x = 2.
    if (Qx == Px) return Py;
    return (x - Px) * (Qy - Py) / (Qx - Px) + Py;
}

}  // namespace Util
