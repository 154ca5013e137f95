// The main job where a server stays away past the client's own reconnect attempts: the scripts
// press the failure notice's retry once, as a player would, and the server, listening again only
// then, is found by the retry's attempts (a server that stays away ends the run at the second
// notice: MainJobTest's lost battle server). And the install-attribution events of a device with
// a platform SDK, held to what the attribution stand-in was handed.
#include <gtest/gtest.h>

#include <signal.h>

#include <ctime>
#include <sstream>

#include "MainJobFixture.h"
#include "support/UpdateServer.h"

namespace {

using namespace MainJobSupport;

int CountLines(const std::vector<std::string>& lines, const std::string& strPrefix, const std::string& strPart = "") {
    int n = 0;
    for (const std::string& str : lines)
        if (str.rfind(strPrefix, 0) == 0 && str.find(strPart) != std::string::npos) ++n;
    return n;
}

// Where in the peer's lines the first one starting with strPrefix is; -1 none.
int IndexOf(const std::vector<std::string>& lines, const std::string& strPrefix, int nFrom = 0) {
    for (int i = nFrom; i < static_cast<int>(lines.size()); ++i)
        if (lines[i].rfind(strPrefix, 0) == 0) return i;
    return -1;
}

// The run's output before and after the first place strMark stands: what the client did up to the
// failure notice, and what its retry did.
std::pair<ProgramRun, ProgramRun> SplitAt(const ProgramRun& run, const std::string& strMark) {
    const size_t nAt = run.strOutput.find(strMark);
    ProgramRun before, after;
    before.strOutput = run.strOutput.substr(0, nAt);
    after.strOutput = nAt == std::string::npos ? std::string() : run.strOutput.substr(nAt);
    return {before, after};
}

// One failure notice (strNotice), after exactly nAttempts announced attempts (szAttempt); the
// retry's own attempts, at least one, end before their last (szLastAttempt) with szBack, once.
void ExpectOneRetry(const ProgramRun& run, const std::string& strNotice, const char* szAttempt, int nAttempts,
                    const char* szLastAttempt, const char* szBack) {
    const auto [before, after] = SplitAt(run, strNotice);
    EXPECT_EQ(CountOf(before, szAttempt), nAttempts) << "the link gives up after its last attempt\n" << run.strOutput;
    EXPECT_GE(CountOf(after, szAttempt), 1) << run.strOutput;
    EXPECT_FALSE(Has(after, szLastAttempt)) << "the peer was back before the retry's attempts ran out\n" << run.strOutput;
    EXPECT_EQ(CountOf(run, "cannot be reached"), 1) << "one failure notice\n" << run.strOutput;
    EXPECT_EQ(CountOf(run, szBack), 1) << run.strOutput;
}

// The lobby drops the link once the match request is in and stops listening: the client's five
// attempts are refused, the failure notice comes, and the scripts press its retry. Only then does
// the lobby listen again; the retry's attempt finds it, shakes hands anew, the pending match
// request goes out again and the match is played to its end.
TEST_F(MainJob, ALobbyGoneForGoodComesBackThroughTheFailureNoticesRetry) {
    // The battle comes after the lobby's half minute away: its peer waits that long for the client.
    ASSERT_TRUE(StartPeers("", 3000, 100, {"--step-ms", "90000"}, "gone")) << m_strPeerError;
    const std::string strLobby = "127.0.0.1:" + std::to_string(m_nLobbyPort);
    LiveRun live("--lobby " + strLobby + " " + Args());
    // Five refused attempts take 26 s of game time on real frame time.
    const bool bRetried = live.WaitFor("play: the lobby server " + strLobby + " cannot be reached; retrying", std::chrono::seconds(80));
    const bool bBack = bRetried && m_lobby->Signal(SIGUSR2);
    const ProgramRun run = live.Finish(std::chrono::seconds(80));
    ASSERT_TRUE(bRetried) << "no failure notice, or its retry was not pressed\n" << run.strOutput << m_lobby->Describe("the lobby peer");
    ASSERT_TRUE(bBack) << m_lobby->Describe("the lobby peer");
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"play: matchmaking", "play: the lobby link is lost, attempt 1\n", "play: the lobby link is lost, attempt 2\n",
                        "play: the lobby link is lost, attempt 3\n", "play: the lobby link is lost, attempt 4\n",
                        "play: the lobby link is lost, attempt 5\n", "cannot be reached; retrying",
                        "play: the lobby link is lost, attempt 1\n", "play: the lobby link is back: request 2401 goes out again",
                        "play: matched into room", "play: battle\n", "morvane: the networked battle is over and the lobby has its result"});
    ExpectOneRetry(run, "cannot be reached; retrying", "play: the lobby link is lost, attempt", 5, "attempt 5\n", "play: the lobby link is back");

    auto done = m_battle->WaitForLine("BATTLE DONE", std::chrono::seconds(10));
    EXPECT_TRUE(done && PeerFightOf(*done)) << "the match after the retry was not played\n" << m_battle->Describe("the battle peer");
    // The peer's record, read to the last line printed before the run ended.
    while (m_lobby->ReadLine(std::chrono::milliseconds(500))) {
    }
    const std::vector<std::string>& lines = m_lobby->History();
    EXPECT_EQ(CountLines(lines, "EVENT connect "), 2) << "the first login and the one after the retry";
    EXPECT_EQ(CountLines(lines, "EVENT handshake "), 2);
    EXPECT_EQ(CountLines(lines, "EVENT ack "), 2);
    EXPECT_EQ(CountLines(lines, "EVENT request ", "\"route\":2401"), 2) << "the match request, then the same on the new link";
    EXPECT_EQ(CountLines(lines, "EVENT match "), 1);
    EXPECT_EQ(CountLines(lines, "EVENT result "), 1) << "the battle's result reached the lobby that came back";
    const int nGone = IndexOf(lines, "EVENT gone ");
    const int nBack = IndexOf(lines, "EVENT back ");
    ASSERT_GE(nGone, 0);
    ASSERT_GT(nBack, nGone);
    const int nSecond = IndexOf(lines, "EVENT connect ", IndexOf(lines, "EVENT connect ") + 1);
    EXPECT_GT(nSecond, nBack) << "no attempt got through while the lobby was gone";
}

