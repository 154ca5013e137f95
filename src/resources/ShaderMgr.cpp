/*
 * Loads the shader bundle, fills a name table from it and then tells the model manager to go on.
 * Precache queues the load, whose callback runs OnLoadShadersDone and then OnPreloadShader, where
 * the bundle is pinned and readiness is set. Lookups try the table first, then the platform, then
 * the fallback shader, so they also work before the preload has finished.
 */
#include "resources/ShaderMgr.h"

#include "util/EngineLogger.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/Shader.h"
#include "resources/AssetBundleCache.h"
#include "resources/AssetBundleInfo.h"
#include "resources/ModelManager.h"

namespace Engine {

void ShaderMgr::Precache() {
    if (m_bReady) {
        if (auto* pModels = ModelManager::Instance()) pModels->OnLoadShaderDone();
        return;
    }
    // Queued and still loading: its completion reports; a second report now would start the
    // common bundles before the shaders exist.
    if (m_bLoaded) return;
    auto* pModels = ModelManager::Instance();
    if (!pModels) return;
    m_bLoaded = true;
    // Copied into the callback to tell loads apart: one queued at 0 is dropped if Cleanup has
    // raised the count to 1, even when a new Precache has since queued its own load at 1.
    const uint64_t nGeneration = m_nGeneration;
    pModels->AsyncLoadBundle(
        abPath, true,
        [nGeneration](const std::shared_ptr<ModelLoad>&, const std::shared_ptr<AssetBundleInfo>& ab,
                      const std::shared_ptr<Platform::Asset>&) {
            if (!HasInstance()) return;
            ShaderMgr& self = Instance();
            if (self.m_nGeneration != nGeneration) return;
            self.OnLoadShadersDone(ab);
        },
        -1, false, true);
}

void ShaderMgr::OnLoadShadersDone(const std::shared_ptr<AssetBundleInfo>& ab) {
    if (ab && ab->assetBundle) {
        std::shared_ptr<Platform::ShaderVariantCollection> pVariants;
        for (const auto& pAsset : ab->assetBundle->LoadAllAssets()) {
            if (auto pShader = std::dynamic_pointer_cast<Platform::Shader>(pAsset)) {
                // A reload after Cleanup replaces entries of the same name.
                m_dicShaders[pShader->name()] = pShader;
            } else if (!pVariants) {
                pVariants = std::dynamic_pointer_cast<Platform::ShaderVariantCollection>(pAsset);
            }
        }
        if (pVariants) pVariants->WarmUp();
    }
    // Reached even when the bundle failed to load, so the model manager still hears back.
    OnPreloadShader();
}

void ShaderMgr::OnPreloadShader() {
    m_assetBundle = AssetBundleCache::GetBundleCache(abPath);
    if (m_assetBundle) m_assetBundle->SetDoNotRelease(true);
    Find("Map/Arrow");
    m_bReady = true;
    if (auto* pModels = ModelManager::Instance()) pModels->OnLoadShaderDone();
}

void ShaderMgr::Cleanup() {
    m_bLoaded = false;
    m_bReady = false;
    ++m_nGeneration;
    if (m_assetBundle) {
        m_assetBundle->SetDoNotRelease(false);
        m_assetBundle.reset();
    }
}

std::shared_ptr<Platform::Shader> ShaderMgr::Find(const std::string& strShaderName) { return Instance().GetShader(strShaderName); }

std::shared_ptr<Platform::Shader> ShaderMgr::GetShader(const std::string& strShaderName) {
    auto it = m_dicShaders.find(strShaderName);
    if (it != m_dicShaders.end()) return it->second;
    if (auto pShader = Platform::Shader::Find(strShaderName)) {
        m_dicShaders[pShader->name()] = pShader;
        return pShader;
    }
    MLOG_ERROR_FMT("Shader Not Find,Name:{0}", strShaderName);
    // Not stored in the table, so a later lookup searches again and can find the shader once it
    // exists.
    return Platform::Shader::Fallback();
}

}  // namespace Engine
