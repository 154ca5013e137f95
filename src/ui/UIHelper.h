/*
 * Declares the calls by which native code informs the Lua interface: typed notifications for
 * connection, login, match, battle and payment events, followed by a smaller group that passes on
 * to UIClient. The class declares only static methods and no data, so callers need no object and
 * nothing is remembered here between calls. The notifications return void, so a caller learns
 * nothing from them directly; answers come back through the callbacks some of them take or through
 * the lookups in the second group. Each signature is one half of a contract whose other half is
 * the script's handler for the quoted command.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/UIClient.h"

namespace Platform {
// Only a pointer to Transform appears below, so this declaration is enough and the platform's full
// header stays out of every file that includes this one.
class Transform;
}

namespace Morvane::UI {

// How game code tells the Lua interface what happened: one static method per notification, each
// one protected call of "UIManager.Command" with the command text and the arguments in this
// order (through UIClient::SendCommand). Main thread only.
class UIHelper {
public:
    // The callback is passed by value, so a caller may hand over a temporary lambda. Whatever the
    // lambda captures by reference must still exist when the interface runs it, which can be well
    // after this call.
    static void ReconnectLobbyFail(std::function<void()> callbackBtn);  // "CmdReconnectLobbyFail"
    static void ReconnectBattleFail(std::function<void()> callbackBtn);  // "CmdReconnectBattleFail"
    static void ReconnectLobbyTip(bool bReconnect, int32_t nReconnectTimes);  // "CmdReconnectLobbyTip"
    // Carries a maximum as well as the current count, which the lobby variant does not. The two
    // tips therefore cannot share one script handler signature.
    static void ReconnectBattleTip(bool bReconnect, int32_t nReconnectTimes, int32_t nReconnectMaxTimes);  // "CmdReconnectBattleTip"
    static void BeKicked();  // "CmdBeKicked"
    static void ConnectBattleUnstableTip(bool bUnstable);  // "CmdConnectBattleUnstableTip"
    static void PMCommand(const std::string& value);  // "CmdPMCommand"
    static void SDKLoginResult(int32_t nResult);  // "CmdSDKLoginResult"
    static void SDKSyncUserBindInfo(const std::string& strInfo);  // "CmdSDKSyncUserBindInfo"
    static void SDKSyncComplianceState(int32_t nResult, const std::string& strInfo);  // "CmdSDKSyncComplianceState"
    static void LoginHandShakeComplete();  // "CmdLoginHandShakeComplete"
    static void CommandHiddenUI();  // "CmdHiddenUI"
    static void MatchLoadingBegin();  // "CmdMatchLoadingBegin"
    static void MatchReconnect();  // "CmdMatchReconnect"
    static void UpdateMatchLoadingProgress(const std::string& step, float value);  // "CmdUpdateMatchLoadingProgress"
    static void MatchUserTokenFail();  // "CmdMatchUserTokenFail"
    static void MatchStart(int32_t nLeftTime);  // "CmdMatchStart"
    static void BattleResult(bool bWin, uint32_t nInsEndCode);  // "CmdBattleResult"
    static void MatchEnd();  // "CmdMatchEnd"
    static void MatchLoaded();  // "CmdMatchLoaded"
    static void PlayerCreate(uint32_t uniqueNetID, int32_t iscamp, int32_t actorType);  // "CmdPlayerCreate"
    static void PlayerRemove(uint32_t uniqueNetID);  // "CmdPlayerRemove"
    static void PlayerTakeAlive(uint32_t uniqueNetID);  // "CmdPlayerTakeAlive"
    static void PlayerTakeDead(uint32_t uniqueNetID, float timeLeft);  // "CmdPlayerTakeDead"
    // Arguments are matched by position, not by name. Inserting or reordering one here shifts
    // every later value in the script's handler, for example making curTime arrive where
    // damageCauserLocalPlayer is expected.
    static void PlayerTakeDamage(uint32_t uniqueNetID, int32_t damage, uint32_t skillID, bool critical, Platform::Transform* tf, uint32_t damageCauserID, bool damageCauserLocalPlayer, float curTime);  // "CmdPlayerTakeDamage"
    static void PlayerAttributeSync(uint32_t uniqueNetID, int32_t type, float value);  // "CmdPlayerAttributeSync"
    // The command text has no "Sync" although the method name does, and the same holds for the two
    // energy variants below. The command text is what the script side matches, so it cannot be
    // derived from the method name.
    static void PlayerAttributeSyncWithHP(uint32_t uniqueNetID, float hp, float maxhp);  // "CmdPlayerAttributeWithHP"
    static void PlayerAttributeSyncWithLitteEnergy(uint32_t uniqueNetID, int32_t fSkillNum, float fEnergy, int32_t fSkillNumMax, float fSkillSpeed);  // "CmdPlayerAttributeWithLitteEnergy"
    static void PlayerAttributeSyncWithLitteEnergySpeed(uint32_t uniqueNetID, float fSkillSpeed);  // "CmdPlayerAttributeWithLitteEnergySpeed"
    // Here the command does keep "Sync", as does the protect variant. Note the mixed types too:
    // the current value is a float while its maximum and speed are whole numbers.
    static void PlayerAttributeSyncWithBigAngry(uint32_t uniqueNetID, float fAngry, int32_t fAngryMax, int32_t fAngrySpeed);  // "CmdPlayerAttributeSyncWithBigAngry"
    static void PlayerAttributeSyncWithProtect(uint32_t uniqueNetID, float fProtectValueCur, float fProtectValueMax);  // "CmdPlayerAttributeSyncWithProtect"
    static void SyncSkillCD(uint32_t skillid, float skillcd);  // "CmdSyncSkillCD"
    static void PlayerDebug();  // "CmdPlayerDebug"
    // Sent as "CmdSkillInfo", so a search for the method name alone does not find the script's
    // handler.
    static void SyncSkillInfo(int32_t skill1, int32_t skill2, int32_t skill3);  // "CmdSkillInfo"
    static void SyncSkillCastTime(int32_t nTipSkill, float fTimeLeft);  // "CmdSyncSkillCastTime"
    static void SyncSkillCastTimeCancel(int32_t nTipSkill);  // "CmdSyncSkillCastTimeCancel"
    static void SyncKillEvent(uint32_t IdKiller, uint32_t IdBeKiller, int32_t localCamp, int32_t specialType, uint32_t nValue);  // "CmdSyncKillEvent"
    static void SyncHeroKillEvent(uint32_t nValue);  // "CmdSyncHeroKillEvent"
    static void CastSkillFail(uint32_t uniqueNetID, uint32_t skillIndex);  // "CmdCastSkillFail"
    static void SyncBattleModData(int32_t param1, int32_t param2, int32_t heroCamp);  // "CmdSyncBattleModData"
    static void StartBattleGemWinTimer(uint32_t camp, uint32_t time, int32_t heroCamp);  // "CmdStartBattleGemWinTimer"
    static void CancelBattleGemWinTimer(uint32_t camp, uint32_t time, int32_t heroCamp);  // "CmdCancelBattleGemWinTimer"
    static void DestroyAll();  // "CmdDestroyAll"
    // ShowLogin and ShowLobby send the "Start" commands, not ones named after the methods.
    // Renaming either method must leave the command text as it is.
    static void ShowLogin(bool bAutoLogin, int32_t nTipCode);  // "CmdStartLogin"
    static void ShowLobby();  // "CmdStartLobby"
    static void AgreementSignResult(int32_t nResult, const std::string& strTitle, const std::string& strMessage, const std::string& strAgreeButton, const std::string& strInfo);  // "CmdAgreementSignResult"
    static void PayResult(int32_t nResult, const std::string& strTip, const std::string& strTarvikID);  // "CmdPayResult"
    static void ServerAction(int32_t actionType, uint32_t uniqueNetID, uint32_t data1, uint32_t data2);  // "CmdServerAction"
    static void NewbieGuideMoveToTargetPosDone();  // "CmdNewbieGuideMoveToTargetPosDone"
    static void VirtualLocalPlayerCastSkillDone(int32_t skillid);  // "CmdVirtualLocalPlayerCastSkillDone"

    // -- forwarders to the facade (same arguments and results as UIClient's) --
    static void Command(const std::string& cmdName, std::vector<LuaArg> args = {}, const UIClient::ResultStep& funcCheck = nullptr);
    // The optional lets a caller tell a key with no text from a key whose text is the empty
    // string.
    static std::optional<std::string> GetStringByKey(int nKey);
    static std::optional<std::vector<int>> GetConfigByKey(int nKey);
    // These three return a plain int, so a missing entry has no value of its own. Use
    // GetConfigByKey where absence must be told apart from a number.
    static int GetConfigData1ByKey(int nKey);
    static int GetConfigData2ByKey(int nKey);
    static int GetConfigData3ByKey(int nKey);
    static void Toast(const std::string& strValue);
    static void ToastByKey(int nKey);
    static void ToastByFormatKey(int nKey, const std::vector<LuaArg>& objs);
    // Button and close actions are separate callbacks, so dismissing the box need not count as
    // pressing its button.
    static void MessageBoxSingle(const std::string& strTitle, const std::string& strMessage, const std::string& strBtnTitle,
                                 bool bHasClose, std::function<void()> callbackBtn, std::function<void()> callbackClose);
    static void MessageBoxDouble(const std::string& strTitle, const std::string& strMessage, const std::string& strBtnTitle1,
                                 const std::string& strBtnTitle2, bool bHasClose, std::function<void()> callbackBtn1,
                                 std::function<void()> callbackBtn2, std::function<void()> callbackClose);
};

}  // namespace Morvane::UI
