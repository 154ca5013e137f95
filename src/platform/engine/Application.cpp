/*
 * Keeps the application's facts in file-local globals behind static accessors and turns in-package
 * names into paths on disk. The two folder strings stand apart from the device settings, which sit
 * in one struct so that a test can reset them in a single assignment. A bundle open passes its
 * path through ResolvePackagePath, which compares it with prefixes built from the data path,
 * checks the name inside the package and joins it to the assets folder. ReadPackageFile takes the
 * bare name instead and applies the same check. Nothing here locks, so calls from several threads
 * need ordering by the caller.
 */
#include "platform/engine/Application.h"
#include "platform/engine/WebRequest.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace Platform {
namespace {
std::string g_strPersistent = ".";  // a relative folder keeps a forgotten setup harmless
std::string g_strData = ".";

// The initializers here are the defaults ResetForTest returns to, so a setting added here is reset
// with no further code.
struct DeviceState {
    RuntimePlatform ePlatform = RuntimePlatform::Android;  // the headless client plays the Android build
    int nTargetFps = 60;
    int nUploadSliceMs = 4;
    int nUploadBufferMb = 4;
    bool bRunInBackground = false;
    int nSleepTimeout = -2;  // the engine's "system setting"
    bool bQuit = false;
    bool bPaused = false;
    std::string strIdentifier = "com.morvane.client";
    NetworkReachability eReach = NetworkReachability::ReachableViaLocalAreaNetwork;
    float fBattery = 1.f;
    std::vector<std::string> lstOpenedURLs;
};
DeviceState g_device;

// substr cuts p.size() down to what s holds, so an s shorter than p compares unequal and nothing
// throws.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The package is a read-only archive on the device: a name can only reach into it.
bool IsSafeInPackage(std::string_view strRel) {
    // A leading slash would make the name absolute, and a backslash can separate folders on
    // Windows while the split at '/' below would not see it.
    if (strRel.empty() || strRel.front() == '/' || strRel.find('\\') != std::string_view::npos) return false;
    // Refuses drive forms such as "C:x", which contain no slash for the other tests to catch.
    if (strRel.size() > 1 && strRel[1] == ':') return false;
    size_t nStart = 0;
    // The bound is <= so that a trailing slash is seen: "a/" has size 2, the second round starts
    // at 2, finds an empty segment and refuses the name. "ui/a.ab" gives "ui" and "a.ab" and
    // passes.
    while (nStart <= strRel.size()) {
        const size_t nEnd = std::min(strRel.find('/', nStart), strRel.size());
        const std::string_view seg = strRel.substr(nStart, nEnd - nStart);
        if (seg.empty() || seg == "." || seg == "..") return false;
        nStart = nEnd + 1;
    }
    return true;
}
}  // namespace

const std::string& Application::persistentDataPath() { return g_strPersistent; }
void Application::SetPersistentDataPath(const std::string& strPath) { g_strPersistent = strPath; }
const std::string& Application::dataPath() { return g_strData; }
void Application::SetDataPath(const std::string& strPath) { g_strData = strPath; }

std::string Application::packageAssetsPath() { return g_strData + "/assets"; }

namespace {
// The package's URL forms, made again only when the data path changes: every bundle open
// resolves its path through them.
struct PackagePrefixes {
    std::string strData, strJar, strBundle;
    bool bMade = false;
};
// The returned reference stays valid, but the strings behind it are rewritten on the first call
// after the data path changes. bMade covers the very first call, when an empty data path would
// equal the still empty strData.
const PackagePrefixes& Prefixes() {
    static PackagePrefixes s_prefixes;
    if (!s_prefixes.bMade || s_prefixes.strData != g_strData) {
        s_prefixes.strData = g_strData;
        s_prefixes.strJar = "jar:file://" + g_strData + "!/assets/";
        s_prefixes.strBundle = g_strData + "!assets/";
        s_prefixes.bMade = true;
    }
    return s_prefixes;
}
}  // namespace

std::optional<std::string> Application::ResolvePackagePath(std::string_view strPathOrUrl) {
    std::string strFile;
    if (!ResolvePackagePath(strPathOrUrl, strFile)) return std::nullopt;
    return strFile;
}

