#include "BattleFight.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <sstream>

#include "messages/MsgAction.h"
#include "messages/MsgBattleGemWinTimer.h"
#include "messages/MsgBattleModDataSync.h"
#include "messages/MsgDamage.h"
#include "messages/MsgHero.h"
#include "messages/MsgKillEvent.h"
#include "messages/MsgMapObjMoveShow.h"
#include "messages/MsgMasterAction.h"
#include "messages/MsgMonster.h"
#include "messages/MsgPlayer.h"
#include "messages/MsgPvpInsEnd.h"
#include "messages/MsgServerDebugInfo.h"
#include "messages/MsgSkillCD.h"
#include "messages/MsgState.h"
#include "messages/MsgUserAttrib.h"
#include "messages/MsgUserSkill.h"
#include "platform/bs/RtsSimulation.h"
#include "BattlePeer.h"

namespace BattlePeerTool {

namespace {

template <class T>
std::vector<uint8_t> Body(const T& msg) { return T::SerializeToBytes(msg); }

// The peer's own balance where the tables say nothing (a hit's damage is the skill row's
// SkillValue): the hero skill's cooldown, and the lives.
constexpr float kHeroCdMs = 1000;
constexpr int kPlayerLife = 1000, kCloneLife = 500, kMonsterLife = 600;
constexpr int kAngerPerDamage = 2;          // anger the caster gains per point of damage it deals
constexpr float kThinkMs = 300;             // how often a driven participant decides
constexpr float kAiCastGapMs = 1200;        // a driven participant's least time between two casts
constexpr float kReachShare = 0.8f;         // a driven participant closes in to this share of its reach
constexpr float kReachMargin = 0.5f;        // world units past a skill's range that still count as in reach
constexpr uint32_t kStateMs = 1500;         // how long a state a skill gives lasts
constexpr int kGemLead = 2;                 // gems a camp needs, and leads by at least one, for its win countdown
constexpr float kGemCountdownMs = 8000;
constexpr float kMoverSpeed = 4.0f;         // world units per second, the shared simulation's
constexpr int kOptypeArea = 3;
// The map changes the fight makes once, through the shared simulation, which sends them on.
constexpr float kOpenWallAtMs = 1000;       // the first breakable wall of the map is opened
constexpr float kShrinkAtMs = 2000;         // the safe area draws in from every edge of the map
constexpr float kShrinkCells = 3;           // by this many cells
constexpr uint8_t kBreakableWall = 0x42;    // 'B' in the map sources (content/maps)
// Once a battle a participant leaves for good: one of the opponents' side, driven here.
constexpr float kLeaveAtMs = 2500;
constexpr uint32_t kLeaverId = 12;

float Dist(float ax, float ay, float bx, float by) { return std::hypot(ax - bx, ay - by); }

}  // namespace

const std::vector<BattleFight::Kit>& BattleFight::Kits() {
    // Between them the kits aim with every indicator the skill table has: sectors (one marking
    // the map elements in its way), the arrow with its line path and mask, the double arrow
    // marking every element in its band, both curves, and the area point with its arc.
    static const std::vector<Kit> kits = {
        {100101, 200101, {81004101, 82003101, 82003301}},  // sector strike, sector strike, area dash
        {100201, 200201, {81002101, 82002101, 82002301}},  // arrow, double arrow, triple curve
        {100101, 200100, {81003101, 82004101, 82004301}},  // double curve, area point, sector
    };
    return kits;
}

size_t BattleFight::KitOf(uint32_t nId, uint32_t nLocalId, uint32_t nRoomType) {
    if (nId == nLocalId) return nRoomType == 101 || nRoomType == 103 ? 2 : 1;
    return nId % Kits().size();
}

BattleFight::Skins BattleFight::SkinsOf(uint32_t nId) {
    if (nId == 9) return {3, 0};
    if (nId == 10) return {0, 2};
    return {};
}

BattleFight::BattleFight(TestSupport::BattlePeer& peer, const BattleContent& content, Options options)
    : m_peer(peer), m_content(content), m_options(options) {
    const uint32_t nRoom = m_options.nRoomType;
    // Camps by room type: two sides of three in the medal modes, everyone alone in the single
    // champion, three teams of two in the double champion. The client's player is always in
    // camp 2, whose view of the map is not turned round.
    const uint32_t L = m_options.nLocalId;
    struct Seat { uint32_t nId; uint32_t nCamp; float x, y; };
    std::vector<Seat> seats;
    if (nRoom == 102) {
        seats = {{L, 2, 6.5f, -3.5f}, {8, 3, 4.5f, -3.5f}, {10, 4, 8.5f, -3.5f}, {9, 1, 6.5f, 3.5f}, {11, 5, 4.5f, 3.5f}, {12, 6, 8.5f, 3.5f}};
    } else if (nRoom == 103) {
        seats = {{L, 2, 6.5f, -3.5f}, {8, 2, 4.5f, -3.5f}, {10, 3, 8.5f, -3.5f}, {9, 1, 6.5f, 3.5f}, {11, 1, 4.5f, 3.5f}, {12, 3, 8.5f, 3.5f}};
    } else {
        seats = {{L, 2, 6.5f, -3.5f}, {8, 2, 4.5f, -3.5f}, {10, 2, 8.5f, -3.5f}, {9, 1, 6.5f, 3.5f}, {11, 1, 4.5f, 3.5f}, {12, 1, 8.5f, 3.5f}};
    }
    auto Add = [&](Member m, float x, float y, int nLife) {
        m.nKit = KitOf(m.eKind == Member::Clone ? m.nParent : m.nId, L, nRoom);
        const BattleContent::Pet* pPet = m_content.FindPet(Kits()[m.nKit].nPet);
        Fighter f;
        f.member = m;
        f.x = f.homeX = x;
        f.y = f.homeY = y;
        f.nLife = f.nMaxLife = nLife;
        f.nCharges = pPet ? pPet->nEnergyNum : 0;
        f.fThinkIn = kThinkMs;
        m_roster.push_back(m);
        m_fighters.push_back(f);
    };
    for (const Seat& s : seats) {
        int nLife = s.nId == L && m_options.nLocalLife > 0 ? m_options.nLocalLife : kPlayerLife;
        if (auto it = m_options.lives.find(s.nId); it != m_options.lives.end() && it->second > 0) nLife = it->second;
        Add(Member{s.nId, s.nCamp, Member::Player, 0}, s.x, s.y, nLife);
    }
    // The monster stands on our side of the field, away from its own camp: a unit for the client's
    // player to take (the driven participants leave it alone). The clone fights for its original's camp.
    auto LifeOf = [&](uint32_t nId, int nDefault) {
        auto it = m_options.lives.find(nId);
        return it != m_options.lives.end() && it->second > 0 ? it->second : nDefault;
    };
    Add(Member{30, 1, Member::Monster, 0}, 10.5f, -5.5f, LifeOf(30, kMonsterLife));
    Add(Member{31, 1, Member::Clone, 9}, 10.5f, 3.5f, LifeOf(31, kCloneLife));
    std::ostringstream s;
    s << "all casts 0 hits 0 kills 0 deaths 0 rebirths 0";
    m_strStats = s.str();
}

bool BattleFight::Check(std::string* pWhy) const {
    auto Fail = [&](const std::string& str) {
        if (pWhy) *pWhy = "the content has no row for " + str;
        return false;
    };
    for (const Member& m : m_roster) {
        const Kit& kit = Kits()[m.nKit];
        if (!m_content.FindPet(kit.nPet)) return Fail("pet " + std::to_string(kit.nPet));
        if (!m_content.HasActor(kit.nPet / 100)) return Fail("actor " + std::to_string(kit.nPet / 100));
        if (!m_content.HasActor(kit.nHero / 100)) return Fail("actor " + std::to_string(kit.nHero / 100));
        for (uint32_t nSkill : kit.lstSkills) {
            const BattleContent::Skill* pSkill = m_content.FindSkill(nSkill);
            if (!pSkill) return Fail("skill " + std::to_string(nSkill));
            // A skill that hits for nothing would make a battle nobody can win by fighting.
            if (pSkill->nDamage <= 0) {
                if (pWhy) *pWhy = "the content's skill " + std::to_string(nSkill) + " has no damage (SkillValue)";
                return false;
            }
        }
    }
    if (!m_content.MonsterType()) return Fail("a monster shown in both camps");
    return true;
}

uint32_t BattleFight::LocalCamp() const {
    for (const Member& m : m_roster) {
        if (m.nId == m_options.nLocalId) return m.nCamp;
    }
    return 0;
}

void BattleFight::Begin() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bSendAll = true;
    m_bLive = true;
}

