// battle-peer: a scripted battle server for tests, over ENet on 127.0.0.1.
//   battle-peer SCRIPT.json [--port N] [--timeout-ms N]
//   battle-peer --authority MASKFILE [--port N] [--timeout-ms N]
//   battle-peer --battle MASKFILE [--inside-test] [--reconnect] [--hostile] [--gone [--back-on-signal]] [--slow-beats MS]
//               [--role R] [--token T]
//               [--room-type N] [--fight-ms N] [--rebirth-ms N] [--local-life N] [--assets DIR] [--port N]
//               [--timeout-ms N] [--step-ms N] [--enet-resends]
// (--step-ms: how long the client may take for each of its steps, its first connect among them;
// 20000 by default.)
// (--back-on-signal: the --gone server prints "GONE <port>" once it stops listening, and on SIGUSR2
// listens on that port again, prints "BACK <port>" and takes the returning client back as
// --reconnect does.)
// (--enet-resends: the server end keeps ENet's own resend timing instead of bounding it as the
// client does, as a battle server that does not share our change.)
// The second form runs the battle simulation as the authority (BattleAuthority.h) until the
// client leaves or the time-out passes, and exits 0. The third plays a whole battle by the
// content of the package (the tables under --assets, by default the folder above the mask's
// folder) on top of the authority (BattleFight.h, BattleScript.h) and exits 0 once the client
// has closed the link at the match end, after printing
// "BATTLE DONE moves M casts C all casts A hits H kills K deaths D rebirths R ... winner W
// cast-requests Q local-rebirths L": the client's move or hold requests, the client's casts it
// answered, the fight's figures, every cast request the client's player sent (ready or not) and
// the rebirths of the client's player, then "BATTLE EFFECTS states-sent ID:n,... client-cast-points
// SKILL:n,..." (the states its hits gave, the cast points of the client's casts); 1 (with one
// line on stderr) at the first step the client missed.
// Prints "PORT <n>" once it listens, then plays the script's steps in order:
//   {"wait_client": 5000}                        wait for the client to connect (ms)
//   {"expect": 20004, "timeout_ms": 5000}        wait for a message with that id
//   {"send": 20001, "json": {...}}                encode with the battle codec and send
//   {"send": 20001, "hex": "08 05 10 01"}         send a ready body
//   {"raw": "09 00 40 27 01"}                     send bytes as they are (no framing)
//   {"drop": true}                                close the client's link
//   {"wait_ms": 100}                              pause
// Exit code 0 when every step passed, 1 (with one line on stderr) otherwise; the whole run is
// bounded by --timeout-ms (default 30000).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../msgcat/MessageJson.h"
#include "BattleAuthority.h"
#include "BattleContent.h"
#include "BattleFight.h"
#include "BattleScript.h"
#include "BattlePeer.h"

