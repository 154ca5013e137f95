#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class RuntimePlatform { Android, IPhonePlayer, WindowsPlayer, LinuxPlayer, WindowsEditor };
// How the device reaches the network.
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

// The engine's application facts: folders the client reads and writes. Set by the program
// (or a test) before the game starts; the engine would fill them from the device.
//
// The package: dataPath() stands for the installed application package. Files shipped in it
// lie under dataPath() + "/assets/". Two in-package forms reach them, as on the device:
//   bundle path   dataPath() + "!assets/" + name            (what a bundle open accepts)
//   package URL   "jar:file://" + dataPath() + "!/assets/" + name  (what a package read accepts)
// ResolvePackagePath turns either (and "file://" URLs and plain paths) into a file path.
class Application {
public:
    static const std::string& persistentDataPath();        // writable folder kept between runs
    static void SetPersistentDataPath(const std::string& strPath);
    static const std::string& dataPath();                  // the application package folder
    static void SetDataPath(const std::string& strPath);

    // -- package --
    static std::string packageAssetsPath();                // dataPath() + "/assets"
    // The file path behind an in-package form, a "file://" URL or a plain path; nullopt for any
    // other scheme, and for an in-package name with "..", "." or empty segments or backslashes.
    static std::optional<std::string> ResolvePackagePath(std::string_view strPathOrUrl);
    // The same into strOut's storage (false, strOut emptied, where the above gives nullopt):
    // a caller that keeps strOut for each open makes no new path. strPathOrUrl must not lie in strOut.
    static bool ResolvePackagePath(std::string_view strPathOrUrl, std::string& strOut);
    // A file of the package by its name relative to the assets folder; nullopt when the name is
    // unsafe or the file cannot be read.
    static std::optional<std::vector<uint8_t>> ReadPackageFile(std::string_view strRelative);

    // -- device --
    static RuntimePlatform platform();                     // Android unless set
    static void SetPlatform(RuntimePlatform ePlatform);
    // The engine's number for a platform, as platform-specific code and scripts compare it
    // (Android 11, iOS 8, Windows player 2, Windows editor 7, Linux player 13).
    static int RuntimePlatformCode(RuntimePlatform ePlatform);
    static const std::string& identifier();                // the application's package identifier
    static void SetIdentifier(const std::string& strIdentifier);
    static int targetFrameRate();                          // frames per second; <= 0: unpaced
    static void SetTargetFrameRate(int nFps);
    static int asyncUploadTimeSlice();                     // milliseconds per frame for texture uploads
    static void SetAsyncUploadTimeSlice(int nMs);
    static int asyncUploadBufferSize();                    // megabytes of the texture upload buffer
    static void SetAsyncUploadBufferSize(int nMb);
    static bool runInBackground();
    static void SetRunInBackground(bool bRun);
    static int sleepTimeout();                             // -1: never sleep
    static void SetSleepTimeout(int nTimeout);
    // Opens a link in the device's browser: only http and https, and only recorded here (no
    // program is ever started). False for any other scheme.
    static bool OpenURL(const std::string& strURL);
    static const std::vector<std::string>& OpenedURLs();
    // A desktop reaches the network by cable or Wi-Fi; tests set another kind.
    static NetworkReachability internetReachability();
    static void SetInternetReachability(NetworkReachability eReach);
    // 0 to 1. A desktop runs on mains power, reported as a full battery: 0 (or the engine's -1 for
    // "unknown") would read as a dying device to the interface.
    static float batteryLevel();
    static void SetBatteryLevel(float fLevel);

    // -- life cycle --
    static void Quit();                                    // asks the main loop to stop
    static bool IsQuitRequested();
    static bool isPaused();
    static void SetPaused(bool bPaused);                   // the frame driver's pause hook sets it

    // -- tests --
    static void ResetForTest();  // device settings, quit and pause back to their defaults; folders kept
};

}  // namespace Platform