void BattleFight::Pause() { m_bLive = false; }

std::string BattleFight::Describe() const {
    std::lock_guard<std::mutex> lock(m_statsMutex);
    return m_strStats;
}

std::string BattleFight::DescribeEffects() const {
    std::lock_guard<std::mutex> lock(m_statsMutex);
    return m_strEffects;
}

void BattleFight::OnCast(uint32_t nCaster, uint32_t nSkill, float fx, float fy) {
    if (nCaster != m_options.nLocalId) return;  // only our player casts on this link
    m_nCastRequests.fetch_add(1);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_casts.size() < 64) m_casts.push_back({nCaster, nSkill, fx, fy});
}

BattleFight::Fighter* BattleFight::Find(uint32_t nId) {
    for (Fighter& f : m_fighters) {
        if (f.member.nId == nId) return &f;
    }
    return nullptr;
}

int BattleFight::SlotOf(const Fighter& f, uint32_t nSkill) const {
    const Kit& kit = KitOfFighter(f);
    for (int i = 0; i < 3; ++i) {
        if (kit.lstSkills[i] == nSkill) return i;
    }
    return -1;
}

bool BattleFight::Ready(const Fighter& f, int nSlot) const {
    const BattleContent::Pet* pPet = PetOf(f);
    switch (nSlot) {
        case 0: return f.fHeroCd <= 0;
        case 1: return f.nCharges > 0;
        case 2: return pPet != nullptr && pPet->nAngryNeed > 0 && f.nAnger >= pPet->nAngryNeed;
        default: return false;
    }
}

