#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "util/TSingleton.h"

namespace Platform {
class Asset;
class Shader;
}  // namespace Platform

namespace Engine {

class AssetBundleInfo;
struct ModelLoad;

// Preloads the shader bundle as the first common resource, keeps its shaders by name, warms up
// its variant collection, pins the bundle, and answers lookups with the platform's fallback.
// Main thread only.
class ShaderMgr : public Util::TSingleton<ShaderMgr> {
public:
    static constexpr const char* abPath = "shader/shader.bin";

    // Starts the preload. The model manager hears back (OnLoadShaderDone) only once the shaders
    // are there: at once when the preload already finished, when it finishes otherwise.
    void Precache();
    void Cleanup();  // unpins the bundle; the next Precache loads it again; the table stays
    static std::shared_ptr<Platform::Shader> Find(const std::string& strShaderName);
    // Never null while the platform's fallback exists; a miss is logged on every lookup.
    std::shared_ptr<Platform::Shader> GetShader(const std::string& strShaderName);

    // -- inspection --
    bool IsLoaded() const { return m_bLoaded; }  // queued or done
    bool IsReady() const { return m_bReady; }    // done: shaders stored and the bundle pinned
    size_t ShaderCount() const { return m_dicShaders.size(); }
    const std::shared_ptr<AssetBundleInfo>& PinnedBundle() const { return m_assetBundle; }

private:
    friend class Util::TSingleton<ShaderMgr>;
    ShaderMgr() = default;
    void OnLoadShadersDone(const std::shared_ptr<AssetBundleInfo>& ab);
    void OnPreloadShader();

    std::map<std::string, std::shared_ptr<Platform::Shader>> m_dicShaders;  // never emptied
    bool m_bLoaded = false;
    bool m_bReady = false;
    std::shared_ptr<AssetBundleInfo> m_assetBundle;  // the pinned shader bundle
    uint64_t m_nGeneration = 0;                      // a load queued before a Cleanup reports nothing
};

}  // namespace Engine
