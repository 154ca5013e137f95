#include "ui/UIHelper.h"

#include <utility>
#include <vector>

#include "ui/UIClient.h"

namespace Morvane::UI {

void UIHelper::ReconnectLobbyFail(std::function<void()> callbackBtn) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(std::move(callbackBtn)));
    UIClient::Instance().SendCommand("CmdReconnectLobbyFail", std::move(args));
}

void UIHelper::ReconnectBattleFail(std::function<void()> callbackBtn) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(std::move(callbackBtn)));
    UIClient::Instance().SendCommand("CmdReconnectBattleFail", std::move(args));
}

void UIHelper::ReconnectLobbyTip(bool bReconnect, int32_t nReconnectTimes) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(bReconnect));
    args.push_back(LuaArg(static_cast<int64_t>(nReconnectTimes)));
    UIClient::Instance().SendCommand("CmdReconnectLobbyTip", std::move(args));
}

void UIHelper::ReconnectBattleTip(bool bReconnect, int32_t nReconnectTimes, int32_t nReconnectMaxTimes) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(bReconnect));
    args.push_back(LuaArg(static_cast<int64_t>(nReconnectTimes)));
    args.push_back(LuaArg(static_cast<int64_t>(nReconnectMaxTimes)));
    UIClient::Instance().SendCommand("CmdReconnectBattleTip", std::move(args));
}

void UIHelper::BeKicked() {
    std::vector<LuaArg> args;
    UIClient::Instance().SendCommand("CmdBeKicked", std::move(args));
}

void UIHelper::ConnectBattleUnstableTip(bool bUnstable) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(bUnstable));
    UIClient::Instance().SendCommand("CmdConnectBattleUnstableTip", std::move(args));
}

void UIHelper::PMCommand(const std::string& value) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(value));
    UIClient::Instance().SendCommand("CmdPMCommand", std::move(args));
}

void UIHelper::SDKLoginResult(int32_t nResult) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<int64_t>(nResult)));
    UIClient::Instance().SendCommand("CmdSDKLoginResult", std::move(args));
}

void UIHelper::SDKSyncUserBindInfo(const std::string& strInfo) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(strInfo));
    UIClient::Instance().SendCommand("CmdSDKSyncUserBindInfo", std::move(args));
}

void UIHelper::SDKSyncComplianceState(int32_t nResult, const std::string& strInfo) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<int64_t>(nResult)));
    args.push_back(LuaArg(strInfo));
    UIClient::Instance().SendCommand("CmdSDKSyncComplianceState", std::move(args));
}

void UIHelper::LoginHandShakeComplete() {
    std::vector<LuaArg> args;
    UIClient::Instance().SendCommand("CmdLoginHandShakeComplete", std::move(args));
}

void UIHelper::CommandHiddenUI() {
    std::vector<LuaArg> args;
    UIClient::Instance().SendCommand("CmdHiddenUI", std::move(args));
}

void UIHelper::MatchLoadingBegin() {
    std::vector<LuaArg> args;
    UIClient::Instance().SendCommand("CmdMatchLoadingBegin", std::move(args));
}

void UIHelper::MatchReconnect() {
    std::vector<LuaArg> args;
    UIClient::Instance().SendCommand("CmdMatchReconnect", std::move(args));
}

void UIHelper::UpdateMatchLoadingProgress(const std::string& step, float value) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(step));
    args.push_back(LuaArg(static_cast<double>(value)));
    UIClient::Instance().SendCommand("CmdUpdateMatchLoadingProgress", std::move(args));
}

void UIHelper::MatchUserTokenFail() {
    std::vector<LuaArg> args;
    UIClient::Instance().SendCommand("CmdMatchUserTokenFail", std::move(args));
}

void UIHelper::MatchStart(int32_t nLeftTime) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<int64_t>(nLeftTime)));
    UIClient::Instance().SendCommand("CmdMatchStart", std::move(args));
}

void UIHelper::BattleResult(bool bWin, uint32_t nInsEndCode) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(bWin));
    args.push_back(LuaArg(static_cast<uint64_t>(nInsEndCode)));
    UIClient::Instance().SendCommand("CmdBattleResult", std::move(args));
}

void UIHelper::MatchEnd() {
    std::vector<LuaArg> args;
    UIClient::Instance().SendCommand("CmdMatchEnd", std::move(args));
}