BattleFight::Fighter* BattleFight::Nearest(const Fighter& f, float* pDist) {
    Fighter* pBest = nullptr;
    float fBest = 1e9f;
    for (Fighter& o : m_fighters) {
        if (o.bDead || !IsEnemy(f, o) || !Fights(o)) continue;
        const float d = Dist(f.x, f.y, o.x, o.y);
        if (d < fBest) {
            fBest = d;
            pBest = &o;
        }
    }
    if (pDist) *pDist = fBest;
    return pBest;
}

void BattleFight::OnReset(RtsSim::RtsSimulation& sim) {
    for (const Fighter& f : m_fighters) sim.Spawn(f.member.nId, f.x, f.y, 0);
    // A client that comes back may have been away when the participant left and still shows it:
    // the fresh simulation places it for a moment and removes it again, which tells the client.
    if (const uint32_t nLeft = m_nLeftId.load(); nLeft != 0) {
        sim.Spawn(nLeft, 0, 0, 0);
        sim.Remove(nLeft);
    }
}

void BattleFight::OnStep(RtsSim::RtsSimulation& sim, float fDtMs) {
    if (!m_bLive || m_bOver) return;
    std::vector<CastRequest> casts;
    bool bSendAll = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        casts.swap(m_casts);
        bSendAll = m_bSendAll;
        m_bSendAll = false;
    }
    m_nFrame = sim.CurrentFrame();
    if (bSendAll) SendAll();
    m_fPlayedMs += fDtMs;
    m_nPlayedMs = static_cast<uint32_t>(m_fPlayedMs);
    ChangeMap(sim);
    Leave(sim);
    for (Fighter& f : m_fighters) {
        const BattleContent::Pet* pPet = PetOf(f);
        if (auto mover = sim.GetMover(f.member.nId)) {
            f.x = mover->pos.x;
            f.y = mover->pos.y;
        }
        if (f.bDead) {
            if (CanRebirth() && f.member.eKind != Member::Clone) {
                f.fRebirthIn -= fDtMs;
                if (f.fRebirthIn <= 0) Rebirth(sim, f);
            }
            continue;
        }
        f.fHeroCd = std::max(0.f, f.fHeroCd - fDtMs);
        f.fCastGap = std::max(0.f, f.fCastGap - fDtMs);
        if (pPet != nullptr && f.nCharges < pPet->nEnergyNum) {
            f.fChargeFill += static_cast<float>(pPet->nEnergySpeed) * fDtMs / 1000.f;
            if (f.fChargeFill >= 100.f) {
                f.fChargeFill -= 100.f;
                ++f.nCharges;
                if (f.nCharges >= pPet->nEnergyNum) f.fChargeFill = 0;
                SendAttributes(f, false);
                SendCooldowns(f);
            }
        }
    }
    for (const CastRequest& c : casts) {
        Fighter* pCaster = Find(c.nCaster);
        if (pCaster == nullptr || pCaster->bDead) continue;
        const int nSlot = SlotOf(*pCaster, c.nSkill);
        if (nSlot < 0 || !Ready(*pCaster, nSlot)) continue;  // the cooldown, the charges and the anger hold
        m_nClientCasts.fetch_add(1);
        Cast(sim, *pCaster, c.nSkill, c.fx, c.fy);
    }
    for (Fighter& f : m_fighters) {
        if (f.member.nId == m_options.nLocalId || !Fights(f) || f.bDead) continue;
        f.fThinkIn -= fDtMs;
        if (f.fThinkIn > 0) continue;
        f.fThinkIn = kThinkMs;
        Think(sim, f);
    }
    if (m_options.nRoomType == 101) UpdateGemTimer(fDtMs);
    CheckEnd();
    // " name id:n,id:n", or " name -" for none.
    auto Counts = [](std::ostream& out, const char* szName, const std::map<uint32_t, int>& counts) {
        out << szName;
        const char* szSep = " ";
        for (const auto& [nId, n] : counts) {
            out << szSep << nId << ":" << n;
            szSep = ",";
        }
        if (counts.empty()) out << " -";
    };
    std::ostringstream s;
    s << "all casts " << m_nCasts << " hits " << m_nHits << " kills " << m_nKills << " deaths " << m_nDeaths << " rebirths " << m_nRebirths;
    Counts(s, " deaths-by-camp", m_deathsByCamp);
    Counts(s, " rebirths-by-camp", m_rebirthsByCamp);
    std::ostringstream e;
    Counts(e, "states-sent", m_statesSent);
    Counts(e, " client-cast-points", m_clientCastPoints);
    std::lock_guard<std::mutex> lock(m_statsMutex);
    m_strStats = s.str();
    m_strEffects = e.str();
}

