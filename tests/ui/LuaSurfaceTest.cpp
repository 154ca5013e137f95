// Every name the client opens to the Lua interface, called from a script of the interface's own
// state while the game runs a lobby, a tutorial or an online battle world, checked by what it
// did; wrong arguments are Lua errors with a message; the names kept closed are absent.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "actors/AnimatorComponent.h"
#include "actors/Pawn.h"
#include "actors/PlayerCameraManager.h"
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/SkillHandler.h"
#include "actors/SkillIndicator.h"
#include "config/ConfigSkilleffects.h"
#include "config/ConfigSkills.h"
#include "app/GameInstance.h"
#include "core/LocalDataManager.h"
#include "messages/MsgAction.h"
#include "net/Connection.h"
#include "net/NetSystem.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Application.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/lua/LuaState.h"
#include "platform/sdk/AndroidActivity.h"
#include "resources/SoundManager.h"
#include "support/BattleWorld.h"
#include "ui/LuaEngineTypes.h"
#include "ui/LuaExports.h"
#include "ui/SDKInterface.h"
#include "util/Utils.h"
#include "world/GamePlayerState.h"
#include "world/VirtualServer.h"

// g++ 12, with the Release build's profile counts, inlines the tests' atomic reads of handler and
// socket states through helpers that may return null, and on that path reports a write "into a
// region of size 0": a false alarm (a load writes nothing). Only that warning, only here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