void UIHelper::MatchLoaded() {
    std::vector<LuaArg> args;
    UIClient::Instance().SendCommand("CmdMatchLoaded", std::move(args));
}

void UIHelper::PlayerCreate(uint32_t uniqueNetID, int32_t iscamp, int32_t actorType) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(uniqueNetID)));
    args.push_back(LuaArg(static_cast<int64_t>(iscamp)));
    args.push_back(LuaArg(static_cast<int64_t>(actorType)));
    UIClient::Instance().SendCommand("CmdPlayerCreate", std::move(args));
}

void UIHelper::PlayerRemove(uint32_t uniqueNetID) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(uniqueNetID)));
    UIClient::Instance().SendCommand("CmdPlayerRemove", std::move(args));
}

void UIHelper::PlayerTakeAlive(uint32_t uniqueNetID) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(uniqueNetID)));
    UIClient::Instance().SendCommand("CmdPlayerTakeAlive", std::move(args));
}

void UIHelper::PlayerTakeDead(uint32_t uniqueNetID, float timeLeft) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(uniqueNetID)));
    args.push_back(LuaArg(static_cast<double>(timeLeft)));
    UIClient::Instance().SendCommand("CmdPlayerTakeDead", std::move(args));
}

void UIHelper::PlayerTakeDamage(uint32_t uniqueNetID, int32_t damage, uint32_t skillID, bool critical, Platform::Transform* tf, uint32_t damageCauserID, bool damageCauserLocalPlayer, float curTime) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(uniqueNetID)));
    args.push_back(LuaArg(static_cast<int64_t>(damage)));
    args.push_back(LuaArg(static_cast<uint64_t>(skillID)));
    args.push_back(LuaArg(critical));
    args.push_back(LuaArg(tf));
    args.push_back(LuaArg(static_cast<uint64_t>(damageCauserID)));
    args.push_back(LuaArg(damageCauserLocalPlayer));
    args.push_back(LuaArg(static_cast<double>(curTime)));
    UIClient::Instance().SendCommand("CmdPlayerTakeDamage", std::move(args));
}

void UIHelper::PlayerAttributeSync(uint32_t uniqueNetID, int32_t type, float value) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(uniqueNetID)));
    args.push_back(LuaArg(static_cast<int64_t>(type)));
    args.push_back(LuaArg(static_cast<double>(value)));
    UIClient::Instance().SendCommand("CmdPlayerAttributeSync", std::move(args));
}

void UIHelper::PlayerAttributeSyncWithHP(uint32_t uniqueNetID, float hp, float maxhp) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(uniqueNetID)));
    args.push_back(LuaArg(static_cast<double>(hp)));
    args.push_back(LuaArg(static_cast<double>(maxhp)));
    UIClient::Instance().SendCommand("CmdPlayerAttributeWithHP", std::move(args));
}

void UIHelper::PlayerAttributeSyncWithLitteEnergy(uint32_t uniqueNetID, int32_t fSkillNum, float fEnergy, int32_t fSkillNumMax, float fSkillSpeed) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(uniqueNetID)));
    args.push_back(LuaArg(static_cast<int64_t>(fSkillNum)));
    args.push_back(LuaArg(static_cast<double>(fEnergy)));
    args.push_back(LuaArg(static_cast<int64_t>(fSkillNumMax)));
    args.push_back(LuaArg(static_cast<double>(fSkillSpeed)));
    UIClient::Instance().SendCommand("CmdPlayerAttributeWithLitteEnergy", std::move(args));
}

void UIHelper::PlayerAttributeSyncWithLitteEnergySpeed(uint32_t uniqueNetID, float fSkillSpeed) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(uniqueNetID)));
    args.push_back(LuaArg(static_cast<double>(fSkillSpeed)));
    UIClient::Instance().SendCommand("CmdPlayerAttributeWithLitteEnergySpeed", std::move(args));
}

void UIHelper::PlayerAttributeSyncWithBigAngry(uint32_t uniqueNetID, float fAngry, int32_t fAngryMax, int32_t fAngrySpeed) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(uniqueNetID)));
    args.push_back(LuaArg(static_cast<double>(fAngry)));
    args.push_back(LuaArg(static_cast<int64_t>(fAngryMax)));
    args.push_back(LuaArg(static_cast<int64_t>(fAngrySpeed)));
    UIClient::Instance().SendCommand("CmdPlayerAttributeSyncWithBigAngry", std::move(args));
}

