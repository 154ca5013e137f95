#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "net/NetJson.h"
#include "platform/lua/LuaValue.h"

namespace Platform {
class AssetBundle;
class SceneObject;
struct Vector2;
class Transform;
namespace Lua { class LuaState; class LuaArgs; }
namespace UI { class GGraph; class GObject; }
}

namespace Morvane::UI {

class ILuaCommand;
class UIModel;
class NetService;

// A value pushed to a Lua function: numbers (int, uint, float widened to double), flags, texts,
// a scene object handle, or a client callback the script may invoke later.
using LuaArg = std::variant<bool, int64_t, uint64_t, double, std::string, std::function<void()>, Platform::Transform*>;

// The interface facade: the one way game code reaches the Lua interface, and the functions Lua
// calls back. Started by the Lua host once the scripts launched; until then, and after Dispose,
// every call into Lua does nothing and every query gives its default.
// Main thread only.
class UIClient {
public:
    using ResultStep = std::function<void(const Platform::Lua::LuaValues& results)>;

    static UIClient& Instance();

    // -- start and stop --
    // Takes the state of LuaManager::main (or the one given), registers the command entry, calls
    // "Main.Start"(3) and caches the functions the game calls often. False when there is no open
    // state or "Main.Start" raised (the start-up still completes; the caller decides).
    bool StartUp();
    bool StartUp(Platform::Lua::LuaState* pState);
    // The script functions StartUp looks up, by dotted name ("UIManager.Command", ...), in the
    // order it looks: one the state lacks is logged as "lua function not exist: <name>".
    static std::span<const char* const> ScriptFunctions();
    void Dispose();
    bool IsInitialized() const { return m_Initialized; }

    // -- notifications --
    // "UIManager.Command" with the command text first, then args in order; funcResult (if given)
    // reads what the dispatcher returned. A Lua error is logged by the binding.
    void SendCommand(const std::string& strCmd, const std::vector<LuaArg>& args, const ResultStep& funcResult = nullptr);
    // The same over arguments the caller holds (an array of its own): with the command text kept,
    // a command sent during play allocates nothing once it was sent before.
    void SendCommandArgs(std::string_view strCmd, std::span<const LuaArg> args, const ResultStep& funcResult = nullptr);

    // -- lobby JSON bridge --
    // A null or non-object value is dropped; otherwise its JSON text goes on as below.
    void OnLobbyNetMsg(int msgId, const NetDriver::Json& data);
    // "UIManager.OnNetMsg"(id, text), the text exactly as received.
    void OnLobbyNetMsg(int msgId, const std::string& rawData);
    // From Lua: parses the text as a JSON object (throws std::runtime_error, a Lua error for the
    // caller, when it is not one) and sends it on the current world's lobby connection.
    bool LobbyNetSend(int msgId, const std::string& data);

    // -- queries and calls through the cached functions --
    bool GetLobbyVersion(int nLobbyVersionLimit);  // false when the scripts give no answer
    std::string GetRoleID();                        // empty when none
    std::string GetRoomID();                        // empty when none
    void OnApplicationPause(bool bPause);
    void InitLanguage(const std::string& strLanguage);
    std::optional<std::string> GetStringByKey(int nKey);           // nullopt when absent
    std::optional<std::vector<int>> GetConfigByKey(int nKey);      // each element's text as int (0 if not)
    int GetConfigData1ByKey(int nKey);
    int GetConfigData2ByKey(int nKey);
    int GetConfigData3ByKey(int nKey);
    void Toast(const std::string& strValue);
    void ToastByKey(int nKey);
    void ToastByFormatKey(int nKey, const std::vector<LuaArg>& objs);
    // A null callback is not pushed: the callbacks after it move up one place.
    void MessageBoxSingle(const std::string& strTitle, const std::string& strMessage, const std::string& strBtnTitle,
                          bool bHasClose, std::function<void()> callbackBtn, std::function<void()> callbackClose);
    void MessageBoxDouble(const std::string& strTitle, const std::string& strMessage, const std::string& strBtnTitle1,
                          const std::string& strBtnTitle2, bool bHasClose, std::function<void()> callbackBtn1,
                          std::function<void()> callbackBtn2, std::function<void()> callbackClose);
    // The script gets (id, {x =, y =}, renderType). The vector is one table refilled for every
    // call, so that each pawn's position each frame makes no garbage: a script that keeps it copies it.
    void PlayerPosSync(uint32_t id, const Platform::Vector2& pos, int renderType);
    // Element 1 the name, 2 the hero skin, 3 the pet skin; outputs with no element stay as given.
    void GetRoomerInfo(const std::string& strId, std::string& strName, int& nPetSkin, int& nHeroSkin);