void BattleFight::ChangeMap(RtsSim::RtsSimulation& sim) {
    const RtsSim::RtsGrid& grid = sim.Grid();
    if (grid.Empty()) return;
    if (!m_bWallOpened && m_fPlayedMs >= kOpenWallAtMs) {
        m_bWallOpened = true;
        bool bDone = false;
        for (int cx = 0; cx < grid.Width() && !bDone; ++cx) {
            for (int cy = 0; cy < grid.Height() && !bDone; ++cy) bDone = grid.Type(cx, cy) == kBreakableWall && sim.RemoveMask(cx, cy);
        }
    }
    if (!m_bSafeAreaSet && m_fPlayedMs >= kShrinkAtMs) {
        m_bSafeAreaSet = true;
        const float fIn = kShrinkCells * grid.TileSize();
        // top is the lower row bound and bottom the upper one, as the client's smog reads them
        sim.SetSafeArea(grid.Left() + fIn, grid.Right() - fIn, grid.Bottom() + fIn, grid.Top() - fIn);
    }
}

void BattleFight::Leave(RtsSim::RtsSimulation& sim) {
    if (m_nLeftId != 0 || m_fPlayedMs < kLeaveAtMs) return;
    auto it = std::find_if(m_fighters.begin(), m_fighters.end(), [](const Fighter& f) { return f.member.nId == kLeaverId; });
    if (it == m_fighters.end()) return;
    const uint32_t nCamp = it->member.nCamp;
    // Out of the fight for good: no rebirth, no target, not counted among those standing. The
    // shared simulation's removal tells the client (10032).
    m_fighters.erase(it);
    sim.Remove(kLeaverId);
    m_nLeftId = kLeaverId;
    std::ostringstream s;
    s << "PARTICIPANT LEFT " << kLeaverId << " camp " << nCamp << " at-ms " << static_cast<int>(m_fPlayedMs) << "\n";
    std::cout << s.str() << std::flush;
    SendModeData();
}

void BattleFight::Think(RtsSim::RtsSimulation& sim, Fighter& f) {
    float fDist = 0;
    Fighter* pTarget = Nearest(f, &fDist);
    if (pTarget == nullptr) return;
    const Kit& kit = KitOfFighter(f);
    const BattleContent::Skill* pHero = m_content.FindSkill(kit.lstSkills[0]);
    const float fReach = pHero ? pHero->fRange : 5.f;
    if (fDist <= fReach && f.fCastGap <= 0) {
        // The big skill first, then the charges, then the hero skill: every kind of skill a kit has is played.
        for (int nSlot : {2, 1, 0}) {
            const BattleContent::Skill* pSkill = m_content.FindSkill(kit.lstSkills[nSlot]);
            if (pSkill == nullptr || !Ready(f, nSlot) || fDist > pSkill->fRange + kReachMargin) continue;
            f.fCastGap = kAiCastGapMs;
            Cast(sim, f, pSkill->nId, pTarget->x, pTarget->y);
            break;
        }
    }
    if (f.bDead) return;
    if (fDist > fReach * kReachShare) {
        sim.MoveTo(f.member.nId, pTarget->x, pTarget->y);
    }
}

