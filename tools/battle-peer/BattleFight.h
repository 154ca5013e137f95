#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BattleContent.h"
#include "messages/MsgState.h"

namespace RtsSim { class RtsSimulation; }
namespace TestSupport { class BattlePeer; }

namespace BattlePeerTool {

// The battle as the server plays it, by the content's rows and the peer's own rules (README):
// the roster (the client's player, its teammates and opponents, a monster and a clone of an
// opponent), the spawns, the skills, cooldowns, charges and anger, the answer to every cast
// (phases, damage to those in reach, the skill's states, the move of an area skill), deaths with
// the kill feed, rebirths, the room type's mode data, a participant who leaves midway (once),
// and the end of the battle with the side
// that won. The participants other than the client's player are driven here: each walks to the
// nearest enemy and casts what is ready once in reach.
// Threads: Begin, Pause and the readers on the script's thread; OnCast on the peer's service
// thread (queued); OnReset and OnStep on the authority's thread, which does all the sending.
class BattleFight {
public:
    struct Options {
        uint32_t nRoomType = 100;  // 100 bounty hunter, 101 gem collect, 102 single and 103 double champion
        uint32_t nLocalId = 7;
        int nFightMs = 8000;       // the battle's length: at its end the side ahead wins
        int nRebirthMs = 3000;     // dead time before a rebirth (the two medal modes only)
        int nLocalLife = 0;        // the client's player's life; 0: a player's, as every other
        std::map<uint32_t, int> lives;  // life (and the most it comes back with) by participant id, over the rules'
    };
    // What a participant fights with: its hero, its mount (the pet row gives charges and anger)
    // and the three skills of its slots (hero, little, big).
    struct Kit {
        uint32_t nHero = 0, nPet = 0;
        uint32_t lstSkills[3] = {0, 0, 0};
    };
    static const std::vector<Kit>& Kits();
    // The kit of a player by the room type: ours differs by mode, the others' by their ids, so
    // that every kit is in every battle.
    static size_t KitOf(uint32_t nId, uint32_t nLocalId, uint32_t nRoomType);
    // The skins a player wears, as the lobby peer's room roster names them (tools/lobby-peer):
    // player 9 the hero's skin 3, player 10 the mount's skin 2, the others none.
    struct Skins {
        uint32_t nHero = 0, nPet = 0;
    };
    static Skins SkinsOf(uint32_t nId);

    struct Member {
        uint32_t nId = 0;
        uint32_t nCamp = 0;
        enum Kind { Player, Monster, Clone } eKind = Player;
        uint32_t nParent = 0;       // a clone's original
        size_t nKit = 0;            // index into Kits(); a clone has its original's
    };

    BattleFight(TestSupport::BattlePeer& peer, const BattleContent& content, Options options);
    // False with the reason when the content lacks a row the roster needs.
    bool Check(std::string* pWhy) const;

    // -- the script's thread --
    const std::vector<Member>& Roster() const { return m_roster; }
    uint32_t LocalCamp() const;
    uint32_t GameTimeMs() const { return static_cast<uint32_t>(m_options.nFightMs); }
    void Begin();  // the client is in (again): everything it must know goes out at the next step
    void Pause();  // the client left: the fight waits for it
    bool IsOver() const { return m_bOver.load(); }
    uint32_t WinCamp() const { return m_nWinCamp.load(); }
    int ClientCasts() const { return m_nClientCasts.load(); }
    int CastRequests() const { return m_nCastRequests.load(); }  // the client's 10021 heard, ready or not
    int LocalRebirths() const { return m_nLocalRebirths.load(); }  // rebirths of the client's player
    uint32_t PlayedMs() const { return m_nPlayedMs.load(); }
    uint32_t LeftId() const { return m_nLeftId.load(); }            // the participant who left the battle; 0 none yet
    int GemStarts() const { return m_nGemStarts.load(); }           // win countdowns started (10154) and cancelled
    int GemCancels() const { return m_nGemCancels.load(); }
    // One line of what happened: "all casts C hits H kills K deaths D rebirths R deaths-by-camp
    // 1:n,2:m rebirths-by-camp 1:n,2:m" (a "-" for none).
    std::string Describe() const;
    // What the effects on the client follow: "states-sent ID:n,... client-cast-points SKILL:n,..."
    // (the skills' states sent with their hits, the cast points of the client's own casts).
    std::string DescribeEffects() const;

    // -- the peer's service thread --
    void OnCast(uint32_t nCaster, uint32_t nSkill, float fx, float fy);

