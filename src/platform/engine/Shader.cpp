/*
 * Keeps one process-wide table of shaders and property ids, and gives materials their copying and
 * property reads. Shader lookup goes through the loaded list, then the built-in map. Materials
 * store values under the ids that PropertyToID hands out, so setting and reading by name meet at
 * the same key. A cloned material is built first and then filled by the same refresh that can
 * later bring it up to date in place.
 */
#include "platform/engine/Shader.h"

#include <vector>

namespace Platform {
namespace {

struct Registry {
    std::map<std::string, std::shared_ptr<Shader>, std::less<>> mapBuiltin;
    // Weak, so being listed does not keep a loaded shader alive; Find drops the dead entries it
    // meets.
    std::vector<std::weak_ptr<Shader>> lstLoaded;
    std::map<std::string, int, std::less<>> mapPropertyIds;
    Registry() {
        // The engine always carries these; the fallback must never be missing.
        for (const char* sz : {Shader::kFallbackName, "Standard", "Unlit/Texture", "Unlit/Color", "Sprites/Default",
                               "UI/Default", "Particles/Standard Unlit"})
            mapBuiltin[sz] = std::make_shared<Shader>(sz);
    }
};

Registry& Reg() {
    static Registry s_reg;
    return s_reg;
}

}  // namespace

std::shared_ptr<Shader> Shader::Find(std::string_view strName) {
    auto& reg = Reg();
    // Loaded ones first: a bundle may carry its own build of a built-in name.
    for (size_t i = 0; i < reg.lstLoaded.size();) {
        auto p = reg.lstLoaded[i].lock();
        if (!p || p->IsDestroyed()) {
            // The next entry slides into slot i, so i must not advance here.
            reg.lstLoaded.erase(reg.lstLoaded.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // With duplicate names the earliest registered live shader wins.
        if (p->name() == strName) return p;
        ++i;
    }
    auto it = reg.mapBuiltin.find(strName);
    return it == reg.mapBuiltin.end() ? nullptr : it->second;
}

// Dereferences without an end check: the Registry constructor puts this name in, and nothing here
// erases from the map.
std::shared_ptr<Shader> Shader::Fallback() { return Reg().mapBuiltin.find(kFallbackName)->second; }

int Shader::PropertyToID(std::string_view strName) {
    auto& map = Reg().mapPropertyIds;
    auto it = map.find(strName);
    if (it != map.end()) return it->second;
    // Ids start at 1 and follow the map's size: with two names known, the third gets 3. Erasing an
    // entry would make ids repeat.
    const int nId = static_cast<int>(map.size()) + 1;
    map.emplace(std::string(strName), nId);
    return nId;
}

void Shader::RegisterLoaded(const std::shared_ptr<Shader>& pShader) {
    if (pShader) Reg().lstLoaded.push_back(pShader);
}

// An existing name gets a new shader object; materials holding the old one keep it.
void Shader::AddBuiltin(const std::string& strName) { Reg().mapBuiltin[strName] = std::make_shared<Shader>(strName); }

// The offset write counter is not copied and starts at 0.
Material::Material(const Material& other)
    : Asset(other.name(), AssetType::Material),
      m_pShader(other.m_pShader),
      m_nRenderQueue(other.m_nRenderQueue),
      m_floats(other.m_floats),
      m_vectors(other.m_vectors),
      m_lstKeywords(other.m_lstKeywords),
      m_mainTextureOffset(other.m_mainTextureOffset),
      m_mainTextureScale(other.m_mainTextureScale) {}

std::shared_ptr<Material> Material::CloneInstance() const {
    constexpr std::string_view kSuffix = " (Instance)";
    std::string strName;
    strName.reserve(name().size() + kSuffix.size());
    strName.append(name()).append(kSuffix);
    auto p = std::make_shared<Material>(std::move(strName), m_pShader);
    p->RefreshInstanceOf(*this);
    return p;
}

void Material::RefreshInstanceOf(const Material& source) {
    constexpr size_t kPropertyRoom = 4;  // see AssignWithRoom
    m_pShader = source.m_pShader;
    m_nRenderQueue = source.m_nRenderQueue;
    // Three source floats ask for capacity of at least 7; a block already that large is reused.
    m_floats.AssignWithRoom(source.m_floats, kPropertyRoom);
    m_vectors.AssignWithRoom(source.m_vectors, kPropertyRoom);
    m_mainTextureOffset = source.m_mainTextureOffset;
    m_mainTextureScale = source.m_mainTextureScale;
    m_lstKeywords = source.m_lstKeywords;
}

float Material::GetFloat(int nId) const {
    const float* p = m_floats.Find(nId);
    return p == nullptr ? 0.f : *p;
}

Vector4 Material::GetVector(int nId) const {
    const Vector4* p = m_vectors.Find(nId);
    return p == nullptr ? Vector4() : *p;
}

}  // namespace Platform