void BattleFight::Cast(RtsSim::RtsSimulation& sim, Fighter& caster, uint32_t nSkill, float fx, float fy) {
    const BattleContent::Skill* pSkill = m_content.FindSkill(nSkill);
    const int nSlot = SlotOf(caster, nSkill);
    if (pSkill == nullptr || nSlot < 0) return;
    ++m_nCasts;
    const BattleContent::Pet* pPet = PetOf(caster);
    if (nSlot == 0) caster.fHeroCd = kHeroCdMs;
    if (nSlot == 1) --caster.nCharges;
    if (nSlot == 2) caster.nAnger = 0;
    // Who is hit: the enemies within the skill's range of the caster; an area skill takes its
    // caster to the point (within range) and hits those within its size of it.
    const bool bArea = pSkill->nOptype == kOptypeArea;
    float px = caster.x, py = caster.y;
    if (bArea) {
        const float d = Dist(caster.x, caster.y, fx, fy);
        const float k = d > pSkill->fRange && d > 0 ? pSkill->fRange / d : 1.f;
        px = caster.x + (fx - caster.x) * k;
        py = caster.y + (fy - caster.y) * k;
    }
    std::vector<Fighter*> hit;
    const bool bDriven = caster.member.nId != m_options.nLocalId;
    for (Fighter& o : m_fighters) {
        if (o.bDead || !IsEnemy(caster, o) || (bDriven && !Fights(o))) continue;
        const float d = bArea ? Dist(px, py, o.x, o.y) : Dist(caster.x, caster.y, o.x, o.y);
        if (d <= (bArea ? pSkill->fSize : pSkill->fRange) + kReachMargin) hit.push_back(&o);
    }
    GameMsg::MsgMasterAction action;
    action.FrameNum = m_nFrame;
    action.PlayerID = caster.member.nId;
    action.Skill = nSkill;
    action.Mousrx = bArea ? px : fx;
    action.Mousry = bArea ? py : fy;
    action.Action = 100;  // the cast point
    if (caster.member.nId == m_options.nLocalId) ++m_clientCastPoints[nSkill];
    for (Fighter* p : hit) {
        GameMsg::MsgMasterAction::Target t;
        t.Idtarget = p->member.nId;
        action.TargetInfo.push_back(t);
    }
    m_peer.SendMessage(10012, Body(action));
    if (bArea) {
        GameMsg::MsgMapObjMoveShow move;
        move.ActType = GameMsg::MsgMapObjMoveShow::ACT_MOVE;
        move.FrameNum = m_nFrame;
        move.ObjID = caster.member.nId;
        move.TargetObjID = hit.empty() ? 0 : hit.front()->member.nId;
        move.Time = static_cast<uint32_t>(std::max(100.f, Dist(caster.x, caster.y, px, py) / kMoverSpeed * 1000.f));
        move.PosX = px;
        move.PosY = py;
        m_peer.SendMessage(10155, Body(move));
        sim.MoveTo(caster.member.nId, px, py);
    }
    if (!hit.empty()) {
        GameMsg::MsgDamage damage;
        damage.FrameNum = m_nFrame;
        damage.PlayerID = caster.member.nId;
        damage.Skill = nSkill;
        int nDealt = 0;
        for (Fighter* p : hit) {
            const int nPower = std::min(pSkill->nDamage, p->nLife);
            p->nLife -= nPower;
            nDealt += nPower;
            ++m_nHits;
            GameMsg::MsgDamage::Target t;
            t.Idtarget = p->member.nId;
            t.Power = pSkill->nDamage;
            t.Curlife = static_cast<uint32_t>(p->nLife);
            damage.TargetInfo.push_back(t);
        }
        m_peer.SendMessage(10008, Body(damage));
        if (nSlot != 2 && pPet != nullptr) caster.nAnger = std::min(pPet->nAngryNeed, caster.nAnger + kAngerPerDamage * nDealt);
        if (!pSkill->lstStates.empty()) {
            for (Fighter* p : hit) {
                if (p->nLife <= 0) continue;
                std::vector<GameMsg::MsgState::State> lstStates;
                for (uint32_t nState : pSkill->lstStates) {
                    GameMsg::MsgState::State s;
                    s.Action = GameMsg::MsgState::State::acition_add;
                    s.Idstate = nState;
                    s.Timeleft = kStateMs;
                    s.Idcreator = caster.member.nId;
                    s.X = p->x;
                    s.Y = p->y;
                    s.Id = m_nNextStateId++;
                    lstStates.push_back(s);
                    ++m_statesSent[nState];
                }
                SendStates(p->member.nId, std::move(lstStates));
            }
        }
    }
    GameMsg::MsgMasterAction finish = action;
    finish.Action = 999;
    m_peer.SendMessage(10012, Body(finish));
    SendCooldowns(caster);
    // Not the life: the damage carries it, frame-gated, and an ungated life would overtake the
    // damage before it (the client would then read a hit on an already lowered life).
    SendAttributes(caster, false);
    for (Fighter* p : hit) {
        if (p->nLife <= 0) Die(sim, *p, caster);
    }
}