    // -- the authority's thread --
    void OnReset(RtsSim::RtsSimulation& sim);  // a fresh simulation: every participant where it stands
    void OnStep(RtsSim::RtsSimulation& sim, float fDtMs);

private:
    struct Fighter {
        Member member;
        float x = 0, y = 0;            // server axes, from the simulation
        float homeX = 0, homeY = 0;    // spawn and rebirth point
        int nLife = 0, nMaxLife = 0;
        bool bDead = false;
        float fRebirthIn = 0;          // ms; counts down while dead
        float fHeroCd = 0;             // ms until the hero skill is ready
        int nCharges = 0;              // little-skill charges
        float fChargeFill = 0;         // percent of the next charge
        int nAnger = 0;
        float fThinkIn = 0;            // ms until an AI participant decides again
        float fCastGap = 0;            // ms until it may cast again
        uint32_t nDeathState = 0;      // instance id of its death state while dead
    };
    struct CastRequest { uint32_t nCaster; uint32_t nSkill; float fx, fy; };

    Fighter* Find(uint32_t nId);
    bool IsEnemy(const Fighter& a, const Fighter& b) const { return a.member.nCamp != b.member.nCamp; }
    bool Fights(const Fighter& f) const { return f.member.eKind != Member::Monster; }
    bool CanRebirth() const { return m_options.nRoomType == 100 || m_options.nRoomType == 101; }
    const Kit& KitOfFighter(const Fighter& f) const { return Kits()[f.member.nKit]; }
    const BattleContent::Pet* PetOf(const Fighter& f) const { return m_content.FindPet(KitOfFighter(f).nPet); }
    int SlotOf(const Fighter& f, uint32_t nSkill) const;
    bool Ready(const Fighter& f, int nSlot) const;
    Fighter* Nearest(const Fighter& f, float* pDist);
    void Cast(RtsSim::RtsSimulation& sim, Fighter& caster, uint32_t nSkill, float fx, float fy);
    void Die(RtsSim::RtsSimulation& sim, Fighter& victim, const Fighter& killer);
    void Rebirth(RtsSim::RtsSimulation& sim, Fighter& f);
    void Think(RtsSim::RtsSimulation& sim, Fighter& f);
    void ChangeMap(RtsSim::RtsSimulation& sim);  // opens one wall and shrinks the safe area, once each
    void Leave(RtsSim::RtsSimulation& sim);      // one participant leaves the battle, once
    void SendAll();
    void SendSpawn(const Fighter& f);
    void SendAttributes(const Fighter& f, bool bLife);  // with the life only when nothing is in flight: spawns, rebirths
    void SendCooldowns(const Fighter& f);
    void SendStates(uint32_t nPlayerId, std::vector<GameMsg::MsgState::State> lstStates);  // one 10009 for a participant
    void SendModeData();
    void FollowGemLead();                 // starts or cancels the win countdown by the gems as they stand
    void UpdateGemTimer(float fDtMs);     // and runs it down
    void CheckEnd();
    void End(uint32_t nWinCamp);
    uint32_t LeadingCamp() const;

    TestSupport::BattlePeer& m_peer;
    const BattleContent& m_content;
    Options m_options;
    std::vector<Member> m_roster;

    // -- authority thread --
    std::vector<Fighter> m_fighters;
    uint32_t m_nFrame = 0;
    float m_fPlayedMs = 0;
    uint32_t m_nNextStateId = 1;
    bool m_bFirstBlood = false;
    std::map<uint32_t, int> m_kills;  // camp -> kills (medals, gems)
    std::map<uint32_t, int> m_deathsByCamp, m_rebirthsByCamp;
    uint32_t m_nGemCamp = 0;          // the camp whose win countdown runs; 0 none
    float m_fGemLeftMs = 0;
    bool m_bGemJustStarted = false;   // started during this step: runs down from the next
    int m_nHits = 0, m_nCasts = 0, m_nKills = 0, m_nDeaths = 0, m_nRebirths = 0;
    std::map<uint32_t, int> m_statesSent;        // state id -> adds sent with hits (not deaths)
    std::map<uint32_t, int> m_clientCastPoints;  // skill id -> cast points of the client's casts
    bool m_bWallOpened = false, m_bSafeAreaSet = false;  // each happens once a battle, reconnects included

    std::mutex m_mutex;                  // guards the two below
    std::vector<CastRequest> m_casts;    // from the service thread
    bool m_bSendAll = false;             // Begin asked for the full picture
    std::atomic<bool> m_bLive{false};
    std::atomic<bool> m_bOver{false};
    std::atomic<uint32_t> m_nWinCamp{0};
    std::atomic<int> m_nClientCasts{0};
    std::atomic<int> m_nCastRequests{0};
    std::atomic<int> m_nLocalRebirths{0};
    std::atomic<uint32_t> m_nPlayedMs{0};
    std::atomic<uint32_t> m_nLeftId{0};
    std::atomic<int> m_nGemStarts{0};
    std::atomic<int> m_nGemCancels{0};
    mutable std::mutex m_statsMutex;
    std::string m_strStats;
    std::string m_strEffects;
};

}  // namespace BattlePeerTool