    // Looks the function up, calls it, releases it; a missing function does nothing (not ok).
    Platform::Lua::CallResult Call(const std::string& strFunction, const std::vector<LuaArg>& args = {});

    // -- interface objects, through functions looked up per call --
    // What "UIManager.FindUI" returned; nil when it found nothing or is missing.
    Platform::Lua::LuaValue FindUI(const std::string& strPackage, const std::string& strComponent);
    // Found, and not a table whose raw field "visible" is false.
    bool IsOpened(const std::string& strPackage, const std::string& strComponent);
    // Adds the package first (AddPackageIfNot); the object "UIManager.OpenUI" returned, or nil.
    Platform::Lua::LuaValue OpenUI(const std::string& strPackage, const std::string& strComponent,
                                   const std::vector<LuaArg>& extra = {});
    void Show(const std::string& strPackage, const std::string& strComponent, bool bShow);
    void CloseUI(const std::string& strPackage, const std::string& strComponent);
    void PushModel(const std::string& strModelName, int nId, const std::vector<LuaArg>& extra = {});
    void DeleteModel(const std::string& strModelName, int nId);
    void AddModelByName(const std::string& strModelName, const NetDriver::Json& data);
    void AddModelsByName(const std::string& strModelName, const std::vector<NetDriver::Json>& data);
    // "UIManager.CommandJson"(cmd, JSON text); logs "UIManager.CommandJson not found" without it.
    void SendCommandJson(const std::string& strCmd, const NetDriver::Json& data);

    // -- interface packages of the toolkit --
    using BundleDone = std::function<void(std::shared_ptr<Platform::AssetBundle> pBundle)>;  // null: failed
    // Where package bundles come from; an empty member falls back to the model manager.
    struct PackageLoader {
        std::function<void(const std::string& strBundle, BundleDone fnDone)> fnAsync;  // a whole bundle, later
        std::function<void(const std::string& strBundle)> fnRelease;  // gives an async bundle back unused
        std::function<std::shared_ptr<Platform::AssetBundle>(const std::string& strPackage)> fnSync;
    };
    void SetPackageLoader(PackageLoader loader) { m_packageLoader = std::move(loader); }
    // Present: onComplete at once. Otherwise the pair "<name>_fui" and "<name>_atlas0" loads, and
    // the package is added once both are in. A second call while the pair is loading joins the
    // pending entry (its onComplete runs with the first); when one bundle fails, the other is
    // given back, the failure is logged, and no onComplete runs. Dispose drops pending entries.
    void AddPackageAsyncIfNot(const std::string& strPackage, std::function<void()> onComplete);
    void AddPackageIfNot(const std::string& strPackage);
    void RemovePackage(const std::string& strPackage);
    bool IsPackageLoading(const std::string& strPackage) const { return m_mapPendingPackages.count(strPackage) != 0; }

    // -- command registry --
    void RegCommandFunction(Platform::Lua::LuaState& state);
    Platform::Lua::LuaValues LuaCommand(Platform::Lua::LuaArgs& args);  // the entry's body
    void RegisterLuaCommand(std::shared_ptr<ILuaCommand> actor);
    void RegisterLuaCommand(const std::string& strAlias, std::shared_ptr<ILuaCommand> actor);
    static std::unique_ptr<ILuaCommand> CreateLuaCommand(const std::string& strCmdType);
    size_t LuaCommandCount() const { return m_LuaCommands.size(); }
    std::shared_ptr<ILuaCommand> FindLuaCommand(const std::string& strKey) const;