void UIHelper::PlayerAttributeSyncWithProtect(uint32_t uniqueNetID, float fProtectValueCur, float fProtectValueMax) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(uniqueNetID)));
    args.push_back(LuaArg(static_cast<double>(fProtectValueCur)));
    args.push_back(LuaArg(static_cast<double>(fProtectValueMax)));
    UIClient::Instance().SendCommand("CmdPlayerAttributeSyncWithProtect", std::move(args));
}

void UIHelper::SyncSkillCD(uint32_t skillid, float skillcd) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(skillid)));
    args.push_back(LuaArg(static_cast<double>(skillcd)));
    UIClient::Instance().SendCommand("CmdSyncSkillCD", std::move(args));
}

void UIHelper::PlayerDebug() {
    std::vector<LuaArg> args;
    UIClient::Instance().SendCommand("CmdPlayerDebug", std::move(args));
}

void UIHelper::SyncSkillInfo(int32_t skill1, int32_t skill2, int32_t skill3) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<int64_t>(skill1)));
    args.push_back(LuaArg(static_cast<int64_t>(skill2)));
    args.push_back(LuaArg(static_cast<int64_t>(skill3)));
    UIClient::Instance().SendCommand("CmdSkillInfo", std::move(args));
}

// The state tips come with every state on the local player: no list or text is built for them.
void UIHelper::SyncSkillCastTime(int32_t nTipSkill, float fTimeLeft) {
    static const std::string kCommand = "CmdSyncSkillCastTime";
    const LuaArg args[] = {LuaArg(static_cast<int64_t>(nTipSkill)), LuaArg(static_cast<double>(fTimeLeft))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::SyncSkillCastTimeCancel(int32_t nTipSkill) {
    static const std::string kCommand = "CmdSyncSkillCastTimeCancel";
    const LuaArg args[] = {LuaArg(static_cast<int64_t>(nTipSkill))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::SyncKillEvent(uint32_t IdKiller, uint32_t IdBeKiller, int32_t localCamp, int32_t specialType, uint32_t nValue) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(IdKiller)));
    args.push_back(LuaArg(static_cast<uint64_t>(IdBeKiller)));
    args.push_back(LuaArg(static_cast<int64_t>(localCamp)));
    args.push_back(LuaArg(static_cast<int64_t>(specialType)));
    args.push_back(LuaArg(static_cast<uint64_t>(nValue)));
    UIClient::Instance().SendCommand("CmdSyncKillEvent", std::move(args));
}

void UIHelper::SyncHeroKillEvent(uint32_t nValue) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(nValue)));
    UIClient::Instance().SendCommand("CmdSyncHeroKillEvent", std::move(args));
}

void UIHelper::CastSkillFail(uint32_t uniqueNetID, uint32_t skillIndex) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(uniqueNetID)));
    args.push_back(LuaArg(static_cast<uint64_t>(skillIndex)));
    UIClient::Instance().SendCommand("CmdCastSkillFail", std::move(args));
}

void UIHelper::SyncBattleModData(int32_t param1, int32_t param2, int32_t heroCamp) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<int64_t>(param1)));
    args.push_back(LuaArg(static_cast<int64_t>(param2)));
    args.push_back(LuaArg(static_cast<int64_t>(heroCamp)));
    UIClient::Instance().SendCommand("CmdSyncBattleModData", std::move(args));
}

void UIHelper::StartBattleGemWinTimer(uint32_t camp, uint32_t time, int32_t heroCamp) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(camp)));
    args.push_back(LuaArg(static_cast<uint64_t>(time)));
    args.push_back(LuaArg(static_cast<int64_t>(heroCamp)));
    UIClient::Instance().SendCommand("CmdStartBattleGemWinTimer", std::move(args));
}

void UIHelper::CancelBattleGemWinTimer(uint32_t camp, uint32_t time, int32_t heroCamp) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<uint64_t>(camp)));
    args.push_back(LuaArg(static_cast<uint64_t>(time)));
    args.push_back(LuaArg(static_cast<int64_t>(heroCamp)));
    UIClient::Instance().SendCommand("CmdCancelBattleGemWinTimer", std::move(args));
}

void UIHelper::DestroyAll() {
    std::vector<LuaArg> args;
    UIClient::Instance().SendCommand("CmdDestroyAll", std::move(args));
}

void UIHelper::ShowLogin(bool bAutoLogin, int32_t nTipCode) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(bAutoLogin));
    args.push_back(LuaArg(static_cast<int64_t>(nTipCode)));
    UIClient::Instance().SendCommand("CmdStartLogin", std::move(args));
}