void BattleFight::Die(RtsSim::RtsSimulation& sim, Fighter& victim, const Fighter& killer) {
    victim.bDead = true;
    victim.nLife = 0;
    victim.fRebirthIn = static_cast<float>(m_options.nRebirthMs);
    ++m_nDeaths;
    ++m_nKills;
    m_deathsByCamp[victim.member.nCamp] += 1;
    m_kills[killer.member.nCamp] += 1;
    sim.MoveTo(victim.member.nId, victim.x, victim.y);  // a dead participant walks no further
    const std::optional<uint32_t> nDeath = m_content.DeathState();
    if (nDeath) {
        GameMsg::MsgState::State s;
        s.Action = GameMsg::MsgState::State::acition_add;
        s.Idstate = *nDeath;
        s.Timeleft = CanRebirth() ? static_cast<uint32_t>(m_options.nRebirthMs) : 0;
        s.Idcreator = killer.member.nId;
        s.X = victim.x;
        s.Y = victim.y;
        s.Id = victim.nDeathState = m_nNextStateId++;
        SendStates(victim.member.nId, {s});
    }
    GameMsg::MsgKillEvent kill;
    kill.EventType = victim.member.eKind == Member::Monster ? GameMsg::MsgKillEvent::eventKillOtherSpecial
                     : !m_bFirstBlood                        ? GameMsg::MsgKillEvent::eventKillHeroSpecial
                                                             : GameMsg::MsgKillEvent::eventBaseKillInfo;
    kill.EventSubType = kill.EventType == GameMsg::MsgKillEvent::eventKillHeroSpecial ? 1 : 0;  // first blood
    if (victim.member.eKind != Member::Monster) m_bFirstBlood = true;
    kill.IdKiller = killer.member.nId;
    kill.IdBeKill = victim.member.nId;
    m_peer.SendMessage(20101, Body(kill));
    if (CanRebirth() && victim.member.eKind != Member::Clone) {
        GameMsg::MsgAction will;
        will.IdUser = victim.member.nId;
        will.Action = GameMsg::MsgAction::actionWillReborn;
        will.PosX = victim.homeX;
        will.PosY = victim.homeY;
        will.DwData = static_cast<uint32_t>(m_options.nRebirthMs);
        m_peer.SendMessage(1010, Body(will));
    }
    SendModeData();
    // The countdown follows every gem as it falls, not the step's sum: a lead taken by one cast
    // and lost to the next within the same step was still a lead.
    if (m_options.nRoomType == 101) FollowGemLead();
}

void BattleFight::Rebirth(RtsSim::RtsSimulation& sim, Fighter& f) {
    f.bDead = false;
    f.nLife = f.nMaxLife;
    f.x = f.homeX;
    f.y = f.homeY;
    f.fHeroCd = 0;
    ++m_nRebirths;
    m_rebirthsByCamp[f.member.nCamp] += 1;
    if (f.member.nId == m_options.nLocalId) m_nLocalRebirths.fetch_add(1);
    sim.Spawn(f.member.nId, f.x, f.y, 0);
    if (f.nDeathState != 0) {
        GameMsg::MsgState::State s;
        s.Action = GameMsg::MsgState::State::acition_del;
        s.Idstate = m_content.DeathState().value_or(0);
        s.Id = f.nDeathState;
        SendStates(f.member.nId, {s});
        f.nDeathState = 0;
    }
    GameMsg::MsgAction reborn;
    reborn.IdUser = f.member.nId;
    reborn.Action = GameMsg::MsgAction::actionReborn;
    reborn.PosX = f.x;
    reborn.PosY = f.y;
    m_peer.SendMessage(1010, Body(reborn));
    SendSpawn(f);
    SendAttributes(f, true);
    SendCooldowns(f);
    SendModeData();
}

void BattleFight::SendStates(uint32_t nPlayerId, std::vector<GameMsg::MsgState::State> lstStates) {
    GameMsg::MsgState state;
    state.FrameNum = m_nFrame;
    state.PlayerID = nPlayerId;
    state.StateContent = std::move(lstStates);
    m_peer.SendMessage(10009, Body(state));
}

void BattleFight::SendSpawn(const Fighter& f) {
    const Member& m = f.member;
    if (m.eKind == Member::Player) {
        GameMsg::MsgPlayer p;
        p.Iduser = m.nId;
        p.IduserPs = "role-" + std::to_string(m.nId);
        p.Life = static_cast<uint32_t>(f.nLife);
        p.MaxLife = static_cast<uint32_t>(f.nMaxLife);
        p.PosX = f.x;
        p.PosY = f.y;
        p.UsCamp = m.nCamp;
        p.Heroid = Kits()[m.nKit].nHero;
        p.Petid = Kits()[m.nKit].nPet;
        p.BattleModeNum = 1;
        if (m.nId == m_options.nLocalId) {
            GameMsg::MsgHero h;
            h.Iduser = p.Iduser;
            h.IduserPs = p.IduserPs;
            h.Life = p.Life;
            h.MaxLife = p.MaxLife;
            h.PosX = p.PosX;
            h.PosY = p.PosY;
            h.UsCamp = p.UsCamp;
            h.Heroid = p.Heroid;
            h.Petid = p.Petid;
            h.BattleModeNum = p.BattleModeNum;
            m_peer.SendMessage(10026, Body(h));
        } else {
            m_peer.SendMessage(10002, Body(p));
        }
        return;
    }
    GameMsg::MsgMonster mon;
    mon.Idmonster = m.nId;
    mon.X = f.x;
    mon.Y = f.y;
    mon.Health = static_cast<uint32_t>(f.nLife);
    mon.Maxhealth = static_cast<uint32_t>(f.nMaxLife);
    mon.Monstertype = m_content.MonsterType().value_or(0);
    mon.Camp = m.nCamp;
    mon.CanBeAttack = 1;
    if (m.eKind == Member::Clone) {
        mon.Idparent = m.nParent;
        mon.Colone = 1;
    }
    m_peer.SendMessage(10001, Body(mon));
}

