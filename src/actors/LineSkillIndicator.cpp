/*
 * Draws an arrow-shaped skill indicator and, while a block mode is set, a mask over what map
 * elements cut off from it. Setting a nonzero mode, or BeginPlay with one already set, enables the
 * mask mesh; Tick then empties that mesh, asks the terrain for elements along the arrow and adds
 * quads for them. SetScale supplies the length and width of that search. EndFX hides the mask and
 * puts the mode back to 0, which stops the rebuilding.
 */
#include "actors/LineSkillIndicator.h"

#include "actors/CombinedMesh.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace Engine {

using Platform::Quaternion;
using Platform::Vector3;

namespace {
// Two triangles, 0-1-3 and 1-2-3, share the diagonal between corners 1 and 3; the numbers follow
// the corner order AddMaskQuad writes.
const std::vector<int> kQuadIndices{0, 1, 3, 1, 2, 3};
}

LineSkillIndicator::LineSkillIndicator() : verts(4), uvs(4), indices(kQuadIndices) {}

void LineSkillIndicator::SetScale(const Vector3& s) {
    SkillIndicator::SetScale(s);
    fSizeXMax = s.x;
    fSizeZMax = s.z;
}

void LineSkillIndicator::BeginPlay() {
    SkillIndicator::BeginPlay();
    if (IsBlockByMapActor()) InitMaskMat();
}

void LineSkillIndicator::BlockByMapActor(int nValue) {
    // A mode set while the actor is recycled is just stored; BeginPlay enables the mask for it.
    if (nValue != 0 && !Recycled()) InitMaskMat();
    SkillIndicator::BlockByMapActor(nValue);
}

void LineSkillIndicator::InitMaskMat() {
    projQuadMesh.Enable(GetWorld());
    std::fill(verts.begin(), verts.end(), Vector3::zero);
    std::fill(uvs.begin(), uvs.end(), Platform::Vector2::zero);
    indices = kQuadIndices;
}

void LineSkillIndicator::Tick(float fDeltaSeconds) {
    SkillIndicator::Tick(fDeltaSeconds);
    TickByMaskMat();
}

void LineSkillIndicator::AddMaskQuad(const Vector3& position, const Quaternion& rotation, float x0, float x1, float z0,
                                     float z1) {
    verts[0] = Vector3(x0, 0, z1);
    verts[1] = Vector3(x1, 0, z1);
    verts[2] = Vector3(x1, 0, z0);
    verts[3] = Vector3(x0, 0, z0);
    projQuadMesh.Mesh()->AddQuad(position, rotation, verts, uvs, indices);
}

void LineSkillIndicator::TickByMaskMat() {
    if (!IsBlockByMapActor() || Recycled()) return;
    Platform::SceneObject* pObject = gameObj();
    CombinedMesh* pMesh = projQuadMesh.Mesh();
    World* pWorld = GetWorld();
    Terrain* pTerrain = pWorld ? pWorld->GetTerrain() : nullptr;
    if (pObject == nullptr || pMesh == nullptr) return;
    // Emptied before the terrain is asked, so a frame without a grid or without elements shows no
    // quads from the frame before.
    pMesh->Clear();
    if (pTerrain != nullptr && pTerrain->HasGrid()) {
        const Vector3 origin = pObject->transform()->position();
        const Quaternion& w = WorldRotation();
        pTerrain->FindMapActorsByLine(origin, w * Vector3::forward, fSizeZMax, fSizeXMax, BlockByMapActor());
        const TerrainCellSet& found = pTerrain->FoundActors();
        if (!found.empty() && BlockByMapActor() == static_cast<int>(BLOCKBYMAPACTOR_LINEMODE::INDEPENDENT)) {
            // h is 0.5 + 0.05 = 0.55, so the element's square is 1.1 wide; fLength comes to
            // fSizeZMax, as 2 * 0.5 is 1, measured from the element's centre.
            const float h = mapActorSize + border;
            const float fLength = 2 * mapActorSize * fSizeZMax;
            for (int nIndex : found) {
                const Vector3 c = pTerrain->IndexToPosition(nIndex);
                AddMaskQuad(c, Quaternion::identity, -h, h, -h, h);  // the element itself
                AddMaskQuad(c, w, -h, h, 0, fLength);                // the zone behind it
            }
            projQuadMesh.CountMarked("indicator mask independent");
        } else if (!found.empty()) {
            // The first obstacle along the arrow; the order of the found cells decides ties
            // between an element under the origin (negative distance) and one ahead.
            float d = -1;
            for (int nIndex : found) {
                const float e = Vector3::Distance(origin, pTerrain->IndexToPosition(nIndex)) - mapActorSize;
                if (e < d || d < 0) d = e;
            }
            // An element 3 units away gives d = 2.5; with a length of 8 the quad runs from 2.5 to
            // 8. An element edge at or past the tip covers nothing, so no quad is added.
            if (d >= 0 && d < fSizeZMax) {
                AddMaskQuad(origin, w, -mapActorSize, mapActorSize, d, fSizeZMax);
                projQuadMesh.CountMarked("indicator mask normal");
            }
        }
    }
    pMesh->Validate();
}

void LineSkillIndicator::EndFX() {
    projQuadMesh.Hide();
    SkillIndicator::BlockByMapActor(0);
    SkillIndicator::EndFX();
}

void LineSkillIndicator::Dispose() {
    projQuadMesh.Dispose();
    SkillIndicator::Dispose();
}

}  // namespace Engine
