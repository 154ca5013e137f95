// The client as a program: runs the launch on a package folder and a persistent folder, on
// fixed or real frame time, then quits through the engine's quit path. Given a number of frames
// it runs that many; otherwise it plays its main job to the end: signed in through the SDK
// stand-in, the tutorial battle (no lobby named) or a lobby's match and the networked battle
// (--lobby), with the interface scripts as the player, and prints the battle's summary.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/EngineLauncher.h"
#include "app/EngineLauncherRes.h"
#include "app/EngineLauncherResUI.h"
#include "app/GameInstance.h"
#include "core/RunReport.h"
#include "messages/TestBattleSettings.h"
#include "net/Connection.h"
#include "net/NetSystem.h"
#include "platform/engine/Application.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/Debug.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/LogViewer.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/WebRequest.h"
#include "platform/lua/LuaDeadline.h"
#include "platform/lua/LuaValue.h"
#include "platform/sdk/AndroidActivity.h"
#include "platform/uikit/GLoader.h"
#include "platform/uikit/GObject.h"
#include "platform/uikit/GRoot.h"
#include "resources/HttpRequest.h"
#include "resources/ModelManager.h"
#include "resources/SoundManager.h"
#include "resources/VersionManager.h"
#include "ui/SDKInterface.h"
#include "ui/UIClient.h"
#include "util/Formatter.h"
#include "util/alloc/AllocationCount.h"
#include "world/BattleSummary.h"
#include "world/World.h"

// The launch interface package, built into the program from content/builtin/.
#include "BuiltinResources.inc"