void BattleFight::SendAttributes(const Fighter& f, bool bLife) {
    GameMsg::MsgUserAttrib attrib;
    attrib.IdUser = f.member.nId;
    auto Add = [&](GameMsg::MsgUserAttrib::USERATTR eKey, int nValue) {
        GameMsg::MsgUserAttrib::Attrib a;
        a.AttributeType = eKey;
        a.AttributeData = static_cast<uint32_t>(std::max(0, nValue));
        attrib.AttribInfo.push_back(a);
    };
    if (bLife) {
        Add(GameMsg::MsgUserAttrib::_USERATTRIB_MAXLIFE, f.nMaxLife);
        Add(GameMsg::MsgUserAttrib::_USERATTRIB_LIFE, f.nLife);
    }
    if (f.member.eKind != Member::Monster) {
        Add(GameMsg::MsgUserAttrib::_USERATTRIB_ANGER, f.nAnger);
        Add(GameMsg::MsgUserAttrib::_USERATTRIB_ENERGY, static_cast<int>(f.fChargeFill));
        Add(GameMsg::MsgUserAttrib::_USERATTRIB_LITTLE_SKILL_NUM, f.nCharges);
    }
    if (!attrib.AttribInfo.empty()) m_peer.SendMessage(20002, Body(attrib));
}

void BattleFight::SendCooldowns(const Fighter& f) {
    if (f.member.eKind == Member::Monster) return;
    const BattleContent::Pet* pPet = PetOf(f);
    const Kit& kit = KitOfFighter(f);
    GameMsg::MsgSkillCD cd;
    cd.PlayerID = f.member.nId;
    cd.FrameNum = m_nFrame;
    const float fNextCharge = pPet && pPet->nEnergySpeed > 0 ? (100.f - f.fChargeFill) * 1000.f / static_cast<float>(pPet->nEnergySpeed) : 0;
    const float lstLeft[3] = {f.fHeroCd, f.nCharges > 0 ? 0.f : fNextCharge, 0.f};
    for (size_t i = 0; i < 3; ++i) {
        GameMsg::MsgSkillCD::SkillCDInfo info;
        info.SkillId = kit.lstSkills[i];
        info.SkillCd = static_cast<uint32_t>(std::max(0.f, lstLeft[i]));
        cd.SkillInfo.push_back(info);
    }
    m_peer.SendMessage(10149, Body(cd));
}

void BattleFight::SendAll() {
    // Players first: a clone is made from its original's pawn.
    for (const Fighter& f : m_fighters) {
        if (f.member.eKind == Member::Player) SendSpawn(f);
    }
    for (const Fighter& f : m_fighters) {
        if (f.member.eKind != Member::Player) SendSpawn(f);
    }
    GameMsg::MsgUserSkill skills;
    skills.Action = GameMsg::MsgUserSkill::Add_Skill;
    skills.IdUser = m_options.nLocalId;
    for (uint32_t nSkill : Kits()[KitOf(m_options.nLocalId, m_options.nLocalId, m_options.nRoomType)].lstSkills) {
        GameMsg::MsgUserSkill::SkillInfo info;
        info.IdSkill = nSkill;
        info.Skilllev = 1;
        skills.Skill.push_back(info);
    }
    m_peer.SendMessage(20005, Body(skills));
    for (const Fighter& f : m_fighters) {
        SendAttributes(f, true);
        SendCooldowns(f);
        if (f.bDead && f.nDeathState != 0) {
            GameMsg::MsgState::State s;
            s.Action = GameMsg::MsgState::State::acition_add;
            s.Idstate = m_content.DeathState().value_or(0);
            s.Timeleft = static_cast<uint32_t>(std::max(0.f, f.fRebirthIn));
            s.Id = f.nDeathState;
            SendStates(f.member.nId, {s});
        }
    }
    SendModeData();
    if (m_options.nRoomType == 101 && m_nGemCamp != 0) {
        GameMsg::MsgBattleGemWinTimer timer;
        timer.ActType = GameMsg::MsgBattleGemWinTimer::ACT_START;
        timer.Camp = m_nGemCamp;
        timer.Time = static_cast<uint32_t>(m_fGemLeftMs);
        m_peer.SendMessage(10154, Body(timer));
    }
    GameMsg::MsgServerDebugInfo debug;
    debug.DebugInfo = "battle-peer room " + std::to_string(m_options.nRoomType) + ", " + std::to_string(m_fighters.size()) + " participants";
    m_peer.SendMessage(24003, Body(debug));
}

