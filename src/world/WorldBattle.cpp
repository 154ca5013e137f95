// The battle-facing half of World: participants, camps and view, proximity queries, the local
// player's input and the log viewer's debug commands.
#include "world/World.h"

#include "world/BattleSummary.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "actors/GameAI.h"
#include "actors/GameAIState.h"
#include "actors/Pawn.h"
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/PlayerPawn.h"
#include "actors/Vehicle.h"
#include "config/ConfigActorFacade.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigSkills.h"
#include "config/ConfigUtils.h"
#include "util/ConstDefine.h"
#include "util/EngineLogger.h"
#include "messages/MsgAction.h"
#include "messages/MsgSkillActive.h"
#include "messages/MsgTalk.h"
#include "net/BaseCons.h"
#include "platform/engine/Debug.h"
#include "net/BattleConnection.h"
#include "net/NetSystem.h"
#include "core/Notices.h"
#include "util/Converter.h"
#include "util/Utils.h"
#include "world/BattleGameMode.h"
#include "world/GamePlayerState.h"
#include "world/Terrain.h"
#include "world/RTSModule.h"
#include "world/VirtualServer.h"

namespace Engine {

namespace {

// Every occurrence of strWhat taken out, as the command texts were always read.
std::string RemoveAll(std::string strText, std::string_view strWhat) {
    // The search resumes at the cut itself, since the text behind it has moved up to that place.
    // strWhat must not be empty: an empty text is found at every position and the loop would not
    // end.
    for (size_t nAt = strText.find(strWhat); nAt != std::string::npos; nAt = strText.find(strWhat, nAt))
        strText.erase(nAt, strWhat.size());
    return strText;
}

// A command's number; 0 when the text is not one.
template <class T>
T ParseOr0(std::string_view strText) {
    T value{};
    // A failed parse answers with a fresh T{}, so whatever it may have left in value does not get
    // out.
    return Util::Utils::TryParseNumber(strText, value) ? value : T{};
}

// Separators are dropped and empty pieces kept, so the result has one piece more than there are
// separators: "3,4" gives "3" and "4", "3," gives "3" and "", and an empty text gives one empty
// piece.
std::vector<std::string> SplitAt(const std::string& strText, char ch) {
    std::vector<std::string> lst;
    size_t nStart = 0;
    for (size_t nAt = strText.find(ch); nAt != std::string::npos; nAt = strText.find(ch, nStart)) {
        lst.push_back(strText.substr(nStart, nAt - nStart));
        nStart = nAt + 1;
    }
    lst.push_back(strText.substr(nStart));
    return lst;
}

// An attribute as the unsigned value a creation takes: a negative or not-a-number health is 0,
// not the huge number a plain cast would make of it.
uint32_t AttributeAsCount(float fValue) {
    // Written as a negated test because any comparison with NaN is false: NaN fails "> 0" and
    // lands here along with zero and the negatives.
    if (!(fValue > 0)) return 0;
    // As a float this limit rounds up to 4294967296, so whatever passes below it fits 32 bits.
    // Casting a larger float would be undefined.
    if (fValue >= 4294967295.0f) return 4294967295u;
    return static_cast<uint32_t>(fValue);
}

bool IsAlive(const PlayerController* pController) { return !pController->PawnDead(); }

// Of the controllers that pass, the nearest to pos (strictly nearer wins, so the first listed
// wins a tie); with no position, the first that passes.
template <class Pass>
PlayerController* Nearest(const std::vector<PlayerController*>* pList, const Platform::Vector3* pPos, float fDisMax, Pass&& pass) {
    if (pList == nullptr) return nullptr;
    PlayerController* pBest = nullptr;
    float fBest = 0;
    for (PlayerController* pController : *pList) {
        if (!pass(pController)) continue;
        // The filter has already run at this point, so even without a position the answer is one
        // that passes, in list order.
        if (pPos == nullptr) return pController;
        const float fDis = Platform::Vector3::Distance(pController->Position(), *pPos);
        // The limit is inclusive: with fDisMax 5, a controller at exactly 5 still counts. INFINITY
        // lets every finite distance through.
        if (fDis > fDisMax) continue;
        if (pBest == nullptr || fDis < fBest) {
            pBest = pController;
            fBest = fDis;
        }
    }
    return pBest;
}

}  // namespace

NetDriver::BattleConnection* World::GetBattleConnection() const {
    return m_pNetSystem ? m_pNetSystem->GetBattleConnection() : nullptr;
}

// -- participants --

PlayerState* World::GetPlayerStateByID(uint32_t id) const {
    Player* pPlayer = GetActorChannel<Player>(id);
    return pPlayer ? pPlayer->GetPlayerState() : nullptr;
}

// What a battle's roster and its first minutes make: the players, and the monsters, summons and
// turrets that come and go, with a margin. A larger battle makes the rest as before.
void World::KeepBattleParticipantRoom() {
    // These figures size two things: the state pools, filled even without a connection, and the
    // connection's channels. The entry table serves both kinds, hence the sum, 12 + 24 = 36.
    constexpr size_t kPlayers = 12;
    constexpr size_t kMonsters = 24;
    KeepSpareStates<GamePlayerState>(kPlayers);
    KeepSpareStates<GameAIState>(kMonsters);
    if (NetDriver::BattleConnection* pConn = GetBattleConnection()) {
        pConn->KeepChannelRoom<Player>(kPlayers);
        pConn->KeepChannelRoom<GameAI>(kMonsters);
        pConn->KeepChannelEntries(kPlayers + kMonsters);
    }
}

bool World::RemoveActorChannel(uint32_t uniqueID) {
    NetDriver::BattleConnection* pConn = GetBattleConnection();
    return pConn != nullptr && pConn->RemoveActorChannel(uniqueID);
}

// Builds a participant from the inside out: channel, state, attributes, hero, mount, and last the
// hero's pawn on that mount. The return value is the mount, or null when there is no connection or
// when the channel, state or mount could not be made.
Vehicle* World::CreatePlayer(uint32_t Iduser, uint32_t UsCamp, const std::string& Name, const Platform::Vector3& inPos,
                             const Platform::Quaternion& inRot, uint32_t Petid, uint32_t PetSkin, uint32_t Heroid, uint32_t HeroSkin,
                             uint32_t Life, uint32_t MaxLife, uint32_t BattleModeNum) {
    NetDriver::BattleConnection* pConn = GetBattleConnection();
    if (pConn == nullptr) return nullptr;
    Player* pPlayer = pConn->CreateActorChannel<Player>(Iduser);
    if (pPlayer == nullptr) return nullptr;
    // The integer division drops the last two digits of the id: 10203 gives 102. The hero's id is
    // treated the same way below.
    GamePlayerState* pState = pPlayer->Init<GamePlayerState>(Petid, Petid / 100, PetSkin, UsCamp, Name);
    if (pState == nullptr) return nullptr;
    // Attributes are floats, so whole numbers are exact only up to 16777216; above that,
    // neighbouring values merge.
    pState->SetAttribute(PlayerState::kAttrHealth, static_cast<float>(Life));
    pState->SetAttribute(PlayerState::kAttrMaxHealth, static_cast<float>(MaxLife));
    pState->SetAttribute(GamePlayerState::kAttrBattleMode, static_cast<float>(BattleModeNum));
    pState->InitHero(Heroid, Heroid / 100, HeroSkin);
    Vehicle* pMount = pPlayer->InitPawn<Vehicle>(inPos, inRot);
    // The hero's pawn is handed the mount, so it is made only once the mount exists.
    if (pMount != nullptr) pPlayer->InitHeroPawn(inPos, inRot, pMount);
    return pMount;
}

// Works like CreatePlayer, but returns nothing: without a connection, channel or state it simply
// stops. TickPM also uses it to place its clones.
void World::CreateMonster(uint32_t Idmonster, uint32_t Camp, const Platform::Vector3& inPos, const Platform::Quaternion& inRot,
                          uint32_t Monstertype, uint32_t Idparent, uint32_t Sumskill, uint32_t Life, uint32_t MaxLife,
                          uint32_t CanBeAttack) {
    NetDriver::BattleConnection* pConn = GetBattleConnection();
    if (pConn == nullptr) return;
    GameAI* pAI = pConn->CreateActorChannel<GameAI>(Idmonster);
    if (pAI == nullptr) return;
    uint32_t nType = Monstertype;
    // In a battle mode, a monster outside the hero's camp takes the EnemyId of its facade row as
    // its type; without a row it keeps the type given. Camp is widened to a signed 64-bit value so
    // that a negative heroCamp cannot equal a large unsigned camp.
    if (BattleGameMode* pMode = GetBattleGameMode(); pMode != nullptr && static_cast<int64_t>(Camp) != pMode->heroCamp) {
        auto pFacades = ConfigDataGroup<Config::ConfigActorFacadeUnit>::Instance();
        if (auto pRow = pFacades ? pFacades->Get(static_cast<int>(Monstertype)) : nullptr) nType = static_cast<uint32_t>(pRow->EnemyId);
    }
    uint32_t nSkin = 0;
    // Only a summon, with both a parent and a summoning skill, inherits a skin: the parent's
    // HeroSkin for a hero skill, otherwise its Skin. A parent that is not found fails the cast and
    // leaves the skin at 0.
    if (Idparent != 0 && Sumskill != 0) {
        if (auto* pParent = dynamic_cast<GamePlayerState*>(GetPlayerStateByID(Idparent)))
            nSkin = ConfigUtils::IsHeroSkill(Sumskill) ? pParent->HeroSkin : pParent->Skin();
    }
    GameAIState* pState = pAI->Init<GameAIState>(nType, nType, nSkin, Camp, "");
    if (pState == nullptr) return;
    pState->SetAttribute(PlayerState::kAttrHealth, static_cast<float>(Life));
    pState->SetAttribute(PlayerState::kAttrMaxHealth, static_cast<float>(MaxLife));
    pState->parentId = Idparent;
    pState->canBeAttack = CanBeAttack;
    // The pawn comes last, so that health, parent and the attack flag are already in the state
    // when it is made.
    pAI->InitPawn<PlayerPawn>(inPos, inRot);
}

int World::GetHeroCamp() const {
    BattleGameMode* pMode = GetBattleGameMode();
    // Outside a battle mode the answer is 0, which callers cannot tell from a heroCamp of 0.
    return pMode ? pMode->heroCamp : 0;
}

int World::GetBattleRoomType() const {
    BattleGameMode* pMode = GetBattleGameMode();
    return pMode ? pMode->GetRoomType() : static_cast<int>(RoomType::NONE);
}

// -- camps and view --

bool World::IsActorEyesNeedRot(uint32_t nCamp) const {
    const int nRoom = GetBattleRoomType();
    // The champion rooms keep one view for all camps; in other rooms, camp 1 alone sees the map
    // turned round. Camera and joystick both ask here, so the two stay in step.
    if (nRoom == static_cast<int>(RoomType::SINGLE_CHAMPION) || nRoom == static_cast<int>(RoomType::DOUBLE_CHAMPION)) return false;
    return nCamp == 1;
}

void World::GetActorEyesViewPoint(const PlayerController* owner, Platform::Vector3& outPos, Platform::Quaternion& outRot) const {
    if (owner == nullptr) {
        outPos = Platform::Vector3::zero;
        outRot = Platform::Quaternion::identity;
        return;
    }
    Pawn* pPawn = owner->GetPawn();
    if (pPawn == nullptr) {
        // The qualified name calls Actor's own version, whatever PlayerController may override. It
        // serves a controller that has no pawn to look at.
        owner->Actor::GetActorEyesViewPoint(outPos, outRot);
        return;
    }
    GetActorEyesViewPoint(pPawn->Position(), owner->GetCamp(), outPos, outRot);
}

void World::GetActorEyesViewPoint(const Platform::Vector3& targetPos, uint32_t targetCamp, Platform::Vector3& outPos,
                                  Platform::Quaternion& outRot) const {
    // The rotation must be set first, as the position is derived from it: the eye sits CamDist
    // behind the target along the view direction. With a distance of 10 and a forward of (0, -0.6,
    // 0.8), it stands at the target plus (0, 6, -8).
    outRot = IsActorEyesNeedRot(targetCamp) ? ConstDefine::rotCampB : ConstDefine::rotCampA;
    outPos = targetPos - (outRot * Platform::Vector3::forward) * ConstDefine::CamDist;
}

// -- proximity --

bool World::IsClosedToTeamatePlayer(const Platform::Vector3& pos, float dis) const {
    if (!m_pPlayerControllerList) return false;
    for (const PlayerController* pController : *m_pPlayerControllerList) {
        const PlayerCamp eCamp = pController->GetPlayerCamp();
        // The local player counts as its own team here, so a position near the player itself also
        // answers true. Unlike the queries below, this one does not ask whether the player is
        // alive.
        if (eCamp != PlayerCamp::me && eCamp != PlayerCamp::teamate) continue;
        if (Platform::Vector3::Distance(pController->Position(), pos) <= dis) return true;
    }
    return false;
}

PlayerController* World::GetClosedToTargetAlivePlayer(const Actor* curActor) const {
    const Platform::Vector3 pos = curActor ? curActor->Position() : Platform::Vector3::zero;
    // Without an actor the zero position is not used: a null pointer goes in its place, and
    // Nearest returns the first living controller. Camps are not looked at.
    return Nearest(m_pPlayerControllerList.get(), curActor ? &pos : nullptr, INFINITY, IsAlive);
}

PlayerController* World::GetClosedToTeamateAlivePlayer(const Actor* curActor) const {
    const Platform::Vector3 pos = curActor ? curActor->Position() : Platform::Vector3::zero;
    // The local player has the camp value "me", not "teamate", so it is not returned here.
    return Nearest(m_pPlayerControllerList.get(), curActor ? &pos : nullptr, INFINITY, [](const PlayerController* p) {
        return p->GetPlayerCamp() == PlayerCamp::teamate && IsAlive(p);
    });
}

PlayerController* World::GetClosedToEnemyAlivePlayer(const Platform::Vector3& pos, float fDisMax) const {
    return Nearest(m_pPlayerControllerList.get(), &pos, fDisMax, [](const PlayerController* p) {
        return p->GetPlayerCamp() == PlayerCamp::enemy && IsAlive(p);
    });
}

// -- local player actions --

void World::LocalPlayerJoystickMove(float x, float y) {
    PlayerController* pLocal = GetLocalPlayerController();
    Player* pPlayer = pLocal ? pLocal->GetPlayer() : nullptr;
    if (pPlayer == nullptr) return;
    // Outside server mode the raw stick values go to the virtual server; the dead zone and angle
    // below apply to server mode alone.
    if (m_context.netMode != NetMode::NM_SERVER) {
        VirtualServer::Instance().LocalPlayerJoystickMove(x, y);
        return;
    }
    // A square dead zone: a small push along one axis alone still moves.
    bool bGo = true;
    float fAngle = 0;
    if (x > -0.05f && x < 0.05f && y > -0.05f && y < 0.05f) {
        bGo = false;
    } else {
        // The angle is in radians, with y negated: (1, 0) gives 0, and (0, 1) gives -1.57, which
        // the wrap below turns into 4.71.
        fAngle = std::atan2(-y, x);
    }
    const PlayerState* pState = pPlayer->GetPlayerState();
    // A turned camera needs the stick turned by half a circle too, or pushes would run against the
    // screen. The (0, 1) push then gives 1.57. A missing state counts as camp 0, which is not
    // turned.
    if (IsActorEyesNeedRot(pState ? pState->Camp() : 0)) fAngle += 3.1415927f;
    // One wrap is enough: atan2 stays within plus or minus pi, so adding the half turn gives 0 to
    // 2 pi and nothing exceeds a full circle.
    if (fAngle < 0) fAngle += 6.2831855f;
    // Called inside the dead zone as well, with bGo false, so letting go of the stick is reported
    // and not just skipped.
    if (RTS::RTSModule* pRTS = RTS::RTSModule::Instance()) pRTS->GoForward(pPlayer->UniqueNetID(), fAngle, bGo);
}

void World::LocalPlayerCastSkill(const Config::ConfigSkillsUnit* config, uint32_t targetID, const Platform::Vector3& skillVec) {
    if (config == nullptr) return;
    PlayerController* pLocal = GetLocalPlayerController();
    Player* pPlayer = pLocal ? pLocal->GetPlayer() : nullptr;
    if (pPlayer == nullptr) return;
    if (m_context.netMode != NetMode::NM_SERVER) {
        // On this path no connection is involved that could refuse the cast, so it is counted
        // right away; the server path below counts after sending.
        BattleSummary::Instance().OnLocalCast(static_cast<uint32_t>(config->Id));
        VirtualServer::Instance().LocalPlayerCastSkill(config, targetID, skillVec);
        return;
    }
    NetDriver::BattleConnection* pConn = GetBattleConnection();
    if (pConn == nullptr) return;
    GameMsg::MsgSkillActive msg;
    msg.IdUser = pPlayer->UniqueNetID();
    msg.IdTarget = targetID;
    msg.Idskill = static_cast<uint32_t>(config->Id);
    // The direction is converted to the server's form before it is split into the message's
    // fields; skillVec itself is in the client's.
    const Platform::Vector3 dir = Util::Converter::Vector3ToServer(skillVec);
    msg.Dx = dir.x;
    msg.Dy = dir.y;
    msg.Dz = dir.z;
    msg.Action = GameMsg::MsgSkillActive::ACTION_SKILL;
    // Counted only once the link has taken it: a cast pressed while the link is down (a
    // reconnect) never reaches the server, and the summary must not claim it.
    if (pConn->SendMessage(10021, msg)) BattleSummary::Instance().OnLocalCast(static_cast<uint32_t>(config->Id));
}

void World::SendBattleAction(int action, uint32_t IdUser, uint32_t DwData, uint32_t DwData2) {
    NetDriver::BattleConnection* pConn = GetBattleConnection();
    if (pConn == nullptr) return;
    GameMsg::MsgAction msg;
    // The number is cast to the enum unchecked, so callers must pass a valid ActionType value. The
    // send result is not handed back either.
    msg.Action = static_cast<GameMsg::MsgAction::ActionType>(action);
    msg.IdUser = IdUser;
    msg.DwData = DwData;
    msg.DwData2 = DwData2;
    pConn->SendMessage(1010, msg);
}

// -- debug commands --

void World::LogViewerCommand(const std::string& pmCommond) {
    if (m_context.worldType != WorldType::Battle) {
        Engine::Notices().PMCommand(pmCommond);
        return;
    }
    NetDriver::BattleConnection* pConn = GetBattleConnection();
    const std::string_view strCmd(pmCommond);
    // The longer word must be tested first: "tracePath 5" also starts with "trace" and would
    // otherwise end up in the branch below.
    if (strCmd.starts_with("tracePath")) {
        const std::vector<uint32_t> lstOld = std::move(lstPMTracePathMonsterID);
        // A moved-from vector has no guaranteed content, so it is cleared explicitly. The ids to
        // remove are walked in the local copy, apart from the member that TickPM fills.
        lstPMTracePathMonsterID.clear();
        for (uint32_t nId : lstOld) RemoveActorChannel(nId);
        // "tracePath 12" gives 12 and starts the tracing; "tracePath 0", or the word without a
        // number, gives 0 and stops it. The clones of the previous trace are gone by then in both
        // cases.
        pmTracePathMonsterType = ParseOr0<int>(RemoveAll(pmCommond, "tracePath "));
        if (pmTracePathMonsterType != 0) {
            timerpmTracePath.Startup(0.05f);
        } else {
            timerpmTracePath.Clear();
        }
    } else if (strCmd.starts_with("trace")) {
        int64_t n = ParseOr0<int>(RemoveAll(pmCommond, "trace "));
        // Any negative number stands for the local player. The 64-bit n holds every unsigned id
        // without a change of sign.
        if (n < 0 && pConn != nullptr) n = pConn->GetLocalPlayerID();
        // Zero or an unreadable number leaves the present tracing as it is. To switch it off, give
        // an id that no player channel has: every player then gets false.
        if (pConn == nullptr || n == 0) return;
        // Every player channel is told, so that tracing one participant stops tracing the one before.
        for (uint32_t nId : pConn->GetActorChannelKeys()) {
            if (auto* pPlayer = dynamic_cast<Player*>(pConn->GetActorChannel(nId))) pPlayer->SetTraceLog(nId == n);
        }
    } else if (strCmd.starts_with("showcircle")) {
        // The number is in hundredths: "showcircle 250" passes 2.5. Without a number, 0 is passed
        // on.
        const int n = ParseOr0<int>(RemoveAll(pmCommond, "showcircle "));
        PlayerController* pLocal = GetLocalPlayerController();
        if (PlayerPawn* pPawn = pLocal ? pLocal->GetPlayerPawn() : nullptr) pPawn->CreateOrDestroyDebugCircle(n * 0.01f);
    } else if (strCmd.starts_with("debugplayer")) {
        Engine::Notices().PlayerDebug();
    } else if (strCmd.starts_with("smog")) {
        const std::vector<std::string> lstParts = SplitAt(RemoveAll(pmCommond, "smog "), ',');
        // Two numbers are needed and further pieces are ignored: "smog 3,4" calls with (3, 4, 3,
        // 4).
        if (lstParts.size() < 2) return;
        const float a = ParseOr0<float>(lstParts[0]);
        const float b = ParseOr0<float>(lstParts[1]);
        if (m_pTerrain) m_pTerrain->CreateMapEffectWithSmog(a, b, a, b);
    } else {
        // This command acts locally and then carries on as an unknown one does, so outside release
        // builds it is also sent to the server.
        if (strCmd.starts_with("hiddenui")) Engine::Notices().CommandHiddenUI();
        if (pConn == nullptr) return;
#ifdef NDEBUG
        // Operator commands steer the battle server: a player's build never passes one on.
        MLOG_ERROR("[Battle] operator command not sent: release build");
#else
        // A command that cannot fit one packet is refused before it is encoded, so a pasted
        // screenful never grows the shared encode stream; the link stays up.
        if (pmCommond.size() >= static_cast<size_t>(NetDriver::BaseCons::kPayloadSize)) {
            MLOG_ERROR_FMT("[Battle] operator command of {0} bytes is too long to send", pmCommond.size());
            return;
        }
        // The slash put before the words adds one byte, which is why the test above already
        // refuses a command as long as the payload: with a payload of 1000, a command of 1000
        // bytes would become 1001.
        GameMsg::MsgTalk msg;
        msg.Channel = GameMsg::MsgTalk::channelNone;
        msg.Words = "/" + pmCommond;
        // Shorter ones that still miss the payload with their other fields fail in the sender,
        // which logs them.
        pConn->SendMessage(23048, msg);
#endif
    }
}

bool World::IsTraced(uint32_t nId) const {
    // Id 0 means no participant and is never traced, so it is not looked up.
    const Player* pPlayer = nId != 0 ? GetActorChannel<Player>(nId) : nullptr;
    return pPlayer != nullptr && pPlayer->TraceLog();
}

void World::WriteTrace(uint32_t nId, const std::string& strWhat) {
    // Writes without asking IsTraced; that choice lies with the caller.
    Platform::Debug::Log(Util::Format("[Trace] {0} {1}", nId, strWhat));
}

void World::TickPM(float /*fDeltaSeconds*/) {
    // The type is tested first, so the timer is not polled while no trace is running.
    if (pmTracePathMonsterType == 0 || !timerpmTracePath.ToNextTime()) return;
    // Holds by value everything CreateMonster needs, so no pawn pointer has to stay valid while
    // new pawns are spawned.
    struct Clone {
        uint32_t nCamp, nType, nHealth, nMaxHealth, nCanBeAttack;
        Platform::Vector3 pos;
        Platform::Quaternion rot;
    };
    // Read first: each clone spawns a pawn, and the pawn list grows under the walk.
    std::vector<Clone> lstClones;
    for (const Pawn* pPawn : m_lstPawn) {
        const PlayerState* pState = pPawn->Stat();
        // The type is compared in 64 bits, so a negative number from the command matches no
        // unsigned TypeID.
        if (pPawn->Recycled() || pState == nullptr || static_cast<int64_t>(pState->TypeID()) != pmTracePathMonsterType) continue;
        const Controller* pController = pPawn->GetController();
        const Player* pPlayer = pController ? pController->GetPlayer() : nullptr;
        // Ids from pmVirtualPoolMonsterIDBegin upwards belong to the clones themselves. Without
        // this test each round would copy the earlier copies too, and one monster would become 2,
        // 4, then 8.
        if (pPlayer == nullptr || pPlayer->UniqueNetID() >= pmVirtualPoolMonsterIDBegin) continue;
        lstClones.push_back(Clone{pState->Camp(), pState->TypeID(), AttributeAsCount(pState->GetAttribute(PlayerState::kAttrHealth)),
                                  AttributeAsCount(pState->GetAttribute(PlayerState::kAttrMaxHealth)), pState->CanBeAttack() ? 1u : 0u,
                                  pPawn->Position(), pPawn->Rotation()});
    }
    // The counter starts on first use and is not reset by a new tracePath command, so a later
    // trace goes on with new ids.
    if (pmVirtualPoolMonsterID == 0) pmVirtualPoolMonsterID = pmVirtualPoolMonsterIDBegin;
    for (const Clone& c : lstClones) {
        const uint32_t nId = pmVirtualPoolMonsterID++;
        // Parent and skill are 0, so a clone gets skin 0. It is left where the monster stood at
        // this round, and the row of clones shows the path walked.
        CreateMonster(nId, c.nCamp, c.pos, c.rot, c.nType, 0, 0, c.nHealth, c.nMaxHealth, c.nCanBeAttack);
        // Remembered so that the next tracePath command can remove the clone's channel; nothing
        // here removes one earlier.
        lstPMTracePathMonsterID.push_back(nId);
    }
}

}  // namespace Engine