namespace {

namespace Lua = Platform::Lua;
using Engine::GameInstance;
using Morvane::Test::LuaUI;

// The packed reply format, in Lua, so scripts can hand the bridge's replies their own texts.
constexpr const char* kPrelude = R"(
UI = Morvane.UI.UIInterface; U = Morvane.UI.Utils; S = Morvane.UI.SDKInterface
L = Morvane.UI.LocalDataManager.Instance; C = Morvane.UI.UIClient.Instance
function pack(...)
  local t = {...}; local s = string.format('%02d', #t)
  for _, v in ipairs(t) do v = tostring(v); s = s .. string.format('%04d', #v) .. v end
  return s
end
got = {}
function note(...) got[#got + 1] = table.concat({...}, ',') end
)";

// Fixture for the tests below: a battle world with known skill and effect rows, and the
// interface's own Lua state with the exports and the prelude loaded. Scripts run through Eval,
// True and ErrorOf, while the other helpers read the client side, such as recorded activity calls,
// the settings file, log lines and model requests, so that a call can be checked by its effect and
// not just by its result.
class LuaSurface : public BattleTest::BattleWorld {
protected:
    // The base set-up comes first, because the tables and the Lua state used below belong to it.
    // The bridge and the application record are shared by the whole process, so both are reset
    // before a test counts calls or opened links. The config files are put in place before the
    // exports and any script can ask for a row.
    void SetUp() override {
        BattleWorld::SetUp();
        SDKInterface::ResetForTest();
        Platform::Application::ResetForTest();
        Config::ConfigSkills skills;
        // These are the three skills the tutorial later gives the local player through
        // NewbieGuideInitLocalPlayer. Other ids stay absent, which lets GetConfigSkillByID(1) be
        // checked for nil.
        for (int nId : {81000101, 82000101, 82000102}) {
            Config::ConfigSkillsUnit row;
            row.Id = nId;
            row.Joysticktype = 1;  // an arrow
            row.Optype = 2;
            row.Range = 600;
            row.Size = 100;
            skills.Data().Set(row.Id, row);
        }
        tables.Files().Put("Configs/ConfigSkills.bin", skills.ToBytes());
        Config::ConfigSkilleffects effects;
        // Two effects with different paths, so their model requests can be told apart by name:
        // "Glow7001" is played on a player, "Glow7002" at a position and for a player who does not
        // exist.
        for (int nId : {7001, 7002}) {
            Config::ConfigSkilleffectsUnit row;
            row.Id = nId;
            row.Path = "Effect/Glow" + std::to_string(nId);
            if (nId == 7001) {  // rides its owner's head: shows whether the effect was given one
                row.Bone = "dummy_head_0";
                row.Attach = 1;
            }
            effects.Data().Set(row.Id, row);
        }
        tables.Files().Put("Configs/ConfigSkilleffects.bin", effects.ToBytes());
        // Exports go into the state that already exists, so they are run by hand here. The prelude
        // must follow them: it stores Morvane.UI tables in short globals such as UI, S and L, and
        // would fail on a nil index without them.
        Morvane::UI::LuaExports::ExportAll(State());
        // The prelude's pack writes a two-digit count and then, for each value, a four-digit byte
        // length and the text: pack(1, 'u1') gives "02000110002u1". Its note function appends its
        // arguments, joined by commas, to the global list got, so got[#got] is the latest callback
        // seen. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(State().DoString(kPrelude, "prelude").bOk);
    }
    // The bridge is reset before the base class takes the world and its state down, the reverse of
    // the order in SetUp.
    void TearDown() override {
        SDKInterface::ResetForTest();
        BattleWorld::TearDown();
    }
    static Lua::LuaState& State() { return LuaUI::Instance().State(); }
    // The chunk's first result; a failure is a test failure with the Lua message.
    static Lua::LuaValue Eval(const std::string& strChunk) {
        // A failed chunk is recorded as a test failure without stopping the test, and the caller
        // gets a default value. The same value comes back when the chunk returns nothing, so
        // callers can compare the result without checking for either case.
        Lua::CallResult r = State().DoString(strChunk);
        EXPECT_TRUE(r.bOk) << strChunk << ": " << r.strError;
        return r.bOk && !r.values.empty() ? r.values[0] : Lua::LuaValue();
    }
    // Strict about the type: only the Lua boolean true passes. A number, a text, nil or a failed
    // chunk counts as false, which is why the scripts end in "return true" or in a comparison.
    static bool True(const std::string& strChunk) { return Eval(strChunk).AsBool() == std::optional<bool>(true); }
    // The Lua error message of the statement, empty when it ran.
    static std::string ErrorOf(const std::string& strStatement) {
        // pcall is inside the chunk, so an error in the statement comes back as ok and err while
        // the chunk itself succeeds. The expectation below then fails only when the chunk cannot
        // run at all, for example on a syntax error in the statement.
        Lua::CallResult r = State().DoString("local ok, err = pcall(function() " + strStatement + " end); return ok, err");
        EXPECT_TRUE(r.bOk) << r.strError;
        if (!r.bOk || r.values.empty() || r.values[0].AsBool() == std::optional<bool>(true)) return std::string();
        // An error value that is not text still has to differ from "no error", so it becomes the
        // word "error" and not an empty string.
        return r.values.size() > 1 ? r.values[1].AsString().value_or("error") : "error";
    }
    static std::vector<Platform::SdkCall> SdkCalls(const char* szMethod) { return Platform::AndroidActivity::Instance().CallsTo(szMethod); }
    // Null when there is no world or the world has no net system, so a test can assert on the
    // result before it uses the connection.
    static NetDriver::Connection* Lobby() {
        return World() && World()->GetNetSystem() ? World()->GetNetSystem()->GetLobbyConnectionBase() : nullptr;
    }
    // Dereferences the store without a check, so the game instance has to exist first. Tests that
    // enter no world call GameInstance::Instance() for that reason.
    static Engine::LocalDataManager& Store() { return *Engine::LocalDataManager::Instance(); }
    // Reads the file as it is on disk, in binary so that line ends stay as written. A file that
    // cannot be opened gives an empty text, and a search for a "key,value" line in it then fails
    // the test.
    static std::string FileText(const std::string& strPath) {
        std::ifstream in(strPath, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Engine frames (components, routines, the activity's replies) and game-instance ticks until
    // pred holds, bounded by real time.
    static bool Pump(const std::function<bool()>& pred) {
        // The limit is wall-clock time and not a frame count, because some answers, such as that
        // of the HTTP row, come from real work outside the frames. The loop does not sleep: each
        // round advances the engine by a sixtieth of a second, then ticks the game instance. The
        // condition is asked before the first frame, so one that already holds costs nothing.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Platform::FrameDriver::Frame(1.0f / 60.0f);
            GameInstance::Instance().Tick();
        }
        return true;
    }
    // Counts log lines that contain the text. Lines stay in the log for the whole test, so a check
    // for one new line compares with a count taken earlier.
    size_t LinesWith(const std::string& strPart) const {
        size_t n = 0;
        for (const auto& line : log.Lines()) n += line.strText.find(strPart) != std::string::npos ? 1 : 0;
        return n;
    }
    // Log counts taken by the UIGLoader row once both loaders have their url. The two rows after
    // it compare with them: OnLoadFail must add one line for its url, and OnLoadSuccess with nil
    // must add none.
    size_t nFailA = 0, nFailB = 0;
    // Counts the model requests whose name contains the text. Requests are not removed once
    // counted, so a later row sees those of the rows before it.
    size_t ModelAsked(const std::string& strPart) const {
        size_t n = 0;
        for (const auto& r : models.requests) n += r.strName.find(strPart) != std::string::npos ? 1 : 0;
        return n;
    }
};

// One row: a name, the script that uses it (returning true when what the script saw is right),
// and what the client must show afterwards.
struct Row {
    // Names the row in the failure output, through SCOPED_TRACE.
    const char* szName;
    std::string strChunk;
    // May be null when the script's own result says enough.
    std::function<void()> fnCheck;
};

// Runs the rows in table order, and many rows build on the state left by earlier ones. The
// evaluator comes in as a parameter because True is a protected member of the fixture, which a
// free function cannot call. An ASSERT inside a row's check leaves that check alone, so the rows
// after it still run.
void RunRows(const std::vector<Row>& rows, const std::function<bool(const std::string&)>& fnTrue) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.szName);
        EXPECT_TRUE(fnTrue(r.strChunk)) << r.strChunk;
        if (r.fnCheck) r.fnCheck();
    }
}

// Every name the client offers the scripts, by its path; each must be there, most as functions.
const char* const kOpenFunctions[] = {
    // UIInterface
    "UIInterface.GetConfigSkillByID", "UIInterface.GetFPS", "UIInterface.GetPing", "UIInterface.GetWorldType",
    "UIInterface.GetPlayerStateByID", "UIInterface.GetGamePlayerStateByID", "UIInterface.GetPlayerPosByID",
    "UIInterface.GetLocalPlayerID", "UIInterface.ReLoginGame", "UIInterface.ActiveCloseLobbyWorld", "UIInterface.SwitchLobbyWorld",
    "UIInterface.SwitchBattleWorld", "UIInterface.StartLoginLobbyWorld", "UIInterface.SwitchConnectInLobbyWorld",
    "UIInterface.SwitchBattleWorldWithInsideTest", "UIInterface.SwitchBattleWorldWithNewbieGuide", "UIInterface.SendBattleAction",
    "UIInterface.NewbieGuideInitLocalPlayer", "UIInterface.NewbieGuideCreatePlayer", "UIInterface.NewbieGuideCreateMonster",
    "UIInterface.NewbieGuideRemoveActor", "UIInterface.NewbieGuideLockMove", "UIInterface.NewbieGuideLockAttack",
    "UIInterface.NewbieGuideLockMorvaneAngerAttack", "UIInterface.NewbieGuideMorvaneAngerFull", "UIInterface.NewbieGuideMoveToTargetPos",
    "UIInterface.NewbieGuideTargetMoveToPos", "UIInterface.NewbieGuideTargetAnimatorTrigger", "UIInterface.NewbieGuideCameraMoveToPos",
    "UIInterface.NewbieGuideCastSkillDamage", "UIInterface.NewbieGuideEndBattle", "UIInterface.JoystickOnMove",
    "UIInterface.JoystickOnMoveEnd", "UIInterface.JoystickOnCastSkillMove", "UIInterface.JoystickOnCastSkill",
    "UIInterface.JoystickOnCastSkillCancel", "UIInterface.JoystickOnInCancelRect", "UIInterface.PlayUISound", "UIInterface.PlaySound",
    "UIInterface.PlayUIMusic", "UIInterface.StopUIMusic", "UIInterface.SetMusicVolume", "UIInterface.SetSfxVolume",
    "UIInterface.LoadUIEffect", "UIInterface.ClearUIEffect", "UIInterface.LoadUIModel", "UIInterface.LoadUIHeroModel",
    "UIInterface.LoadUIMorvaneModel", "UIInterface.ClearUIModel", "UIInterface.ClearAllUIModel", "UIInterface.PlayUIModelAnimation",
    "UIInterface.SetUIModelColor", "UIInterface.PlaySceneEffectInPlayer", "UIInterface.PlaySceneEffectInPos",
    "UIInterface.SyncLanguage", "UIInterface.GetLanguageFile", "UIInterface.OpenUrl",
    // the facade (called on its instance) and its command entry
    "UIClient.LuaCommand", "UIClient.Instance.AddPackageAsyncIfNot", "UIClient.Instance.AddPackageIfNot",
    "UIClient.Instance.RemovePackage", "UIClient.Instance.IsOpened", "UIClient.Instance.LobbyNetSend", "UIClient.Instance.LoadUIEffect",
    "UIClient.Instance.ClearUIEffect", "UIClient.Instance.LoadUIModel", "UIClient.Instance.LoadUIHeroModel",
    "UIClient.Instance.LoadUIMorvaneModel", "UIClient.Instance.ClearUIModel", "UIClient.Instance.ClearAllUIModel",
    "UIClient.Instance.PlayUIModelAnimation", "UIClient.Instance.SetUIModelColor", "UIClient.Instance.PlayGoWrapperAnimation",
    // the settings store
    "LocalDataManager.Instance.LoadSetting", "LocalDataManager.Instance.SaveSetting", "LocalDataManager.Instance.AddLocalData",
    "LocalDataManager.Instance.GetLocalDataStr", "LocalDataManager.Instance.Exists", "LocalDataManager.Instance.GetOrDefault",
    "LocalDataManager.Instance.Clear",
    // the helpers
    "Utils.GetInt", "Utils.GetUInt", "Utils.GetLong", "Utils.GetFloat", "Utils.GetBool", "Utils.GetString", "Utils.GetSplitString",
    "Utils.GetSplitStringByLast", "Utils.GetUTF8StringWithoutBom", "Utils.TryParse", "Utils.Md5Hash", "Utils.GetResName",
    "Utils.IsLoadResFromAssetBundle", "Utils.IsLoadLuaFromAssetBundle", "Utils.IsLoadUIFromAssetBundle", "Utils.GetShader",
    "Utils.SetEditorShader", "Utils.FindTransform", "Utils.DestroyChildren", "Utils.AngleVector360", "Utils.UIScale", "Utils.ToWorld",
    "Utils.IsWIFI", "Utils.GetBatteryLevel",
    // the loader class
    "UIGLoader.New",  // its methods OnLoadSuccess and OnLoadFail are called on a loader below
    // the SDK bridge
    "SDKInterface.Instance", "SDKInterface.GetPlatform", "SDKInterface.IsNormalPlatform", "SDKInterface.GetDevice",
    "SDKInterface.GetDeviceCode", "SDKInterface.GetChannel", "SDKInterface.GetSystemVersion", "SDKInterface.GetSystemLanguage",
    "SDKInterface.GetGameID", "SDKInterface.CheckAndroidOBBFull", "SDKInterface.CopyToClipboard", "SDKInterface.JumpToAppStore",
    "SDKInterface.ExecuteBigPackage", "SDKInterface.GetOS", "SDKInterface.GetOSPlatform", "SDKInterface.IsNewerSystemVersion",
    "SDKInterface.IsWhiteList", "SDKInterface.IsReviewPatentVersion", "SDKInterface.IsReviewStoreVersion", "SDKInterface.LoadDataFile",
    "SDKInterface.QuitGame", "SDKInterface.InitSDK", "SDKInterface.UnInitSDK", "SDKInterface.LoadConfig", "SDKInterface.ChangeLanguage",
    "SDKInterface.IsInitSDK", "SDKInterface.InitSDKSuccess", "SDKInterface.InitSDKFail", "SDKInterface.GetSDKServerTime",
    "SDKInterface.ParseSDKTime", "SDKInterface.IsNeedSDKMaintain", "SDKInterface.IsNeedSDKLoginBox", "SDKInterface.ConfigJson",
    "SDKInterface.IsMaintain", "SDKInterface.MaintainContent", "SDKInterface.MaintainStartAt", "SDKInterface.MaintainEndAt",
    "SDKInterface.MaintainURL", "SDKInterface.IsLoginBox", "SDKInterface.LoginBoxContent", "SDKInterface.LoginBoxStartAt",
    "SDKInterface.LoginBoxEndAt", "SDKInterface.UpdateAwardAmonut", "SDKInterface.UpdateContent", "SDKInterface.ForceUpdateContent",
    "SDKInterface.NotchFit", "SDKInterface.NotchFitWitdh", "SDKInterface.NotchFitHeight", "SDKInterface.Login",
    "SDKInterface.LoginWithType", "SDKInterface.ConfirmLoginWithType", "SDKInterface.BindWithType", "SDKInterface.ConfirmBindWithType",
    "SDKInterface.Logout", "SDKInterface.LoginWithInside", "SDKInterface.ClearLoginState", "SDKInterface.ClearData",
    "SDKInterface.ReLoginGame", "SDKInterface.GetUserUin", "SDKInterface.GetUserSession", "SDKInterface.GetUserLoginType",
    "SDKInterface.CheckUserLogin", "SDKInterface.GetProductItems", "SDKInterface.Pay", "SDKInterface.RequestAgreementSignStatus",
    "SDKInterface.SignAgreementSign", "SDKInterface.GetAgreementURL", "SDKInterface.RequestServiceURL", "SDKInterface.TranslateText",
    "SDKInterface.RegisterActionWithTranslateText", "SDKInterface.GetComplianceState", "SDKInterface.RealNameVerification",
    "SDKInterface.HttpPost", "SDKInterface.AttributionTrackIfNot", "SDKInterface.DownloadOBBResult", "SDKInterface.InitSDKResult",
    "SDKInterface.LoadConfigResult", "SDKInterface.InitNotchFitModeResult", "SDKInterface.LoginResult",
    "SDKInterface.LoginWithTypeResult", "SDKInterface.BindWithTypeResult", "SDKInterface.PayResult", "SDKInterface.AgreementSignResult",
    "SDKInterface.ServiceURLResult", "SDKInterface.TranslateTextResult", "SDKInterface.SyncUserBindInfo",
    "SDKInterface.SyncComplianceState", "SDKInterface.LogoutSuccess",
};

// Helpers the client keeps to itself: the scripts must not find them under Morvane.UI.
const char* const kClosed[] = {
    "Utils.GetDateTime", "Utils.GetTimeStamp", "Utils.GetLocalTimeWithDateTime", "Utils.GetLocalTimeWithTimeStamp", "Utils.ToJson",
    "Utils.GetSkillEffectIDBySkillFootIndicator", "SDKInterface.CallJava", "SDKInterface.CallJavaWithReturn",
    "SDKInterface.UnPackageParam", "SDKInterface.OnLoginResult", "SDKInterface.OnInitSDKSuccess", "SDKInterface.LogSDK",
    "SDKInterface.TOOLUnCompress", "SDKInterface.InitAttribution", "SDKInterface.NoAttribution", "SDKInterface.AttributionTrack",
    "SDKInterface.OnAttributionTrackLaunch", "SDKInterface.OnAttributionTrackLogin", "LocalDataManager.Instance.Tick",
    "LocalDataManager.Instance.Init",
};

// One long walk through a lobby, a tutorial battle and an online battle, in this order, with the
// same Lua state throughout. Each stage fills a table of rows or makes direct calls, and leaves
// its world through a script call where the interface offers one. The order matters: the switches
// to the battles are themselves among the names under test.
TEST_F(LuaSurface, EveryOpenNameWorksFromAScriptInsideTheWorld) {
    // -- presence: the open names are functions, the closed ones nothing at all --
    for (const char* szName : kOpenFunctions)
        EXPECT_EQ(Eval("return type(Morvane.UI." + std::string(szName) + ")").AsString(), "function") << szName;
    // The comparison is made in Lua, so a missing name gives true. The table holding the name must
    // exist, because indexing a nil parent would be a Lua error, which Eval reports as a failure;
    // a whole missing class cannot pass as "closed".
    for (const char* szName : kClosed) EXPECT_TRUE(Eval("return Morvane.UI." + std::string(szName) + " == nil").AsBool().value_or(false)) << szName;

    // ---------------------------------------------------------------- the lobby world ----------
    Engine::WorldContext lobby = GameInstance::DefaultWorldContext();
    // Sets up the lobby by hand from the default context. The connection asserted below is needed
    // by the rows that switch or close the lobby link, which read its state directly.
    lobby.worldType = Engine::WorldType::Lobby;
    lobby.netMode = Engine::NetMode::NM_SERVER;
    lobby.URL = Engine::FURL{"127.0.0.1", 1, "LobbyGameMode", 0, true, 0};
    ASSERT_NE(EnterContext(lobby), nullptr);
    ASSERT_NE(Lobby(), nullptr);
    // The path is read once and the file is opened afresh in each check, so the rows can tell a
    // value held in memory from one already written.
    const std::string strSettings = Store().SettingPath();
    Platform::SceneObject* pRoot = Platform::SceneObject::Create("root");
    // A chain of root, a and b. As b is a grandchild, finding it from root shows that
    // FindTransform goes deeper than the direct children. The DestroyChildren row has to come
    // after that search, since it empties root.
    Platform::SceneObject* pA = Platform::SceneObject::Create("a", pRoot->transform());
    Platform::SceneObject::Create("b", pA->transform());
    State().SetGlobal("root", Morvane::UI::LuaEngineTypes::PushTransform(State(), pRoot->transform()));
    // Taken before the rows so that the clipboard check can ask for exactly one more call,
    // whatever was recorded earlier.
    const auto nClipboard = SdkCalls("CopyToClipboard").size();

    // The whole table is built before its first row runs, so expected values joined into the
    // scripts, such as the frame rate, the UI scale or the battery level, are readings from this
    // moment. The settings rows form a chain: k1 is stored, then read by later rows; k3 is saved
    // to disk, Clear empties the memory but not the file, and LoadSetting brings k3 back. Moving
    // one of these rows breaks those after it.
    const std::vector<Row> kLobby = {
        // settings store
        {"AddLocalData", "return L:AddLocalData('k1', 'v1') == true and L:GetLocalDataStr('k1') == 'v1'",
         [&] { EXPECT_EQ(Store().GetLocalDataStr("k1"), "v1"); EXPECT_TRUE(Store().IsChanged()); }},
        {"AddLocalData now", "return L:AddLocalData('k2', 'v2', true)",
         [&] { EXPECT_NE(FileText(strSettings).find("k2,v2\n"), std::string::npos); EXPECT_FALSE(Store().IsChanged()); }},
        {"Exists", "return L:Exists('k1') and not L:Exists('nothing')", nullptr},
        {"GetOrDefault", "return L:GetOrDefault('vol', 0.5) == 0.5 and L:GetOrDefault('n', 3) == 3 and "
                         "L:GetOrDefault('big', 2^40) == 2^40 and L:GetOrDefault('s', 'd') == 'd' and L:GetOrDefault('k1', 'x') == 'v1'",
         [&] {
             // Asking for a missing key with a default also stores that default as text, so the
             // later read from C++ finds "0.5".
             EXPECT_EQ(Store().GetLocalDataStr("vol"), "0.5");
             // 2^40 is kept as plain digits, with no exponent and no fraction, so it survives the
             // trip through text and back.
             EXPECT_EQ(Store().GetLocalDataStr("big"), "1099511627776");
             EXPECT_NE(FileText(strSettings).find("s,d\n"), std::string::npos) << "a stored default is saved at once";
         }},
        {"SaveSetting", "L:AddLocalData('k3', 'v3'); L:SaveSetting(); return true",
         [&] { EXPECT_NE(FileText(strSettings).find("k3,v3\n"), std::string::npos); }},
        {"Clear", "L:Clear(); return L:GetLocalDataStr('k3') == ''", [&] { EXPECT_EQ(Store().Count(), 0u); }},
        {"LoadSetting", "L:LoadSetting(); return L:GetLocalDataStr('k3') == 'v3'", nullptr},
        // helpers
        {"text reads", "return U.GetInt(' -42 ') == -42 and U.GetUInt('7') == 7 and U.GetLong('-9000000000') == -9000000000 and "
                       "U.GetFloat('1.5') == 1.5 and U.GetBool('0') == false and U.GetBool('') == true and U.GetBool(nil) == false", nullptr},
        {"XML reads", R"(local ok, root = U.TryParse('<r a="x\\ny" n="5"><c/></r>')
                         return ok and U.GetString(root, 'a') == 'x\ny' and U.GetInt(root, 'n') == 5 and U.GetInt(root, 'zz') == 0
                            and root:GetNode('c').name == 'c' and U.TryParse(nil) == false and select(1, U.TryParse('<r')) == false)", nullptr},
        {"JSON reads", R"(return U.GetString('{"a":"b","n":1}', 'a') == 'b' and U.GetString('{"n":1}', 'n') == ''
                          and U.GetBool('{"f":"0"}', 'f') == false and U.GetBool('{"t":"x"}', 't') == true)", nullptr},
        {"argument reads", "return U.GetInt(nil, 3, 77) == 77 and U.GetString(nil, 3, 'w') == 'w'", nullptr},
        {"splits", "local a, k, v = U.GetSplitString('a=b=c', '='); local b, k2, v2 = U.GetSplitStringByLast('=c', '=', 'K', 'V') "
                   "return a and k == 'a' and v == 'b=c' and b and k2 == 'K' and v2 == 'c' and U.GetSplitString('abc', '=') == false", nullptr},
        {"bytes", "return U.GetUTF8StringWithoutBom('\\239\\187\\191A') == 'A' and U.GetUTF8StringWithoutBom('\\239\\187\\191') == "
                  "'\\239\\187\\191' and U.GetUTF8StringWithoutBom(nil) == nil", nullptr},
        {"Md5Hash", "return U.Md5Hash('') == 'D41D8CD98F00B204E9800998ECF8427E'", nullptr},
        {"GetResName", "local ok, n, p = U.GetResName('UI/Icon/Hero01.png') return ok and n == 'hero01' and p == 'android/res/ui/icon/hero01.bin'", nullptr},
        {"bundles", "return U.IsLoadResFromAssetBundle() and U.IsLoadLuaFromAssetBundle() and U.IsLoadUIFromAssetBundle()", nullptr},
        {"GetShader", "return U.GetShader('Legacy Shaders/Diffuse').name == 'Legacy Shaders/Diffuse'", nullptr},
        {"SetEditorShader", "U.SetEditorShader(root); U.SetEditorShader(nil); return true", nullptr},
        {"FindTransform", "found = U.FindTransform(root, 'b'); return found ~= nil and found:IsAlive() and U.FindTransform(root, 'zz') == nil "
                          "and U.FindTransform(nil, 'b') == nil", nullptr},
        {"DestroyChildren", "U.DestroyChildren(root); return true", [&] { EXPECT_EQ(pRoot->transform()->childCount(), 0); }},
        {"AngleVector360", "return math.abs(U.AngleVector360({1, 0, 0}, {x = 0, y = 0, z = 1}) - 270) < 1e-3 and "
                           "math.abs(U.AngleVector360({1, 0, 0}, {1, 0, 0}) - 360) < 1e-3", nullptr},
        {"UIScale", "local s = U.UIScale(); return math.abs(s.x - " + std::to_string(Util::Utils::UIScale().x) + ") < 1e-4 and math.abs(s.y - " +
                        std::to_string(Util::Utils::UIScale().y) + ") < 1e-4", nullptr},
        {"ToWorld", "local w = U.ToWorld(0, 0); return type(w.x) == 'number' and type(w.z) == 'number'", nullptr},
        {"device", std::string("return U.IsWIFI() == ") + (Util::Utils::IsWIFI() ? "true" : "false") +
                       " and math.abs(U.GetBatteryLevel() - " + std::to_string(Util::Utils::GetBatteryLevel()) + ") < 1e-4", nullptr},
        // loader class
        {"UIGLoader", "ld = Morvane.UI.UIGLoader.New('img'); ld.url = 'https://example.org/a.png' "
                      "ld2 = Morvane.UI.UIGLoader.New('img2'); ld2.url = 'https://example.org/b.png' "
                      "return ld.kind == 'loader' and ld.url == 'https://example.org/a.png'",
         [&] { nFailA = LinesWith("LoadTexture Fail: https://example.org/a.png"); nFailB = LinesWith("LoadTexture Fail: https://example.org/b.png"); }},
        {"UIGLoader.OnLoadFail", "ld:OnLoadFail(); return ld.failed",
         [&] { EXPECT_EQ(LinesWith("LoadTexture Fail: https://example.org/a.png"), nFailA + 1); }},
        {"UIGLoader.OnLoadSuccess", "ld2:OnLoadSuccess(nil); return ld2.failed",
         [&] { EXPECT_EQ(LinesWith("LoadTexture Fail: https://example.org/b.png"), nFailB) << "a null texture fails without the log line"; }},
        // the facade
        {"IsOpened", "return C:IsOpened('Pkg', 'Main') == false", nullptr},
        {"AddPackageIfNot", "C:AddPackageIfNot('NoSuchPackage'); return true", [&] { EXPECT_TRUE(log.Contains("AddPackageIfNot ab is null:NoSuchPackage")); }},
        {"AddPackageAsyncIfNot", "C:AddPackageAsyncIfNot('NoSuchPackage', function() note('package') end); C:RemovePackage('NoSuchPackage'); return true", nullptr},
        {"LobbyNetSend", "return C:LobbyNetSend(1201, '{\"gold\":5}') == false", nullptr},
        {"previews", "local g = UIKit.GGraph.New('holder'); UI.LoadUIEffect(g, 'fx', 0, nil); UI.ClearUIEffect(g); "
                     "UI.LoadUIModel(g, 1, 0, 2, 0, 0, false, 'idle', nil, 1); UI.LoadUIHeroModel(g, 1, 0, 0, false, 'idle', nil); "
                     "UI.LoadUIMorvaneModel(g, 2, 0, 0, false, 'idle', nil); UI.PlayUIModelAnimation(g, 'run'); UI.SetUIModelColor(g, 1, 1); "
                     "UI.ClearUIModel(g); UI.ClearAllUIModel(); C:ClearAllUIModel(); return true", nullptr},
        // queries, sound, language and links
        {"GetFPS GetPing", "return UI.GetFPS() == " + std::to_string(GameInstance::Instance().GetFPS()) + " and UI.GetPing() == 0", nullptr},
        {"GetWorldType", "return UI.GetWorldType() == 0", nullptr},
        {"GetConfigSkillByID", "return UI.GetConfigSkillByID(81000101).Id == 81000101 and UI.GetConfigSkillByID(1) == nil", nullptr},
        {"sound", "UI.SetMusicVolume(50); UI.SetSfxVolume(25); UI.PlayUIMusic(7); UI.PlayUISound(1); UI.PlaySound(1, false); "
                  "UI.StopUIMusic(0); return true",
         [&] {
             // Scripts give volumes as percentages, so 50 becomes 0.5 and 25 becomes 0.25.
             // StopUIMusic(0) ends the music without a fade, and the last music id stays 7 after
             // the stop.
             Engine::SoundManager& sound = GameInstance::Instance().GetSoundManager();
             EXPECT_FLOAT_EQ(sound.musicVolume(), 0.5f);
             EXPECT_FLOAT_EQ(sound.soundVolume(), 0.25f);
             EXPECT_EQ(sound.MusicSoundIDLast(), 7);
             EXPECT_FALSE(sound.IsMusicFading());
         }},
        {"SyncLanguage", "UI.SyncLanguage('vi'); return true",
         [&] {
             // One call has three effects: the running game changes its language, the choice goes
             // into the settings under CSLanguage, and the activity is told.
             EXPECT_EQ(GameInstance::Instance().GetLanguage(), "vi");
             EXPECT_EQ(Store().GetLocalDataStr("CSLanguage"), "vi");
             ASSERT_FALSE(SdkCalls("SDKChangeLanguage").empty());
         }},
        {"GetLanguageFile", "return UI.GetLanguageFile() == ''", nullptr},
        {"OpenUrl", "return UI.OpenUrl('https://example.org/n') and not UI.OpenUrl('file:///etc/passwd')",
         [&] { ASSERT_FALSE(Platform::Application::OpenedURLs().empty()); EXPECT_EQ(Platform::Application::OpenedURLs().back(), "https://example.org/n"); }},
        {"StartLoginLobbyWorld", "UI.StartLoginLobbyWorld('127.0.0.1', 4100); return true",
         [&] {
             // The connect goes through the fake socket created last, which records the address as
             // "host:port" and opens no real connection. The list is checked for entries before
             // back(), which has no meaning on an empty one.
             TestSupport::FakeSocket* pSocket = TestSupport::FakeSocket::Last();
             ASSERT_NE(pSocket, nullptr);
             ASSERT_FALSE(pSocket->connects.empty());
             EXPECT_EQ(pSocket->connects.back(), "127.0.0.1:4100");
         }},
        {"SwitchConnectInLobbyWorld", "UI.SwitchConnectInLobbyWorld('127.0.0.1', 4200); return true",
         [&] { EXPECT_EQ(Lobby()->GetState(), NetDriver::ConnectionState::Switching); }},
        {"ActiveCloseLobbyWorld", "UI.ActiveCloseLobbyWorld(); return true", [&] { EXPECT_TRUE(Lobby()->IsClosedOnPurpose()); }},
        {"ReLoginGame", "UI.ReLoginGame(true, 3); return true", [&] { EXPECT_TRUE(log.Contains("no launcher to restart")); }},
        // the SDK bridge: calls into the activity
        {"activity calls", "S.CopyToClipboard('t'); S.JumpToAppStore('https://store'); S.ExecuteBigPackage('p.apk'); S.UnInitSDK(); "
                           "S.LoadConfig(); S.Login(); S.ConfirmLoginWithType(1, true); S.ConfirmBindWithType(2, false); S.Pay('gem'); "
                           "S.RequestAgreementSignStatus(); S.SignAgreementSign(); S.TranslateText(3, 'a', 'en'); S.GetComplianceState(); "
                           "S.RealNameVerification(); S.QuitGame(); return S.CheckAndroidOBBFull() ~= nil",
         [&] {
             // The clipboard call is compared with the count taken before the table was built. The
             // calls in the list below need just one record each, under the activity's own method
             // names: Login from the script arrives as SDKLogin, while UnInitSDK keeps its name.
             EXPECT_EQ(SdkCalls("CopyToClipboard").size(), nClipboard + 1);
             for (const char* szMethod : {"JumpToAppStore", "ExecuteBigPackage", "UnInitSDK", "SDKLoadConfig", "SDKLogin",
                                          "SDKConfirmLoginWithType", "SDKConfirmBindWithType", "SDKPay", "SDKRequestAgreementSigningStatus",
                                          "SDKSignAgreementSigning", "SDKTranslateText", "SDKGetComplianceState", "SDKRealNameVerification",
                                          "CheckAndroidOBBFull"})
                 EXPECT_FALSE(SdkCalls(szMethod).empty()) << szMethod;
         }},
        {"device reads", "return S.GetOS() == 'android' and S.GetOSPlatform() == " + std::to_string(SDKInterface::Instance().GetOSPlatform()) +
                             " and S.IsWhiteList() == false and S.IsReviewPatentVersion() == false and S.Instance() == S", nullptr},
        {"LoadDataFile", "return S.LoadDataFile('../secret') == nil", nullptr},
        {"InitSDK", "S.InitSDK(); return S.IsInitSDK()", [&] { EXPECT_EQ(SdkCalls("InitSDK").size(), 1u); }},
        {"ChangeLanguage", "S.ChangeLanguage('en'); return S.IsInitSDK() == false", nullptr},
        {"InitSDKSuccess", R"(S.InitSDKSuccess('{"LoginBox":{"showLoginPop":"1","maintenanceAwardNum":"20","facebookUrl":"https://f"},)"
                           R"("Messages":{"content":{"login":"hi","maintain":"m","update":"u","forceUpdate":"f"}},)"
                           R"("Update":{"isMaintain":{"state":"0","startAt":"2020-01-01 00:00:00","endAt":"x"}}}', 0) return true)",
         [&] { EXPECT_TRUE(Pump([] { return SDKInterface::Instance().LoginBoxContent() == "hi"; })); }},
        {"configuration reads", "return S.LoginBoxContent() == 'hi' and S.IsLoginBox() and S.UpdateAwardAmonut() == 20 and "
                                "S.MaintainURL() == 'https://f' and S.MaintainContent() == 'm' and S.UpdateContent() == 'u' and "
                                "S.ForceUpdateContent() == 'f' and S.IsMaintain() == false and S.MaintainStartAt() == '2020-01-01 00:00:00' "
                                "and S.MaintainEndAt() == 'x' and S.ConfigJson():find('showLoginPop') ~= nil and "
                                "S.IsNeedSDKMaintain() == false and S.LoginBoxStartAt() == '' and S.LoginBoxEndAt() == '' and "
                                "S.IsNeedSDKLoginBox() == true", nullptr},
        {"times", "local ok, t = S.ParseSDKTime('2020-01-01 00:00:00'); local bad, now = S.ParseSDKTime('junk') "
                  "return ok and not bad and math.abs(now - S.GetSDKServerTime()) < 3e7 and now > t", nullptr},
        {"InitSDKFail", "S.InitSDKFail(); return true",
         [&] { EXPECT_TRUE(Pump([] { return SDKInterface::Instance().ConfigJson().empty(); })); EXPECT_TRUE(log.Contains("SDKInterface InitSDKFail")); }},
        {"InitSDKResult", "S.InitSDKResult(pack(1, '{\"LoginBox\":{\"maintenanceAwardNum\":\"30\"}}', 0)); return true",
         [&] { EXPECT_TRUE(Pump([] { return SDKInterface::Instance().UpdateAwardAmonut() == 30; })); }},
        {"LoadConfigResult", "S.LoadConfigResult(pack(1, '{\"LoginBox\":{\"maintenanceAwardNum\":\"40\"}}', 0)); return true",
         [&] { EXPECT_TRUE(Pump([] { return SDKInterface::Instance().UpdateAwardAmonut() == 40; })); }},
        {"InitNotchFitModeResult", "S.InitNotchFitModeResult(pack(1, 30, 40)); return S.NotchFit() and S.NotchFitWitdh() == 30 and S.NotchFitHeight() == 40", nullptr},
        {"DownloadOBBResult", "S.DownloadOBBResult(pack(0)); return true", nullptr},
        {"LoginResult", "S.LoginResult(pack(1, 'u1', 'sess', 2)); return S.GetUserUin() == 'u1' and S.GetUserSession() == 'sess' and "
                        "S.GetUserLoginType() == 2 and S.CheckUserLogin()",
         [&] { EXPECT_FALSE(Commands("CmdSDKLoginResult").empty()); }},
        {"ClearLoginState", "S.ClearLoginState(); return not S.CheckUserLogin() and S.GetUserLoginType() == 2", nullptr},
        {"ClearData", "S.LoginResult(pack(1, 'u2', 's', 0)); S.ClearData(); return not S.CheckUserLogin()", nullptr},
        {"ReLoginGame", "S.LoginResult(pack(1, 'u3', 's', 0)); S.ReLoginGame(); return not S.CheckUserLogin()", nullptr},
        {"LogoutSuccess", "S.LoginResult(pack(1, 'u4', 's', 0)); S.LogoutSuccess(''); return not S.CheckUserLogin()", nullptr},
        {"Logout", "return S.Logout() == " + std::string(SDKInterface::Instance().Logout() ? "true" : "false"), nullptr},
        {"LoginWithInside", "return S.LoginWithInside('x') == false", nullptr},
        {"LoginWithType", "S.LoginWithType(1, function(t, a, b, s) note('login', t, tostring(a), tostring(b), s) end, nil) "
                          "S.LoginWithTypeResult(pack(1, 1, 0, 'tok')); return got[#got] == 'login,1,true,false,tok'",
         [&] { EXPECT_FALSE(SdkCalls("SDKLoginWithType").empty()); }},
        {"BindWithType", "S.BindWithType(2, nil, function(t, a, b, c) note('bind', t, a, b, c) end) "
                         "S.BindWithTypeResult(pack(2, 'e1', 'e2', 'e3')); return got[#got] == 'bind,2,e1,e2,e3'",
         [&] { EXPECT_FALSE(SdkCalls("SDKBindWithType").empty()); }},
        {"PayResult", "S.PayResult(pack(1, 'tip', 'u1')); return true", [&] { EXPECT_FALSE(Commands("CmdPayResult").empty()); }},
        {"AgreementSignResult", "S.AgreementSignResult(pack(1, 't', 'm', 'ok', 'i')); return true",
         [&] { EXPECT_FALSE(Commands("CmdAgreementSignResult").empty()); }},
        {"ServiceURL", "S.RequestServiceURL(function(u) note('url', u) end); S.ServiceURLResult(pack(1, 'https://help')); "
                       "return got[#got] == 'url,https://help'", [&] { EXPECT_FALSE(SdkCalls("SDKRequestServiceURL").empty()); }},
        {"TranslateText", "S.RegisterActionWithTranslateText(function(id, e, t) note('tr', id, e, t) end) "
                          "S.TranslateTextResult(pack(1, 3, 'bonjour')); local a = got[#got]; S.TranslateTextResult(pack(2, 4, 17)) "
                          "return a == 'tr,3,0,bonjour' and got[#got] == 'tr,4,17,'", nullptr},
        {"SyncUserBindInfo", "S.SyncUserBindInfo(pack(1, 'info')); S.SyncComplianceState(pack(2, 'minor')); return true",
         [&] { EXPECT_FALSE(Commands("CmdSDKSyncUserBindInfo").empty()); EXPECT_FALSE(Commands("CmdSDKSyncComplianceState").empty()); }},
        {"AttributionTrackIfNot", "S.LoginResult(pack(1, 'u9', 's', 0)); S.AttributionTrackIfNot('EV'); return true",
         [&] { EXPECT_EQ(Store().Exists("OVRA_EV"), !SDKInterface::Instance().NoAttribution()); }},
        {"HttpPost", "S.HttpPost('http://127.0.0.1:1/form', '{\"a\":1}', function(t) note('ok') end, function() note('fail') end); return true",
         [&] { EXPECT_TRUE(Pump([] { return LuaSurface::True("return got[#got] == 'fail' or got[#got] == 'ok'"); })); }},
    };
    // The bridge rows also depend on their order. The configuration reads use the JSON handed over
    // by InitSDKSuccess, and InitSDKFail then empties it. InitSDKResult brings the award number 30
    // and LoadConfigResult 40, so the second wait cannot pass on the value left by the first. Rows
    // that end a login first make a new one with LoginResult, because the row before them has
    // already cleared the user.
    RunRows(kLobby, &LuaSurface::True);
    // Reads that mirror the bridge's own answers.
    struct Mirror { const char* szCall; std::function<std::string()> fnWant; };
    SDKInterface& sdk = SDKInterface::Instance();
    const Mirror kMirrors[] = {
        {"GetPlatform()", [&] { return std::to_string(sdk.GetPlatform()); }},
        {"IsNormalPlatform()", [&] { return sdk.IsNormalPlatform() ? "true" : "false"; }},
        {"GetDevice()", [&] { return sdk.GetDevice(); }},
        {"GetDeviceCode()", [&] { return sdk.GetDeviceCode(); }},
        {"GetChannel()", [&] { return sdk.GetChannel(); }},
        {"GetSystemVersion()", [&] { return sdk.GetSystemVersion(); }},
        {"GetSystemLanguage()", [&] { return sdk.GetSystemLanguage(); }},
        {"GetGameID()", [&] { return sdk.GetGameID(); }},
        {"IsNewerSystemVersion('1.0')", [&] { return sdk.IsNewerSystemVersion("1.0") ? "true" : "false"; }},
        {"IsReviewStoreVersion()", [&] { return sdk.IsReviewStoreVersion() ? "true" : "false"; }},
        {"GetProductItems()", [&] { return sdk.GetProductItems(); }},
        {"GetAgreementURL(1)", [&] { return sdk.GetAgreementURL(1); }},
    };
    // tostring in Lua and std::to_string or "true"/"false" in C++ bring numbers, booleans and
    // texts to one form, so a single comparison serves all three.
    for (const Mirror& m : kMirrors) EXPECT_EQ(Eval("return tostring(S." + std::string(m.szCall) + ")").AsString(), m.fnWant()) << m.szCall;
    // The script global root still points at this object's transform, so scripts after this line
    // must not use it.
    Platform::SceneObject::DestroyImmediate(pRoot);

    // ---------------------------------------------------------------- the tutorial battle ------
    // The other battles first: each switch is the script's, from the lobby.
    ASSERT_TRUE(True("UI.SwitchBattleWorld('127.0.0.1', 2, 100, 42); return UI.GetWorldType() == 1"));
    EXPECT_EQ(World()->GetContext().URL, (Engine::FURL{"127.0.0.1", 2, "BattleBountyHunterGameMode", 42, false, 0}));
    ASSERT_TRUE(True("UI.SwitchLobbyWorld('127.0.0.1', 3); return UI.GetWorldType() == 0"));
    EXPECT_EQ(World()->GetContext().URL, (Engine::FURL{"127.0.0.1", 3, "LobbyGameMode", 0, true, 0}));
    // The five numbers after the port land in the direct battle settings in the same order: 102,
    // 42, 21, 31, 3. They differ from one another, so two swapped arguments would fail the
    // comparison.
    ASSERT_TRUE(True("UI.SwitchBattleWorldWithInsideTest('127.0.0.1', 5, 102, 42, 21, 31, 3); return UI.GetWorldType() == 1"));
    EXPECT_EQ(World()->GetContext().directBattleModel, Engine::DirectBattleType::InsideTest);
    EXPECT_EQ(World()->GetContext().directBattleSettings, (Engine::WorldSettingsDirectBattle{102, 42, 21, 31, 3}));
    ASSERT_TRUE(True("UI.SwitchLobbyWorld('127.0.0.1', 3); return true"));
    ASSERT_TRUE(True("UI.SwitchBattleWorldWithNewbieGuide(0, 42, 20, 30, 0); return UI.GetWorldType() == 1"));
    EXPECT_EQ(World()->GetContext().directBattleModel, Engine::DirectBattleType::NewbieGuide);
    // Set on the world that the switch has just made, before any participant exists, so that the
    // models of the player and the monster go to the recording requester.
    World()->SetModelRequester(models.Requester());
    // The script gets the new player's id back. The id is not known in advance, so it is turned
    // into text and joined into the scripts of the rows below.
    const auto id = Eval("return UI.NewbieGuideCreatePlayer(1, 'Ann', {x = 1, y = 0, z = 2}, {x = 0, y = 0, z = 0, w = 1}, "
                         "100101, 0, 200101, 0, 100, 100, 1, true)").AsInt();
    ASSERT_TRUE(id && *id != 0);
    const std::string strId = std::to_string(*id);
    // Answers the model requests made so far. Later rows need the player's pawn to have an
    // animator, which the trigger row asserts step by step.
    AnswerModels();
    Engine::PlayerController* pLocal = World()->GetLocalPlayerController();
    ASSERT_NE(pLocal, nullptr);
    // The tutorial has a server inside the process, and the rows read it directly to see what the
    // scripts' lock, move and damage calls did.
    Engine::VirtualServer& vs = Engine::VirtualServer::Instance();
    // The monster is a second participant, used as attacker, as the one that walks to a position
    // and finally as the one removed.
    const auto nMonster = Eval("return UI.NewbieGuideCreateMonster(2, {x = 5, y = 0, z = 5}, {x = 0, y = 0, z = 0, w = 1}, 3001, 0, 0, 50, 50, 1)").AsInt();
    ASSERT_TRUE(nMonster && *nMonster != 0);
    const std::string strMonster = std::to_string(*nMonster);
    AnswerModels();
    auto* pLocalState = dynamic_cast<Engine::GamePlayerState*>(pLocal->GetPlayer()->GetPlayerState());
    ASSERT_NE(pLocalState, nullptr);
    // A small maximum with an exact float value, so the row that fills the anger can compare with
    // 50.
    pLocalState->BigSkillAngryMax = 50;
    // Order counts here as well. The skills must be given before a joystick can aim slot 0, and
    // aiming must come before the cancel rectangle, the cancel and the cast, which put the
    // indicator index back to -1. Moving is locked by one row and unlocked by the next before the
    // stick is pushed. The monster is removed and the battle ended last, since earlier rows still
    // need them.
    const std::vector<Row> kTutorial = {
        {"participant reads", "local p = UI.GetPlayerPosByID(" + strId + ") return UI.GetLocalPlayerID() == " + strId +
                                  " and UI.GetPlayerStateByID(" + strId + ").Name == 'Ann' and UI.GetGamePlayerStateByID(" + strId +
                                  ").HeroID ~= nil and math.abs(p.x - 1) < 1e-3 and math.abs(p.z - 2) < 1e-3", nullptr},
        {"NewbieGuideInitLocalPlayer", "UI.NewbieGuideInitLocalPlayer(81000101, 82000101, 82000102, 10, 20, 30, 1000); return true",
         [&] { ASSERT_NE(pLocal->GetSkillHandle(), nullptr); EXPECT_EQ(pLocal->GetSkillHandle()->GetSkillID(0), 81000101); }},
        {"JoystickOnCastSkillMove", "UI.JoystickOnCastSkillMove(0, 1, 0); return true", [&] { EXPECT_EQ(pLocal->CurIndicatorIndex(), 0); }},
        {"JoystickOnInCancelRect", "UI.JoystickOnInCancelRect(true); return true",
         [&] { ASSERT_NE(pLocal->CurIndicator(), nullptr); EXPECT_TRUE(pLocal->CurIndicator()->InCancelRect()); }},
        {"JoystickOnCastSkillCancel", "UI.JoystickOnCastSkillCancel(0); return true", [&] { EXPECT_EQ(pLocal->CurIndicatorIndex(), -1); }},
        {"JoystickOnCastSkill", "UI.JoystickOnCastSkillMove(0, 0, 1); UI.JoystickOnCastSkill(0, false); return true",
         [&] { EXPECT_EQ(pLocal->CurIndicatorIndex(), -1); }},
        {"locks", "UI.NewbieGuideLockMove(true); UI.NewbieGuideLockAttack(true); UI.NewbieGuideLockMorvaneAngerAttack(true); return true",
         [&] { EXPECT_TRUE(vs.IsMoveLocked()); EXPECT_TRUE(vs.IsAttackLocked()); EXPECT_TRUE(vs.IsAngerLocked()); }},
        {"JoystickOnMove", "UI.NewbieGuideLockMove(false); UI.JoystickOnMove(1, 0); return true",
         [&] { EXPECT_TRUE(vs.IsLocalPlayerJoystickMove()); EXPECT_GT(vs.JoystickMoveX(), 0.f); }},
        {"JoystickOnMoveEnd", "UI.JoystickOnMoveEnd(); return true", [&] { EXPECT_FALSE(vs.IsLocalPlayerJoystickMove()); }},
        {"NewbieGuideMorvaneAngerFull", "UI.NewbieGuideMorvaneAngerFull(); return true",
         [&] { EXPECT_FLOAT_EQ(pLocal->GetPlayer()->GetPlayerState()->GetAttribute(Engine::GamePlayerState::kAttrAngry), 50.f); }},
        {"NewbieGuideMoveToTargetPos", "UI.NewbieGuideMoveToTargetPos(5, 6, 0.5, false); return true", [&] { EXPECT_TRUE(vs.HasGuideTarget()); }},
        {"NewbieGuideCastSkillDamage", "UI.NewbieGuideCastSkillDamage(" + strMonster + ", " + strId + ", 81000101, 30); return true",
         [&] { EXPECT_GE(vs.DamageCount(), 1u); }},
        {"NewbieGuideTargetAnimatorTrigger", "UI.NewbieGuideTargetAnimatorTrigger(" + strId + ", 'hit', 'ride'); return true",
         [&] {
             // Each pointer is asserted before the next one is used, so a missing pawn, component
             // or animator gives a clear failure instead of a crash. The trigger is still pending
             // because no frame has run since the script set it.
             Engine::Pawn* pPawn = pLocal->GetPawn();
             ASSERT_NE(pPawn, nullptr);
             ASSERT_NE(pPawn->GetAnimComp(), nullptr);
             ASSERT_NE(pPawn->GetAnimComp()->GetAnimator(), nullptr);
             EXPECT_TRUE(pPawn->GetAnimComp()->GetAnimator()->IsTriggerPending("hit"));
         }},
        {"NewbieGuideCameraMoveToPos", "UI.NewbieGuideCameraMoveToPos({0, 0, 0}, {x = 4, y = 0, z = 4}, 1); return true",
         [&] {
             // The check is indirect: it shows that the view left the player's controller for
             // another actor, not where that actor stands.
             ASSERT_NE(pLocal->CameraMgr(), nullptr);
             Engine::Actor* pView = pLocal->CameraMgr()->ViewTarget();
             ASSERT_NE(pView, nullptr);
             EXPECT_NE(pView, static_cast<Engine::Actor*>(pLocal)) << "the view moved to the tutorial's camera";
         }},
        {"NewbieGuideTargetMoveToPos", "UI.NewbieGuideTargetMoveToPos(" + strMonster + ", {x = 6, y = 0, z = 6}, 0.1, function(n) note('moved', n) end) return true",
         [&] { EXPECT_TRUE(Pump([&] { return True("return got[#got] == 'moved," + strMonster + "'"); })); }},
        {"PlaySceneEffectInPlayer", "UI.PlaySceneEffectInPlayer(7001, " + strId + "); UI.PlaySceneEffectInPlayer(7002, -1); return true",
         [&] {
             // The first call asks for one model, and the second, for player -1, asks for none.
             // The next row expects exactly one request for Glow7002, so it relies on that zero.
             EXPECT_EQ(ModelAsked("Glow7001"), 1u);
             EXPECT_EQ(ModelAsked("Glow7002"), 0u) << "no such player: nothing";
             ASSERT_NE(pLocal->GetPawn(), nullptr);
             // The effect row 7001 has a bone and is set to attach, so it must be counted among
             // the pawn's attached effects; a request for the model alone would not show that.
             EXPECT_EQ(pLocal->GetPawn()->AttachFxActorCount(), 1u) << "the player's pawn owns the effect";
         }},
        {"PlaySceneEffectInPos", "UI.PlaySceneEffectInPos(7002, {1, 0, 1}, {0, 0, 0, 1}); return true", [&] { EXPECT_EQ(ModelAsked("Glow7002"), 1u); }},
        {"NewbieGuideRemoveActor", "UI.NewbieGuideRemoveActor(" + strMonster + "); return UI.GetPlayerStateByID(" + strMonster + ") == nil",
         [&] { EXPECT_EQ(World()->GetActorChannel(static_cast<uint32_t>(*nMonster)), nullptr); }},
        {"NewbieGuideEndBattle", "UI.NewbieGuideEndBattle(); return true", [&] { EXPECT_FALSE(vs.IsRunning()); }},
    };
    RunRows(kTutorial, &LuaSurface::True);
    // Has to wait until the rows are done, because their checks read the server through this
    // reference.
    vs.Dispose();

    // ---------------------------------------------------------------- an online battle ---------
    ASSERT_TRUE(True("UI.SwitchLobbyWorld('127.0.0.1', 3); return UI.GetWorldType() == 0"));
    // The online battle is entered through the fixture and not by a script, because this part is
    // about what goes over the socket once the battle is connected.
    ASSERT_NE(Enter("BattleGameMode", Engine::NetMode::NM_SERVER), nullptr);
    TestSupport::FakeSocket* pSocket = ConnectBattle();
    ASSERT_NE(pSocket, nullptr);
    // Four different numbers, so the message below shows that each argument reached its own field:
    // 15 the action, 7 the user, 300 and 4 the two data fields.
    ASSERT_TRUE(True("UI.SendBattleAction(15, 7, 300, 4); return true"));
    // Exactly one message of this id may have been sent. The count is asserted because the next
    // line reads the first entry.
    const auto actions = Messages(pSocket, 1010);
    ASSERT_EQ(actions.size(), 1u);
    const GameMsg::MsgAction action = GameMsg::MsgAction::Deserialize(actions[0].body);
    EXPECT_EQ(static_cast<int>(action.Action), 15);
    EXPECT_EQ(action.IdUser, 7u);
    EXPECT_EQ(action.DwData, 300u);
    EXPECT_EQ(action.DwData2, 4u);
    // Placed at whole coordinates that a float holds exactly, so the script can compare x and z
    // with == and needs no tolerance.
    ASSERT_NE(MakePlayer(9, 1, Platform::Vector3(3, 0, 4)), nullptr);
    EXPECT_TRUE(True("local p = UI.GetPlayerPosByID(9) return p.x == 3 and p.z == 4"));
}

// A wrong argument to any of them is a Lua error that names what was wrong; the client goes on.
TEST_F(LuaSurface, WrongArgumentsAreLuaErrorsWithAMessage) {
    GameInstance::Instance();  // the settings store
    // The message is matched by a part of its text, so the cases fix what was wrong but not the
    // wording around it.
    struct Case { const char* szCall; const char* szMessage; };
    // Several cases sit just past a limit: 2^31 is 2147483648, one more than the largest 32-bit
    // int, and -1 is refused for an unsigned argument and not wrapped to a huge number. {1, 2} has
    // no third element, so z is the field reported. Calling Exists with a dot and not a colon puts
    // 'k' where the store should be, which gives "bad self".
    const Case kCases[] = {
        {"UI.GetPlayerPosByID('x')", "number expected"},
        {"UI.GetPlayerStateByID(2^31)", "int out of range"},
        {"UI.SendBattleAction(1, -1, 0, 0)", "uint out of range"},
        {"UI.NewbieGuideRemoveActor('me')", "number expected"},
        {"UI.NewbieGuideTargetAnimatorTrigger(1, 2, 'x')", "string expected"},
        {"UI.NewbieGuideCameraMoveToPos({1, 2}, {1, 2, 3}, 1)", "field z expected"},
        {"UI.JoystickOnCastSkillMove(-1, 0, 0)", "uint out of range"},
        {"UI.JoystickOnCastSkillCancel(nil)", "number expected"},
        {"UI.PlaySceneEffectInPlayer(1, 'p')", "number expected"},
        {"UI.SwitchConnectInLobbyWorld(1, 2)", "string expected"},
        {"UI.SyncLanguage(nil)", "string expected"},
        {"L:GetOrDefault('k', {})", "text or number default expected"},
        {"L:AddLocalData('k')", "string expected"},
        {"Morvane.UI.LocalDataManager.Instance.Exists('k')", "bad self"},
        {"U.GetInt('1', 'x')", "argument position expected"},
        {"U.GetInt(nil, 3, 'x')", "number expected"},
        {"U.GetString(5)", "XML node, JSON text or argument position expected"},
        {"U.GetSplitString('a=b', '==')", "one split character expected"},
        {"U.AngleVector360(1, {0, 0, 1})", "vector table expected"},
        {"U.FindTransform({}, 'b')", "object"},
        {"Morvane.UI.UIGLoader.New('l'):OnLoadSuccess(5)", "nil expected"},
        {"S.InitSDKSuccess('{}', 2^40)", "int out of range"},
        {"S.LoadDataFile(nil)", "string expected"},
        {"S.ParseSDKTime()", "string expected"},
        {"S.LoginResult(7)", "string expected"},
    };
    for (const Case& c : kCases) {
        const std::string strError = ErrorOf(c.szCall);
        // A call that wrongly succeeds gives an empty text from ErrorOf, in which no message can
        // be found, so it fails here too. The call and the text received are both printed.
        EXPECT_NE(strError.find(c.szMessage), std::string::npos) << c.szCall << ": " << strError;
    }
    // A stored text that is not a number fails the typed read for a script.
    ASSERT_TRUE(True("L:AddLocalData('word', 'abc'); return true"));
    // The kind of the default decides how the stored text is read: a number default makes 'abc' be
    // parsed, which fails, while the text default in the next check returns it as it is.
    EXPECT_NE(ErrorOf("L:GetOrDefault('word', 3)").find("not in a correct format"), std::string::npos);
    EXPECT_TRUE(True("return L:GetOrDefault('word', 'x') == 'abc'")) << "the text read is untouched";
    EXPECT_TRUE(True("return 1 + 1 == 2")) << "the state runs on after every error";
}

// A Lua number has no whole/fraction kind: 1.0 arrives as a whole number. A stored number reads
// back as itself whatever the default's value; only text that is no number fails the read.
TEST_F(LuaSurface, NumberSettingsReadTheStoredNumberWhateverTheDefault) {
    GameInstance::Instance();  // the settings store
    // Stored text, default and wanted value are kept as text. The default and the wanted value are
    // joined into the script as Lua numbers, so the comparison there is between numbers: 1 equals
    // 1.0.
    struct Case { const char* szName; const char* szStored; const char* szDefault; const char* szWant; };
    // The first three cases would fail if the default's kind picked the parser, since a whole
    // default would then refuse "0.5". 5000000000 is above 2^32, so a small default must not
    // narrow the read to 32 bits. Spaces around " 12 " are ignored. The empty text counts as
    // nothing stored and gives the default; this case has to stay last, because the check after
    // the loop reads what it stored.
    const Case kCases[] = {
        {"fraction, whole default 1.0", "0.5", "1.0", "0.5"},
        {"fraction, whole default 3", "0.25", "3", "0.25"},
        {"negative fraction, 64-bit default", "-2.5", "2^40", "-2.5"},
        {"whole, fractional default", "7", "0.5", "7"},
        {"beyond 32 bits, small default", "5000000000", "1", "5000000000"},
        {"padded whole", " 12 ", "1.0", "12"},
        {"nothing stored: the default", "", "1.0", "1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        // The same key is overwritten for each case, so no value from the case before is left.
        Store().AddLocalData("f", c.szStored);
        // The type is checked as well as the value, so a stored text handed back unparsed would
        // fail. The second read, in the message, runs only when the check fails and shows what
        // came back.
        EXPECT_TRUE(True(std::string("local v = L:GetOrDefault('f', ") + c.szDefault + ") return type(v) == 'number' and v == " + c.szWant))
            << Eval(std::string("return tostring(L:GetOrDefault('f', ") + c.szDefault + "))").AsString().value_or("error");
    }
    // The last case gave 1.0 as default, and it is stored as "1": a whole number is written
    // without a fraction.
    EXPECT_EQ(Store().GetLocalDataStr("f"), "1") << "an empty setting stores its default";
    // The program's own call, as a script makes it.
    EXPECT_TRUE(True("L:AddLocalData('f', '0.5'); return L:GetOrDefault('f', 1.0) == 0.5"));
    // Three ways to be no number: plain letters, a number with something after it, and a comma
    // where the decimal point belongs. Reading just the leading part, such as 0.5 from "0.5x",
    // would fail this test.
    for (const char* szText : {"abc", "0.5x", "1,5"}) {
        SCOPED_TRACE(szText);
        Store().AddLocalData("f", szText);
        // Two defaults that count as whole and one fraction, so the refusal is the same whichever
        // kind the default is.
        for (const char* szDefault : {"1.0", "3", "0.5"}) {
            EXPECT_NE(ErrorOf(std::string("L:GetOrDefault('f', ") + szDefault + ")").find("the value of f is not in a correct format"),
                      std::string::npos)
                << szDefault;
        }
        // After three failed reads the bad text is still there. Replacing it with a default would
        // lose what was stored, and it would let the second and third reads succeed.
        EXPECT_EQ(Store().GetLocalDataStr("f"), szText) << "a failed read stores nothing";
    }
}

}  // namespace
