#pragma once
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Asset.h"
#include "platform/engine/Color.h"
#include "platform/engine/Vector2.h"
#include "platform/engine/Vector4.h"

namespace Platform {

// A shader, known by name. The registry answers Find for the built-in shaders and for every
// shader loaded from a bundle that is still alive (not destroyed by Unload(true)).
class Shader : public Asset {
public:
    explicit Shader(std::string strName) : Asset(std::move(strName), AssetType::Shader) {}

    static constexpr const char* kFallbackName = "Legacy Shaders/Diffuse";
    // The built-in or loaded shader of that name; null when there is none.
    static std::shared_ptr<Shader> Find(std::string_view strName);
    static std::shared_ptr<Shader> Fallback();  // the built-in legacy diffuse shader, always there
    // A stable id per property name for this process (the same name, the same id).
    static int PropertyToID(std::string_view strName);

    // -- loaders and tests --
    static void RegisterLoaded(const std::shared_ptr<Shader>& pShader);
    static void AddBuiltin(const std::string& strName);  // a built-in the stand-in should also know
};

// A material: its shader and named properties. Properties are addressed by name or by the id
// of Shader::PropertyToID. Payload {"shader": name, "renderQueue": n, "floats": {name: v},
// "keywords": [..]}.
class Material : public Asset {
public:
    Material(std::string strName, std::shared_ptr<Shader> pShader)
        : Asset(std::move(strName), AssetType::Material), m_pShader(std::move(pShader)) {}
    Material(const Material& other);  // a material instance copies everything but the name
    std::shared_ptr<Material> CloneInstance() const;  // named "<name> (Instance)", as the engine does
    // Makes this, an instance made earlier of source by CloneInstance, what CloneInstance would
    // make of source now; in place, so with the room it was made with it takes no heap.
    void RefreshInstanceOf(const Material& source);

    const std::shared_ptr<Shader>& shader() const { return m_pShader; }
    void SetShader(std::shared_ptr<Shader> pShader) { m_pShader = std::move(pShader); }
    int renderQueue() const { return m_nRenderQueue; }
    void SetRenderQueue(int n) { m_nRenderQueue = n; }