// Halfway through the fight the battle peer drops the link and stops listening: the client makes
// its four attempts, each announced with its count and each timing out, and shows the failure
// notice. The scripts press its retry; only then does the peer listen again, the retry's attempt
// (the count starts over) finds it, the battle goes on after the reconnect and is played to its end.
TEST_F(MainJob, ABattleServerGoneForGoodComesBackThroughTheFailureNoticesRetry) {
    ASSERT_TRUE(StartPeers("", 8000, 100, {"--gone", "--back-on-signal"})) << m_strPeerError;
    LiveRun live("--lobby 127.0.0.1:" + std::to_string(m_nLobbyPort) + " --stats " + Args());
    const std::string strRetry = "play: the battle server " + m_strBattleAddr + " cannot be reached; retrying";
    // Four attempts that time out take some 45 s.
    const bool bRetried = live.WaitFor(strRetry, std::chrono::seconds(90));
    const bool bBack = bRetried && m_battle->Signal(SIGUSR2);
    const ProgramRun run = live.Finish(std::chrono::seconds(90));
    ASSERT_TRUE(bRetried) << "no failure notice, or its retry was not pressed\n" << run.strOutput << m_battle->Describe("the battle peer");
    ASSERT_TRUE(bBack) << m_battle->Describe("the battle peer");
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"play: battle\n", "battle: the link is lost, attempt 1 of 4", "battle: the link is lost, attempt 2 of 4",
                        "battle: the link is lost, attempt 3 of 4", "battle: the link is lost, attempt 4 of 4", strRetry.c_str(),
                        "battle: the link is lost, attempt 1 of 4", "battle: the battle goes on after a reconnect",
                        "play: back to the lobby", "morvane: the networked battle is over and the lobby has its result"});
    ExpectOneRetry(run, strRetry, "battle: the link is lost, attempt", 4, "attempt 4 of 4", "battle: the battle goes on after a reconnect");

    // The peer's record: gone, back on the same port, then the returning client's token request
    // taken and the fight played to its end.
    auto done = m_battle->WaitForLine("BATTLE DONE", std::chrono::seconds(10));
    const std::vector<std::string>& lines = m_battle->History();
    const int nGone = IndexOf(lines, "GONE ");
    const int nBack = IndexOf(lines, "BACK ");
    const int nDone = IndexOf(lines, "BATTLE DONE");
    ASSERT_GE(nGone, 0) << m_battle->Describe("the battle peer");
    EXPECT_GT(nBack, nGone) << m_battle->Describe("the battle peer");
    EXPECT_GT(nDone, nBack) << m_battle->Describe("the battle peer");
    EXPECT_EQ(lines[nGone].substr(5), m_strBattleAddr.substr(m_strBattleAddr.rfind(':') + 1)) << "the port it had";
    if (nBack >= 0) {
        EXPECT_EQ(lines[nBack].substr(5), lines[nGone].substr(5)) << "back on the same port";
    }
    const auto fight = done ? PeerFightOf(*done) : std::nullopt;
    ASSERT_TRUE(fight) << m_battle->Describe("the battle peer");
    ExpectAFight(run, *fight, 8000, true);
}

// The local settings file's value of a key; nullopt when absent.
std::optional<std::string> Setting(const std::string& strText, const std::string& strKey) {
    std::istringstream in(strText);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        const size_t n = line.rfind(',');
        if (n != std::string::npos && line.substr(0, n) == strKey) return line.substr(n + 1);
    }
    return std::nullopt;
}

std::string Replaced(const std::string& strText, const std::string& strKey, const std::string& strValue) {
    std::istringstream in(strText);
    std::string line, out;
    while (std::getline(in, line)) {
        const bool bBom = line.rfind("\xEF\xBB\xBF", 0) == 0;
        const std::string strLine = bBom ? line.substr(3) : line;
        const size_t n = strLine.rfind(',');
        if (n != std::string::npos && strLine.substr(0, n) == strKey) line = (bBom ? "\xEF\xBB\xBF" : "") + strKey + "," + strValue;
        out += line + "\n";
    }
    return out;
}

