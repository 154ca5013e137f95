/*
 * Turns typed calls from the client into named commands for the interface scripts. Each fixed
 * command pairs a constant name with its arguments in a set order and passes both to
 * UIClient::SendCommandArgs; nothing is checked, stored or returned on the way. The receiver sees
 * only the name and positions, so both have to change together with it. Integers are widened by
 * their own signedness and floats become doubles. The methods at the end pass calls straight on to
 * the UIClient method of the same purpose, some of them handing back its result.
 */
#include "ui/UIHelper.h"

#include <utility>
#include <vector>

#include "ui/UIClient.h"

namespace Morvane::UI {

// The callback is taken by value and moved into the argument, which spares a second copy of
// whatever it captured. An empty function is passed on as it is.
void UIHelper::ReconnectLobbyFail(std::function<void()> callbackBtn) {
    static constexpr std::string_view kCommand = "CmdReconnectLobbyFail";
    const LuaArg args[] = {LuaArg(std::move(callbackBtn))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::ReconnectBattleFail(std::function<void()> callbackBtn) {
    static constexpr std::string_view kCommand = "CmdReconnectBattleFail";
    // The array is local and ends with this method, so nothing may keep a reference to it after
    // the send returns.
    const LuaArg args[] = {LuaArg(std::move(callbackBtn))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// Sends the flag first and the count second. The battle variant below adds the maximum as a third
// argument, so the two commands cannot share one handler signature.
void UIHelper::ReconnectLobbyTip(bool bReconnect, int32_t nReconnectTimes) {
    static constexpr std::string_view kCommand = "CmdReconnectLobbyTip";
    const LuaArg args[] = {LuaArg(bReconnect), LuaArg(static_cast<int64_t>(nReconnectTimes))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::ReconnectBattleTip(bool bReconnect, int32_t nReconnectTimes, int32_t nReconnectMaxTimes) {
    static constexpr std::string_view kCommand = "CmdReconnectBattleTip";
    // The current count comes before the maximum. Both are plain integers, so swapping them would
    // compile and only show up as a wrong tip.
    const LuaArg args[] = {LuaArg(bReconnect), LuaArg(static_cast<int64_t>(nReconnectTimes)), LuaArg(static_cast<int64_t>(nReconnectMaxTimes))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::BeKicked() {
    static constexpr std::string_view kCommand = "CmdBeKicked";
    // Empty braces send the name with no arguments.
    UIClient::Instance().SendCommandArgs(kCommand, {});
}

void UIHelper::ConnectBattleUnstableTip(bool bUnstable) {
    static constexpr std::string_view kCommand = "CmdConnectBattleUnstableTip";
    const LuaArg args[] = {LuaArg(bUnstable)};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// The text goes through whole, as a single argument; it is neither split nor parsed here.
void UIHelper::PMCommand(const std::string& value) {
    static constexpr std::string_view kCommand = "CmdPMCommand";
    const LuaArg args[] = {LuaArg(value)};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::SDKLoginResult(int32_t nResult) {
    static constexpr std::string_view kCommand = "CmdSDKLoginResult";
    // Widening a signed value keeps its sign, so a negative result code such as -1 arrives as -1.
    const LuaArg args[] = {LuaArg(static_cast<int64_t>(nResult))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::SDKSyncUserBindInfo(const std::string& strInfo) {
    static constexpr std::string_view kCommand = "CmdSDKSyncUserBindInfo";
    const LuaArg args[] = {LuaArg(strInfo)};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// The code comes first and the text second; an empty text is still sent, so the receiver can count
// on two arguments.
void UIHelper::SDKSyncComplianceState(int32_t nResult, const std::string& strInfo) {
    static constexpr std::string_view kCommand = "CmdSDKSyncComplianceState";
    const LuaArg args[] = {LuaArg(static_cast<int64_t>(nResult)), LuaArg(strInfo)};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::LoginHandShakeComplete() {
    static constexpr std::string_view kCommand = "CmdLoginHandShakeComplete";
    UIClient::Instance().SendCommandArgs(kCommand, {});
}

void UIHelper::CommandHiddenUI() {
    static constexpr std::string_view kCommand = "CmdHiddenUI";
    UIClient::Instance().SendCommandArgs(kCommand, {});
}

void UIHelper::MatchLoadingBegin() {
    static constexpr std::string_view kCommand = "CmdMatchLoadingBegin";
    UIClient::Instance().SendCommandArgs(kCommand, {});
}

void UIHelper::MatchReconnect() {
    static constexpr std::string_view kCommand = "CmdMatchReconnect";
    UIClient::Instance().SendCommandArgs(kCommand, {});
}

// The value is not clamped to a range here. Widening float to double is exact but keeps the
// float's rounding: 0.1f arrives as about 0.1000000015, so the receiver should not compare it for
// equality with 0.1.
void UIHelper::UpdateMatchLoadingProgress(const std::string& step, float value) {
    static constexpr std::string_view kCommand = "CmdUpdateMatchLoadingProgress";
    const LuaArg args[] = {LuaArg(step), LuaArg(static_cast<double>(value))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::MatchUserTokenFail() {
    static constexpr std::string_view kCommand = "CmdMatchUserTokenFail";
    UIClient::Instance().SendCommandArgs(kCommand, {});
}

// The time left is a whole number here, while the other times in this class, such as timeLeft in
// PlayerTakeDead, are floats.
void UIHelper::MatchStart(int32_t nLeftTime) {
    static constexpr std::string_view kCommand = "CmdMatchStart";
    const LuaArg args[] = {LuaArg(static_cast<int64_t>(nLeftTime))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::BattleResult(bool bWin, uint32_t nInsEndCode) {
    static constexpr std::string_view kCommand = "CmdBattleResult";
    // The end code goes through the unsigned type: 4294967295 stays that number, where a signed
    // 32-bit step would turn it into -1.
    const LuaArg args[] = {LuaArg(bWin), LuaArg(static_cast<uint64_t>(nInsEndCode))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::MatchEnd() {
    static constexpr std::string_view kCommand = "CmdMatchEnd";
    UIClient::Instance().SendCommandArgs(kCommand, {});
}

void UIHelper::MatchLoaded() {
    static constexpr std::string_view kCommand = "CmdMatchLoaded";
    UIClient::Instance().SendCommandArgs(kCommand, {});
}

// The id is unsigned while iscamp, despite its name, is an integer and not a bool. It is sent as a
// number, and in Lua even 0 counts as true, so a script has to compare it.
void UIHelper::PlayerCreate(uint32_t uniqueNetID, int32_t iscamp, int32_t actorType) {
    static constexpr std::string_view kCommand = "CmdPlayerCreate";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(uniqueNetID)), LuaArg(static_cast<int64_t>(iscamp)), LuaArg(static_cast<int64_t>(actorType))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::PlayerRemove(uint32_t uniqueNetID) {
    static constexpr std::string_view kCommand = "CmdPlayerRemove";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(uniqueNetID))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::PlayerTakeAlive(uint32_t uniqueNetID) {
    static constexpr std::string_view kCommand = "CmdPlayerTakeAlive";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(uniqueNetID))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// Carries the time left beside the id, unlike PlayerTakeAlive, which sends the id alone.
void UIHelper::PlayerTakeDead(uint32_t uniqueNetID, float timeLeft) {
    static constexpr std::string_view kCommand = "CmdPlayerTakeDead";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(uniqueNetID)), LuaArg(static_cast<double>(timeLeft))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// Eight positions, with two player ids among them: the one hit comes first and the one causing the
// damage sixth. A call with 7, 120, 3, true, tf, 9, false, 12.5 arrives in just that order. The
// damage is signed, the skill id unsigned.
void UIHelper::PlayerTakeDamage(uint32_t uniqueNetID, int32_t damage, uint32_t skillID, bool critical, Platform::Transform* tf, uint32_t damageCauserID, bool damageCauserLocalPlayer, float curTime) {
    static constexpr std::string_view kCommand = "CmdPlayerTakeDamage";
    // The Transform pointer is passed on as it is, without a null check, so it has to stay valid
    // at least for the length of the send.
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(uniqueNetID)), LuaArg(static_cast<int64_t>(damage)), LuaArg(static_cast<uint64_t>(skillID)), LuaArg(critical), LuaArg(tf), LuaArg(static_cast<uint64_t>(damageCauserID)), LuaArg(damageCauserLocalPlayer), LuaArg(static_cast<double>(curTime))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// General form: type says which attribute the value belongs to. The variants below send several
// related values in one command, so a receiver gets them together.
void UIHelper::PlayerAttributeSync(uint32_t uniqueNetID, int32_t type, float value) {
    static constexpr std::string_view kCommand = "CmdPlayerAttributeSync";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(uniqueNetID)), LuaArg(static_cast<int64_t>(type)), LuaArg(static_cast<double>(value))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::PlayerAttributeSyncWithHP(uint32_t uniqueNetID, float hp, float maxhp) {
    // The command name lacks the "Sync" of the method name. The receiver is matched by this text,
    // so renaming the method alone changes nothing, while editing the text breaks the link.
    static constexpr std::string_view kCommand = "CmdPlayerAttributeWithHP";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(uniqueNetID)), LuaArg(static_cast<double>(hp)), LuaArg(static_cast<double>(maxhp))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// Despite the f prefix, fSkillNum and fSkillNumMax are integers: a caller passing 2.7f would have
// it cut to 2 before this body runs. Only the energy and the speed keep their fractions.
void UIHelper::PlayerAttributeSyncWithLitteEnergy(uint32_t uniqueNetID, int32_t fSkillNum, float fEnergy, int32_t fSkillNumMax, float fSkillSpeed) {
    static constexpr std::string_view kCommand = "CmdPlayerAttributeWithLitteEnergy";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(uniqueNetID)), LuaArg(static_cast<int64_t>(fSkillNum)), LuaArg(static_cast<double>(fEnergy)), LuaArg(static_cast<int64_t>(fSkillNumMax)), LuaArg(static_cast<double>(fSkillSpeed))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// Sends the speed without the other energy values, under a command of its own, so the receiver has
// to keep those from the fuller command.
void UIHelper::PlayerAttributeSyncWithLitteEnergySpeed(uint32_t uniqueNetID, float fSkillSpeed) {
    static constexpr std::string_view kCommand = "CmdPlayerAttributeWithLitteEnergySpeed";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(uniqueNetID)), LuaArg(static_cast<double>(fSkillSpeed))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::PlayerAttributeSyncWithBigAngry(uint32_t uniqueNetID, float fAngry, int32_t fAngryMax, int32_t fAngrySpeed) {
    static constexpr std::string_view kCommand = "CmdPlayerAttributeSyncWithBigAngry";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(uniqueNetID)), LuaArg(static_cast<double>(fAngry)), LuaArg(static_cast<int64_t>(fAngryMax)), LuaArg(static_cast<int64_t>(fAngrySpeed))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// Current value before maximum, the same order as hp and maxhp above. Neither is compared with the
// other, so a current value above the maximum passes through.
void UIHelper::PlayerAttributeSyncWithProtect(uint32_t uniqueNetID, float fProtectValueCur, float fProtectValueMax) {
    static constexpr std::string_view kCommand = "CmdPlayerAttributeSyncWithProtect";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(uniqueNetID)), LuaArg(static_cast<double>(fProtectValueCur)), LuaArg(static_cast<double>(fProtectValueMax))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// The skill id is unsigned here but signed in SyncSkillInfo and the cast-time tips, so a large id
// would look different between those commands.
void UIHelper::SyncSkillCD(uint32_t skillid, float skillcd) {
    static constexpr std::string_view kCommand = "CmdSyncSkillCD";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(skillid)), LuaArg(static_cast<double>(skillcd))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::PlayerDebug() {
    static constexpr std::string_view kCommand = "CmdPlayerDebug";
    UIClient::Instance().SendCommandArgs(kCommand, {});
}

void UIHelper::SyncSkillInfo(int32_t skill1, int32_t skill2, int32_t skill3) {
    // Another name that differs from its method: the command has no "Sync". The three ids are told
    // apart by position alone.
    static constexpr std::string_view kCommand = "CmdSkillInfo";
    const LuaArg args[] = {LuaArg(static_cast<int64_t>(skill1)), LuaArg(static_cast<int64_t>(skill2)), LuaArg(static_cast<int64_t>(skill3))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// The state tips come with every state on the local player: no list or text is built for them.
void UIHelper::SyncSkillCastTime(int32_t nTipSkill, float fTimeLeft) {
    // A compile-time view of the literal, so a frequent call builds no string for the name.
    static constexpr std::string_view kCommand = "CmdSyncSkillCastTime";
    const LuaArg args[] = {LuaArg(static_cast<int64_t>(nTipSkill)), LuaArg(static_cast<double>(fTimeLeft))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// Names the skill again, so the receiver can tell which running tip is meant.
void UIHelper::SyncSkillCastTimeCancel(int32_t nTipSkill) {
    static constexpr std::string_view kCommand = "CmdSyncSkillCastTimeCancel";
    const LuaArg args[] = {LuaArg(static_cast<int64_t>(nTipSkill))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// The killer comes before the one killed. Both ids are unsigned and of the same type, so the
// compiler would not notice a swap. Camp and special type are signed and may be negative.
void UIHelper::SyncKillEvent(uint32_t IdKiller, uint32_t IdBeKiller, int32_t localCamp, int32_t specialType, uint32_t nValue) {
    static constexpr std::string_view kCommand = "CmdSyncKillEvent";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(IdKiller)), LuaArg(static_cast<uint64_t>(IdBeKiller)), LuaArg(static_cast<int64_t>(localCamp)), LuaArg(static_cast<int64_t>(specialType)), LuaArg(static_cast<uint64_t>(nValue))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::SyncHeroKillEvent(uint32_t nValue) {
    static constexpr std::string_view kCommand = "CmdSyncHeroKillEvent";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(nValue))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// The second argument is an index by its name and unsigned by type, so no negative "none" value
// can be sent; -1 would arrive as 4294967295.
void UIHelper::CastSkillFail(uint32_t uniqueNetID, uint32_t skillIndex) {
    static constexpr std::string_view kCommand = "CmdCastSkillFail";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(uniqueNetID)), LuaArg(static_cast<uint64_t>(skillIndex))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::SyncBattleModData(int32_t param1, int32_t param2, int32_t heroCamp) {
    static constexpr std::string_view kCommand = "CmdSyncBattleModData";
    const LuaArg args[] = {LuaArg(static_cast<int64_t>(param1)), LuaArg(static_cast<int64_t>(param2)), LuaArg(static_cast<int64_t>(heroCamp))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// The first camp is unsigned and heroCamp signed, so a value of -1 survives only in the latter. A
// script comparing the two has to allow for that.
void UIHelper::StartBattleGemWinTimer(uint32_t camp, uint32_t time, int32_t heroCamp) {
    static constexpr std::string_view kCommand = "CmdStartBattleGemWinTimer";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(camp)), LuaArg(static_cast<uint64_t>(time)), LuaArg(static_cast<int64_t>(heroCamp))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// Takes the same three arguments in the same order as the start command, so one call's values can
// be reused for the other.
void UIHelper::CancelBattleGemWinTimer(uint32_t camp, uint32_t time, int32_t heroCamp) {
    static constexpr std::string_view kCommand = "CmdCancelBattleGemWinTimer";
    const LuaArg args[] = {LuaArg(static_cast<uint64_t>(camp)), LuaArg(static_cast<uint64_t>(time)), LuaArg(static_cast<int64_t>(heroCamp))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::DestroyAll() {
    static constexpr std::string_view kCommand = "CmdDestroyAll";
    UIClient::Instance().SendCommandArgs(kCommand, {});
}

void UIHelper::ShowLogin(bool bAutoLogin, int32_t nTipCode) {
    // The method says show but the command says start; ShowLobby below follows the same pattern.
    static constexpr std::string_view kCommand = "CmdStartLogin";
    const LuaArg args[] = {LuaArg(bAutoLogin), LuaArg(static_cast<int64_t>(nTipCode))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::ShowLobby() {
    static constexpr std::string_view kCommand = "CmdStartLobby";
    UIClient::Instance().SendCommandArgs(kCommand, {});
}

// Four of the five arguments are strings, in the order title, message, agree button, info. A wrong
// order would still compile.
void UIHelper::AgreementSignResult(int32_t nResult, const std::string& strTitle, const std::string& strMessage, const std::string& strAgreeButton, const std::string& strInfo) {
    static constexpr std::string_view kCommand = "CmdAgreementSignResult";
    const LuaArg args[] = {LuaArg(static_cast<int64_t>(nResult)), LuaArg(strTitle), LuaArg(strMessage), LuaArg(strAgreeButton), LuaArg(strInfo)};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// The result code leads, followed by the tip and then the id as text.
void UIHelper::PayResult(int32_t nResult, const std::string& strTip, const std::string& strTarvikID) {
    static constexpr std::string_view kCommand = "CmdPayResult";
    const LuaArg args[] = {LuaArg(static_cast<int64_t>(nResult)), LuaArg(strTip), LuaArg(strTarvikID)};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// One command for many actions: data1 and data2 are raw unsigned numbers whose meaning depends on
// actionType, and both are sent even when an action needs neither.
void UIHelper::ServerAction(int32_t actionType, uint32_t uniqueNetID, uint32_t data1, uint32_t data2) {
    static constexpr std::string_view kCommand = "CmdServerAction";
    const LuaArg args[] = {LuaArg(static_cast<int64_t>(actionType)), LuaArg(static_cast<uint64_t>(uniqueNetID)), LuaArg(static_cast<uint64_t>(data1)), LuaArg(static_cast<uint64_t>(data2))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

void UIHelper::NewbieGuideMoveToTargetPosDone() {
    static constexpr std::string_view kCommand = "CmdNewbieGuideMoveToTargetPosDone";
    UIClient::Instance().SendCommandArgs(kCommand, {});
}

// The skill id is signed here, so it reaches the script with its sign kept.
void UIHelper::VirtualLocalPlayerCastSkillDone(int32_t skillid) {
    static constexpr std::string_view kCommand = "CmdVirtualLocalPlayerCastSkillDone";
    const LuaArg args[] = {LuaArg(static_cast<int64_t>(skillid))};
    UIClient::Instance().SendCommandArgs(kCommand, args);
}

// -- forwarders --

void UIHelper::Command(const std::string& cmdName, std::vector<LuaArg> args, const UIClient::ResultStep& funcCheck) {
    // For names and argument lists known only at run time. It takes the SendCommand route with a
    // result step, which the fixed commands above do not have; the vector is moved on rather than
    // copied again.
    UIClient::Instance().SendCommand(cmdName, std::move(args), funcCheck);
}
// The optional is handed back unopened, so a caller has to test for an empty result before using
// the text.
std::optional<std::string> UIHelper::GetStringByKey(int nKey) { return UIClient::Instance().GetStringByKey(nKey); }
std::optional<std::vector<int>> UIHelper::GetConfigByKey(int nKey) { return UIClient::Instance().GetConfigByKey(nKey); }
// A plain int has no empty state, so unlike GetConfigByKey this and the next two cannot tell a
// caller apart from the value alone that a key was absent.
int UIHelper::GetConfigData1ByKey(int nKey) { return UIClient::Instance().GetConfigData1ByKey(nKey); }
int UIHelper::GetConfigData2ByKey(int nKey) { return UIClient::Instance().GetConfigData2ByKey(nKey); }
int UIHelper::GetConfigData3ByKey(int nKey) { return UIClient::Instance().GetConfigData3ByKey(nKey); }
void UIHelper::Toast(const std::string& strValue) { UIClient::Instance().Toast(strValue); }
void UIHelper::ToastByKey(int nKey) { UIClient::Instance().ToastByKey(nKey); }
// Arguments for the placeholders go along as a list, in the caller's order.
void UIHelper::ToastByFormatKey(int nKey, const std::vector<LuaArg>& objs) { UIClient::Instance().ToastByFormatKey(nKey, objs); }
void UIHelper::MessageBoxSingle(const std::string& strTitle, const std::string& strMessage, const std::string& strBtnTitle,
                                bool bHasClose, std::function<void()> callbackBtn, std::function<void()> callbackClose) {
    // The close callback is passed on even when bHasClose is false; nothing here drops it.
    UIClient::Instance().MessageBoxSingle(strTitle, strMessage, strBtnTitle, bHasClose, std::move(callbackBtn), std::move(callbackClose));
}
void UIHelper::MessageBoxDouble(const std::string& strTitle, const std::string& strMessage, const std::string& strBtnTitle1,
                                const std::string& strBtnTitle2, bool bHasClose, std::function<void()> callbackBtn1,
                                std::function<void()> callbackBtn2, std::function<void()> callbackClose) {
    // All three callbacks have the same type, so only their order ties them to the first button,
    // the second button and closing. Each is moved, leaving the local parameters unusable
    // afterwards.
    UIClient::Instance().MessageBoxDouble(strTitle, strMessage, strBtnTitle1, strBtnTitle2, bHasClose, std::move(callbackBtn1),
                                          std::move(callbackBtn2), std::move(callbackClose));
}

}  // namespace Morvane::UI
