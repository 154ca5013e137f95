#pragma once
#include <string>

#include "platform/engine/BundleWriter.h"
#include "support/TempDir.h"

namespace Platform { class Component; }

namespace TestSupport {

// A clean resource world for one test: a package folder and a persistent folder under a temp
// folder, a fresh engine (scene, clocks, bundles in strict mode), empty bundle caches, and fresh
// VersionManager and ShaderMgr instances over those folders. The application version is
// "1.0.4" and the package's resource version 7 unless a test changes them.
class ResourceEnv {
public:
    ResourceEnv();
    ~ResourceEnv();
    ResourceEnv(const ResourceEnv&) = delete;
    ResourceEnv& operator=(const ResourceEnv&) = delete;

    std::string PackagePath() const { return m_dir.Str() + "/package"; }
    std::string PersistentPath() const { return m_dir.Str() + "/persistent"; }
    std::string UpdatePath() const { return PersistentPath() + "/Version"; }

    // A file shipped in the package (below its assets folder) or placed in the update folder.
    void WritePackage(const std::string& strRel, const std::string& strContent) const;
    void WriteUpdate(const std::string& strRel, const std::string& strContent) const;
    void WritePackageBundle(const std::string& strRel, const Platform::BundleWriter& writer) const;
    void WriteUpdateBundle(const std::string& strRel, const Platform::BundleWriter& writer) const;
    bool UpdateFileExists(const std::string& strRel) const;
    std::string ReadUpdate(const std::string& strRel) const;

    void SetVersions(const std::string& strAppVersion, int nAppResVersion) const;
    // A fresh VersionManager (its Init reads the folders again).
    void ResetVersionManager() const;
    // An active component in the scene to run routines on.
    Platform::Component* Host();
    void Frames(int nFrames) const;
    // On a device a second open of an open bundle fails: the environment checks at its end that
    // nothing tried one, except the refusals a test provokes on purpose.
    void AllowStrictRefusals(int nCount) { m_nAllowedRefusals = nCount; }

private:
    TempDir m_dir;
    Platform::Component* m_pHost = nullptr;
    int m_nAllowedRefusals = 0;
};

}  // namespace TestSupport