int LocalDay() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_year * 400 + tm.tm_yday;
}

// A device with a platform SDK (code 1001, Android 10): the attribution SDK starts once with the
// game id as its customer user id, and a sign-in sends the system milestone and the day's launch
// before the interface hears of it, the sign-up after; the re-login's sign-in sends nothing again.
// A later run whose first retention check lies two days back sends the day-2 retention, and only it.
TEST_F(MainJob, APlatformDeviceSendsItsAttributionEventsOncePerDevice) {
    // The platform device checks for resource updates: a server that has none newer.
    std::string strApp, strRes;
    std::ifstream version(std::string(MORVANE_TEST_PACKAGE) + "/version.txt");
    for (std::string line; std::getline(version, line);) {
        if (line.rfind("AppVersion=", 0) == 0) strApp = line.substr(11);
        if (line.rfind("ResVesion=", 0) == 0) strRes = line.substr(10);
    }
    ASSERT_FALSE(strApp.empty() || strRes.empty()) << "the package's version.txt";
    TestSupport::TempDir server;
    server.Write("Update/Android/" + strApp + "/MaxResVersion.txt", strApp + "," + strRes);
    TestSupport::UpdateServer updates(server.Str());
    ASSERT_TRUE(updates.Ok());
    const std::string strArgs = "--sdk-profile '" + std::string(MORVANE_SOURCE_DIR) + "/content/sdk/attribution-profile.json' --update '" +
                                updates.Base() + "/Update/Android' " + Args();

    const int nDayBefore = LocalDay();
    const ProgramRun first = RunMorvane("--relogin " + strArgs);
    EXPECT_EQ(first.nStatus, 0) << first.strOutput;
    EXPECT_EQ(CountOf(first, "attribution: started for app com.morvane.client, customer user id {\"g_id\":\"g-7001\"}, callbacks to "), 1)
        << "started once, by the first SDK start only\n" << first.strOutput;
    ExpectInOrder(first, {"attribution: started", "play: sign in", "attribution: event ANDROID_6_AND_ABOVE userid=100001\n",
                          "attribution: event TARVIK_LAUNCH userid=100001\n", "play: lobby screen",
                          "attribution: event SIGN_UP userid=100001\n", "play: re-login", "play: sign in",
                          "morvane: signed in again after the re-login"});
    EXPECT_EQ(CountOf(first, "attribution: event "), 3) << "each once, though the player signed in twice\n" << first.strOutput;
    EXPECT_FALSE(Has(first, "DAY2_RETENTION")) << "the first sign-in only notes the time\n" << first.strOutput;
    EXPECT_FALSE(Has(first, "sent before the SDK started")) << first.strOutput;

    const std::string strSettings = data.Read("Setting.ltr");
    EXPECT_EQ(Setting(strSettings, "OVRA_ANDROID_6"), "1");
    EXPECT_EQ(Setting(strSettings, "OVRA_TARVIK_SIGN_UP"), "100001");
    EXPECT_FALSE(Setting(strSettings, "OVRA_DAY2_RETENTION"));
    const auto retentionTime = Setting(strSettings, "OVRA_DAY2_RETENTION_TIME");
    ASSERT_TRUE(retentionTime) << strSettings;
    // Two days back: ticks of 100 ns.
    const long long nTwoDaysBack = std::stoll(*retentionTime) - 2LL * 864000000000LL;
    data.Write("Setting.ltr", Replaced(strSettings, "OVRA_DAY2_RETENTION_TIME", std::to_string(nTwoDaysBack)));

    const ProgramRun second = RunMorvane(strArgs);
    const bool bSameDay = LocalDay() == nDayBefore;
    EXPECT_EQ(second.nStatus, 0) << second.strOutput;
    EXPECT_EQ(CountOf(second, "attribution: event DAY2_RETENTION userid=100001\n"), 1) << second.strOutput;
    EXPECT_EQ(CountOf(second, "attribution: event ANDROID_6_AND_ABOVE"), 0) << "once per device\n" << second.strOutput;
    EXPECT_EQ(CountOf(second, "attribution: event SIGN_UP"), 0) << "the same account\n" << second.strOutput;
    // The launch event is daily: a run past local midnight sends it again.
    if (bSameDay) {
        EXPECT_EQ(CountOf(second, "attribution: event TARVIK_LAUNCH"), 0) << "once per local day\n" << second.strOutput;
    } else {
        EXPECT_LE(CountOf(second, "attribution: event TARVIK_LAUNCH"), 1) << second.strOutput;
    }
    EXPECT_EQ(CountOf(second, "attribution: event "), bSameDay ? 1 : CountOf(second, "attribution: event TARVIK_LAUNCH") + 1)
        << "nothing else\n" << second.strOutput;
    EXPECT_EQ(Setting(data.Read("Setting.ltr"), "OVRA_DAY2_RETENTION"), "100001");
}

}  // namespace
