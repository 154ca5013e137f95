/*
 * Declares the one interface through which lower layers reach the user interface, a receiver that
 * does nothing, and the access to whichever is installed. A caller asks Notices() for the current
 * receiver and calls it directly, with no null check, because the silent receiver stands in when
 * nothing is installed. Notices send news one way, while a few queries return a value or fill
 * references. Callers must therefore cope with the silent answers: false, empty strings and
 * untouched outputs.
 */
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace Platform {
// Forward declarations are enough here, as the interface only passes a pointer and a reference to
// these types. An implementation that looks inside them has to include their full definitions.
class Transform;
struct Vector2;
}  // namespace Platform

namespace Engine {

// What the game tells the interface, and the few answers it asks of it. The layers below the
// interface call these rather than reaching up into it; the interface implements them (each
// forwards to the UIHelper notice or UIClient call of the same name) and the start-up installs
// it, tests install a recorder. Main thread only.
class INotices {
public:
    // Virtual so that an implementation can be destroyed through this type; InstallNotices itself
    // deletes nothing.
    virtual ~INotices() = default;

    // -- notices (UIHelper's) --
    virtual void ReconnectLobbyFail(std::function<void()> callbackBtn) = 0;
    // The callback comes by value, so an implementation can keep it after the caller has returned;
    // whatever it captures must then live as long. The silent receiver drops it, so callers must
    // not count on it being run.
    virtual void ReconnectBattleFail(std::function<void()> callbackBtn) = 0;
    virtual void ReconnectLobbyTip(bool bReconnect, int32_t nReconnectTimes) = 0;
    virtual void ReconnectBattleTip(bool bReconnect, int32_t nReconnectTimes, int32_t nReconnectMaxTimes) = 0;
    virtual void BeKicked() = 0;
    virtual void ConnectBattleUnstableTip(bool bUnstable) = 0;
    virtual void PMCommand(const std::string& value) = 0;
    virtual void LoginHandShakeComplete() = 0;
    virtual void CommandHiddenUI() = 0;
    virtual void MatchLoadingBegin() = 0;
    virtual void MatchReconnect() = 0;
    virtual void UpdateMatchLoadingProgress(const std::string& step, float value) = 0;
    virtual void MatchUserTokenFail() = 0;
    virtual void MatchStart(int32_t nLeftTime) = 0;
    virtual void BattleResult(bool bWin, uint32_t nInsEndCode) = 0;
    virtual void MatchEnd() = 0;
    virtual void MatchLoaded() = 0;
    virtual void PlayerCreate(uint32_t uniqueNetID, int32_t iscamp, int32_t actorType) = 0;
    virtual void PlayerRemove(uint32_t uniqueNetID) = 0;
    virtual void PlayerTakeAlive(uint32_t uniqueNetID) = 0;
    virtual void PlayerTakeDead(uint32_t uniqueNetID, float timeLeft) = 0;
    // The transform comes as a plain pointer, so unlike the reference in PlayerPosSync its type
    // admits null.
    virtual void PlayerTakeDamage(uint32_t uniqueNetID, int32_t damage, uint32_t skillID, bool critical, Platform::Transform* tf, uint32_t damageCauserID, bool damageCauserLocalPlayer, float curTime) = 0;
    // The general form: one value, with type telling which attribute it is. The forms below carry
    // a fixed group instead, so that hp 300 and maxhp 500, for example, arrive in one call and no
    // receiver sees a new value beside an old limit.
    virtual void PlayerAttributeSync(uint32_t uniqueNetID, int32_t type, float value) = 0;
    virtual void PlayerAttributeSyncWithHP(uint32_t uniqueNetID, float hp, float maxhp) = 0;
    // The maximum count stands after the energy, not beside the current count. Integers and floats
    // convert into each other silently, so swapped arguments would still compile.
    virtual void PlayerAttributeSyncWithLitteEnergy(uint32_t uniqueNetID, int32_t fSkillNum, float fEnergy, int32_t fSkillNumMax, float fSkillSpeed) = 0;
    virtual void PlayerAttributeSyncWithLitteEnergySpeed(uint32_t uniqueNetID, float fSkillSpeed) = 0;
    // fAngryMax and fAngrySpeed are whole numbers in spite of their prefix: a float argument of
    // 2.5 arrives as 2.
    virtual void PlayerAttributeSyncWithBigAngry(uint32_t uniqueNetID, float fAngry, int32_t fAngryMax, int32_t fAngrySpeed) = 0;
    virtual void PlayerAttributeSyncWithProtect(uint32_t uniqueNetID, float fProtectValueCur, float fProtectValueMax) = 0;
    virtual void SyncSkillCD(uint32_t skillid, float skillcd) = 0;
    virtual void PlayerDebug() = 0;
    virtual void SyncSkillInfo(int32_t skill1, int32_t skill2, int32_t skill3) = 0;
    virtual void SyncSkillCastTime(int32_t nTipSkill, float fTimeLeft) = 0;
    virtual void SyncSkillCastTimeCancel(int32_t nTipSkill) = 0;
    virtual void SyncKillEvent(uint32_t IdKiller, uint32_t IdBeKiller, int32_t localCamp, int32_t specialType, uint32_t nValue) = 0;
    virtual void SyncHeroKillEvent(uint32_t nValue) = 0;
    virtual void CastSkillFail(uint32_t uniqueNetID, uint32_t skillIndex) = 0;
    virtual void SyncBattleModData(int32_t param1, int32_t param2, int32_t heroCamp) = 0;
    virtual void StartBattleGemWinTimer(uint32_t camp, uint32_t time, int32_t heroCamp) = 0;
    virtual void CancelBattleGemWinTimer(uint32_t camp, uint32_t time, int32_t heroCamp) = 0;
    // Takes the same pair in the same order as ILauncher::ReStartUp: the automatic login flag,
    // then the tip code.
    virtual void ShowLogin(bool bAutoLogin, int32_t nTipCode) = 0;
    virtual void ShowLobby() = 0;
    virtual void ServerAction(int32_t actionType, uint32_t uniqueNetID, uint32_t data1, uint32_t data2) = 0;
    virtual void NewbieGuideMoveToTargetPosDone() = 0;
    virtual void VirtualLocalPlayerCastSkillDone(int32_t skillid) = 0;

