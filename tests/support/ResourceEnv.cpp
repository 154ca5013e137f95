/*
 * Sets up and takes down the folders and the process-wide engine state that a resource test runs
 * on. The constructor creates the folders, resets the engine, points the application at the
 * folders and sets the versions before it makes a VersionManager. The destructor checks the count
 * of refused bundle opens, then runs the same reset so that state does not leak into the next
 * test. The write and read helpers work on files below the temp folder and do not touch the
 * engine.
 */
#include "support/ResourceEnv.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/EngineLauncherRes.h"
#include "platform/engine/Application.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/Component.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"
#include "resources/AssetBundleCache.h"
#include "resources/ShaderMgr.h"
#include "resources/VersionManager.h"

namespace TestSupport {
namespace {
class TestHost : public Platform::Component {};

// Runs at both ends of a test. The HasInstance checks keep it from creating a singleton just to
// dispose it.
void ResetEngine() {
    Platform::FrameDriver::ResetForTest();
    Platform::AssetBundle::UnloadAll(false);
    Platform::AssetBundle::ResetCountersForTest();
    Platform::AssetBundle::SetStrictMode(true);
    Platform::Resources::Clear();
    Engine::AssetBundleCache::ClearForTest();
    if (Engine::ShaderMgr::HasInstance()) Engine::ShaderMgr::Instance().Dispose();
    if (Engine::VersionManager::HasInstance()) Engine::VersionManager::Instance().Dispose();
}
}  // namespace

ResourceEnv::ResourceEnv() {
    std::filesystem::create_directories(PackagePath() + "/assets");
    std::filesystem::create_directories(PersistentPath());
    ResetEngine();
    Platform::Application::SetDataPath(PackagePath());
    Platform::Application::SetPersistentDataPath(PersistentPath());
    SetVersions("1.0.4", 7);
    // Last on purpose: the new manager's Init reads the folders, so paths and versions must
    // already be set.
    ResetVersionManager();
}

ResourceEnv::~ResourceEnv() {
    // Read before ResetEngine, which clears the bundle counters.
    const int nRefusals = Platform::AssetBundle::StrictRefusalCount();
    // The count must match exactly: allowing two refusals and seeing one fails as well.
    if (nRefusals != m_nAllowedRefusals)
        ADD_FAILURE() << nRefusals << " bundle opens were refused as second opens of an open bundle";
    ResetEngine();
    // The temp folder is deleted once this body ends, so the paths must stop pointing into it.
    Platform::Application::SetDataPath(".");
    Platform::Application::SetPersistentDataPath(".");
}

void ResourceEnv::WritePackage(const std::string& strRel, const std::string& strContent) const {
    m_dir.Write("package/assets/" + strRel, strContent);
}

void ResourceEnv::WriteUpdate(const std::string& strRel, const std::string& strContent) const {
    m_dir.Write("persistent/Version/" + strRel, strContent);
}

void ResourceEnv::WritePackageBundle(const std::string& strRel, const Platform::BundleWriter& writer) const {
    writer.WriteTo(PackagePath() + "/assets/" + strRel);
}

void ResourceEnv::WriteUpdateBundle(const std::string& strRel, const Platform::BundleWriter& writer) const {
    writer.WriteTo(UpdatePath() + "/" + strRel);
}

bool ResourceEnv::UpdateFileExists(const std::string& strRel) const {
    return std::filesystem::exists(UpdatePath() + "/" + strRel);
}

std::string ResourceEnv::ReadUpdate(const std::string& strRel) const { return m_dir.Read("persistent/Version/" + strRel); }

void ResourceEnv::SetVersions(const std::string& strAppVersion, int nAppResVersion) const {
    Engine::EngineLauncherRes::Instance().LoadAppVersion(
        "AppVersion=" + strAppVersion + "\nResVesion=" + std::to_string(nAppResVersion) + "\n");
}

void ResourceEnv::ResetVersionManager() const {
    if (Engine::VersionManager::HasInstance()) Engine::VersionManager::Instance().Dispose();
    // The result is dropped; the call is there to create the new instance at once.
    Engine::VersionManager::Instance();
}

Platform::Component* ResourceEnv::Host() {
    if (!m_pHost) m_pHost = Platform::SceneObject::Create("TestHost")->AddComponent<TestHost>();
    return m_pHost;
}

// Fixed steps of 1/60 s: Frames(30) moves the clock on by half a second.
void ResourceEnv::Frames(int nFrames) const { Platform::FrameDriver::RunFixed(nFrames, 1.f / 60.f); }

}  // namespace TestSupport