void UIHelper::ShowLobby() {
    std::vector<LuaArg> args;
    UIClient::Instance().SendCommand("CmdStartLobby", std::move(args));
}

void UIHelper::AgreementSignResult(int32_t nResult, const std::string& strTitle, const std::string& strMessage, const std::string& strAgreeButton, const std::string& strInfo) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<int64_t>(nResult)));
    args.push_back(LuaArg(strTitle));
    args.push_back(LuaArg(strMessage));
    args.push_back(LuaArg(strAgreeButton));
    args.push_back(LuaArg(strInfo));
    UIClient::Instance().SendCommand("CmdAgreementSignResult", std::move(args));
}

void UIHelper::PayResult(int32_t nResult, const std::string& strTip, const std::string& strTarvikID) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<int64_t>(nResult)));
    args.push_back(LuaArg(strTip));
    args.push_back(LuaArg(strTarvikID));
    UIClient::Instance().SendCommand("CmdPayResult", std::move(args));
}

void UIHelper::ServerAction(int32_t actionType, uint32_t uniqueNetID, uint32_t data1, uint32_t data2) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<int64_t>(actionType)));
    args.push_back(LuaArg(static_cast<uint64_t>(uniqueNetID)));
    args.push_back(LuaArg(static_cast<uint64_t>(data1)));
    args.push_back(LuaArg(static_cast<uint64_t>(data2)));
    UIClient::Instance().SendCommand("CmdServerAction", std::move(args));
}

void UIHelper::NewbieGuideMoveToTargetPosDone() {
    std::vector<LuaArg> args;
    UIClient::Instance().SendCommand("CmdNewbieGuideMoveToTargetPosDone", std::move(args));
}

void UIHelper::VirtualLocalPlayerCastSkillDone(int32_t skillid) {
    std::vector<LuaArg> args;
    args.push_back(LuaArg(static_cast<int64_t>(skillid)));
    UIClient::Instance().SendCommand("CmdVirtualLocalPlayerCastSkillDone", std::move(args));
}

// -- forwarders --

void UIHelper::Command(const std::string& cmdName, std::vector<LuaArg> args, const UIClient::ResultStep& funcCheck) {
    UIClient::Instance().SendCommand(cmdName, std::move(args), funcCheck);
}
std::optional<std::string> UIHelper::GetStringByKey(int nKey) { return UIClient::Instance().GetStringByKey(nKey); }
std::optional<std::vector<int>> UIHelper::GetConfigByKey(int nKey) { return UIClient::Instance().GetConfigByKey(nKey); }
int UIHelper::GetConfigData1ByKey(int nKey) { return UIClient::Instance().GetConfigData1ByKey(nKey); }
int UIHelper::GetConfigData2ByKey(int nKey) { return UIClient::Instance().GetConfigData2ByKey(nKey); }
int UIHelper::GetConfigData3ByKey(int nKey) { return UIClient::Instance().GetConfigData3ByKey(nKey); }
void UIHelper::Toast(const std::string& strValue) { UIClient::Instance().Toast(strValue); }
void UIHelper::ToastByKey(int nKey) { UIClient::Instance().ToastByKey(nKey); }
void UIHelper::ToastByFormatKey(int nKey, const std::vector<LuaArg>& objs) { UIClient::Instance().ToastByFormatKey(nKey, objs); }
void UIHelper::MessageBoxSingle(const std::string& strTitle, const std::string& strMessage, const std::string& strBtnTitle,
                                bool bHasClose, std::function<void()> callbackBtn, std::function<void()> callbackClose) {
    UIClient::Instance().MessageBoxSingle(strTitle, strMessage, strBtnTitle, bHasClose, std::move(callbackBtn), std::move(callbackClose));
}
void UIHelper::MessageBoxDouble(const std::string& strTitle, const std::string& strMessage, const std::string& strBtnTitle1,
                                const std::string& strBtnTitle2, bool bHasClose, std::function<void()> callbackBtn1,
                                std::function<void()> callbackBtn2, std::function<void()> callbackClose) {
    UIClient::Instance().MessageBoxDouble(strTitle, strMessage, strBtnTitle1, strBtnTitle2, bHasClose, std::move(callbackBtn1),
                                          std::move(callbackBtn2), std::move(callbackClose));
}

}  // namespace Morvane::UI