namespace {

// Set by SIGUSR2: the --gone server may come back (--back-on-signal). A lock-free atomic is
// safe to store from a signal handler.
std::atomic<bool> g_bBack{false};
void OnBackSignal(int) { g_bBack.store(true); }
static_assert(std::atomic<bool>::is_always_lock_free);

int Fail(const std::string& strWhy) {
    std::cerr << "battle-peer: " << strWhy << "\n";
    return 1;
}

std::vector<uint8_t> ParseHex(const std::string& str) {
    std::vector<uint8_t> out;
    std::istringstream in(str);
    std::string tok;
    while (in >> tok) {
        size_t nUsed = 0;
        const unsigned long n = std::stoul(tok, &nUsed, 16);
        if (nUsed != tok.size() || n > 0xFF) throw std::runtime_error("bad hex byte " + tok);
        out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

std::vector<uint8_t> EncodeJson(int nId, const Msgcat::Json& j) {
    for (const auto& e : Msgcat::Catalogue()) {
        if (e.nId == nId) return e.fnEncode(j);
    }
    throw std::runtime_error("no battle message with id " + std::to_string(nId));
}

bool ParseOptions(int argc, char** argv, int nFirst, uint16_t& nPort, int& nTimeoutMs, std::string& strBad) {
    for (int i = nFirst; i + 1 < argc; i += 2) {
        const std::string strFlag = argv[i];
        const int nValue = std::atoi(argv[i + 1]);
        if (strFlag == "--port" && nValue >= 0 && nValue <= 65535) {
            nPort = static_cast<uint16_t>(nValue);
        } else if (strFlag == "--timeout-ms" && nValue > 0) {
            nTimeoutMs = nValue;
        } else {
            strBad = strFlag;
            return false;
        }
    }
    return true;
}

int RunAuthority(int argc, char** argv) {
    if (argc < 3) return Fail("usage: battle-peer --authority MASKFILE [--port N] [--timeout-ms N]");
    uint16_t nPort = 0;
    int nTimeoutMs = 30000;
    std::string strBad;
    if (!ParseOptions(argc, argv, 3, nPort, nTimeoutMs, strBad)) return Fail("bad option " + strBad);
    BattlePeerTool::BattleAuthority::Options options;
    {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) return Fail(std::string("cannot read ") + argv[2]);
        options.mask.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    TestSupport::BattlePeer peer;
    if (!peer.Start(nPort)) return Fail("cannot listen: " + peer.Error());
    BattlePeerTool::BattleAuthority authority(peer, options);
    std::string strWhy;
    if (!authority.Start(&strWhy)) return Fail(strWhy);
    std::cout << "PORT " << peer.Port() << std::endl;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    bool bHadClient = false;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (peer.HasClient()) bHadClient = true;
        if (bHadClient && !peer.HasClient()) break;  // the battle is over for this client
    }
    authority.Stop();
    peer.Stop();
    return 0;
}

int RunBattle(int argc, char** argv) {
    if (argc < 3) return Fail("usage: battle-peer --battle MASKFILE [--inside-test] [--reconnect] [--hostile] [options]");
    BattlePeerTool::BattleScript::Options script;
    BattlePeerTool::BattleFight::Options fight;
    std::string strAssets = std::filesystem::path(argv[2]).parent_path().parent_path().string();
    uint16_t nPort = 0;
    int nTimeoutMs = 60000;
    bool bBoundResends = true;
    for (int i = 3; i < argc; ++i) {
        const std::string strFlag = argv[i];
        const bool bValue = i + 1 < argc;
        if (strFlag == "--inside-test") script.bInsideTest = true;
        else if (strFlag == "--reconnect") script.bReconnect = true;
        else if (strFlag == "--hostile") script.bHostile = true;
        else if (strFlag == "--gone") script.bGone = true;
        else if (strFlag == "--back-on-signal") script.pBack = &g_bBack;
        else if (strFlag == "--slow-beats" && bValue) script.nSlowBeatsMs = std::max(0, std::atoi(argv[++i]));
        else if (strFlag == "--enet-resends") bBoundResends = false;
        else if (strFlag == "--role" && bValue) script.strRole = argv[++i];
        else if (strFlag == "--token" && bValue) script.strToken = argv[++i];
        else if (strFlag == "--assets" && bValue) strAssets = argv[++i];
        else if (strFlag == "--fight-ms" && bValue) fight.nFightMs = std::max(1, std::atoi(argv[++i]));
        else if (strFlag == "--rebirth-ms" && bValue) fight.nRebirthMs = std::max(0, std::atoi(argv[++i]));
        else if (strFlag == "--local-life" && bValue) fight.nLocalLife = std::max(0, std::atoi(argv[++i]));
        else if (strFlag == "--life" && bValue) {
            // ID:LIFE, repeatable: a participant's life over the rules' own
            const std::string strValue = argv[++i];
            const size_t nColon = strValue.find(':');
            const int nId = nColon == std::string::npos ? 0 : std::atoi(strValue.substr(0, nColon).c_str());
            const int nLife = nColon == std::string::npos ? 0 : std::atoi(strValue.c_str() + nColon + 1);
            if (nId <= 0 || nLife <= 0) return Fail("--life takes ID:LIFE, both above 0");
            fight.lives[static_cast<uint32_t>(nId)] = nLife;
        }
        else if (strFlag == "--room-type" && bValue) fight.nRoomType = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (strFlag == "--port" && bValue) nPort = static_cast<uint16_t>(std::atoi(argv[++i]));
        else if (strFlag == "--timeout-ms" && bValue) nTimeoutMs = std::max(1, std::atoi(argv[++i]));
        else if (strFlag == "--step-ms" && bValue) script.nTimeoutMs = std::max(1, std::atoi(argv[++i]));
        else return Fail("bad option " + strFlag);
    }
    if (fight.nRoomType < 100 || fight.nRoomType > 103) return Fail("--room-type takes 100 to 103");
    if (script.pBack != nullptr && !script.bGone) return Fail("--back-on-signal needs --gone");
    if (script.pBack != nullptr) std::signal(SIGUSR2, OnBackSignal);
    BattlePeerTool::BattleContent content;
    std::string strWhy;
    if (!content.Load(strAssets, &strWhy)) return Fail(strWhy);
    fight.nLocalId = script.nLocalId;
    BattlePeerTool::BattleAuthority::Options options;
    {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) return Fail(std::string("cannot read ") + argv[2]);
        options.mask.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    TestSupport::BattlePeer peer;
    peer.SetBoundResends(bBoundResends);
    if (!peer.Start(nPort)) return Fail("cannot listen: " + peer.Error());
    BattlePeerTool::BattleFight battleFight(peer, content, fight);
    if (!battleFight.Check(&strWhy)) return Fail(strWhy);
    options.nLocalId = script.nLocalId;
    options.bOwnHook = false;
    options.nStampEvery = 0;
    options.pFight = &battleFight;
    BattlePeerTool::BattleAuthority authority(peer, options);
    if (!authority.Start(&strWhy)) return Fail(strWhy);
    std::atomic<bool> bDone{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (!bDone && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!bDone) {
            std::cerr << "battle-peer: run exceeded " << nTimeoutMs << " ms\n";
            std::_Exit(1);
        }
    });
    std::cout << "PORT " << peer.Port() << std::endl;
    int nResult = 0;
    int nMoves = 0;
    {
        BattlePeerTool::BattleScript battle(peer, authority, battleFight, script);
        if (!battle.Run()) nResult = Fail(battle.Error());
        nMoves = battle.Moves();
    }
    authority.Stop();
    if (nResult == 0) {
        std::cout << "BATTLE DONE moves " << nMoves << " casts " << battleFight.ClientCasts() << " " << battleFight.Describe()
                  << " winner " << battleFight.WinCamp() << " cast-requests " << battleFight.CastRequests() << " local-rebirths "
                  << battleFight.LocalRebirths() << " left " << battleFight.LeftId() << " gem-starts " << battleFight.GemStarts()
                  << " gem-cancels " << battleFight.GemCancels() << std::endl;
        std::cout << "BATTLE EFFECTS " << battleFight.DescribeEffects() << std::endl;
    }
    bDone = true;
    watchdog.join();
    peer.Stop();
    return nResult;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--authority") return RunAuthority(argc, argv);
    if (argc >= 2 && std::string(argv[1]) == "--battle") return RunBattle(argc, argv);
    if (argc < 2) return Fail("usage: battle-peer SCRIPT.json [--port N] [--timeout-ms N]");
    uint16_t nPort = 0;
    int nTimeoutMs = 30000;
    std::string strBad;
    if (!ParseOptions(argc, argv, 2, nPort, nTimeoutMs, strBad)) return Fail("bad option " + strBad);
    std::vector<TestSupport::BattlePeer::Step> steps;
    std::vector<int> waitClient;  // index -> wait-for-client time-out, -1 for other steps
    try {
        std::ifstream in(argv[1]);
        if (!in) return Fail(std::string("cannot read ") + argv[1]);
        const Msgcat::Json script = Msgcat::Json::parse(in);
        const Msgcat::Json& list = script.is_object() && script.contains("steps") ? script.at("steps") : script;
        if (!list.is_array()) return Fail("the script is not a list of steps");
        for (const Msgcat::Json& s : list) {
            TestSupport::BattlePeer::Step step;
            int nWaitClient = -1;
            if (s.contains("wait_client")) {
                nWaitClient = s.at("wait_client").get<int>();
                step.kind = TestSupport::BattlePeer::Step::Wait;
                step.nTimeoutMs = 0;
            } else if (s.contains("expect")) {
                step.kind = TestSupport::BattlePeer::Step::Expect;
                step.nMsgID = s.at("expect").get<int>();
                step.nTimeoutMs = s.value("timeout_ms", 5000);
            } else if (s.contains("send")) {
                step.kind = TestSupport::BattlePeer::Step::Send;
                step.nMsgID = s.at("send").get<int>();
                step.bytes = s.contains("json") ? EncodeJson(step.nMsgID, s.at("json")) : ParseHex(s.value("hex", std::string()));
            } else if (s.contains("raw")) {
                step.kind = TestSupport::BattlePeer::Step::SendRaw;
                step.bytes = ParseHex(s.at("raw").get<std::string>());
            } else if (s.contains("drop")) {
                step.kind = TestSupport::BattlePeer::Step::Drop;
            } else if (s.contains("wait_ms")) {
                step.kind = TestSupport::BattlePeer::Step::Wait;
                step.nTimeoutMs = s.at("wait_ms").get<int>();
            } else {
                return Fail("unknown step " + s.dump());
            }
            steps.push_back(step);
            waitClient.push_back(nWaitClient);
        }
    } catch (const std::exception& e) {
        return Fail(std::string("bad script: ") + e.what());
    }

    TestSupport::BattlePeer peer;
    if (!peer.Start(nPort)) return Fail("cannot listen: " + peer.Error());
    std::cout << "PORT " << peer.Port() << std::endl;

    // The whole run is bounded: a client that never comes must not keep the peer alive.
    std::atomic<bool> bDone{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (!bDone && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!bDone) {
            std::cerr << "battle-peer: run exceeded " << nTimeoutMs << " ms\n";
            std::_Exit(1);
        }
    });
    int nResult = 0;
    for (size_t i = 0; i < steps.size() && nResult == 0; ++i) {
        if (waitClient[i] >= 0) {
            if (!peer.WaitForClient(waitClient[i])) nResult = Fail("step " + std::to_string(i) + ": no client");
            continue;
        }
        if (!peer.RunScript({steps[i]})) nResult = Fail("step " + std::to_string(i) + ": " + peer.Error());
    }
    // Let the last sends leave before the host goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bDone = true;
    watchdog.join();
    peer.Stop();
    return nResult;
}