    // -- interface model previews (UIClientModel.cpp) --
    // root is the graph holder that shows the preview; loaded (optional) gets the shown object,
    // or null when nothing could be shown; it is not called when the holder is disposed before
    // the load ends. loadType: ConstDefine::UIMODELLOADTYPE_NORMAL or _RENDERTEXTURE.
    using ObjectLoaded = std::function<void(Platform::SceneObject*)>;
    using Holder = std::shared_ptr<Platform::UI::GGraph>;
    void LoadUIModel(const Holder& root, int heroId, int heroSkinID, int morvaneId, int morvaneSkinId, int loadType,
                     bool battleModel, const std::string& animName, ObjectLoaded loaded, float hScale);
    void LoadUIHeroModel(const Holder& root, int heroId, int heroSkinID, int loadType, bool battleModel,
                         const std::string& animName, ObjectLoaded loaded);
    void LoadUIMorvaneModel(const Holder& root, int morvaneId, int morvaneSkinId, int loadType, bool battleModel,
                            const std::string& animName, ObjectLoaded loaded);
    void LoadUIEffect(const Holder& root, const std::string& strEffectName, int loadType, ObjectLoaded loaded);
    void ClearUIModel(const Holder& root);
    void ClearUIEffect(const Holder& root);
    void ClearAllUIModel();
    void PlayUIModelAnimation(const Holder& root, const std::string& animName);
    void SetUIModelColor(const Holder& root, float value, float alpha);
    void PlayGoWrapperAnimation(const std::shared_ptr<Platform::UI::GObject>& target, const std::string& name);
    static void OnLoadUIModelDone(const Holder& root, Platform::SceneObject* obj, const std::string& animName,
                                  const ObjectLoaded& loaded);

    // The preview calls as scripts make them (holder, ids, flags, optional callback(object)),
    // behind both the UIClient methods and the UIInterface functions of the same names
    // (UIClientModelLua.cpp). PlayGoWrapperAnimation is the UIClient method's alone.
    using LuaEntry = std::function<Platform::Lua::LuaValues(Platform::Lua::LuaArgs& args)>;
    static std::vector<std::pair<std::string, LuaEntry>> PreviewLuaFunctions();
    static LuaEntry PlayGoWrapperAnimationLua();
    // Values for a call into the facade's state (as SendCommand pushes them); handles are nil
    // while the facade is not started.
    Platform::Lua::LuaValues PushToLua(const std::vector<LuaArg>& args) const { return Push(args); }

    // The Lua class Morvane.UI.UIClient with Instance and the methods open to scripts.
    static void Export(Platform::Lua::LuaState& state);

private:
    UIClient();
    ~UIClient();
    // A script function StartUp looks up, and the member that keeps it.
    struct ScriptSlot {
        const char* szName;
        Platform::Lua::LuaRef UIClient::*pRef;
    };
    static std::span<const ScriptSlot> ScriptSlots();
    // One of UIModel's single-actor loads (hero or creature).
    using SingleLoad = void (UIModel::*)(const Holder&, const std::string&, int, bool, const std::string&, ObjectLoaded);
    void LoadSingleUIModel(const Holder& root, const char* idLabel, const char* kindLabel, int nId, int nSkinId,
                           SingleLoad load, int loadType, bool battleModel, const std::string& animName,
                           ObjectLoaded loaded);
    Platform::Lua::LuaValue ToLuaValue(const LuaArg& arg) const;
    Platform::Lua::LuaValue TransformValue(Platform::SceneObject& object) const;  // the kept script object of a live one
    Platform::Lua::LuaValues Push(std::span<const LuaArg> args) const;
    // The arguments are read in place: a call made every time a participant spawns or a table
    // value is read builds no list of its own.
    Platform::Lua::CallResult CallCached(const Platform::Lua::LuaRef& fn, std::span<const LuaArg> args) const;
    Platform::Lua::CallResult CallCached(const Platform::Lua::LuaRef& fn, std::initializer_list<LuaArg> args) const {
        return CallCached(fn, std::span<const LuaArg>(args.begin(), args.size()));
    }
    std::optional<int> CachedInt(const Platform::Lua::LuaRef& fn, int nKey);
    void GiveBackBundle(const std::string& strBundle);
    Platform::Lua::CallResult CallIfExists(const std::string& strFunction, const std::vector<LuaArg>& args);
    void OnPackageBundle(const std::string& strPackage, uint64_t nGeneration, bool bDesc, const std::string& strBundle,
                         std::shared_ptr<Platform::AssetBundle> pBundle);

