#pragma once
#include <memory>
#include <vector>

#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector2.h"
#include "platform/engine/Vector3.h"

namespace Platform { class Mesh; class MeshFilter; class MeshRenderer; class SceneObject; class Transform; }

namespace Engine {

// Many small flat pieces in one dynamic mesh under one scene object, so a whole set of marks is
// one draw: quads in numbered slots (4 vertices, 6 indices each) or appended triangle lists; one
// mesh uses one mode. Arrays only grow; the mesh is uploaded only by Validate. A plain object
// owned by its user (the indicators, the terrain's shadows). Main thread only.
class CombinedMesh {
public:
    CombinedMesh(int nSize, int nAddPlace);  // room for nSize quads; grows by nAddPlace vertices
    ~CombinedMesh();
    CombinedMesh(const CombinedMesh&) = delete;
    CombinedMesh& operator=(const CombinedMesh&) = delete;

    void Init(Platform::Transform* pParent);
    void AllocateBuffer(int nNewSize);
    void AllocateBuffer(int nNewSize, int nNewIndexSize);
    // Exactly 4 vertices, 4 uvs and 6 indices, each index 0..3; anything else is refused with -1
    // (a longer list would write into the next slot's vertices).
    int AddQuad(const Platform::Vector3& position, const Platform::Quaternion& rotation,
                const std::vector<Platform::Vector3>& vertices, const std::vector<Platform::Vector2>& uvs,
                const std::vector<int>& indices);
    void RemoveQuad(int nSlot);
    void AddTriangles(const Platform::Vector3& position, const Platform::Quaternion& rotation,
                      const std::vector<Platform::Vector3>& vertices, const std::vector<Platform::Vector2>& uvs,
                      const std::vector<int>& indices);
    void Clear();
    void Validate();
    void Dispose();

    static int MeshCount() { return meshCount; }  // combined meshes made so far (object names)
    Platform::SceneObject* meshGO() const;
    Platform::MeshRenderer* meshRenderer() const;
    Platform::Mesh* mesh() const { return m_pMesh.get(); }
    int BufferSize() const { return m_nBufferSize; }
    int QuadSlots() const { return static_cast<int>(quadList.size()); }
    bool IsQuadUsed(int nSlot) const { return nSlot >= 0 && nSlot < QuadSlots() && quadList[nSlot]; }
    const std::vector<Platform::Vector3>& Verts() const { return meshVerts; }
    const std::vector<Platform::Vector2>& UV() const { return meshUV; }
    const std::vector<int>& Indices() const { return meshIndices; }

private:
    inline static int meshCount = 0;

    Platform::SceneObject* m_pMeshGO = nullptr;
    std::weak_ptr<Platform::SceneObject> m_wpMeshGO;
    Platform::MeshFilter* meshFilter = nullptr;
    Platform::MeshRenderer* m_pMeshRenderer = nullptr;  // its shared material is set by the user
    std::shared_ptr<Platform::Mesh> m_pMesh;
    std::vector<Platform::Vector3> meshVerts;   // in the parent's space
    std::vector<Platform::Vector2> meshUV;
    std::vector<int> meshIndices;
    int m_nBufferSize = 1024;                   // vertex capacity
    int m_nBufferAddPlace = 32;                 // growth of the quad mode, vertices
    std::vector<bool> quadList;                 // taken flag per quad slot
    int vertIndex = 0;                          // next free vertex of the triangle-list mode
    int triIndex = 0;                           // next free index of the triangle-list mode
};

}  // namespace Engine
