// The client as a program: runs the launch on a package folder and a persistent folder, on
// fixed or real frame time, for a number of frames, then quits through the engine's quit path.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/EngineLauncher.h"
#include "core/EngineLauncherRes.h"
#include "core/EngineLauncherResUI.h"
#include "core/GameInstance.h"
#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/lua/LuaValue.h"
#include "platform/sdk/AndroidActivity.h"
#include "resources/ModelManager.h"
#include "ui/UIClient.h"
#include "util/Formatter.h"
#include "world/World.h"
#include "resources/HttpRequest.h"
#include "ui/SDKInterface.h"

// The launch interface package, built into the program from content/builtin/.
#include "BuiltinResources.inc"

namespace {

constexpr int kDefaultFrames = 120;
constexpr const char* kVersionAsset = "version.txt";  // the version text asset at the package root
constexpr const char* kDemoModel = "DemoHero";         // a character of the demo package's model family

struct Options {
    int nFrames = kDefaultFrames;
    bool bRealTime = false;
    float fFixedDelta = 1.0f / 60.0f;
    std::string strPackage = MORVANE_DEFAULT_PACKAGE;
    std::string strPersistent;
    std::string strSdkProfile;  // empty: the desktop activity's default profile
    std::string strUpdateURL;   // empty: whatever the SDK profile's configuration names
    std::string strCAFile;      // empty: the system's trust store
    Platform::ILogSink::Level eLogLevel = Platform::ILogSink::Info;
};

void PrintHelp() {
    std::printf(
        "usage: morvane [options]\n"
        "  --help              show this text\n"
        "  --version           print the application and resource version of the package\n"
        "  --frames N          run N frames, then quit (default %d)\n"
        "  --fixed SECONDS     fixed frame time (default 1/60 s)\n"
        "  --real              real frame time, paced to the target frame rate\n"
        "  --package DIR       the application package folder (default: the demo package)\n"
        "  --persistent DIR    the writable data folder (default: DIR of the package + \"-data\")\n"
        "  --sdk-profile FILE  what the platform SDK answers (JSON; default: no platform SDK)\n"
        "  --update URL        check for resource updates at URL (the folder holding <app version>/);\n"
        "                      https, or http on a loopback address\n"
        "  --ca FILE           trusted root certificates (PEM) for the update server\n"
        "  --log LEVEL         stderr log level: error, warning or info (default info)\n",
        kDefaultFrames);
}

std::optional<std::string> ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool ParseInt(const char* pText, int nMin, int& nOut) {
    char* pEnd = nullptr;
    errno = 0;
    const long n = std::strtol(pText, &pEnd, 10);
    if (errno != 0 || pEnd == pText || *pEnd != '\0' || n < nMin || n > 100000000) return false;
    nOut = static_cast<int>(n);
    return true;
}

bool ParseSeconds(const char* pText, float& fOut) {
    char* pEnd = nullptr;
    errno = 0;
    const float f = std::strtof(pText, &pEnd);
    if (errno != 0 || pEnd == pText || *pEnd != '\0' || !(f > 0.0f) || f > 1.0f) return false;
    fOut = f;
    return true;
}

// 0: run; 1: done (help/version printed); 2: bad usage.
int ParseArgs(int argc, char** argv, Options& opt) {
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        auto NextValue = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (strArg == "--help") {
            PrintHelp();
            return 1;
        }
        if (strArg == "--version") {
            const auto text = ReadText(std::filesystem::path(opt.strPackage) / kVersionAsset);
            const Engine::AppVersionInfo info = text ? Engine::EngineLauncherRes::ParseVersionText(*text) : Engine::AppVersionInfo{};
            std::printf("morvane %s (package %s, resources %d)\n", MORVANE_APP_VERSION,
                        info.strAppVersion.empty() ? "-" : info.strAppVersion.c_str(), info.nAppResVersion);
            return 1;
        }
        const char* pValue = nullptr;
        if (strArg == "--real") {
            opt.bRealTime = true;
        } else if (strArg == "--frames") {
            if (!(pValue = NextValue()) || !ParseInt(pValue, 1, opt.nFrames)) {
                std::fprintf(stderr, "morvane: --frames needs a whole number of at least 1\n");
                return 2;
            }
        } else if (strArg == "--fixed") {
            if (!(pValue = NextValue()) || !ParseSeconds(pValue, opt.fFixedDelta)) {
                std::fprintf(stderr, "morvane: --fixed needs seconds in (0, 1]\n");
                return 2;
            }
            opt.bRealTime = false;
        } else if (strArg == "--package") {
            if (!(pValue = NextValue())) return 2;
            opt.strPackage = pValue;
        } else if (strArg == "--persistent") {
            if (!(pValue = NextValue())) return 2;
            opt.strPersistent = pValue;
        } else if (strArg == "--sdk-profile") {
            if (!(pValue = NextValue())) return 2;
            opt.strSdkProfile = pValue;
        } else if (strArg == "--update") {
            if (!(pValue = NextValue())) return 2;
            opt.strUpdateURL = pValue;
        } else if (strArg == "--ca") {
            if (!(pValue = NextValue())) return 2;
            opt.strCAFile = pValue;
        } else if (strArg == "--log") {
            if (!(pValue = NextValue())) return 2;
            const std::string strLevel = pValue;
            if (strLevel == "error") opt.eLogLevel = Platform::ILogSink::Error;
            else if (strLevel == "warning") opt.eLogLevel = Platform::ILogSink::Warning;
            else if (strLevel == "info") opt.eLogLevel = Platform::ILogSink::Info;
            else {
                std::fprintf(stderr, "morvane: --log takes error, warning or info\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "morvane: unknown option %s\n", argv[i]);
            PrintHelp();
            return 2;
        }
    }
    return 0;
}

// What the interface scripts show, as they report it ("UIManager.GetScreen" of the demo scripts).
std::string LobbyScreen() {
    const Platform::Lua::CallResult r = Morvane::UI::UIClient::Instance().Call("UIManager.GetScreen");
    if (!r.bOk || r.values.empty() || !r.values[0].AsString()) return "nothing yet";
    return *r.values[0].AsString();
}

// The update server reaches the client through the SDK configuration on a device: the profile
// is changed to answer as a device with a platform SDK whose configuration names that server.
bool PointAtUpdateServer(const std::string& strURL) {
    const bool bLoopbackHttp = strURL.rfind("http://", 0) == 0;
    HttpSettings settings = HttpRequest::Settings();
    settings.bAllowLoopbackHttp = bLoopbackHttp;
    HttpRequest::SetSettings(settings);
    if (!HttpRequest::IsAllowedUpdateURL(strURL)) {
        std::fprintf(stderr, "morvane: --update needs an https address, or http on a loopback address\n");
        return false;
    }
    Platform::SdkProfile profile = Platform::AndroidActivity::Instance().Profile();
    Platform::SdkMethodEntry& platform = profile.methods["GetPlatform"];
    platform.args = std::vector<Platform::SdkType>{};
    platform.eReturns = Platform::SdkType::Int;
    platform.results = {nlohmann::json(SDKInterface::PLATFORM_CODE_TARVIK)};  // 9999 would skip the check
    platform.strFail.reset();
    for (const char* szMethod : {"InitSDK", "SDKLoadConfig"}) {
        auto it = profile.methods.find(szMethod);
        if (it == profile.methods.end()) continue;
        for (Platform::SdkReplyEntry& reply : it->second.replies) {
            if ((reply.strOperation != "InitSDKResult" && reply.strOperation != "LoadConfigResult") || reply.items.size() < 2) continue;
            nlohmann::json config = nlohmann::json::parse(reply.items[1], nullptr, false);
            if (!config.is_object()) config = nlohmann::json::object();
            if (!config["LoginBox"].is_object()) config["LoginBox"] = nlohmann::json::object();
            config["LoginBox"]["resUpdateUrl"] = strURL;
            // A missing flag reads as on: a configuration made up here must not pop the notice.
            if (!config["LoginBox"].contains("showLoginPop")) config["LoginBox"]["showLoginPop"] = "0";
            reply.items[1] = config.dump();
        }
    }
    Platform::AndroidActivity::Instance().SetProfile(std::move(profile));
    return true;
}

bool InLobbyWorld() {
    if (!Engine::GameInstance::HasInstance()) return false;
    Engine::World* pWorld = Engine::GameInstance::Instance().GetWorld();
    return pWorld != nullptr && pWorld == Engine::World::Instance() && pWorld->GetContext().worldType == Engine::WorldType::Lobby;
}

// The demo model: once the common resources are in, one character goes through the model
// manager as the game's requesters take it (and is given back), and the outcome is reported.
struct DemoModel {
    bool bAsked = false;
    bool bDone = false;
};
DemoModel g_demoModel;

void PollDemoModel() {
    Engine::ModelManager* pModels = Engine::ModelManager::Instance();
    if (g_demoModel.bAsked || pModels == nullptr || pModels->State() != Engine::STATE_LOADNORMAL) return;
    g_demoModel.bAsked = true;
    pModels->AsyncLoadModel(Engine::MODEL_LOAD_TYPE_CHARACTER, kDemoModel, {},
                            [](const std::shared_ptr<Engine::ModelLoad>& pLoad, const std::shared_ptr<Engine::AssetBundleInfo>& pInfo,
                               const std::shared_ptr<Platform::Asset>& pAsset) {
                                g_demoModel.bDone = true;
                                if (pInfo && pAsset) {
                                    Platform::Debug::Log(Util::Format("morvane: model {0} loaded at frame {1}", pLoad->strAssetBundle,
                                                                      Platform::Time::frameCount()));
                                } else {
                                    Platform::Debug::LogError(Util::Format("morvane: model {0} failed to load", pLoad->strAssetBundle));
                                }
                                if (Engine::ModelManager* p = Engine::ModelManager::Instance()) p->ClearModel(pLoad->strAssetBundle);
                            });
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    const int nParse = ParseArgs(argc, argv, opt);
    if (nParse == 1) return 0;
    if (nParse == 2) return 2;

    Platform::Debug::SetStderrLevel(opt.eLogLevel);
    std::error_code ec;
    const std::filesystem::path package = std::filesystem::absolute(opt.strPackage, ec);
    if (ec || !std::filesystem::is_directory(package)) {
        std::fprintf(stderr, "morvane: package folder %s not found\n", opt.strPackage.c_str());
        return 2;
    }
    std::filesystem::path persistent = opt.strPersistent.empty() ? std::filesystem::path(package.string() + "-data")
                                                                 : std::filesystem::path(opt.strPersistent);
    std::filesystem::create_directories(persistent, ec);
    if (ec) {
        std::fprintf(stderr, "morvane: cannot create the data folder %s: %s\n", persistent.string().c_str(), ec.message().c_str());
        return 2;
    }
    Platform::Application::SetDataPath(package.string());
    Platform::Application::SetPersistentDataPath(std::filesystem::absolute(persistent).string());
    // The client plays its Android build: the platform SDK is the desktop activity stand-in.
    Platform::Application::SetPlatform(Platform::RuntimePlatform::Android);
    if (!opt.strSdkProfile.empty() && !Platform::AndroidActivity::Instance().LoadProfileFile(opt.strSdkProfile)) {
        std::fprintf(stderr, "morvane: SDK profile %s cannot be used\n", opt.strSdkProfile.c_str());
        return 2;
    }
    if (!opt.strCAFile.empty()) {
        HttpSettings settings = HttpRequest::Settings();
        settings.strCAFile = opt.strCAFile;
        HttpRequest::SetSettings(settings);
    }
    if (!opt.strUpdateURL.empty() && !PointAtUpdateServer(opt.strUpdateURL)) return 2;
    const std::string strLaunchUI = kLaunchInterfacePackage;
    Platform::Resources::Register(Engine::EngineLauncherResUI::C_RESPACKAGE,
                                  std::make_shared<Platform::UIPackageAsset>(Engine::EngineLauncherResUI::C_RESOBJECT,
                                                                             std::vector<uint8_t>(strLaunchUI.begin(), strLaunchUI.end())));
    Platform::Debug::Log(Util::Format("morvane: package {0}, data {1}, {2} frames on {3} frame time", package.string(),
                                      persistent.string(), opt.nFrames, opt.bRealTime ? "real" : "fixed"));

    // The first scene: one persistent object holding the entry object, which starts the launch
    // as soon as it is created.
    std::optional<std::string> assetVersion = ReadText(package / kVersionAsset);
    if (!assetVersion) Platform::Debug::LogWarning(Util::Format("morvane: no {0} in the package", kVersionAsset));
    Platform::SceneObject* pEntry = Platform::SceneObject::Create("EngineLauncher");
    pEntry->AddComponent<Engine::EngineLauncher>(assetVersion);
    Platform::Debug::Log(Util::Format("morvane: version {0}, resources {1}", Engine::EngineLauncherRes::Instance().AppVersion(),
                                      Engine::EngineLauncherRes::Instance().AppResVersion()));

    int nFrames = 0;
    int nLobbyFrame = -1;
    while (nFrames < opt.nFrames && !Platform::Application::IsQuitRequested()) {
        if (opt.bRealTime) {
            Platform::FrameDriver::RunRealtime(1);
        } else {
            Platform::FrameDriver::Frame(opt.fFixedDelta);
        }
        ++nFrames;
        if (Engine::EngineLauncherRes::Instance().LaunchFailed()) {
            Platform::Debug::LogError(Util::Format("morvane: the launch failed at frame {0}", nFrames));
            break;
        }
        PollDemoModel();
        if (nLobbyFrame < 0 && InLobbyWorld()) {
            nLobbyFrame = nFrames;
            Platform::Debug::Log(Util::Format("morvane: lobby world reached at frame {0}, showing {1}", nFrames, LobbyScreen()));
        }
        // Headless, the program is the player: with an update server named it accepts the offer.
        if (!opt.strUpdateURL.empty() && Engine::EngineLauncherRes::Instance().IsOfferingDownload()) {
            Platform::Debug::Log("morvane: the update offer is accepted");
            if (Engine::EngineLauncherResUI* pUI = Engine::EngineLauncherRes::Instance().UI()) pUI->OnClickTipOk();
        }
    }
    const int nFps = Engine::GameInstance::HasInstance() ? Engine::GameInstance::Instance().GetFPS() : 0;
    Platform::Debug::Log(Util::Format("morvane: quitting after {0} frames ({1:F1} s game time, {2} fps)", nFrames,
                                      Platform::Time::time(), nFps));
    if (g_demoModel.bAsked && !g_demoModel.bDone) {
        Platform::Debug::LogWarning(Util::Format("morvane: model {0} still loading at quit", kDemoModel));
    }
    Platform::Application::Quit();
    Platform::FrameDriver::Quit();
    if (nLobbyFrame < 0) {
        Platform::Debug::LogError("morvane: the lobby world was never reached");
        return 1;
    }
    Platform::Debug::Log("morvane: quit cleanly");
    return 0;
}
