/*
 * Declares the one concrete class that lets code knowing only Engine::INotices reach the interface
 * layer. Most of its methods are one-way notices that return nothing; a few at the end are queries
 * whose answers come back as return values or through reference parameters. The class has no data
 * members, so anything remembered between two calls lives behind the functions it forwards to.
 * Instance supplies the shared object and Install registers it.
 */
#pragma once
#include "core/Notices.h"

namespace Morvane::UI {

// The interface's side of the game's notices: each one goes to the UIHelper notice or UIClient
// call of the same name. Main thread only.
class UINotices final : public Engine::INotices {
public:
    // Returns a reference to a static object, so callers never own or free it.
    static UINotices& Instance();
    // Safe to call without calling Instance first, since it does so itself.
    static void Install();  // makes it the game's notices

    // The override keyword on these methods makes the compiler reject a signature that drifts from
    // INotices. A change to a notice therefore has to be made in the base interface, here and in
    // the forwarding body together.
    void ReconnectLobbyFail(std::function<void()> callbackBtn) override;
    void ReconnectBattleFail(std::function<void()> callbackBtn) override;
    void ReconnectLobbyTip(bool bReconnect, int32_t nReconnectTimes) override;
    void ReconnectBattleTip(bool bReconnect, int32_t nReconnectTimes, int32_t nReconnectMaxTimes) override;
    void BeKicked() override;
    void ConnectBattleUnstableTip(bool bUnstable) override;
    void PMCommand(const std::string& value) override;
    void LoginHandShakeComplete() override;
    void CommandHiddenUI() override;
    void MatchLoadingBegin() override;
    void MatchReconnect() override;
    void UpdateMatchLoadingProgress(const std::string& step, float value) override;
    void MatchUserTokenFail() override;
    void MatchStart(int32_t nLeftTime) override;
    void BattleResult(bool bWin, uint32_t nInsEndCode) override;
    void MatchEnd() override;
    void MatchLoaded() override;
    void PlayerCreate(uint32_t uniqueNetID, int32_t iscamp, int32_t actorType) override;
    void PlayerRemove(uint32_t uniqueNetID) override;
    void PlayerTakeAlive(uint32_t uniqueNetID) override;
    void PlayerTakeDead(uint32_t uniqueNetID, float timeLeft) override;
    void PlayerTakeDamage(uint32_t uniqueNetID, int32_t damage, uint32_t skillID, bool critical, Platform::Transform* tf, uint32_t damageCauserID, bool damageCauserLocalPlayer, float curTime) override;
    // The general form: type selects the attribute and value is its new amount. The notices below
    // each send several related values in one call, so the receiver gets them together.
    void PlayerAttributeSync(uint32_t uniqueNetID, int32_t type, float value) override;
    void PlayerAttributeSyncWithHP(uint32_t uniqueNetID, float hp, float maxhp) override;
    void PlayerAttributeSyncWithLitteEnergy(uint32_t uniqueNetID, int32_t fSkillNum, float fEnergy, int32_t fSkillNumMax, float fSkillSpeed) override;
    void PlayerAttributeSyncWithLitteEnergySpeed(uint32_t uniqueNetID, float fSkillSpeed) override;
    void PlayerAttributeSyncWithBigAngry(uint32_t uniqueNetID, float fAngry, int32_t fAngryMax, int32_t fAngrySpeed) override;
    void PlayerAttributeSyncWithProtect(uint32_t uniqueNetID, float fProtectValueCur, float fProtectValueMax) override;
    void SyncSkillCD(uint32_t skillid, float skillcd) override;
    void PlayerDebug() override;
    void SyncSkillInfo(int32_t skill1, int32_t skill2, int32_t skill3) override;
    void SyncSkillCastTime(int32_t nTipSkill, float fTimeLeft) override;
    void SyncSkillCastTimeCancel(int32_t nTipSkill) override;
    void SyncKillEvent(uint32_t IdKiller, uint32_t IdBeKiller, int32_t localCamp, int32_t specialType, uint32_t nValue) override;
    void SyncHeroKillEvent(uint32_t nValue) override;
    void CastSkillFail(uint32_t uniqueNetID, uint32_t skillIndex) override;
    void SyncBattleModData(int32_t param1, int32_t param2, int32_t heroCamp) override;
    void StartBattleGemWinTimer(uint32_t camp, uint32_t time, int32_t heroCamp) override;
    // Takes the same three arguments as the start notice, in the same order.
    void CancelBattleGemWinTimer(uint32_t camp, uint32_t time, int32_t heroCamp) override;
    void ShowLogin(bool bAutoLogin, int32_t nTipCode) override;
    void ShowLobby() override;
    void ServerAction(int32_t actionType, uint32_t uniqueNetID, uint32_t data1, uint32_t data2) override;
    void NewbieGuideMoveToTargetPosDone() override;
    void VirtualLocalPlayerCastSkillDone(int32_t skillid) override;
    // Both overloads are declared here on purpose: if only one were, it would hide the other for
    // calls made through a UINotices object.
    void OnLobbyNetMsg(int msgId, const nlohmann::ordered_json& data) override;
    void OnLobbyNetMsg(int msgId, const std::string& rawData) override;
    // The limit is passed to the client and its verdict returned as it is; no comparison happens
    // in this class.
    bool GetLobbyVersion(int nLobbyVersionLimit) override;
    std::string GetRoleID() override;
    std::string GetRoomID() override;
    void PlayerPosSync(uint32_t id, const Platform::Vector2& pos, int renderType) override;
    // strId is the input, and the other three parameters are outputs.
    void GetRoomerInfo(const std::string& strId, std::string& strName, int& nPetSkin, int& nHeroSkin) override;
    void AddPackageIfNot(const std::string& strPackage) override;
};

}  // namespace Morvane::UI
