// The main job's shared fixture: the program run as a user runs it, the test peers started on
// loopback, and readers of the lines the program and the peers print. Every main-job test file
// includes it, so the suite shares one fixture type.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#ifndef MORVANE_BATTLE_PEER_PATH
#define MORVANE_BATTLE_PEER_PATH ""
#endif
#ifndef MORVANE_BUNDLE_BUILDER
#define MORVANE_BUNDLE_BUILDER ""
#endif
#ifndef MORVANE_TEST_BATTLE_TOKEN
#define MORVANE_TEST_BATTLE_TOKEN ""
#endif

namespace MainJobSupport {

using TestApp::CountOf;
using TestApp::Has;
using TestApp::ProgramRun;

// Bounded twice: the program's own --timeout, and `timeout` around it should that fail.
inline ProgramRun RunMorvane(const std::string& strArgs) { return TestApp::RunMorvane(strArgs, 120); }

// The program started and read line by line while it runs (the test acts on what it says); its
// status comes as the last line.
class LiveRun {
public:
    // nLimitSeconds bounds the program from outside, should its own --timeout fail.
    explicit LiveRun(const std::string& strArgs, int nLimitSeconds = 120)
        : m_child({"sh", "-c", "timeout " + std::to_string(nLimitSeconds) + " '" + MORVANE_BIN + "' " + strArgs + " 2>&1; echo \"" + kExit +
                                   "$?\""}) {}
    // Reads until a line ending in strEnd; false at the deadline or the program's end.
    bool WaitFor(const std::string& strEnd, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline && !m_bOver) {
            auto line = Next();
            if (line && line->size() >= strEnd.size() && line->compare(line->size() - strEnd.size(), strEnd.size(), strEnd) == 0)
                return true;
        }
        return false;
    }
    // Reads to the end, at most limit; the run so far (status -1 when the program did not end).
    ProgramRun Finish(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline && !m_bOver) Next();
        return m_run;
    }

private:
    static constexpr const char* kExit = "__morvane_status ";
    std::optional<std::string> Next() {
        auto line = m_child.ReadLine(std::chrono::milliseconds(100));
        if (!line) return line;
        if (line->rfind(kExit, 0) == 0) {
            m_run.nStatus = std::atoi(line->c_str() + std::string(kExit).size());
            m_bOver = true;
            return std::nullopt;
        }
        m_run.strOutput += *line + "\n";
        return line;
    }
    TestSupport::ChildProcess m_child;
    ProgramRun m_run;
    bool m_bOver = false;
};

// Each part once, in this order.
inline void ExpectInOrder(const ProgramRun& run, std::initializer_list<const char*> parts) {
    size_t nAt = 0;
    for (const char* szPart : parts) {
        const size_t n = run.strOutput.find(szPart, nAt);
        ASSERT_NE(n, std::string::npos) << szPart << "\n" << run.strOutput;
        nAt = n;
    }
}