bool Application::ResolvePackagePath(std::string_view strPathOrUrl, std::string& strOut) {
    // Emptied before the first test, so each false return leaves it empty.
    strOut.clear();
    const std::string& strJar = Prefixes().strJar;
    const std::string& strBundle = Prefixes().strBundle;
    std::string_view strRel;
    if (StartsWith(strPathOrUrl, strJar)) {
        strRel = strPathOrUrl.substr(strJar.size());
    } else if (StartsWith(strPathOrUrl, strBundle)) {
        strRel = strPathOrUrl.substr(strBundle.size());
    } else if (StartsWith(strPathOrUrl, "file://")) {
        strOut.assign(strPathOrUrl.substr(7));
        return true;
    } else if (strPathOrUrl.find("://") != std::string_view::npos || StartsWith(strPathOrUrl, "jar:")) {
        return false;
    } else {
        strOut.assign(strPathOrUrl);
        return true;
    }
    if (!IsSafeInPackage(strRel)) return false;
    // packageAssetsPath() + "/" + strRel, in one piece
    strOut.reserve(g_strData.size() + 8 + strRel.size());
    strOut.append(g_strData).append("/assets/").append(strRel);
    return true;
}

// Takes no URL or bundle prefix. An empty file gives an empty vector, which differs from nullopt.
std::optional<std::vector<uint8_t>> Application::ReadPackageFile(std::string_view strRelative) {
    if (!IsSafeInPackage(strRelative)) return std::nullopt;
    std::ifstream in(packageAssetsPath() + "/" + std::string(strRelative), std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

RuntimePlatform Application::platform() { return g_device.ePlatform; }
void Application::SetPlatform(RuntimePlatform ePlatform) { g_device.ePlatform = ePlatform; }

// The enum's own order differs (Android is 0 there), so a cast cannot replace this switch. A value
// outside the enumerators gives -1.
int Application::RuntimePlatformCode(RuntimePlatform ePlatform) {
    switch (ePlatform) {
    case RuntimePlatform::Android: return 11;
    case RuntimePlatform::IPhonePlayer: return 8;
    case RuntimePlatform::WindowsPlayer: return 2;
    case RuntimePlatform::WindowsEditor: return 7;
    case RuntimePlatform::LinuxPlayer: return 13;
    }
    return -1;
}

const std::string& Application::identifier() { return g_device.strIdentifier; }
void Application::SetIdentifier(const std::string& strIdentifier) { g_device.strIdentifier = strIdentifier; }
int Application::targetFrameRate() { return g_device.nTargetFps; }
void Application::SetTargetFrameRate(int nFps) { g_device.nTargetFps = nFps; }
int Application::asyncUploadTimeSlice() { return g_device.nUploadSliceMs; }
void Application::SetAsyncUploadTimeSlice(int nMs) { g_device.nUploadSliceMs = nMs; }
int Application::asyncUploadBufferSize() { return g_device.nUploadBufferMb; }
void Application::SetAsyncUploadBufferSize(int nMb) { g_device.nUploadBufferMb = nMb; }
bool Application::runInBackground() { return g_device.bRunInBackground; }
void Application::SetRunInBackground(bool bRun) { g_device.bRunInBackground = bRun; }
int Application::sleepTimeout() { return g_device.nSleepTimeout; }
void Application::SetSleepTimeout(int nTimeout) { g_device.nSleepTimeout = nTimeout; }

// Each accepted link is appended, repeats included, and the list grows until ResetForTest.
bool Application::OpenURL(const std::string& strURL) {
    if (!UrlHasScheme(strURL, "http") && !UrlHasScheme(strURL, "https")) return false;
    g_device.lstOpenedURLs.push_back(strURL);
    return true;
}
const std::vector<std::string>& Application::OpenedURLs() { return g_device.lstOpenedURLs; }
NetworkReachability Application::internetReachability() { return g_device.eReach; }
void Application::SetInternetReachability(NetworkReachability eReach) { g_device.eReach = eReach; }
float Application::batteryLevel() { return g_device.fBattery; }
// Clamps to the range: 1.4 is stored as 1 and -1 as 0.
void Application::SetBatteryLevel(float fLevel) { g_device.fBattery = fLevel < 0.f ? 0.f : (fLevel > 1.f ? 1.f : fLevel); }

// Only raises a flag that the main loop has to poll through IsQuitRequested; within this code,
// only ResetForTest lowers it again.
void Application::Quit() { g_device.bQuit = true; }
bool Application::IsQuitRequested() { return g_device.bQuit; }
bool Application::isPaused() { return g_device.bPaused; }
void Application::SetPaused(bool bPaused) { g_device.bPaused = bPaused; }

void Application::ResetForTest() { g_device = DeviceState{}; }

}  // namespace Platform
