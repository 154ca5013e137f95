/*
 * Shows a sector indicator and, with a block mode set, rebuilds a mesh of shadows behind the map
 * elements it covers. After the base tick has placed the scene object, the terrain is searched
 * from that position and along that rotation, and BuildShadow adds one polygon per element found,
 * seen from the pawn. The vertex, uv and index lists are scratch space shared by the building
 * methods and hold one element at a time. The mode must be set again after EndFX, which clears it.
 */
#include "actors/SkillIndicatorSector.h"

#include "actors/CombinedMesh.h"
#include "actors/Pawn.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace Engine {

using Platform::Quaternion;
using Platform::Vector3;

namespace {
// Slots in newVertIndex, in the same order as the square's corners in verts.
constexpr int kLT = 0, kRT = 1, kRB = 2, kLB = 3;
}

SkillIndicatorSector::SkillIndicatorSector() {
    // Ample for one element: four corners and four pushed copies make 8 vertices, and the square
    // with four edges thrown needs 30 indices, so the lists do not grow.
    verts.reserve(64);
    uvs.reserve(64);
    indices.reserve(192);
}

void SkillIndicatorSector::SetParam(std::span<const float> lstParam) {
    // Degrees to radians: 90 becomes about 1.5708. An empty list keeps the previous angle.
    if (!lstParam.empty()) angle = lstParam[0] * 0.017453292f;
}

void SkillIndicatorSector::BeginPlay() {
    SkillIndicator::BeginPlay();
    if (IsBlockByMapActor()) projQuadMesh.Enable(GetWorld());
}

void SkillIndicatorSector::BlockByMapActor(int nValue) {
    if (nValue != 0 && !Recycled()) projQuadMesh.Enable(GetWorld());
    SkillIndicator::BlockByMapActor(nValue);
}

void SkillIndicatorSector::Tick(float fDeltaSeconds) {
    SkillIndicator::Tick(fDeltaSeconds);
    TickByMaskMat();
}

void SkillIndicatorSector::TickByMaskMat() {
    if (!IsBlockByMapActor() || Recycled()) return;
    CombinedMesh* pMesh = projQuadMesh.Mesh();
    if (pMesh == nullptr) return;
    // Cleared before the checks below, so that a frame without terrain, pawn or finds shows no
    // shadows left from the last one.
    pMesh->Clear();
    World* pWorld = GetWorld();
    Terrain* pTerrain = pWorld ? pWorld->GetTerrain() : nullptr;
    Platform::SceneObject* pObject = gameObj();
    // Only this frame's own search counts: the found set is shared by every caller of the terrain.
    if (pObject != nullptr && pTerrain != nullptr && pTerrain->HasGrid()) {
        // Uses the world rotation from the base tick, since the stored aim is local and ignores
        // mirroring. The search reaches 1.5 past the scale: a scale of 5 searches 6.5.
        pTerrain->FindMapActorsBySector(pObject->transform()->position(), WorldRotation() * Vector3::forward, angle,
                                        Scale().x + 1.5f);
        bool bMirrored = false;
        Pawn* pPawn = LocalPawn(pWorld, bMirrored);
        if (!pTerrain->FoundActors().empty() && pPawn != nullptr) {
            const Vector3 heroPos = pPawn->Position();
            for (int nIndex : pTerrain->FoundActors()) BuildShadow(heroPos, pTerrain->IndexToPosition(nIndex));
            projQuadMesh.CountMarked("indicator mask sector");
        }
    }
    pMesh->Validate();
}

// Neighbouring edges share a corner, so its pushed copy is made once and reused. Despite its name,
// toCorner runs from the corner to the hero, so subtracting it moves away from the hero. Beyond 1
// unit the push grows with distance: a hero 3 away pushes the corner 30, and a nearer one pushes
// it 10.
int SkillIndicatorSector::PushOut(int nCorner, const Vector3& corner, const Vector3& toCorner) {
    if (newVertIndex[static_cast<size_t>(nCorner)] >= 0) return newVertIndex[static_cast<size_t>(nCorner)];
    const Vector3 v = toCorner.sqrMagnitude() > 1 ? toCorner : toCorner.normalized();
    verts.push_back(corner - v * kPushOut);
    uvs.push_back(Platform::Vector2::zero);
    const int nIndex = static_cast<int>(verts.size()) - 1;
    newVertIndex[static_cast<size_t>(nCorner)] = nIndex;
    return nIndex;
}

void SkillIndicatorSector::AddTriangle(int a, int b, int c) {
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
}

void SkillIndicatorSector::BuildShadow(const Vector3& heroPos, const Vector3& cellCentre) {
    verts.clear();
    uvs.clear();
    indices.clear();
    verts.insert(verts.end(), {lt, rt, rb, lb});
    uvs.insert(uvs.end(), 4, Platform::Vector2::zero);
    indices.insert(indices.end(), {0, 1, 3, 1, 2, 3});
    newVertIndex = {-1, -1, -1, -1};

    Vector3 r = heroPos - cellCentre;
    // Flattened so that a height difference between hero and element does not tilt the shadow.
    r.y = 0;
    const Vector3 toLt = r - lt, toRt = r - rt, toRb = r - rb, toLb = r - lb;
    // An edge whose outward side faces away from the hero throws the shadow.
    if (Vector3::Dot(toLt, Vector3::forward) < 0) {
        const int LT = PushOut(kLT, lt, toLt), RT = PushOut(kRT, rt, toRt);
        AddTriangle(0, LT, RT);
        AddTriangle(0, RT, 1);
    }
    if (Vector3::Dot(toRt, Vector3::right) < 0) {
        const int RT = PushOut(kRT, rt, toRt), RB = PushOut(kRB, rb, toRb);
        AddTriangle(1, RT, RB);
        AddTriangle(1, RB, 2);
    }
    if (Vector3::Dot(toRb, Vector3::back) < 0) {
        const int RB = PushOut(kRB, rb, toRb), LB = PushOut(kLB, lb, toLb);
        AddTriangle(2, RB, LB);
        AddTriangle(2, LB, 3);
    }
    if (Vector3::Dot(toLb, Vector3::left) < 0) {
        const int LB = PushOut(kLB, lb, toLb), LT = PushOut(kLT, lt, toLt);
        AddTriangle(3, LB, LT);
        AddTriangle(3, LT, 0);
    }
    projQuadMesh.Mesh()->AddTriangles(cellCentre, Quaternion::identity, verts, uvs, indices);
}

void SkillIndicatorSector::EndFX() {
    projQuadMesh.Hide();
    SkillIndicator::BlockByMapActor(0);
    SkillIndicator::EndFX();
}

void SkillIndicatorSector::Dispose() {
    projQuadMesh.Dispose();
    SkillIndicator::Dispose();
}

}  // namespace Engine