// The program's battle summary line.
struct Summary {
    double fDuration = 0;
    int nKills = 0, nDeaths = 0;
    long long nDamage = 0;
    int nCasts = 0;
};
inline std::optional<Summary> SummaryOf(const ProgramRun& run) {
    const std::regex re(R"(battle summary: duration ([0-9.]+) s, kills (\d+), deaths (\d+), damage dealt (\d+), skills cast (\d+))");
    std::smatch m;
    if (!std::regex_search(run.strOutput, m, re)) return std::nullopt;
    return Summary{std::stod(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoll(m[4]), std::stoi(m[5])};
}

// The battle peer's last line: what the client did and what the fight did.
struct PeerFight {
    int nMoves = 0, nCasts = 0, nAllCasts = 0, nHits = 0, nKills = 0, nDeaths = 0, nRebirths = 0;
    std::map<int, int> deathsByCamp, rebirthsByCamp;
    int nWinner = 0;
    int nCastRequests = 0;   // every cast request of the client the peer heard, ready or not
    int nLocalRebirths = 0;  // rebirths of the client's player
    int nLeft = 0;           // the participant who left the battle; 0 none
    int nGemStarts = 0, nGemCancels = 0;  // win countdowns (10154) the peer started and cancelled
};
inline std::map<int, int> ByCamp(const std::string& str) {
    std::map<int, int> out;
    const std::regex re(R"((\d+):(\d+))");
    for (auto it = std::sregex_iterator(str.begin(), str.end(), re); it != std::sregex_iterator(); ++it)
        out[std::stoi((*it)[1])] = std::stoi((*it)[2]);
    return out;
}
inline std::optional<PeerFight> PeerFightOf(const std::string& strLine) {
    const std::regex re(
        R"(BATTLE DONE moves (\d+) casts (\d+) all casts (\d+) hits (\d+) kills (\d+) deaths (\d+) rebirths (\d+) deaths-by-camp (\S+) rebirths-by-camp (\S+) winner (\d+) cast-requests (\d+) local-rebirths (\d+)(?: left (\d+) gem-starts (\d+) gem-cancels (\d+))?)");
    std::smatch m;
    if (!std::regex_search(strLine, m, re)) return std::nullopt;
    PeerFight f;
    f.nMoves = std::stoi(m[1]);
    f.nCasts = std::stoi(m[2]);
    f.nAllCasts = std::stoi(m[3]);
    f.nHits = std::stoi(m[4]);
    f.nKills = std::stoi(m[5]);
    f.nDeaths = std::stoi(m[6]);
    f.nRebirths = std::stoi(m[7]);
    f.deathsByCamp = ByCamp(m[8]);
    f.rebirthsByCamp = ByCamp(m[9]);
    f.nWinner = std::stoi(m[10]);
    f.nCastRequests = std::stoi(m[11]);
    f.nLocalRebirths = std::stoi(m[12]);
    if (m[13].matched) {
        f.nLeft = std::stoi(m[13]);
        f.nGemStarts = std::stoi(m[14]);
        f.nGemCancels = std::stoi(m[15]);
    }
    return f;
}

// "stats: applied ID N" lines of --stats.
inline std::map<int, int> AppliedOf(const ProgramRun& run) {
    std::map<int, int> out;
    const std::regex re(R"(stats: applied (\d+) (\d+))");
    for (auto it = std::sregex_iterator(run.strOutput.begin(), run.strOutput.end(), re); it != std::sregex_iterator(); ++it)
        out[std::stoi((*it)[1])] = std::stoi((*it)[2]);
    return out;
}

// A named event's count in --stats ("stats: event NAME N"); 0 when the run never had one.
inline int EventCount(const ProgramRun& run, const std::string& strName) {
    const std::string strKey = "stats: event " + strName + " ";
    const size_t n = run.strOutput.find(strKey);
    return n == std::string::npos ? 0 : std::atoi(run.strOutput.c_str() + n + strKey.size());
}

// The scripts drag the skill sticks as well as tap them: the aiming indicators showed (their
// templates are in the package), drags ended in casts, and one in the cancel area.
inline void ExpectAiming(const ProgramRun& run) {
    EXPECT_GT(EventCount(run, "indicator shown"), 0) << run.strOutput;
    EXPECT_GT(EventCount(run, "aimed cast"), 0) << run.strOutput;
    EXPECT_GT(EventCount(run, "indicator cancelled"), 0) << run.strOutput;
}

// What the content misses shows in these log lines; a battle played by the content has none.
inline void ExpectNoContentErrors(const ProgramRun& run) {
    for (const char* szSign : {"fail!", "no Config", "file not exist"})
        EXPECT_FALSE(Has(run, szSign)) << szSign << "\n" << run.strOutput;
}

// The models' components ran: the animators took the walk's blend and the skills' and reactions'
// triggers (and a cast state started its effect and its camera shake), the pawns' materials
// flashed and tinted when hit, rings and effects were coloured, and the effects' own behaviours
// ticked; plus what the run's own play brings (a networked fight turns a pawn half transparent or
// hidden in grass or a cloak, a tutorial hit sets the rider's material waving).
inline void ExpectComponentsRan(const ProgramRun& run, std::vector<std::string> lstExtra) {
    std::vector<std::string> lstEvents = {"animator locomotion set", "animator trigger set", "hit flash started",
                                          "hit red tint started", "effect colour changed", "player indicator colour changed",
                                          "effect component ticked", "animator state effect", "animation event shake"};
    lstEvents.insert(lstEvents.end(), lstExtra.begin(), lstExtra.end());
    for (const std::string& strEvent : lstEvents) EXPECT_GT(EventCount(run, strEvent), 0) << strEvent << "\n" << run.strOutput;
}

// The battle receivers every networked fight runs, plus those of the variant. The champion
// modes have no rebirth (1010), and their short fights may end before any anger is full (the
// big skill's move show, 10155).
inline void ExpectReceiversRan(const ProgramRun& run, std::vector<int> lstExtra = {}, bool bChampion = false) {
    const std::map<int, int> applied = AppliedOf(run);
    std::vector<int> lstIds = {20004, 20001, 20010, 20011, 10026, 10002, 10001, 20005, 20002, 10149,
                               10012, 10008, 10009, 20101, 10153, 24003, 20201, 11000};
    if (!bChampion) lstIds.insert(lstIds.end(), {10155, 1010});
    lstIds.insert(lstIds.end(), lstExtra.begin(), lstExtra.end());
    for (int nId : lstIds) {
        auto it = applied.find(nId);
        EXPECT_TRUE(it != applied.end() && it->second > 0) << "message " << nId << " was never applied\n" << run.strOutput;
    }
}

// The figures of a fight the player took part in: casts heard by the peer at one per 2 s of
// fight at least, damage, and a kill that came from the damage (the summary counts a kill only
// when its hit took the last of the victim's life). The summary's casts are those the link took,
// which the peer hears all of, unless the link dropped while one was on its way.
inline void ExpectAFight(const ProgramRun& run, const PeerFight& peer, int nFightMs, bool bLinkDropped = false) {
    const auto summary = SummaryOf(run);
    ASSERT_TRUE(summary) << run.strOutput;
    EXPECT_GE(peer.nCasts, nFightMs / 2000) << "the peer heard too few casts";
    EXPECT_GT(summary->nCasts, 0);
    EXPECT_GE(summary->nCasts, peer.nCasts) << "the peer answered casts the client did not make";
    if (bLinkDropped) {
        EXPECT_LE(summary->nCasts, peer.nCastRequests + 1) << "the summary counts casts the link never took";
    } else {
        EXPECT_EQ(summary->nCasts, peer.nCastRequests) << "the summary and the server disagree on the casts made";
    }
    EXPECT_GT(summary->nDamage, 0);
    EXPECT_GE(summary->nKills, 1);
    // Game time may fall behind the clock on a loaded machine; half the fight is a battle that ran.
    EXPECT_GE(summary->fDuration, nFightMs / 1000.0 * 0.5) << "the battle ended long before the fight's time";
    // Casts, hits and states play their sounds only in the camera's view: the battle has its camera.
    const std::regex sounds(R"(stats: event sound effect played (\d+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.strOutput, m, sounds)) << "no sound played\n" << run.strOutput;
    EXPECT_GT(std::stoi(m[1]), 0);
}

// --stats' allocation line: the battle's counted frames, their allocations per frame, and the
// whole run's count (the launch alone allocates, so a counter that is not wired in shows as 0).
struct FrameAllocations {
    int nFrames = 0;
    double fAll = -1, fMain = -1;
    long long nRun = 0;
};
inline std::optional<FrameAllocations> FrameAllocationsOf(const ProgramRun& run) {
    const std::regex re(R"(stats: battle frame allocations: (\d+) frames, ([0-9.]+) per frame on all threads, ([0-9.]+) on the main thread \((\d+) in the whole run\))");
    std::smatch m;
    if (!std::regex_search(run.strOutput, m, re)) return std::nullopt;
    return FrameAllocations{std::stoi(m[1]), std::stod(m[2]), std::stod(m[3]), std::stoll(m[4])};
}

inline std::vector<std::string> Lines(const ProgramRun& run, const std::string& strPrefix) {
    std::vector<std::string> out;
    size_t nAt = 0;
    while ((nAt = run.strOutput.find(strPrefix, nAt)) != std::string::npos) {
        const size_t nEnd = run.strOutput.find('\n', nAt);
        out.push_back(run.strOutput.substr(nAt, nEnd == std::string::npos ? std::string::npos : nEnd - nAt));
        nAt += strPrefix.size();
    }
    return out;
}

class MainJob : public ::testing::Test {
protected:
    std::string Args() const { return "--package '" MORVANE_TEST_PACKAGE "' --persistent '" + data.Path().string() + "' --timeout 110"; }
    // The networked battle through the lobby with --stats; the peer's fight line, checked to be there.
    ProgramRun PlayLobbyBattle(PeerFight& peer) {
        const ProgramRun run = RunMorvane("--lobby 127.0.0.1:" + std::to_string(m_nLobbyPort) + " --stats " + Args());
        auto done = m_battle ? m_battle->WaitForLine("BATTLE DONE", std::chrono::seconds(10)) : std::nullopt;
        auto fight = done ? PeerFightOf(*done) : std::nullopt;
        EXPECT_TRUE(fight) << "the battle peer did not see the battle through: " << done.value_or("") << "\n"
                           << (m_battle ? m_battle->Describe("the battle peer") : "");
        if (fight) peer = *fight;
        return run;
    }
    // Starts the battle peer and a lobby peer whose match push names it. False when one of them
    // is missing or does not start; m_strPeerError then says which, with the peer's own output.
    // With a battle address given, no battle peer: the push names that address instead. The lobby
    // peer plays strLobbyScenario, one that matches like "match" does.
    bool StartPeers(const std::string& strBattleAddr = "", int nFightMs = 3000, int nRoomType = 100,
                    const std::vector<std::string>& lstBattleFlags = {}, const std::string& strLobbyScenario = "match") {
        const std::filesystem::path lobby = std::filesystem::path(MORVANE_SOURCE_DIR) / "tools" / "lobby-peer";
        if (std::string(MORVANE_BATTLE_PEER_PATH).empty()) {
            m_strPeerError = "the battle peer was not built with the tests";
            return false;
        }
        if (!TestSupport::ChildProcess::OnPath("node") || !std::filesystem::exists(lobby / "node_modules" / "pomelo-protocol")) {
            m_strPeerError = "node or tools/lobby-peer/node_modules is missing (scripts/setup.sh installs both)";
            return false;
        }
        std::string strBattle = strBattleAddr;
        if (strBattle.empty()) {
            std::vector<std::string> args{MORVANE_BATTLE_PEER_PATH, "--battle", std::string(MORVANE_TEST_PACKAGE) + "/assets/mapmask/map_01.mask",
                                          "--fight-ms", std::to_string(nFightMs), "--room-type", std::to_string(nRoomType),
                                          "--timeout-ms", "150000"};
            args.insert(args.end(), lstBattleFlags.begin(), lstBattleFlags.end());
            m_battle = std::make_unique<TestSupport::ChildProcess>(args);
            auto battlePort = m_battle->WaitForLine("PORT ", std::chrono::seconds(10));
            if (!battlePort) {
                m_strPeerError = "no PORT line within 10 s: " + m_battle->Describe("the battle peer");
                return false;
            }
            strBattle = "127.0.0.1:" + battlePort->substr(5);
        }
        m_strBattleAddr = strBattle;
        m_lobby = std::make_unique<TestSupport::ChildProcess>(std::vector<std::string>{
            "node", (lobby / "lobby-peer.js").string(), "--port", "0", "--scenario", strLobbyScenario, "--battle", strBattle,
            "--room-type", std::to_string(nRoomType), "--timeout", "150000"});
        auto lobbyPort = m_lobby->WaitForLine("PORT ", std::chrono::seconds(10));
        m_nLobbyPort = lobbyPort ? std::atoi(lobbyPort->c_str() + 5) : 0;
        if (m_nLobbyPort <= 0) {
            m_strPeerError = "no PORT line within 10 s: " + m_lobby->Describe("the lobby peer");
            return false;
        }
        return true;
    }

    TestSupport::TempDir data;
    std::unique_ptr<TestSupport::ChildProcess> m_battle;
    std::unique_ptr<TestSupport::ChildProcess> m_lobby;
    int m_nLobbyPort = 0;
    std::string m_strBattleAddr;  // the battle server the lobby's match push names
    std::string m_strPeerError;   // why StartPeers failed
};

}  // namespace MainJobSupport
