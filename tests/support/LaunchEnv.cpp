/*
 * Stages a game launch on a simulated device and lets a test watch and click through it. The
 * constructor clears earlier launch state, then supplies the text table, the launch interface
 * package and a small script bundle; all of that must be in place before CreateLauncher adds the
 * launcher component. PumpUntil then runs frames until a condition holds, while the window queries
 * and clicks look the interface up afresh on each call. Script notes collect in one static list
 * that is shared by all environments and emptied by each constructor.
 */
#include "support/LaunchEnv.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "config/ConfigCSString.h"
#include "app/EngineLauncher.h"
#include "app/EngineLauncherRes.h"
#include "app/EngineLauncherResUI.h"
#include "app/GameInstance.h"
#include "platform/engine/Application.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"
#include "platform/lua/LuaState.h"
#include "platform/sdk/AndroidActivity.h"
#include "platform/uikit/GObject.h"
#include "platform/uikit/GRoot.h"
#include "platform/uikit/StringSource.h"
#include "platform/uikit/UIPackage.h"
#include "support/UpdateServer.h"
#include "ui/LuaAssetBundleLoader.h"
#include "ui/LuaExports.h"
#include "ui/SDKInterface.h"
#include "ui/UIClient.h"
#include "ui/UIController.h"
#include "world/World.h"

