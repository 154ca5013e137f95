#pragma once
#include <cstdint>
#include <string>

namespace Engine {

// What the layers below the launcher ask of it: the entry object's restart and expansion
// download, and the version the launch read. The launcher and its resources install themselves
// for their lifetimes; they never include them. Main thread only.
class ILauncher {
public:
    virtual ~ILauncher() = default;

    static ILauncher* Installed() { return s_pInstalled; }  // null before the entry object wakes and after quit
    static void ApplicationQuit();                          // asks the engine to quit

    virtual void DownloadOBBDone() = 0;                         // the expansion download finished: launch
    virtual void ReStartUp(bool bAutoLogin, int nTipCode) = 0;  // re-login: clean up, relaunch next frame

protected:
    static void Install(ILauncher* pLauncher) { s_pInstalled = pLauncher; }

private:
    static inline ILauncher* s_pInstalled = nullptr;  // main thread
};

// The version of the package the launch read; an empty version and 0 while none was read.
class ILauncherVersion {
public:
    virtual ~ILauncherVersion() = default;

    static ILauncherVersion* Installed() { return s_pInstalled; }  // null while the launch resources do not live

    virtual const std::string& AppVersion() const = 0;
    virtual int32_t AppResVersion() const = 0;

protected:
    static void Install(ILauncherVersion* pVersion) { s_pInstalled = pVersion; }

private:
    static inline ILauncherVersion* s_pInstalled = nullptr;  // main thread
};

}  // namespace Engine
