/*
 * Carries game notices to the interface without keeping any state of its own. A caller holding the
 * Engine::INotices pointer lands in one of these one-line overrides, which passes its arguments on
 * unchanged and in the same order. Notices about connection, match, players and skills end in
 * static UIHelper functions, while lobby messages, room queries and position updates go to the
 * UIClient singleton. Install has to run before the engine side can reach this object. Nothing is
 * checked, queued or converted on the way, so ranges and null handling are settled by the caller
 * and the receiver.
 */
#include "ui/UINotices.h"

#include <utility>

#include "ui/UIClient.h"
#include "ui/UIHelper.h"

namespace Morvane::UI {

// The local static is built on the first call and lives until the program's static objects are
// destroyed. Each call gives the same address, which is why Install can hand it out as a plain
// pointer.
UINotices& UINotices::Instance() {
    static UINotices s_notices;
    return s_notices;
}

// Calling Instance() here also creates the object if nobody has asked for it yet. The engine gets
// a pointer to static storage, so it must not be deleted by the receiver.
void UINotices::Install() { Engine::InstallNotices(&Instance()); }

// The callback arrives by value and is moved on, which avoids a second copy of whatever it
// captured. It is not run here, and the parameter must not be used after the move.
void UINotices::ReconnectLobbyFail(std::function<void()> callbackBtn) { UIHelper::ReconnectLobbyFail(std::move(callbackBtn)); }
void UINotices::ReconnectBattleFail(std::function<void()> callbackBtn) { UIHelper::ReconnectBattleFail(std::move(callbackBtn)); }
void UINotices::ReconnectLobbyTip(bool bReconnect, int32_t nReconnectTimes) { UIHelper::ReconnectLobbyTip(bReconnect, nReconnectTimes); }
// Unlike the lobby tip, this one also carries the maximum number of tries. Both counts are
// int32_t, so swapping them would still compile.
void UINotices::ReconnectBattleTip(bool bReconnect, int32_t nReconnectTimes, int32_t nReconnectMaxTimes) { UIHelper::ReconnectBattleTip(bReconnect, nReconnectTimes, nReconnectMaxTimes); }
void UINotices::BeKicked() { UIHelper::BeKicked(); }
void UINotices::ConnectBattleUnstableTip(bool bUnstable) { UIHelper::ConnectBattleUnstableTip(bUnstable); }
void UINotices::PMCommand(const std::string& value) { UIHelper::PMCommand(value); }
void UINotices::LoginHandShakeComplete() { UIHelper::LoginHandShakeComplete(); }
void UINotices::CommandHiddenUI() { UIHelper::CommandHiddenUI(); }
void UINotices::MatchLoadingBegin() { UIHelper::MatchLoadingBegin(); }
void UINotices::MatchReconnect() { UIHelper::MatchReconnect(); }
// The value is forwarded without clamping or scaling, so the sender and UIHelper have to agree on
// its range.
void UINotices::UpdateMatchLoadingProgress(const std::string& step, float value) { UIHelper::UpdateMatchLoadingProgress(step, value); }
void UINotices::MatchUserTokenFail() { UIHelper::MatchUserTokenFail(); }
void UINotices::MatchStart(int32_t nLeftTime) { UIHelper::MatchStart(nLeftTime); }
void UINotices::BattleResult(bool bWin, uint32_t nInsEndCode) { UIHelper::BattleResult(bWin, nInsEndCode); }
void UINotices::MatchEnd() { UIHelper::MatchEnd(); }
void UINotices::MatchLoaded() { UIHelper::MatchLoaded(); }
void UINotices::PlayerCreate(uint32_t uniqueNetID, int32_t iscamp, int32_t actorType) { UIHelper::PlayerCreate(uniqueNetID, iscamp, actorType); }
void UINotices::PlayerRemove(uint32_t uniqueNetID) { UIHelper::PlayerRemove(uniqueNetID); }
void UINotices::PlayerTakeAlive(uint32_t uniqueNetID) { UIHelper::PlayerTakeAlive(uniqueNetID); }
void UINotices::PlayerTakeDead(uint32_t uniqueNetID, float timeLeft) { UIHelper::PlayerTakeDead(uniqueNetID, timeLeft); }
// Three of these arguments are uint32_t ids: the player hit, the skill and the causer. The
// compiler can't catch a mix-up between them, so keep the order when editing. The transform is
// passed on as a raw pointer with no null test and no change of ownership.
void UINotices::PlayerTakeDamage(uint32_t uniqueNetID, int32_t damage, uint32_t skillID, bool critical, Platform::Transform* tf, uint32_t damageCauserID, bool damageCauserLocalPlayer, float curTime) { UIHelper::PlayerTakeDamage(uniqueNetID, damage, skillID, critical, tf, damageCauserID, damageCauserLocalPlayer, curTime); }
void UINotices::PlayerAttributeSync(uint32_t uniqueNetID, int32_t type, float value) { UIHelper::PlayerAttributeSync(uniqueNetID, type, value); }
void UINotices::PlayerAttributeSyncWithHP(uint32_t uniqueNetID, float hp, float maxhp) { UIHelper::PlayerAttributeSyncWithHP(uniqueNetID, hp, maxhp); }
// Integers and floats alternate here, and C++ converts between them silently. Swapping fSkillNum
// and fEnergy would compile, and an energy of 2.5 would then arrive as 2.
void UINotices::PlayerAttributeSyncWithLitteEnergy(uint32_t uniqueNetID, int32_t fSkillNum, float fEnergy, int32_t fSkillNumMax, float fSkillSpeed) { UIHelper::PlayerAttributeSyncWithLitteEnergy(uniqueNetID, fSkillNum, fEnergy, fSkillNumMax, fSkillSpeed); }
void UINotices::PlayerAttributeSyncWithLitteEnergySpeed(uint32_t uniqueNetID, float fSkillSpeed) { UIHelper::PlayerAttributeSyncWithLitteEnergySpeed(uniqueNetID, fSkillSpeed); }
// Here the maximum and the speed are integers despite their f prefix, whereas the speed in the
// LitteEnergy notices is a float.
void UINotices::PlayerAttributeSyncWithBigAngry(uint32_t uniqueNetID, float fAngry, int32_t fAngryMax, int32_t fAngrySpeed) { UIHelper::PlayerAttributeSyncWithBigAngry(uniqueNetID, fAngry, fAngryMax, fAngrySpeed); }
void UINotices::PlayerAttributeSyncWithProtect(uint32_t uniqueNetID, float fProtectValueCur, float fProtectValueMax) { UIHelper::PlayerAttributeSyncWithProtect(uniqueNetID, fProtectValueCur, fProtectValueMax); }
void UINotices::SyncSkillCD(uint32_t skillid, float skillcd) { UIHelper::SyncSkillCD(skillid, skillcd); }
void UINotices::PlayerDebug() { UIHelper::PlayerDebug(); }
void UINotices::SyncSkillInfo(int32_t skill1, int32_t skill2, int32_t skill3) { UIHelper::SyncSkillInfo(skill1, skill2, skill3); }
void UINotices::SyncSkillCastTime(int32_t nTipSkill, float fTimeLeft) { UIHelper::SyncSkillCastTime(nTipSkill, fTimeLeft); }
void UINotices::SyncSkillCastTimeCancel(int32_t nTipSkill) { UIHelper::SyncSkillCastTimeCancel(nTipSkill); }
// The killer's id comes before the victim's, and both have the same type.
void UINotices::SyncKillEvent(uint32_t IdKiller, uint32_t IdBeKiller, int32_t localCamp, int32_t specialType, uint32_t nValue) { UIHelper::SyncKillEvent(IdKiller, IdBeKiller, localCamp, specialType, nValue); }
void UINotices::SyncHeroKillEvent(uint32_t nValue) { UIHelper::SyncHeroKillEvent(nValue); }
void UINotices::CastSkillFail(uint32_t uniqueNetID, uint32_t skillIndex) { UIHelper::CastSkillFail(uniqueNetID, skillIndex); }
void UINotices::SyncBattleModData(int32_t param1, int32_t param2, int32_t heroCamp) { UIHelper::SyncBattleModData(param1, param2, heroCamp); }
void UINotices::StartBattleGemWinTimer(uint32_t camp, uint32_t time, int32_t heroCamp) { UIHelper::StartBattleGemWinTimer(camp, time, heroCamp); }
void UINotices::CancelBattleGemWinTimer(uint32_t camp, uint32_t time, int32_t heroCamp) { UIHelper::CancelBattleGemWinTimer(camp, time, heroCamp); }
void UINotices::ShowLogin(bool bAutoLogin, int32_t nTipCode) { UIHelper::ShowLogin(bAutoLogin, nTipCode); }
void UINotices::ShowLobby() { UIHelper::ShowLobby(); }
void UINotices::ServerAction(int32_t actionType, uint32_t uniqueNetID, uint32_t data1, uint32_t data2) { UIHelper::ServerAction(actionType, uniqueNetID, data1, data2); }
void UINotices::NewbieGuideMoveToTargetPosDone() { UIHelper::NewbieGuideMoveToTargetPosDone(); }
void UINotices::VirtualLocalPlayerCastSkillDone(int32_t skillid) { UIHelper::VirtualLocalPlayerCastSkillDone(skillid); }
// From here on the calls go to the UIClient object instead of static UIHelper functions. A
// std::string argument picks the raw overload below by exact match, while a bare string literal
// would be ambiguous, since it converts to either type.
void UINotices::OnLobbyNetMsg(int msgId, const nlohmann::ordered_json& data) { UIClient::Instance().OnLobbyNetMsg(msgId, data); }
void UINotices::OnLobbyNetMsg(int msgId, const std::string& rawData) { UIClient::Instance().OnLobbyNetMsg(msgId, rawData); }
bool UINotices::GetLobbyVersion(int nLobbyVersionLimit) { return UIClient::Instance().GetLobbyVersion(nLobbyVersionLimit); }
// The string is returned by value, so the caller's copy doesn't change when the client's data
// does.
std::string UINotices::GetRoleID() { return UIClient::Instance().GetRoleID(); }
std::string UINotices::GetRoomID() { return UIClient::Instance().GetRoomID(); }
void UINotices::PlayerPosSync(uint32_t id, const Platform::Vector2& pos, int renderType) { UIClient::Instance().PlayerPosSync(id, pos, renderType); }
// The three references are handed straight down and nothing is assigned here. A caller should set
// them beforehand, because they keep their old values wherever the client doesn't write them.
void UINotices::GetRoomerInfo(const std::string& strId, std::string& strName, int& nPetSkin, int& nHeroSkin) { UIClient::Instance().GetRoomerInfo(strId, strName, nPetSkin, nHeroSkin); }
void UINotices::AddPackageIfNot(const std::string& strPackage) { UIClient::Instance().AddPackageIfNot(strPackage); }

}  // namespace Morvane::UI
