#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Asset.h"
#include "platform/engine/Component.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Vector2.h"
#include "platform/engine/Vector3.h"

namespace Platform {

// Geometry records: what a dynamic mesh was last given. Nothing is drawn; tests read the arrays
// back. Payload of a "mesh" bundle entry: {"vertices": [[x, y, z], ...], "uv": [[u, v], ...],
// "triangles": [i, ...]}.
class Mesh : public Asset {
public:
    explicit Mesh(std::string strName = "Mesh") : Asset(std::move(strName), AssetType::Mesh) {}

    const std::vector<Vector3>& vertices() const { return m_vertices; }
    const std::vector<Vector2>& uv() const { return m_uv; }
    const std::vector<int>& triangles() const { return m_triangles; }
    // A copied upload reuses the storage of the last one: a mesh rebuilt every frame allocates
    // only when it grows.
    void SetVertices(std::vector<Vector3>&& v) { m_vertices = std::move(v); ++m_nUploads; }
    void SetVertices(const std::vector<Vector3>& v) { m_vertices.assign(v.begin(), v.end()); ++m_nUploads; }
    void SetUV(std::vector<Vector2>&& v) { m_uv = std::move(v); }
    void SetUV(const std::vector<Vector2>& v) { m_uv.assign(v.begin(), v.end()); }
    void SetTriangles(std::vector<int>&& v) { m_triangles = std::move(v); }
    void SetTriangles(const std::vector<int>& v) { m_triangles.assign(v.begin(), v.end()); }
    // Fixed bounds: the engine then skips recomputing them after each upload.
    void SetBounds(const Vector3& center, const Vector3& size) { m_boundsCenter = center; m_boundsSize = size; }
    const Vector3& boundsCenter() const { return m_boundsCenter; }
    const Vector3& boundsSize() const { return m_boundsSize; }
    int UploadCount() const { return m_nUploads; }  // vertex uploads so far

private:
    std::vector<Vector3> m_vertices;
    std::vector<Vector2> m_uv;
    std::vector<int> m_triangles;
    Vector3 m_boundsCenter;
    Vector3 m_boundsSize;
    int m_nUploads = 0;
};

// Holds the mesh a renderer on the same object draws. A copy shares the mesh, as prefabs do.
class MeshFilter : public ComponentT<MeshFilter> {
public:
    const std::shared_ptr<Mesh>& sharedMesh() const { return m_pMesh; }
    void SetSharedMesh(std::shared_ptr<Mesh> pMesh) { m_pMesh = std::move(pMesh); }
    const char* TypeName() const override { return "MeshFilter"; }

private:
    std::shared_ptr<Mesh> m_pMesh;
};

// The renderer of a mesh filter's mesh.
class MeshRenderer : public ComponentT<MeshRenderer, Renderer> {
public:
    const char* TypeName() const override { return "MeshRenderer"; }
};

}  // namespace Platform