    // -- the facade's calls and queries (UIClient's) --
    virtual void OnLobbyNetMsg(int msgId, const nlohmann::ordered_json& data) = 0;
    // A std::string argument picks this overload as the exact match, though it could also convert
    // to a JSON value. A class that overrides only one of the two hides the other for calls made
    // through its own type; calls through INotices still reach both.
    virtual void OnLobbyNetMsg(int msgId, const std::string& rawData) = 0;
    // Answers yes or no for the given limit rather than returning a version number.
    virtual bool GetLobbyVersion(int nLobbyVersionLimit) = 0;
    virtual std::string GetRoleID() = 0;
    virtual std::string GetRoomID() = 0;
    virtual void PlayerPosSync(uint32_t id, const Platform::Vector2& pos, int renderType) = 0;
    // Answers through its three reference parameters and has no way to report failure, so callers
    // should set them beforehand.
    virtual void GetRoomerInfo(const std::string& strId, std::string& strName, int& nPetSkin, int& nHeroSkin) = 0;
    virtual void AddPackageIfNot(const std::string& strPackage) = 0;
};

// The default: calls do nothing, queries give their defaults. A test recorder derives from it
// and overrides what it notes.
class SilentNotices : public INotices {
public:
    // Every pure virtual call of INotices needs an override here, because Notices.cpp creates an
    // object of this class; a notice added only above would stop the build. The override keyword
    // likewise turns a changed signature into a compile error.
    void ReconnectLobbyFail(std::function<void()>) override {}
    void ReconnectBattleFail(std::function<void()>) override {}
    void ReconnectLobbyTip(bool, int32_t) override {}
    void ReconnectBattleTip(bool, int32_t, int32_t) override {}
    void BeKicked() override {}
    void ConnectBattleUnstableTip(bool) override {}
    void PMCommand(const std::string&) override {}
    void LoginHandShakeComplete() override {}
    void CommandHiddenUI() override {}
    void MatchLoadingBegin() override {}
    void MatchReconnect() override {}
    void UpdateMatchLoadingProgress(const std::string&, float) override {}
    void MatchUserTokenFail() override {}
    void MatchStart(int32_t) override {}
    void BattleResult(bool, uint32_t) override {}
    void MatchEnd() override {}
    void MatchLoaded() override {}
    void PlayerCreate(uint32_t, int32_t, int32_t) override {}
    void PlayerRemove(uint32_t) override {}
    void PlayerTakeAlive(uint32_t) override {}
    void PlayerTakeDead(uint32_t, float) override {}
    void PlayerTakeDamage(uint32_t, int32_t, uint32_t, bool, Platform::Transform*, uint32_t, bool, float) override {}
    void PlayerAttributeSync(uint32_t, int32_t, float) override {}
    void PlayerAttributeSyncWithHP(uint32_t, float, float) override {}
    void PlayerAttributeSyncWithLitteEnergy(uint32_t, int32_t, float, int32_t, float) override {}
    void PlayerAttributeSyncWithLitteEnergySpeed(uint32_t, float) override {}
    void PlayerAttributeSyncWithBigAngry(uint32_t, float, int32_t, int32_t) override {}
    void PlayerAttributeSyncWithProtect(uint32_t, float, float) override {}
    void SyncSkillCD(uint32_t, float) override {}
    void PlayerDebug() override {}
    void SyncSkillInfo(int32_t, int32_t, int32_t) override {}
    void SyncSkillCastTime(int32_t, float) override {}
    void SyncSkillCastTimeCancel(int32_t) override {}
    void SyncKillEvent(uint32_t, uint32_t, int32_t, int32_t, uint32_t) override {}
    void SyncHeroKillEvent(uint32_t) override {}
    void CastSkillFail(uint32_t, uint32_t) override {}
    void SyncBattleModData(int32_t, int32_t, int32_t) override {}
    void StartBattleGemWinTimer(uint32_t, uint32_t, int32_t) override {}
    void CancelBattleGemWinTimer(uint32_t, uint32_t, int32_t) override {}
    void ShowLogin(bool, int32_t) override {}
    void ShowLobby() override {}
    void ServerAction(int32_t, uint32_t, uint32_t, uint32_t) override {}
    void NewbieGuideMoveToTargetPosDone() override {}
    void VirtualLocalPlayerCastSkillDone(int32_t) override {}
    void OnLobbyNetMsg(int, const nlohmann::ordered_json&) override {}
    void OnLobbyNetMsg(int, const std::string&) override {}
    // The same answer for every limit, so a caller cannot tell a real no from nothing being
    // installed.
    bool GetLobbyVersion(int) override { return false; }
    std::string GetRoleID() override { return {}; }
    std::string GetRoomID() override { return {}; }
    void PlayerPosSync(uint32_t, const Platform::Vector2&, int) override {}
    // Writes none of its outputs: a caller that passes a skin number of 7 still has 7 afterwards.
    void GetRoomerInfo(const std::string&, std::string&, int&, int&) override {}
    void AddPackageIfNot(const std::string&) override {}
};

// The installed notices; until something is installed (and after InstallNotices(nullptr)) a
// silent one, whose calls do nothing and whose queries give their defaults.
INotices& Notices();
// Takes effect for later Notices() calls; a reference fetched earlier still names the previous
// receiver. Before destroying an installed receiver, install another or null, or Notices() would
// return a dead object.
void InstallNotices(INotices* pNotices);  // not owned; stays alive while installed

}  // namespace Engine
