#include "BattleScript.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <thread>

#include "BattleAuthority.h"
#include "messages/MsgHero.h"
#include "messages/MsgKillEvent.h"
#include "messages/MsgDamage.h"
#include "messages/MsgLoginBSRate.h"
#include "messages/MsgLoginGS.h"
#include "messages/MsgMasterAction.h"
#include "messages/MsgMonster.h"
#include "messages/MsgNotifyInsBaseInfo.h"
#include "messages/MsgPlayer.h"
#include "messages/MsgPvpInsEnd.h"
#include "messages/MsgSkillActive.h"
#include "messages/MsgSimClientApplyInsRet.h"
#include "messages/MsgUserReconnectBaseInfo.h"
#include "messages/MsgUserSkill.h"
#include "messages/MsgUserToken.h"

namespace BattlePeerTool {

namespace {
using Clock = std::chrono::steady_clock;
using GameMsg::MsgLoginBSRate;

template <class T>
std::vector<uint8_t> Body(const T& msg) { return T::SerializeToBytes(msg); }

template <class T>
std::optional<T> Decode(const TestSupport::BattlePeer::Packet& p) {
    try {
        const std::vector<uint8_t> body = p.Body();
        return T::Deserialize(std::span<const uint8_t>(body));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void Sleep(int nMs) { std::this_thread::sleep_for(std::chrono::milliseconds(nMs)); }
}  // namespace

BattleScript::BattleScript(TestSupport::BattlePeer& peer, BattleAuthority& authority, Options options)
    : m_peer(peer), m_authority(authority), m_options(std::move(options)) {
    m_peer.SetPacketHook([this](const TestSupport::BattlePeer::Packet& p) { OnPacket(p); });
}

BattleScript::~BattleScript() { m_peer.SetPacketHook(nullptr); }

void BattleScript::OnPacket(const TestSupport::BattlePeer::Packet& p) {
    if (p.nMsgID == 10028 || p.nMsgID == 10029) {
        ++m_nMoves;
        m_authority.OnRequest(p.nMsgID, p.Body());
        return;
    }
    if (p.nMsgID == 10021) {
        AnswerCast(p);
        return;
    }
    if (p.nMsgID == 11000) {  // the heart beat comes back as it went
        m_peer.SendRaw(p.bytes);
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.push_back(p);
    m_cv.notify_all();
}

void BattleScript::AnswerCast(const TestSupport::BattlePeer::Packet& p) {
    const auto cast = Decode<GameMsg::MsgSkillActive>(p);
    if (!cast || cast->IdUser != m_options.nLocalId) return;  // only our player casts on this link
    ++m_nCasts;
    const uint32_t nFrame = m_authority.Frame();
    GameMsg::MsgMasterAction action;
    action.FrameNum = nFrame;
    action.PlayerID = m_options.nLocalId;
    action.Skill = cast->Idskill;
    action.Mousrx = cast->Dx;
    action.Mousry = cast->Dy;
    action.Mousrz = cast->Dz;
    action.Action = 100;  // the cast phase
    GameMsg::MsgMasterAction::Target aimed;
    aimed.Idtarget = m_options.nRemoteId;
    action.TargetInfo.push_back(aimed);
    m_peer.SendMessage(10012, Body(action));
    // Every cast hits: the other player loses health down to 1, never to 0, since the kill
    // itself is the script's to announce.
    const uint32_t nPower = static_cast<uint32_t>(std::max(0, m_options.nHitPower));
    m_nRemoteLife = m_nRemoteLife > nPower + 1 ? m_nRemoteLife - nPower : 1;
    GameMsg::MsgDamage damage;
    damage.FrameNum = nFrame;
    damage.PlayerID = m_options.nLocalId;
    damage.Skill = cast->Idskill;
    GameMsg::MsgDamage::Target hit;
    hit.Idtarget = m_options.nRemoteId;
    hit.Power = static_cast<int32_t>(nPower);
    hit.Curlife = m_nRemoteLife;
    damage.TargetInfo.push_back(hit);
    m_peer.SendMessage(10008, Body(damage));
}

bool BattleScript::Fail(const std::string& strWhy) {
    if (m_strError.empty()) m_strError = strWhy;
    return false;
}

std::optional<TestSupport::BattlePeer::Packet> BattleScript::Expect(int nMsgID) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_options.nTimeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (!m_received.empty()) {
            TestSupport::BattlePeer::Packet p = std::move(m_received.front());
            m_received.pop_front();
            if (p.nMsgID == nMsgID) return p;
        }
        if (m_cv.wait_until(lock, deadline) == std::cv_status::timeout && m_received.empty()) {
            Fail("no message " + std::to_string(nMsgID) + " from the client");
            return std::nullopt;
        }
    }
}

bool BattleScript::Entry(bool bReturning, uint32_t nBattleTime) {
    const Options& o = m_options;
    if (o.bInsideTest && !bReturning) {
        if (!Expect(24000)) return false;
        GameMsg::MsgSimClientApplyInsRet ret;
        ret.Result = true;
        ret.UserPsId = {"robot-1", o.strRole};
        m_peer.SendMessage(24001, Body(ret));
    }
    auto token = Expect(20004);
    if (!token) return false;
    auto request = Decode<GameMsg::MsgUserToken>(*token);
    GameMsg::MsgUserToken answer;
    const bool bOk = request && request->Action == GameMsg::MsgUserToken::ACTION_REQUEST &&
                     request->PsUser.value_or("") == o.strRole && request->Token.value_or("") == o.strToken;
    answer.Action = bOk ? GameMsg::MsgUserToken::ACTION_OK : GameMsg::MsgUserToken::ACTION_FAILED;
    m_peer.SendMessage(20004, Body(answer));
    if (!bOk) return Fail("the token request was refused");

    GameMsg::MsgLoginGS begin;
    begin.Iduser = o.nLocalId;
    begin.Action = GameMsg::MsgLoginGS::ACTION_BEGIN;
    m_peer.SendMessage(20001, Body(begin));
    auto done = Expect(20001);
    auto doneMsg = done ? Decode<GameMsg::MsgLoginGS>(*done) : std::nullopt;
    if (!doneMsg || doneMsg->Action != GameMsg::MsgLoginGS::ACTION_DONE || doneMsg->Iduser != o.nLocalId)
        return Fail("no login done for our user");

    // The other player first: the client must not take the roster's order for whose it is.
    MsgLoginBSRate roster;
    roster.Action = MsgLoginBSRate::ACTION_ALL_USER;
    for (auto [nId, nCamp] : {std::pair{o.nRemoteId, o.nRemoteCamp}, std::pair{o.nLocalId, o.nLocalCamp}}) {
        MsgLoginBSRate::USERINFO u;
        u.Iduser = nId;
        u.CampType = nCamp;
        u.Heroid = 200101;
        u.Petid = 100101;
        u.UserName = "user-" + std::to_string(nId);
        roster.Camp.push_back(u);
    }
    m_peer.SendMessage(20010, Body(roster));
    for (auto eWant : {MsgLoginBSRate::ACTION_RATE_MAP_OK, MsgLoginBSRate::ACTION_RATE_DONE}) {
        auto p = Expect(20010);
        auto m = p ? Decode<MsgLoginBSRate>(*p) : std::nullopt;
        if (!m || m->Action != eWant || m->Iduser != o.nLocalId || m->Rate != 100) return Fail("no ready reply for our user");
    }
    if (bReturning) {
        GameMsg::MsgUserReconnectBaseInfo info;
        info.IdUser = o.nLocalId;
        info.BattleTime = nBattleTime;
        m_peer.SendMessage(20006, Body(info));
    }
    GameMsg::MsgNotifyInsBaseInfo base;
    base.GameTime = o.nGameTime;
    m_peer.SendMessage(20011, Body(base));
    MsgLoginBSRate start;
    start.Action = MsgLoginBSRate::ACTION_INS_START_BAT;
    start.BattleTime = nBattleTime;
    m_peer.SendMessage(20010, Body(start));
    return true;
}

void BattleScript::Spawns() {
    const Options& o = m_options;
    auto Player = [&](uint32_t nId, uint32_t nCamp, float x) {
        GameMsg::MsgPlayer m;
        m.Iduser = nId;
        m.IduserPs = "role-" + std::to_string(nId);
        m.Life = 800;
        m.MaxLife = 1000;
        m.PosX = x;
        m.PosY = 2.5f;
        m.UsCamp = nCamp;
        m.Heroid = 200101;
        m.Petid = 100101;
        m.BattleModeNum = 1;
        return m;
    };
    GameMsg::MsgPlayer mine = Player(o.nLocalId, o.nLocalCamp, 2.5f);
    GameMsg::MsgHero hero;
    hero.Iduser = mine.Iduser;
    hero.IduserPs = mine.IduserPs;
    hero.Life = mine.Life;
    hero.MaxLife = mine.MaxLife;
    hero.PosX = mine.PosX;
    hero.PosY = mine.PosY;
    hero.UsCamp = mine.UsCamp;
    hero.Heroid = mine.Heroid;
    hero.Petid = mine.Petid;
    hero.BattleModeNum = mine.BattleModeNum;
    m_peer.SendMessage(10026, Body(hero));
    m_peer.SendMessage(10002, Body(Player(o.nRemoteId, o.nRemoteCamp, 4.5f)));
    GameMsg::MsgMonster monster;
    monster.Idmonster = o.nMonsterId;
    monster.X = 8.5f;
    monster.Y = 8.5f;
    monster.Health = monster.Maxhealth = 100;
    monster.Monstertype = 3001;
    monster.Camp = o.nRemoteCamp;
    monster.CanBeAttack = 1;
    m_peer.SendMessage(10001, Body(monster));
    GameMsg::MsgMonster clone = monster;
    clone.Idmonster = o.nCloneId;
    clone.Idparent = o.nRemoteId;
    clone.Colone = 1;
    m_peer.SendMessage(10001, Body(clone));
    // The local player's skills: a receiver the client hands to whoever registered for it.
    GameMsg::MsgUserSkill skills;
    skills.Action = GameMsg::MsgUserSkill::Add_Skill;
    skills.IdUser = o.nLocalId;
    skills.Skill.resize(2);
    skills.Skill[0].IdSkill = 100000101;
    skills.Skill[1].IdSkill = 100000102;
    m_peer.SendMessage(20005, Body(skills));
}

void BattleScript::Hostile() {
    // Each must be dropped by the client without harm to the battle.
    m_peer.SendMessage(20010, {0x2A, 0x7F, 0x08});              // a roster entry running past the body
    m_peer.SendMessage(10026, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});  // an endless varint
    m_peer.SendMessage(20101, {0x0F});                          // a key of wire type 7
    m_peer.SendMessage(31999, {0x08, 0x01});                    // an id nobody knows
    m_peer.SendRaw({0x40, 0x00, 0x26, 0x27, 0x08});             // a header longer than the packet
    m_peer.SendRaw({0x01});                                     // shorter than a header
    m_peer.SendMessage(10002, std::vector<uint8_t>(1500, 0x08));  // past the body limit
    m_peer.SendMessage(10001, {0x10, 0x09, 0x50, 0x63, 0x68, 0x01});  // a clone of a parent nobody knows
}

bool BattleScript::Run() {
    const Options& o = m_options;
    if (!m_peer.WaitForClient(o.nTimeoutMs)) return Fail("no client");
    const auto started = Clock::now();
    if (!Entry(false, 0)) return false;
    if (o.bHostile) Hostile();
    Spawns();
    Sleep(o.nFightMs);
    if (o.bReconnect) {
        m_peer.DropLink();
        const auto deadline = Clock::now() + std::chrono::milliseconds(o.nTimeoutMs);
        while (m_peer.HasClient() && Clock::now() < deadline) Sleep(5);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.clear();
        }
        if (!m_peer.WaitForClient(o.nTimeoutMs)) return Fail("the client did not come back");
        const auto nPlayed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        if (!Entry(true, static_cast<uint32_t>(nPlayed))) return false;
        Spawns();
        Sleep(o.nFightMs / 2);
    }
    // The other player falls to us, comes back, and the match is ours.
    GameMsg::MsgKillEvent kill;
    kill.EventType = GameMsg::MsgKillEvent::eventKillHeroSpecial;
    kill.EventSubType = 1;  // first blood
    kill.IdKiller = o.nLocalId;
    kill.IdBeKill = o.nRemoteId;
    kill.IdAssistUser = {o.nCloneId};
    m_peer.SendMessage(20101, Body(kill));
    GameMsg::MsgPlayer respawn;
    respawn.Iduser = o.nRemoteId;
    respawn.IduserPs = "role-" + std::to_string(o.nRemoteId);
    respawn.Life = respawn.MaxLife = 1000;
    respawn.PosX = 14.5f;
    respawn.PosY = 6.5f;
    respawn.UsCamp = o.nRemoteCamp;
    respawn.Heroid = 200101;
    respawn.Petid = 100101;
    m_peer.SendMessage(10002, Body(respawn));
    kill.EventType = GameMsg::MsgKillEvent::eventSerialKill;
    kill.EventSubType = 2;
    kill.IdKiller = o.nRemoteId;
    kill.IdBeKill = o.nMonsterId;
    kill.IdAssistUser.clear();
    m_peer.SendMessage(20101, Body(kill));
    Sleep(100);
    GameMsg::MsgPvpInsEnd end;
    end.WinCamp = o.nLocalCamp;
    end.InsEndCode = GameMsg::MsgPvpInsEnd::CODE_NORMAL;
    m_peer.SendMessage(20201, Body(end));
    // The client shows the result and closes the link half a second later.
    const auto deadline = Clock::now() + std::chrono::milliseconds(o.nTimeoutMs);
    while (m_peer.HasClient() && Clock::now() < deadline) Sleep(5);
    if (m_peer.HasClient()) return Fail("the client kept the link after the match end");
    return true;
}

}  // namespace BattlePeerTool