    void SetFloat(std::string_view strName, float f) { SetFloat(Shader::PropertyToID(strName), f); }
    void SetFloat(int nId, float f) { m_floats.Set(nId, f); }
    float GetFloat(std::string_view strName) const { return GetFloat(Shader::PropertyToID(strName)); }
    float GetFloat(int nId) const;                     // 0 when unset
    void SetVector(std::string_view strName, const Vector4& v) { SetVector(Shader::PropertyToID(strName), v); }
    void SetVector(int nId, const Vector4& v) { m_vectors.Set(nId, v); }
    Vector4 GetVector(std::string_view strName) const { return GetVector(Shader::PropertyToID(strName)); }
    Vector4 GetVector(int nId) const;                  // zero when unset
    // Colours live with the vectors, as the engine keeps them (r, g, b, a in x, y, z, w).
    void SetColor(std::string_view strName, const Color& c) { SetVector(strName, static_cast<Vector4>(c)); }
    void SetColor(int nId, const Color& c) { SetVector(nId, static_cast<Vector4>(c)); }
    Color GetColor(std::string_view strName) const { return GetColor(Shader::PropertyToID(strName)); }
    Color GetColor(int nId) const {
        const Vector4 v = GetVector(nId);
        return {v.x, v.y, v.z, v.w};
    }
    // Integers are floats underneath, as the engine keeps them.
    void SetInt(std::string_view strName, int n) { SetFloat(strName, static_cast<float>(n)); }
    void SetInt(int nId, int n) { SetFloat(nId, static_cast<float>(n)); }
    int GetInt(std::string_view strName) const { return static_cast<int>(GetFloat(strName)); }
    int GetInt(int nId) const { return static_cast<int>(GetFloat(nId)); }
    bool HasProperty(std::string_view strName) const { return HasProperty(Shader::PropertyToID(strName)); }  // set on this material
    // The vectors first: the properties asked about per frame are colours.
    bool HasProperty(int nId) const { return m_vectors.Find(nId) != nullptr || m_floats.Find(nId) != nullptr; }
    // The vector (or colour) set under nId, to change in place; null when none is.
    // The pointer holds until the next property is added to this material.
    Vector4* FindVector(int nId) { return m_vectors.Find(nId); }
    // The main texture's placement ("_MainTex"): offset (0, 0) and scale (1, 1) until set.
    const Vector2& mainTextureOffset() const { return m_mainTextureOffset; }
    void SetMainTextureOffset(const Vector2& v) { m_mainTextureOffset = v; ++m_nMainTextureOffsetWrites; }
    const Vector2& mainTextureScale() const { return m_mainTextureScale; }
    void SetMainTextureScale(const Vector2& v) { m_mainTextureScale = v; }
    int MainTextureOffsetWrites() const { return m_nMainTextureOffsetWrites; }  // for tests
    // A flat list: a material has one or two, and a hit's wave turns one on and off each time,
    // which took a tree node at every turn on.
    void EnableKeyword(std::string_view strKeyword) {
        if (!IsKeywordEnabled(strKeyword)) m_lstKeywords.emplace_back(strKeyword);
    }
    void DisableKeyword(std::string_view strKeyword) {
        std::erase_if(m_lstKeywords, [strKeyword](const std::string& s) { return s == strKeyword; });
    }
    bool IsKeywordEnabled(std::string_view strKeyword) const {
        return std::find(m_lstKeywords.begin(), m_lstKeywords.end(), strKeyword) != m_lstKeywords.end();
    }
    // Room for that many more floats, vectors and keywords beside those set now: an owner that
    // knows what it will set in the battle's frames takes the room when it takes the material.
    void ReserveRoom(size_t nFloats, size_t nVectors, size_t nKeywords) {
        m_floats.Reserve(nFloats);
        m_vectors.Reserve(nVectors);
        m_lstKeywords.reserve(m_lstKeywords.size() + nKeywords);
    }

private:
    // Properties by id, kept sorted in one array: a material has a handful, and an instance
    // copies them in one allocation per kind where a tree would take one per property.
    template <class V>
    class PropertyList {
    public:
        V* Find(int nId) {
            auto it = LowerBound(nId);
            return it != m_lst.end() && it->first == nId ? &it->second : nullptr;
        }
        const V* Find(int nId) const { return const_cast<PropertyList*>(this)->Find(nId); }
        void Set(int nId, const V& value) {
            auto it = LowerBound(nId);
            if (it != m_lst.end() && it->first == nId) {
                it->second = value;
                return;
            }
            m_lst.insert(it, std::pair<int, V>(nId, value));
        }
        void Reserve(size_t nMore) { m_lst.reserve(m_lst.size() + nMore); }
        // other's properties, with room for nRoom more: an instance's effects add a few of
        // their own (a hit's wave its scale and direction) after the copy. An empty list stays
        // without a block, as a copy of it would.
        void AssignWithRoom(const PropertyList& other, size_t nRoom) {
            if (!other.m_lst.empty() && m_lst.capacity() < other.m_lst.size() + nRoom) m_lst.reserve(other.m_lst.size() + nRoom);
            m_lst.assign(other.m_lst.begin(), other.m_lst.end());
        }
    private:
        typename std::vector<std::pair<int, V>>::iterator LowerBound(int nId) {
            return std::lower_bound(m_lst.begin(), m_lst.end(), nId, [](const std::pair<int, V>& e, int n) { return e.first < n; });
        }
        std::vector<std::pair<int, V>> m_lst;
    };

    std::shared_ptr<Shader> m_pShader;
    int m_nRenderQueue = 2000;  // the engine's geometry queue
    PropertyList<float> m_floats;
    PropertyList<Vector4> m_vectors;
    std::vector<std::string> m_lstKeywords;  // enabled ones, unordered
    Vector2 m_mainTextureOffset{0, 0};
    Vector2 m_mainTextureScale{1, 1};
    int m_nMainTextureOffsetWrites = 0;
};

}  // namespace Platform
