#include "actors/CombinedMesh.h"

#include <algorithm>

#include "util/EngineLogger.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "util/Formatter.h"

namespace Engine {

CombinedMesh::CombinedMesh(int nSize, int nAddPlace) : m_nBufferSize(std::max(0, nSize) * 4), m_nBufferAddPlace(std::max(4, nAddPlace)) {}

CombinedMesh::~CombinedMesh() { Dispose(); }

Platform::SceneObject* CombinedMesh::meshGO() const {
    if (m_pMeshGO == nullptr || m_wpMeshGO.expired() || m_pMeshGO->IsDestroyed()) return nullptr;
    return m_pMeshGO;
}

Platform::MeshRenderer* CombinedMesh::meshRenderer() const { return meshGO() ? m_pMeshRenderer : nullptr; }

void CombinedMesh::Init(Platform::Transform* pParent) {
    const std::string strName = Util::Format("CombinedMesh{0}", meshCount);
    ++meshCount;
    m_pMeshGO = Platform::SceneObject::Create(strName, pParent);
    m_wpMeshGO = m_pMeshGO->Weak();
    meshFilter = m_pMeshGO->AddComponent<Platform::MeshFilter>();
    m_pMeshRenderer = m_pMeshGO->AddComponent<Platform::MeshRenderer>();
    m_pMeshRenderer->useLightProbes = false;
    m_pMeshRenderer->reflectionProbes = false;
    m_pMeshRenderer->castShadows = false;
    m_pMeshRenderer->receiveShadows = false;
    m_pMesh = std::make_shared<Platform::Mesh>(strName);
    meshFilter->SetSharedMesh(m_pMesh);
    AllocateBuffer(m_nBufferSize);
    Validate();
    m_pMesh->SetBounds(Platform::Vector3(0, 0, 0), Platform::Vector3(300, 300, 300));
}

void CombinedMesh::AllocateBuffer(int nNewSize) {
    nNewSize = std::max(0, nNewSize);
    meshVerts.resize(static_cast<size_t>(nNewSize));
    meshUV.resize(static_cast<size_t>(nNewSize));
    meshIndices.resize(static_cast<size_t>(nNewSize / 2 * 3));
    quadList.resize(static_cast<size_t>(nNewSize / 4), false);
    m_nBufferSize = nNewSize;
}

void CombinedMesh::AllocateBuffer(int nNewSize, int nNewIndexSize) {
    nNewSize = std::max(0, nNewSize);
    meshVerts.resize(static_cast<size_t>(nNewSize));
    meshUV.resize(static_cast<size_t>(nNewSize));
    meshIndices.resize(static_cast<size_t>(std::max(0, nNewIndexSize)));
    m_nBufferSize = nNewSize;
}

int CombinedMesh::AddQuad(const Platform::Vector3& position, const Platform::Quaternion& rotation,
                          const std::vector<Platform::Vector3>& vertices, const std::vector<Platform::Vector2>& uvs,
                          const std::vector<int>& indices) {
    if (vertices.size() != uvs.size()) {
        MLOG_ERROR("vertices NOT EQUAL to uvs!!!");
        return -1;
    }
    if (vertices.size() != 4 || indices.size() != 6 ||
        std::any_of(indices.begin(), indices.end(), [](int n) { return n < 0 || n > 3; })) {
        MLOG_ERROR_FMT("CombinedMesh: a quad needs 4 vertices and 6 indices below 4, got {0} and {1}", vertices.size(),
                       indices.size());
        return -1;
    }
    int nSlot = -1;
    for (size_t i = 0; i < quadList.size(); ++i) {
        if (!quadList[i]) {
            nSlot = static_cast<int>(i);
            break;
        }
    }
    if (nSlot < 0) {
        nSlot = static_cast<int>(quadList.size());
        AllocateBuffer(m_nBufferSize + m_nBufferAddPlace);
        if (nSlot >= static_cast<int>(quadList.size())) return -1;  // a step below one quad cannot grow
    }
    quadList[static_cast<size_t>(nSlot)] = true;
    const size_t nBase = static_cast<size_t>(nSlot) * 4;
    for (size_t j = 0; j < 4; ++j) {
        meshVerts[nBase + j] = rotation * vertices[j] + position;
        meshUV[nBase + j] = uvs[j];
    }
    const size_t nIndexBase = static_cast<size_t>(nSlot) * 6;
    for (size_t k = 0; k < 6; ++k) meshIndices[nIndexBase + k] = static_cast<int>(nBase) + indices[k];
    return nSlot;
}

void CombinedMesh::RemoveQuad(int nSlot) {
    if (nSlot < 0 || nSlot >= static_cast<int>(quadList.size())) return;
    quadList[static_cast<size_t>(nSlot)] = false;
    const size_t nBase = static_cast<size_t>(nSlot) * 4;
    for (size_t j = 0; j < 4 && nBase + j < meshVerts.size(); ++j) meshVerts[nBase + j] = Platform::Vector3::zero;
}

void CombinedMesh::AddTriangles(const Platform::Vector3& position, const Platform::Quaternion& rotation,
                                const std::vector<Platform::Vector3>& vertices, const std::vector<Platform::Vector2>& uvs,
                                const std::vector<int>& indices) {
    if (vertices.size() != uvs.size()) {
        MLOG_ERROR("vertices NOT EQUAL to uvs!!!");
        return;
    }
    const int nNeedVerts = vertIndex + static_cast<int>(vertices.size());
    const int nNeedIndices = triIndex + static_cast<int>(indices.size());
    if (static_cast<int>(meshVerts.size()) < nNeedVerts || static_cast<int>(meshIndices.size()) < nNeedIndices) {
        AllocateBuffer(std::max(nNeedVerts, static_cast<int>(meshVerts.size())),
                       std::max(nNeedIndices, static_cast<int>(meshIndices.size())));
    }
    const int nBase = vertIndex;
    for (size_t j = 0; j < vertices.size(); ++j) {
        meshVerts[static_cast<size_t>(vertIndex)] = rotation * vertices[j] + position;
        meshUV[static_cast<size_t>(vertIndex)] = uvs[j];
        ++vertIndex;
    }
    for (int n : indices) meshIndices[static_cast<size_t>(triIndex++)] = n + nBase;
}

void CombinedMesh::Clear() {
    std::fill(meshVerts.begin(), meshVerts.end(), Platform::Vector3::zero);
    std::fill(meshUV.begin(), meshUV.end(), Platform::Vector2::zero);
    std::fill(meshIndices.begin(), meshIndices.end(), 0);
    std::fill(quadList.begin(), quadList.end(), false);
    vertIndex = 0;
    triIndex = 0;
}

void CombinedMesh::Validate() {
    if (!m_pMesh) return;
    m_pMesh->SetVertices(meshVerts);
    m_pMesh->SetUV(meshUV);
    m_pMesh->SetTriangles(meshIndices);
}

void CombinedMesh::Dispose() {
    if (Platform::SceneObject* pObject = meshGO()) Platform::SceneObject::DestroyImmediate(pObject);
    m_pMeshGO = nullptr;
    m_wpMeshGO.reset();
    meshFilter = nullptr;
    m_pMeshRenderer = nullptr;
    m_pMesh.reset();
    meshVerts.clear();
    meshUV.clear();
    meshIndices.clear();
    quadList.clear();
    vertIndex = 0;
    triIndex = 0;
}

}  // namespace Engine