void BattleFight::SendModeData() {
    GameMsg::MsgBattleModDataSync data;
    if (m_options.nRoomType == 102 || m_options.nRoomType == 103) {
        std::map<uint32_t, int> alive;  // camp -> players standing
        for (const Fighter& f : m_fighters) {
            if (f.member.eKind == Member::Player && !f.bDead) alive[f.member.nCamp] += 1;
        }
        int nPlayers = 0;
        for (const auto& [nCamp, n] : alive) nPlayers += n;
        data.CampAAmount = static_cast<uint32_t>(m_options.nRoomType == 102 ? nPlayers : static_cast<int>(alive.size()));
    } else {
        data.CampAAmount = static_cast<uint32_t>(m_kills.count(1) ? m_kills.at(1) : 0);
        data.CampBAmount = static_cast<uint32_t>(m_kills.count(2) ? m_kills.at(2) : 0);
    }
    m_peer.SendMessage(10153, Body(data));
}

uint32_t BattleFight::LeadingCamp() const {
    // Medals first in the medal modes, then those standing, then the life left; the lower camp on a tie.
    std::map<uint32_t, std::array<int, 3>> score;
    for (const Fighter& f : m_fighters) {
        if (!Fights(f)) continue;
        auto& s = score[f.member.nCamp];
        if (!f.bDead) {
            s[1] += 1;
            s[2] += f.nLife;
        }
    }
    if (CanRebirth()) {
        for (auto& [nCamp, s] : score) s[0] = m_kills.count(nCamp) ? m_kills.at(nCamp) : 0;
    }
    uint32_t nBest = 0;
    std::array<int, 3> best{-1, -1, -1};
    for (const auto& [nCamp, s] : score) {
        if (s > best) {
            best = s;
            nBest = nCamp;
        }
    }
    return nBest;
}

void BattleFight::FollowGemLead() {
    const uint32_t nLead = LeadingCamp();
    int nLeadGems = m_kills.count(nLead) ? m_kills.at(nLead) : 0;
    int nNext = 0;
    for (const auto& [nCamp, n] : m_kills) {
        if (nCamp != nLead) nNext = std::max(nNext, n);
    }
    const bool bAhead = nLeadGems >= kGemLead && nLeadGems > nNext;
    if (m_nGemCamp != 0 && (!bAhead || nLead != m_nGemCamp)) {
        GameMsg::MsgBattleGemWinTimer timer;
        timer.ActType = GameMsg::MsgBattleGemWinTimer::ACT_CANCEL;
        timer.Camp = m_nGemCamp;
        timer.Time = static_cast<uint32_t>(std::max(0.f, m_fGemLeftMs));
        m_peer.SendMessage(10154, Body(timer));
        m_nGemCancels.fetch_add(1);
        m_nGemCamp = 0;
    }
    if (m_nGemCamp == 0 && bAhead) {
        m_nGemCamp = nLead;
        m_fGemLeftMs = kGemCountdownMs;
        m_bGemJustStarted = true;
        GameMsg::MsgBattleGemWinTimer timer;
        timer.ActType = GameMsg::MsgBattleGemWinTimer::ACT_START;
        timer.Camp = m_nGemCamp;
        timer.Time = static_cast<uint32_t>(kGemCountdownMs);
        m_peer.SendMessage(10154, Body(timer));
        m_nGemStarts.fetch_add(1);
    }
}

void BattleFight::UpdateGemTimer(float fDtMs) {
    FollowGemLead();
    // A countdown started during this step runs from the next one: the step's time was spent before it.
    if (m_bGemJustStarted) {
        m_bGemJustStarted = false;
        return;
    }
    if (m_nGemCamp != 0) {
        m_fGemLeftMs -= fDtMs;
        if (m_fGemLeftMs <= 0) End(m_nGemCamp);
    }
}

void BattleFight::CheckEnd() {
    if (m_bOver) return;
    if (m_fPlayedMs >= static_cast<float>(m_options.nFightMs)) {
        End(LeadingCamp());
        return;
    }
    if (CanRebirth()) return;  // the medal modes end on time or on the gem countdown
    std::map<uint32_t, int> standing;
    for (const Fighter& f : m_fighters) {
        if (Fights(f) && !f.bDead) standing[f.member.nCamp] += 1;
    }
    if (standing.size() <= 1) End(standing.empty() ? LeadingCamp() : standing.begin()->first);
}

void BattleFight::End(uint32_t nWinCamp) {
    if (m_bOver) return;
    GameMsg::MsgPvpInsEnd end;
    end.WinCamp = nWinCamp;
    end.InsEndCode = GameMsg::MsgPvpInsEnd::CODE_NORMAL;
    m_peer.SendMessage(20201, Body(end));
    m_nWinCamp = nWinCamp;
    m_bOver = true;
}

}  // namespace BattlePeerTool