namespace TestSupport {

namespace {

namespace Lua = Platform::Lua;

constexpr const char* kNotesExport = "launch env notes";

// These functions only report through Test.Note, which exists because the constructor registers
// the export that defines it. Command notes just the command's name and drops its other arguments.
const char* kMain = R"(
Main = {}
function Main.Init() Test.Note("init") end
function Main.Start(n) Test.Note("start") end
UIManager = {}
function UIManager.Command(cmd, ...) Test.Note("cmd " .. cmd) end
function UIManager.OnApplicationPause(b) Test.Note("pause " .. tostring(b)) end
function UIManager.InitLanguage(l) Test.Note("lang " .. l) end
return Main
)";

// Runs from both the constructor and the destructor, so it has to cope with a launch that never
// began; the HasInstance check skips the launch resources in that case.
void ResetLaunch() {
    Engine::GameInstance::ResetForTest();
    if (Engine::EngineLauncherRes::HasInstance()) Engine::EngineLauncherRes::Instance().Dispose();
    Morvane::UI::UIController::DestroyRoot();
    Morvane::UI::UIClient::Instance().Dispose();
    SDKInterface::ResetForTest();
    Platform::UI::UIPackage::RemoveAllPackages();
    Platform::UI::GRoot::inst().ResetForTest();
    Platform::UI::StringSource::SetCurrent(nullptr);
}

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the bytes
// exactly as stored.
std::string ReadSource(const std::string& strRel) {
    std::ifstream in(SourceTreePath(strRel), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

LaunchEnv::LaunchEnv() {
    ResetLaunch();
    Notes().clear();
    Platform::Application::SetPlatform(Platform::RuntimePlatform::Android);
    // The callback captures nothing and writes to the static list, so it does not depend on this
    // object's lifetime. The destructor removes the export under the same name.
    Morvane::UI::LuaExports::Add(kNotesExport, [](Lua::LuaState& state) {
        state.RegisterFunction("Test.Note", [](Lua::LuaArgs& a) {
            Notes().push_back(a.String(1));
            return Lua::LuaValues{};
        });
    });
    // The launch texts: "K<key>", with the value the key takes.
    Config::ConfigCSString table;
    for (int nKey : {1, 2, 3, 4, 5, 6, 7, 8, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113}) {
        Config::ConfigCSStringUnit row;
        row.Id = nKey;
        row.Text = std::string("K").append(std::to_string(nKey));
        // Key 5 becomes "K5" and key 6 becomes "K6 {0}", so a test can tell from the shown text
        // both which key was used and which value was filled in.
        if (nKey == 6 || nKey == 8 || nKey == 106 || nKey == 109 || nKey == 112) row.Text += " {0}";
        table.Data().Set(nKey, row);
    }
    Texts().Put("Configs/ConfigCSString.bin", table.ToBytes());

    const std::string strLaunchUI = ReadSource("content/builtin/EngineLauncherRes.json");
    Platform::Resources::Register(Engine::EngineLauncherResUI::C_RESPACKAGE,
                                  std::make_shared<Platform::UIPackageAsset>(Engine::EngineLauncherResUI::C_RESOBJECT,
                                                                             std::vector<uint8_t>(strLaunchUI.begin(), strLaunchUI.end())));
    m_res.WritePackage("DecompressFile.ver", "dir,mapmask\n");
    Platform::BundleWriter main("lua_main.bundle");
    main.AddText("Main.lua", kMain);
    m_res.WritePackageBundle(Morvane::UI::LuaAssetBundleLoader::BundleFolder() + "lua_main.bundle", main);
    Platform::BundleWriter manifest("lua64");
    // The entry repeats the bundle name used for the writer and the package path above; a rename
    // has to change all of them together.
    manifest.AddManifest({{"lua_main.bundle", {}}});
    m_res.WritePackageBundle(Morvane::UI::LuaAssetBundleLoader::ManifestName(), manifest);
}

LaunchEnv::~LaunchEnv() {
    // Asks the class for the current launcher because m_pLauncher would dangle if the test had
    // already destroyed the object. The launcher goes before ResetLaunch, while the singletons it
    // was started with still exist.
    if (Engine::EngineLauncher* p = Engine::EngineLauncher::Instance(); p && p->gameObject())
        Platform::SceneObject::DestroyImmediate(p->gameObject());
    ResetLaunch();
    Morvane::UI::LuaExports::Remove(kNotesExport);
}

void LaunchEnv::SetSdkProfile(const std::string& strJson) const {
    Platform::AndroidActivity::Instance().LoadProfile(strJson);
}

void LaunchEnv::SetSdkConfig(const std::string& strConfigJson, int nPlatform) const {
    using Json = nlohmann::json;
    // The configuration travels as a text inside the array, not as nested JSON, so dump() escapes
    // its quotes. Both SDK calls below answer with this same reply.
    const Json reply = Json::array({"1", strConfigJson, "0"});
    // In nlohmann::json a brace list made up of pairs that start with a string becomes an object;
    // Json::array marks the places that must stay arrays, including the empty ones.
    const Json profile = {
        {"methods",
         {{"GetPlatform", {{"args", Json::array()}, {"returns", "int"}, {"result", nPlatform}}},
          {"InitSDK",
           {{"args", {"string", "bool", "bool", "bool"}},
            {"replies", Json::array({{{"operation", "InitSDKResult"}, {"items", reply}, {"delay", 1}}})}}},
          {"SDKLoadConfig", {{"args", Json::array()}, {"replies", Json::array({{{"operation", "LoadConfigResult"}, {"items", reply}, {"delay", 1}}})}}}}}};
    SetSdkProfile(profile.dump());
}

// The launch begins here, so SDK profile and text changes meant for it have to be made earlier. A
// later call replaces the remembered pointer without destroying the previous object.
Engine::EngineLauncher* LaunchEnv::CreateLauncher(std::optional<std::string> asset) {
    Platform::SceneObject* pObj = Platform::SceneObject::Create("EngineLauncher");
    m_pLauncher = pObj->AddComponent<Engine::EngineLauncher>(std::move(asset));
    return m_pLauncher;
}

Engine::EngineLauncherResUI* LaunchEnv::UI() const {
    return Engine::EngineLauncherRes::HasInstance() ? Engine::EngineLauncherRes::Instance().UI() : nullptr;
}

// The condition is tested before the clock, so one that already holds runs no frame, and one that
// comes true in the last frame still counts as success. The steady clock keeps the deadline
// independent of changes to the system time.
bool LaunchEnv::PumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline) const {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Frames(1);
    }
    return true;
}

bool LaunchEnv::InLobby() const {
    if (!Engine::GameInstance::HasInstance() || !Engine::EngineLauncherRes::HasInstance()) return false;
    Engine::World* pWorld = Engine::GameInstance::Instance().GetWorld();
    return pWorld && pWorld->GetContext().worldType == Engine::WorldType::Lobby && !Engine::EngineLauncherRes::Instance().IsLaunching();
}

std::vector<std::string>& LaunchEnv::Notes() {
    static std::vector<std::string> s_notes;
    return s_notes;
}

int LaunchEnv::NoteCount(const std::string& strNote) {
    return static_cast<int>(std::count(Notes().begin(), Notes().end(), strNote));
}

namespace {
// A hidden window counts as no window: titles and contents then read as empty, the button count is
// 0 and clicks do nothing.
std::shared_ptr<Platform::UI::GComponent> Window(Engine::EngineLauncherResUI* pUI) {
    if (!pUI || !pUI->View()) return nullptr;
    auto p = pUI->View()->GetChild<Platform::UI::GComponent>("tipWindow");
    return p && p->visible() ? p : nullptr;
}
// The cast turns both a missing child and an object that is not a text field into null, so either
// reads as an empty string.
std::string TextOf(const std::shared_ptr<Platform::UI::GObject>& p) {
    auto pText = std::dynamic_pointer_cast<Platform::UI::GTextField>(p);
    return pText ? pText->text() : std::string();
}
// A missing window or button is passed over silently; a test that relies on the click should check
// its effect.
void Click(Engine::EngineLauncherResUI* pUI, const char* szButton) {
    if (auto p = Window(pUI))
        if (auto pButton = p->GetChild(szButton)) pButton->InvokeClick();
}
}  // namespace

std::string LaunchEnv::TipLine() const {
    Engine::EngineLauncherResUI* pUI = UI();
    return pUI && pUI->View() ? TextOf(pUI->View()->GetChild("txtTip")) : std::string();
}

std::string LaunchEnv::WindowTitle() const {
    auto p = Window(UI());
    return p ? TextOf(p->GetChild("title")) : std::string();
}

std::string LaunchEnv::WindowContent() const {
    auto p = Window(UI());
    return p ? TextOf(p->GetChildByPath("content.content")) : std::string();
}

int LaunchEnv::WindowButtons() const {
    auto p = Window(UI());
    if (!p) return 0;
    Platform::UI::Controller* pOp = p->GetController("ctrlOp");
    // Page 0 means one button and page 1 means two, which leaves 0 free for no window or no
    // controller.
    return pOp ? pOp->selectedIndex() + 1 : 0;
}

bool LaunchEnv::WindowHasClose() const {
    auto p = Window(UI());
    Platform::UI::Controller* pClose = p ? p->GetController("ctrlClose") : nullptr;
    return pClose && pClose->selectedIndex() == 1;
}

bool LaunchEnv::LoadingShown() const {
    Engine::EngineLauncherResUI* pUI = UI();
    // Read from the whole view rather than the tip window, so the answer does not depend on
    // whether that window is visible.
    Platform::UI::Controller* p = pUI && pUI->View() ? pUI->View()->GetController("ctrlLoading") : nullptr;
    return p && p->selectedIndex() == 1;
}

void LaunchEnv::ClickOk() const { Click(UI(), "btnOk"); }
void LaunchEnv::ClickCancel() const { Click(UI(), "btnCancel"); }
void LaunchEnv::ClickClose() const { Click(UI(), "btnClose"); }

}  // namespace TestSupport