namespace {

constexpr int kDefaultFrames = 120;
constexpr int kDefaultTimeout = 180;  // seconds of wall-clock time the main job may take
constexpr int kUpdateTries = 3;       // a failed resource update or first-run copy is tried this often in all
constexpr const char* kVersionAsset = "version.txt";  // the version text asset at the package root
constexpr std::chrono::seconds kScriptGrace{2};  // past the deadline, a script still running is stuck
constexpr const char* kDemoModel = "DemoHero";         // a character of the demo package's model family

struct Options {
    int nFrames = kDefaultFrames;
    bool bFramesGiven = false;  // false: the main job, until the scripts quit
    bool bRealTime = false;
    bool bFrameTimeGiven = false;
    int nTimeout = kDefaultTimeout;
    std::string strLobbyHost;   // empty: no lobby, the tutorial battle
    int nLobbyPort = 0;
    std::string strInsideHost;  // the in-house test battle's server; empty: none
    int nInsidePort = 0;
    bool bStats = false;        // print the run's report at the end
    bool bRelogin = false;      // after the battle the scripts log in again through a restart of the launch
    float fFixedDelta = 1.0f / 60.0f;
    std::string strPackage = MORVANE_DEFAULT_PACKAGE;
    std::string strPersistent;
    std::string strSdkProfile;  // empty: the desktop activity's default profile
    std::string strUpdateURL;   // empty: whatever the SDK profile's configuration names
    std::string strCAFile;      // empty: the system's trust store
    std::vector<std::string> lstCommands;  // typed into the log viewer's command field, in order
    Platform::ILogSink::Level eLogLevel = Platform::ILogSink::Info;
};

void PrintHelp() {
    std::printf(
        "usage: morvane [options]\n"
        "With no --frames it plays its main job to the end and prints the battle's summary: with no\n"
        "lobby the tutorial battle, with --lobby the lobby's match and the networked battle.\n"
        "  --help              show this text\n"
        "  --version           print the application and resource version of the package\n"
        "  --lobby HOST:PORT   sign in to the lobby server there, be matched and play the battle\n"
        "                      (real frame time unless --fixed is given)\n"
        "  --inside-test HOST:PORT\n"
        "                      play the in-house test battle on the battle server there (no lobby;\n"
        "                      real frame time unless --fixed is given)\n"
        "  --command TEXT      type TEXT into the log viewer's command field; it runs once a battle world\n"
        "                      is up (repeatable, run in order; then the lines of standard input, when\n"
        "                      that is not a terminal)\n"
        "  --relogin           after the battle, log in again: the launch runs once more from its first step\n"
        "  --stats             print at the end how many of each battle message were applied, and\n"
        "                      the heap allocations per battle frame\n"
        "  --timeout SECONDS   give the main job up after this much wall-clock time (default %d)\n"
        "  --frames N          run N frames, then quit (no main job); %d when only the launch is wanted\n"
        "  --fixed SECONDS     fixed frame time (default 1/60 s)\n"
        "  --real              real frame time, paced to the target frame rate\n"
        "  --package DIR       the application package folder (default: the demo package)\n"
        "  --persistent DIR    the writable data folder (default: DIR of the package + \"-data\")\n"
        "  --sdk-profile FILE  what the platform SDK answers (JSON; default: no platform SDK)\n"
        "  --update URL        check for resource updates at URL (the folder holding <app version>/);\n"
        "                      https, or http on a loopback address\n"
        "  --ca FILE           trusted root certificates (PEM) for the update server\n"
        "  --log LEVEL         stderr log level: error, warning or info (default info)\n",
        kDefaultTimeout, kDefaultFrames);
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

// "HOST:PORT" (the last colon splits, so a bracketed IPv6 host keeps its own).
bool ParseHostPort(const std::string& strText, std::string& strHost, int& nPort) {
    const size_t nColon = strText.rfind(':');
    if (nColon == std::string::npos || nColon == 0) return false;
    std::string strName = strText.substr(0, nColon);
    if (strName.size() > 2 && strName.front() == '[' && strName.back() == ']') strName = strName.substr(1, strName.size() - 2);
    int n = 0;
    if (!ParseInt(strText.c_str() + nColon + 1, 1, n) || n > 65535) return false;
    strHost = strName;
    nPort = n;
    return true;
}

// 0: run; 1: done (help/version printed); 2: bad usage (one line said why).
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
        auto Needs = [&]() -> bool {
            if ((pValue = NextValue())) return true;
            std::fprintf(stderr, "morvane: %s needs a value\n", strArg.c_str());
            return false;
        };
        if (strArg == "--real") {
            opt.bRealTime = true;
            opt.bFrameTimeGiven = true;
        } else if (strArg == "--frames") {
            if (!(pValue = NextValue()) || !ParseInt(pValue, 1, opt.nFrames)) {
                std::fprintf(stderr, "morvane: --frames needs a whole number of at least 1\n");
                return 2;
            }
            opt.bFramesGiven = true;
        } else if (strArg == "--fixed") {
            if (!(pValue = NextValue()) || !ParseSeconds(pValue, opt.fFixedDelta)) {
                std::fprintf(stderr, "morvane: --fixed needs seconds in (0, 1]\n");
                return 2;
            }
            opt.bRealTime = false;
            opt.bFrameTimeGiven = true;
        } else if (strArg == "--lobby") {
            if (!(pValue = NextValue()) || !ParseHostPort(pValue, opt.strLobbyHost, opt.nLobbyPort)) {
                std::fprintf(stderr, "morvane: --lobby needs HOST:PORT with a port from 1 to 65535\n");
                return 2;
            }
        } else if (strArg == "--inside-test") {
            if (!(pValue = NextValue()) || !ParseHostPort(pValue, opt.strInsideHost, opt.nInsidePort)) {
                std::fprintf(stderr, "morvane: --inside-test needs HOST:PORT with a port from 1 to 65535\n");
                return 2;
            }
        } else if (strArg == "--command") {
            const char* pValue = NextValue();
            if (pValue == nullptr || *pValue == '\0' || std::strlen(pValue) > Platform::LogViewer::kMaxLine) {
                std::fprintf(stderr, "morvane: --command needs a command text of 1 to %zu bytes\n", Platform::LogViewer::kMaxLine);
                return 2;
            }
            opt.lstCommands.emplace_back(pValue);
        } else if (strArg == "--stats") {
            opt.bStats = true;
        } else if (strArg == "--relogin") {
            opt.bRelogin = true;
        } else if (strArg == "--timeout") {
            if (!(pValue = NextValue()) || !ParseInt(pValue, 1, opt.nTimeout) || opt.nTimeout > 86400) {
                std::fprintf(stderr, "morvane: --timeout needs whole seconds from 1 to 86400\n");
                return 2;
            }
        } else if (strArg == "--package") {
            if (!Needs()) return 2;
            opt.strPackage = pValue;
        } else if (strArg == "--persistent") {
            if (!Needs()) return 2;
            opt.strPersistent = pValue;
        } else if (strArg == "--sdk-profile") {
            if (!Needs()) return 2;
            opt.strSdkProfile = pValue;
        } else if (strArg == "--update") {
            if (!Needs()) return 2;
            opt.strUpdateURL = pValue;
        } else if (strArg == "--ca") {
            if (!Needs()) return 2;
            opt.strCAFile = pValue;
        } else if (strArg == "--log") {
            if (!Needs()) return 2;
            const std::string strLevel = pValue;
            if (strLevel == "error") opt.eLogLevel = Platform::ILogSink::Error;
            else if (strLevel == "warning") opt.eLogLevel = Platform::ILogSink::Warning;
            else if (strLevel == "info") opt.eLogLevel = Platform::ILogSink::Info;
            else {
                std::fprintf(stderr, "morvane: --log takes error, warning or info\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "morvane: unknown option %s (see --help)\n", argv[i]);
            return 2;
        }
    }
    if (!opt.strLobbyHost.empty() && !opt.strInsideHost.empty()) {
        std::fprintf(stderr, "morvane: --lobby and --inside-test cannot be used together\n");
        return 2;
    }
    // Servers answer on wall-clock time: against one the frames follow the clock unless told.
    if ((!opt.strLobbyHost.empty() || !opt.strInsideHost.empty()) && !opt.bFrameTimeGiven) opt.bRealTime = true;
    return 0;
}

// What the interface scripts show, as they report it ("UIManager.GetScreen" of the demo scripts).
std::string LobbyScreen() {
    const Platform::Lua::CallResult r = Morvane::UI::UIClient::Instance().Call("UIManager.GetScreen");
    if (!r.bOk || r.values.empty() || !r.values[0].AsString()) return "nothing yet";
    return *r.values[0].AsString();
}

// Answers a launch step's failure window as a player would: retry while tries are left (false
// once they are not, with the run's failure line set). strWhat names the step.
bool AnswerFailure(const char* strWhat, const std::string& strWhy, int& nTries, std::string& strFailure) {
    if (++nTries >= kUpdateTries) {
        strFailure = Util::Format("{0} failed {1} times: {2}", strWhat, nTries, strWhy);
        return false;
    }
    Platform::Debug::LogWarning(Util::Format("morvane: {0} failed ({1}); trying again, {2} of {3}", strWhat, strWhy, nTries + 1, kUpdateTries));
    if (Engine::EngineLauncherResUI* pUI = Engine::EngineLauncherRes::Instance().UI()) pUI->OnClickTipOk();
    return true;
}

// The update server reaches the client through the SDK configuration on a device: the profile
// is changed to answer as a device with a platform SDK whose configuration names that server.
bool PointAtUpdateServer(const std::string& strURL) {
    // Schemes compare case-insensitively: "HTTP://127.0.0.1" is the same loopback address.
    const bool bLoopbackHttp = Platform::UrlHasScheme(strURL, "http");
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

// The main job: once the lobby world is up the scripts are told what to play.
void StartMainJob(const Options& opt, bool bAfterRelogin) {
    using Morvane::UI::LuaArg;
    std::string strMode = "tutorial";
    std::string strHost;
    int nPort = 0;
    if (bAfterRelogin) {
        // After the re-login's restart the scripts are new: they sign in and show the lobby once more.
        strMode = "relogin";
    } else if (!opt.strInsideHost.empty()) {
        strMode = "inside-test";
        strHost = opt.strInsideHost;
        nPort = opt.nInsidePort;
    } else if (!opt.strLobbyHost.empty()) {
        strMode = "lobby";
        strHost = opt.strLobbyHost;
        nPort = opt.nLobbyPort;
    }
    const Platform::Lua::CallResult r = Morvane::UI::UIClient::Instance().Call(
        "UIManager.Play", {LuaArg(strMode), LuaArg(strHost), LuaArg(static_cast<int64_t>(nPort)), LuaArg(opt.bRelogin && !bAfterRelogin)});
    if (!r.bOk) Platform::Debug::LogError("morvane: the interface scripts cannot play (no UIManager.Play)");
}

// The scripts' word on the main job: nullopt while it runs, else whether it went well and why.
std::optional<std::pair<bool, std::string>> MainJobOutcome() {
    const Platform::Lua::CallResult r = Morvane::UI::UIClient::Instance().Call("UIManager.GetOutcome");
    if (!r.bOk || r.values.empty() || !r.values[0].AsBool()) return std::nullopt;
    std::string strText = r.values.size() > 1 && r.values[1].AsString() ? *r.values[1].AsString() : std::string();
    return std::make_pair(*r.values[0].AsBool(), std::move(strText));
}

bool InLobbyWorld() {
    if (!Engine::GameInstance::HasInstance()) return false;
    Engine::World* pWorld = Engine::GameInstance::Instance().GetWorld();
    return pWorld != nullptr && pWorld == Engine::World::Instance() && pWorld->GetContext().worldType == Engine::WorldType::Lobby;
}

// The heap allocations of the battle's frames for --stats, counted at malloc level on every thread
// (the scripts, the simulation, the receive path) and on the main thread alone. A battle world's
// first frames build it (fighters, models, the view) and are left out. The settled frames are the
// counted ones that load nothing: no model or bundle on its way or opened, no sound waiting for
// its clip. What those allocate is the frame's own work; the rest may be a first use's load.
class BattleFrameAllocations {
public:
    static constexpr int kSettleFrames = 60;
    void Before() {
        m_bLoadingBefore = LoadInFlight();
        m_nOpensBefore = Platform::AssetBundle::OpenCount();
        m_nAll = Util::AllocationCount::AllThreads();
        m_nMain = Util::AllocationCount::ThisThread();
    }
    void After() {
        const uint64_t nAll = Util::AllocationCount::AllThreads() - m_nAll;
        const uint64_t nMain = Util::AllocationCount::ThisThread() - m_nMain;
        const bool bLoading = m_bLoadingBefore || LoadInFlight() || Platform::AssetBundle::OpenCount() != m_nOpensBefore;
        Engine::World* pWorld = Engine::GameInstance::HasInstance() ? Engine::GameInstance::Instance().GetWorld() : nullptr;
        const bool bBattle = pWorld != nullptr && pWorld == Engine::World::Instance() && pWorld->GetContext().worldType == Engine::WorldType::Battle;
        if (!bBattle || pWorld != m_pWorld) {
            m_pWorld = bBattle ? pWorld : nullptr;
            m_nInWorld = 0;
            return;
        }
        if (++m_nInWorld <= kSettleFrames) return;
        ++m_nFrames;
        m_nAllTotal += nAll;
        m_nMainTotal += nMain;
        if (bLoading) return;
        ++m_nSettled;
        m_nSettledTotal += nAll;
        if (nAll != 0) ++m_nSettledAllocating;
    }
    std::string Describe() const {
        const double fFrames = m_nFrames > 0 ? static_cast<double>(m_nFrames) : 1.0;
        return Util::Format(
                   "stats: battle frame allocations: {0} frames, {1:F3} per frame on all threads, {2:F3} on the main thread ({3} in the whole run)\n",
                   m_nFrames, static_cast<double>(m_nAllTotal) / fFrames, static_cast<double>(m_nMainTotal) / fFrames,
                   Util::AllocationCount::AllThreads()) +
               Util::Format("stats: settled battle frame allocations: {0} frames load nothing, {1} allocations in them, {2} frames allocate\n",
                            m_nSettled, m_nSettledTotal, m_nSettledAllocating);
    }

private:
    static bool LoadInFlight() {
        const Engine::ModelManager* pModels = Engine::ModelManager::Instance();
        const Engine::SoundManager* pSounds = Engine::SoundManager::Instance();
        return (pModels != nullptr && (pModels->RunListSize() != 0 || pModels->WaitListSize() != 0)) ||
               (pSounds != nullptr && pSounds->LoadingCount() != 0);
    }
    uint64_t m_nAll = 0, m_nMain = 0;
    bool m_bLoadingBefore = false;
    int m_nOpensBefore = 0;
    const Engine::World* m_pWorld = nullptr;
    int m_nInWorld = 0;
    int m_nFrames = 0;
    uint64_t m_nAllTotal = 0, m_nMainTotal = 0;
    int m_nSettled = 0;             // counted frames that loaded nothing
    uint64_t m_nSettledTotal = 0;   // their allocations, every thread
    int m_nSettledAllocating = 0;   // of them, those that allocated at all
};

// The lobby link the server has ended for good with a kick, readable or not: nothing brings it
// back, and the client refuses every package after it, so a main job still waiting on the lobby
// would only wait for its deadline. Whether the server also closes the socket does not matter.
bool LobbyClosedByServer() {
    if (!InLobbyWorld()) return false;
    NetDriver::NetSystem* pNet = Engine::GameInstance::Instance().GetWorld()->GetNetSystem();
    NetDriver::Connection* pConn = pNet != nullptr ? pNet->GetLobbyConnectionBase() : nullptr;
    return pConn != nullptr && pConn->IsClosedByServer();
}

// What the lobby screen shows a player once its icons are in: the version line and the icon of
// each skill slot, read off the interface's own controls (not what the scripts meant to put
// there). Printed once each time the screen is opened.
class LobbyScreenReport {
public:
    void Poll() {
        namespace UI = Platform::UI;
        const auto pView = UI::GRoot::inst().GetChild<UI::GComponent>("LobbyMain");
        if (pView == nullptr || pView == m_wpReported.lock()) return;
        const auto pSkills = pView->GetChild<UI::GComponent>("skills");
        const auto pVersion = pView->GetChild<UI::GTextField>("txtVersion");
        if (pSkills == nullptr || pVersion == nullptr) return;
        std::string strSlots;
        for (int i = 0; i < pSkills->numChildren(); ++i) {
            const auto pLoader = std::dynamic_pointer_cast<UI::GLoader>(pSkills->GetChildAt(i));
            if (pLoader == nullptr) continue;
            if (pLoader->state() == UI::GLoader::State::Loading) return;  // not settled yet
            const char* szState = pLoader->state() == UI::GLoader::State::Loaded ? "" : pLoader->url().empty() ? "" : " (failed)";
            strSlots += Util::Format("{0}{1} {2}{3}", strSlots.empty() ? "" : ", ", pLoader->name(),
                                     pLoader->url().empty() ? std::string("empty") : pLoader->url(), szState);
        }
        m_wpReported = pView;
        Platform::Debug::Log(Util::Format("morvane: lobby screen: the version line \"{0}\", the skill icons {1}", pVersion->text(),
                                          strSlots));
    }

private:
    std::weak_ptr<Platform::UI::GComponent> m_wpReported;  // the screen already told of
};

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
    if (!opt.strInsideHost.empty()) {
        // The only way the test battle opens: the option, never the scripts alone.
        GameMsg::TestBattleSettings settings = GameMsg::TestBattleSettings::Get();
        settings.bAllowInsideTest = true;
        GameMsg::TestBattleSettings::Set(settings);
    }
    Engine::EngineLauncherResUI::RegisterBuiltInPackage(kLaunchInterfacePackage);
    Platform::Debug::Log(Util::Format("morvane: package {0}, data {1}, {2} on {3} frame time", package.string(),
                                      persistent.string(),
                                      opt.bFramesGiven               ? Util::Format("{0} frames", opt.nFrames)
                                      : !opt.strInsideHost.empty() ? std::string("the in-house test battle")
                                                                   : std::string(opt.strLobbyHost.empty() ? "the tutorial" : "the lobby's battle"),
                                      opt.bRealTime ? "real" : "fixed"));

    // The run's deadline holds from here: the launch starts inside the entry object's creation,
    // and every call into the scripts is bounded by it (a script that never returns is cut off).
    const bool bMainJob = !opt.bFramesGiven;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.nTimeout);
    // The loop ends at the first frame boundary past the deadline; a script is cut off only when
    // it is still running a moment later. Scripts run in every frame, so the deadline often
    // falls inside a call that returns a millisecond after: that script is not stuck. Nor is one
    // that only starts after that moment because the engine's part of its frame ran long (a
    // battle world with thousands of actors torn down): each call gets the moment from its start.
    if (bMainJob) Platform::Lua::SetRunDeadline(deadline + kScriptGrace, kScriptGrace);

    // The first scene: one persistent object holding the entry object, which starts the launch
    // as soon as it is created.
    std::optional<std::string> assetVersion = ReadText(package / kVersionAsset);
    if (!assetVersion) {
        Platform::Debug::LogWarning(Util::Format("morvane: no {0} in the package", kVersionAsset));
    } else {
        // A damaged asset parses as no version at all: name the file, or the update check and
        // the installed resources go wrong without a word.
        const Engine::AppVersionInfo info = Engine::EngineLauncherRes::ParseVersionText(*assetVersion);
        if (info.strAppVersion.empty() || info.nAppResVersion <= 0) {
            Platform::Debug::LogError(Util::Format("morvane: {0} in the package is damaged: it needs an AppVersion line and a "
                                                   "ResVesion line with a number above 0 (it has {1} and {2})",
                                                   kVersionAsset, info.strAppVersion.empty() ? "no AppVersion" : "an AppVersion",
                                                   info.nAppResVersion > 0 ? "a ResVesion" : "no usable ResVesion"));
        }
    }
    // The log viewer's command field: the options' commands first, then whatever is piped in.
    for (const std::string& strCommand : opt.lstCommands) Platform::LogViewer::Type(strCommand);
    Platform::LogViewer::StartReading(STDIN_FILENO);
    Platform::SceneObject* pEntry = Platform::SceneObject::Create("EngineLauncher");
    pEntry->AddComponent<Engine::EngineLauncher>(assetVersion);
    // The installed resources, not the package's: an update installed by an earlier run counts.
    Platform::Debug::Log(Util::Format("morvane: version {0}, resources {1}", Engine::EngineLauncherRes::Instance().AppVersion(),
                                      Engine::VersionManager::Instance().GetResVersion()));

    int nFrames = 0;
    int nLobbyFrame = -1;
    bool bTimedOut = false;
    int nUpdateTries = 0;
    int nDecompressTries = 0;
    int nMaintenanceTries = 0;
    int nRestarts = 0;  // re-logins that restarted the launch
    std::string strFailure;  // set: the run ends on this line, status 1
    auto lastFrame = std::chrono::steady_clock::now();
    BattleFrameAllocations battleAllocs;
    LobbyScreenReport lobbyScreen;
    while ((bMainJob || nFrames < opt.nFrames) && !Platform::Application::IsQuitRequested()) {
        if (bMainJob && std::chrono::steady_clock::now() >= deadline) {
            bTimedOut = true;
            break;
        }
        // Read before the frame: the socket's thread queues a readable kick's notice before it
        // marks the link, so a frame that starts with the mark set hands that notice to the
        // scripts, and only a kick they were not told of is left for the line below.
        const bool bLobbyKicked = bMainJob && nLobbyFrame >= 0 && LobbyClosedByServer();
        if (opt.bStats) battleAllocs.Before();
        if (opt.bRealTime) {
            Platform::FrameDriver::RunRealtime(1);
        } else {
            // A fixed frame takes no time of its own, but a server answers on the clock: while a
            // transfer is in flight each frame waits out its length, so N frames give a reply at
            // least N frame times, and a wait for the network does not spin a core.
            if (Platform::WebRequest::InFlightCount() > 0 || Platform::WebStream::OpenCount() > 0 ||
                HttpRequest::FallbacksInFlight() > 0) {
                std::this_thread::sleep_until(lastFrame + std::chrono::duration<float>(opt.fFixedDelta));
            }
            lastFrame = std::chrono::steady_clock::now();
            Platform::FrameDriver::Frame(opt.fFixedDelta);
        }
        if (opt.bStats) battleAllocs.After();
        ++nFrames;
        if (Engine::EngineLauncherRes::Instance().LaunchFailed()) {
            Platform::Debug::LogError(Util::Format("morvane: the launch failed at frame {0}", nFrames));
            break;
        }
        PollDemoModel();
        lobbyScreen.Poll();
        // The re-login's restart: the world is gone and the launch runs again, and the lobby it
        // reaches gets the job's last part.
        if (nLobbyFrame >= 0 && !InLobbyWorld() && Engine::EngineLauncherRes::Instance().IsLaunching()) {
            nLobbyFrame = -1;
            ++nRestarts;
            Platform::Debug::Log(Util::Format("morvane: the launch runs again for a re-login at frame {0}", nFrames));
        }
        if (nLobbyFrame < 0 && InLobbyWorld()) {
            nLobbyFrame = nFrames;
            Platform::Debug::Log(Util::Format("morvane: lobby world reached at frame {0}, showing {1}", nFrames, LobbyScreen()));
            if (bMainJob) StartMainJob(opt, nRestarts > 0);
        }
        // A kick the scripts were told of ends the job through them; one they could not be told of
        // (its notice unreadable) ends it here, at once.
        if (bLobbyKicked && !MainJobOutcome()) {
            strFailure = Util::Format("the lobby server {0}:{1} closed the link", opt.strLobbyHost, opt.nLobbyPort);
            break;
        }
        // Headless, the program is the player: with an update server named it accepts the offer.
        if (!opt.strUpdateURL.empty() && Engine::EngineLauncherRes::Instance().IsOfferingDownload()) {
            Platform::Debug::Log("morvane: the update offer is accepted");
            if (Engine::EngineLauncherResUI* pUI = Engine::EngineLauncherRes::Instance().UI()) pUI->OnClickTipOk();
        }
        // The SDK configuration's windows, answered as a player would: the login notice is read
        // and confirmed; the maintenance window is refreshed, and after the third the run ends on it.
        Engine::EngineLauncherRes& launch = Engine::EngineLauncherRes::Instance();
        if (launch.IsShowingLoginNotice()) {
            Platform::Debug::Log(Util::Format("morvane: the login notice says \"{0}\"; confirmed", SDKInterface::Instance().LoginBoxContent()));
            launch.ConfirmLoginNotice();
        }
        if (launch.IsShowingMaintenance()) {
            const std::string strText = SDKInterface::Instance().MaintainContent();
            if (++nMaintenanceTries >= kUpdateTries) {
                strFailure = Util::Format("the servers are under maintenance (\"{0}\"), still after {1} refreshes", strText, nMaintenanceTries - 1);
                break;
            }
            Platform::Debug::Log(Util::Format("morvane: the servers are under maintenance (\"{0}\"); refreshing, {1} of {2}", strText,
                                              nMaintenanceTries, kUpdateTries - 1));
            launch.RefreshMaintenance();
        }
        // A failed update or first-run copy asks to retry or quit: as a player would, it tries
        // again twice, then the run ends on what failed.
        const Engine::EngineLauncherRes& res = Engine::EngineLauncherRes::Instance();
        if (res.IsShowingUpdateFailure() && !AnswerFailure("the resource update", res.UpdateFailure(), nUpdateTries, strFailure)) break;
        if (res.IsShowingDecompressFailure() &&
            !AnswerFailure("the first-run copy", res.DecompressFailure(), nDecompressTries, strFailure))
            break;
    }
    // What runs from here (the outcome, the quit) is short and must not be cut off by a deadline
    // that has just passed.
    Platform::Lua::SetRunDeadline(std::nullopt);
    const int nFps = Engine::GameInstance::HasInstance() ? Engine::GameInstance::Instance().GetFPS() : 0;
    Platform::Debug::Log(Util::Format("morvane: quitting after {0} frames ({1:F1} s game time, {2} fps)", nFrames,
                                      Platform::Time::time(), nFps));
    if (g_demoModel.bAsked && !g_demoModel.bDone) {
        Platform::Debug::LogWarning(Util::Format("morvane: model {0} still loading at quit", kDemoModel));
    }
    // Read before the quit closes the scripts.
    const auto outcome = bMainJob && nLobbyFrame >= 0 ? MainJobOutcome() : std::nullopt;
    const float fNow = Platform::Time::time();
    const bool bHadBattle = Engine::BattleSummary::HasInstance() && Engine::BattleSummary::Instance().HasStarted();
    const std::string strSummary = bHadBattle ? Engine::BattleSummary::Instance().Describe(fNow) : std::string();
    const std::optional<std::string> strStuckScript = Platform::Lua::DeadlineInterruptedScript();
    Platform::Application::Quit();
    Platform::FrameDriver::Quit();
    if (!strFailure.empty()) {
        std::fprintf(stderr, "morvane: %s\n", strFailure.c_str());
        return 1;
    }
    if (strStuckScript) {
        std::fprintf(stderr, "morvane: gave up after %d s: the script %s did not return\n", opt.nTimeout, strStuckScript->c_str());
        return 1;
    }
    if (nLobbyFrame < 0) {
        if (bTimedOut) {
            std::fprintf(stderr, "morvane: gave up after %d s: the lobby world was never reached\n", opt.nTimeout);
        } else {
            Platform::Debug::LogError("morvane: the lobby world was never reached");
        }
        return 1;
    }
    if (bMainJob) {
        if (bHadBattle) std::printf("morvane: battle summary: %s\n", strSummary.c_str());
        if (opt.bStats) {
            std::printf("%s", Engine::RunReport::Instance().Describe().c_str());
            std::printf("%s", battleAllocs.Describe().c_str());
        }
        std::fflush(stdout);
        if (!outcome) {
            std::fprintf(stderr, "morvane: gave up after %d s: the main job did not end\n", bTimedOut ? opt.nTimeout : 0);
            return 1;
        }
        if (!outcome->first) {
            std::fprintf(stderr, "morvane: %s\n", outcome->second.c_str());
            return 1;
        }
        std::printf("morvane: %s\n", outcome->second.c_str());
    }
    Platform::Debug::Log("morvane: quit cleanly");
    return 0;
}