    // A package whose two bundles are on their way; a bundle arrived is held until its partner.
    struct PendingPackage {
        uint64_t nGeneration = 0;  // ties late completions to this entry
        bool bDescDone = false, bResDone = false;
        std::shared_ptr<Platform::AssetBundle> pDesc, pRes;
        std::vector<std::function<void()>> lstOnComplete;  // every caller that asked while it loaded
    };
    std::map<std::string, PendingPackage> m_mapPendingPackages;
    uint64_t m_nPackageGeneration = 0;  // grows with every new pending entry and at Dispose
    PackageLoader m_packageLoader;

    bool m_Initialized = false;
    Platform::Lua::LuaState* m_luaState = nullptr;  // owned by the Lua host; valid while started
    std::unique_ptr<NetService> m_lNetService;
    std::map<std::string, std::shared_ptr<ILuaCommand>> m_LuaCommands;  // alias or name -> command

    // Looked up once at start-up; empty handles (absent) before that and after Dispose.
    Platform::Lua::LuaRef m_LuaCommand;                      // "UIManager.Command"
    Platform::Lua::LuaValues m_lstCommandValues;             // its arguments, refilled for each command
    static constexpr size_t kWarmCommandValues = 16;         // room made at StartUp: the name and arguments
    static constexpr size_t kWarmCommandName = 64;           // the name's text room made at StartUp
    Platform::Lua::LuaRef m_LuaCommandMsg;                   // "UIManager.OnNetMsg"
    Platform::Lua::LuaRef m_LuaCommandOnApplicationPause;    // "UIManager.OnApplicationPause"
    Platform::Lua::LuaRef m_LuaCommandGetLobbyVersion;       // "UIManager.GetLobbyVersion"
    Platform::Lua::LuaRef m_LuaCommandInitLanguage;          // "UIManager.InitLanguage"
    Platform::Lua::LuaRef m_LuaCommandGetRoleID;             // "UIManager.GetRoleID"
    Platform::Lua::LuaRef m_LuaCommandGetRoomID;             // "UIManager.GetRoomID"
    Platform::Lua::LuaRef m_LuaCommandGetStringByKey;        // "UIManager.GetStringByKey"
    Platform::Lua::LuaRef m_LuaCommandGetConfigByKey;        // "UIManager.GetConfigByKey"
    Platform::Lua::LuaRef m_LuaCommandGetConfigData1ByKey;   // "UIManager.GetConfigData1ByKey"
    Platform::Lua::LuaRef m_LuaCommandGetConfigData2ByKey;   // "UIManager.GetConfigData2ByKey"
    Platform::Lua::LuaRef m_LuaCommandGetConfigData3ByKey;   // "UIManager.GetConfigData3ByKey"
    Platform::Lua::LuaRef m_LuaCommandToast;                 // "UIManager.Toast"
    Platform::Lua::LuaRef m_LuaCommandToastByKey;            // "UIManager.ToastByKey"
    Platform::Lua::LuaRef m_LuaCommandMessageBoxSingle;      // "UIManager.MessageBoxSingle"
    Platform::Lua::LuaRef m_LuaCommandMessageBoxDouble;      // "UIManager.MessageBoxDouble"
    Platform::Lua::LuaRef m_LuaCommandPlayerPosSync;         // "UIManager.PlayerPosSync"
    Platform::Lua::LuaRef m_posSyncVector;                   // its reused vector table argument
    Platform::Lua::LuaRef m_posSyncKeyX;                     // the vector's keys "x" and "y", kept so
    Platform::Lua::LuaRef m_posSyncKeyY;                     // no call hashes them again
    bool m_bPosSyncVector = false;                           // all three made for the current script state
    // The script objects of the transforms last handed to the scripts (a damage notice names the
    // struck pawn's): one object per scene object, reused while it lives, as the scripts may
    // see the same transform many times a second.
    struct TransformObject {
        std::weak_ptr<Platform::SceneObject> wpObject;
        const Platform::SceneObject* pObject = nullptr;
        Platform::Lua::LuaValue value;
    };
    mutable std::vector<TransformObject> m_lstTransformObjects;  // room for all of them made at StartUp
    static constexpr size_t kKeptTransforms = 32;
    Platform::Lua::LuaRef m_LuaCommandGetRoomerInfo;         // "RoomManager.GetCurrRoomerInfoByID"
};

}  // namespace Morvane::UI
