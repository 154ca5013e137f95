/*
 * Runs the resource updater end to end against a local update server and checks what the device
 * folder, the event list and the server's request log hold afterwards. The usual path is
 * StartServer, which builds a package and publishes it, then Check, which looks for a newer
 * version, then Download, which fetches and installs what that check offered. Both of these step
 * frames by hand until an outcome event arrives. The version manager, event dispatcher, HTTP
 * settings and platform paths are shared by the whole process, so the fixture sets them before a
 * test and puts them back afterwards. The table tests at the end call the manager's parsers,
 * version comparison and limit setter directly, without a server.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "app/EngineLauncherRes.h"
#include "core/EventDefine.h"
#include "core/EventDispatcher.h"
#include "platform/engine/Application.h"
#include "platform/engine/Component.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/sdk/AndroidActivity.h"
#include "platform/vexa/Vexa.h"
#include "resources/HttpRequest.h"
#include "resources/VersionManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestArchive.h"
#include "support/UpdateServer.h"
#include "ui/SDKInterface.h"
#include "util/Formatter.h"

namespace fs = std::filesystem;
using Engine::EventDefine;
using Engine::VersionManager;

namespace {

// Builds the lowercase form that goes into the sha256 attribute. EVP_Digest sets n to 32 for
// SHA-256, so the result has 64 digits. A byte 0xAF gives index 10 from the shift and index 15
// from the mask, hence "af".
std::string Sha256Hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        static const char* kHex = "0123456789abcdef";
        out += kHex[md[i] >> 4];
        out += kHex[md[i] & 15];
    }
    return out;
}

// A file that can't be opened gives the same empty string as an empty file, so a caller can't tell
// the two apart. Binary mode keeps archive bytes unchanged on platforms that translate line ends.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// One dispatched update event. Events without arguments keep a and b at 0. The frame number is
// taken when the object is built, so events must be pushed inside the handler for it to be right.
struct Event {
    int nId;
    int64_t a = 0, b = 0;
    int64_t nFrame = Platform::Time::frameCount();  // the frame it was sent in
};

// A device (persistent and package folders), an installed version "1.0.4,1005", the launcher's
// host object and an update server over a version tree. Every update event is recorded.
struct UpdateFixture : ::testing::Test {
    // Declared first, so destroyed last: the server below goes away before the folder it serves is
    // removed.
    TestSupport::TempDir tmp;
    TestSupport::LogCapture log;
    std::string strPersistent, strServerRoot, strTree;  // strTree: the server folder of this app version
    std::vector<Event> events;
    // The object the update runs on, handed to RunUpdateRes and RunDownloadUpdateRes. The fixture
    // doesn't delete it.
    Platform::Component* pHost = nullptr;
    std::unique_ptr<TestSupport::UpdateServer> pServer;
    // Used three times over: as the local archive's name, as the file name on the server and as
    // the name in the package description. Strays skips it at the top of the temp folder for that
    // reason.
    std::string strPackageName = "res_1005_1008.zip";
    std::string strPackageBytes;
    std::string strNewConfig;

    // The order matters. The paths and the app version are set and any earlier manager is disposed
    // first, then Update.ver is written, and only then does InitAndCheckResVersion read it.
    // Writing the file later would leave the manager without the installed version 1005 that the
    // tests start from.
    void SetUp() override {
        Platform::FrameDriver::ResetForTest();
        strPersistent = tmp.Str() + "/persistent";
        strServerRoot = tmp.Str() + "/server";
        strTree = strServerRoot + "/Update/Android/1.0.4";
        fs::create_directories(strPersistent);
        fs::create_directories(tmp.Path() / "package");
        Platform::Application::SetPersistentDataPath(strPersistent);
        Platform::Application::SetDataPath(tmp.Str() + "/package");
        Engine::EngineLauncherRes::Instance().LoadAppVersion(std::string("AppVersion=1.0.4\nResVesion=1000\n"));
        // Instance() would create a manager just to dispose of it, hence the check. State such as
        // the limit map would otherwise carry over from the previous test.
        if (VersionManager::HasInstance()) VersionManager::Instance().Dispose();
        tmp.Write("persistent/Version/Update.ver", "1.0.4,1005");
        // The default package holds a.bin but not old.bin. After an update a.bin must have changed
        // and old.bin must still be there, which shows that the package is laid over the installed
        // tree and doesn't replace it.
        tmp.Write("persistent/Version/Configs/old.bin", "old");
        tmp.Write("persistent/Version/Configs/a.bin", "a-1005");
        VersionManager::Instance().InitAndCheckResVersion();
        HttpSettings s;
        // The test server speaks plain http here, which the package address check accepts only for
        // the loopback host with this setting. Other plain http addresses stay refused, as
        // PackageDescriptionIsCheckedBeforeOffering shows.
        s.bAllowLoopbackHttp = true;
        HttpRequest::SetSettings(s);
        pHost = Platform::SceneObject::Create("EngineLauncher")->AddComponent<Platform::Component>();
        UsePlatformCode(SDKInterface::PLATFORM_CODE_TARVIK);
        Listen();
    }

    // The platform code the activity reports; 9999 (no platform SDK) skips the update check.
    static void UsePlatformCode(int32_t nCode) {
        SDKInterface::ResetForTest();
        // The start-up's: the update reaches the SDK bridge through it.
        Engine::IUpdatePlatform::InstallSource([]() -> Engine::IUpdatePlatform& { return SDKInterface::Instance(); });
        // The profile makes GetPlatform answer with nCode. A failed ASSERT leaves only this
        // function, so the caller carries on, but the test is still marked as failed.
        ASSERT_TRUE(Platform::AndroidActivity::Instance().LoadProfile(
            R"({"methods": {"GetPlatform": {"args": [], "returns": "int", "result": )" + std::to_string(nCode) + "}}}"));
    }

    // A handler is found by its key, the pair of this and the id, so empty lambdas are enough to
    // remove the recording ones. The argument types must match those used in Listen. A handler
    // left behind would push into the event list of a destroyed fixture.
    void TearDown() override {
        auto& d = Engine::EventDispatcher::GameWorld();
        for (int id : {304, 305, 307, 308, 311}) d.UnRegist(id, Engine::Act<>::Keyed(this, id, [] {}));
        d.UnRegist(306, Engine::Act<int, int>::Keyed(this, 306, [](int, int) {}));
        d.UnRegist(309, Engine::Act<int64_t, int64_t>::Keyed(this, 309, [](int64_t, int64_t) {}));
        d.UnRegist(312, Engine::Act<int>::Keyed(this, 312, [](int) {}));
        Platform::FrameDriver::ResetForTest();
        SDKInterface::ResetForTest();
        HttpRequest::SetSettings(HttpSettings{});
        if (VersionManager::HasInstance()) VersionManager::Instance().Dispose();
        // Points the paths away from the temp folder, which disappears when the fixture is
        // destroyed.
        Platform::Application::SetPersistentDataPath(".");
        Platform::Application::SetDataPath(".");
    }

    // Ids without arguments share one loop, and id is captured by value so that each handler
    // records its own. 306 carries the offered version and the package size, 309 the bytes so far
    // and the total, 312 an error code. A new event id needs a matching line in TearDown.
    void Listen() {
        auto& d = Engine::EventDispatcher::GameWorld();
        for (int id : {304, 305, 307, 308, 311}) d.Regist(id, Engine::Act<>::Keyed(this, id, [this, id] { events.push_back({id}); }));
        d.Regist(306, Engine::Act<int, int>::Keyed(this, 306, [this](int a, int b) { events.push_back({306, a, b}); }));
        d.Regist(309, Engine::Act<int64_t, int64_t>::Keyed(this, 309, [this](int64_t a, int64_t b) { events.push_back({309, a, b}); }));
        d.Regist(312, Engine::Act<int>::Keyed(this, 312, [this](int a) { events.push_back({312, a}); }));
    }

    VersionManager& VM() { return VersionManager::Instance(); }

    // The server with the default tree: newest 1008, one package from 1005.
    void StartServer(const TestSupport::UpdateServer::Options* pOptions = nullptr) {
        strNewConfig = std::string(300 * 1024, '\0');
        // The fixed seed gives the same 307200 bytes on each run. Since they don't compress, the
        // package stays larger than the 150000 bytes at which the tests cut it.
        std::mt19937 rng(7);
        for (char& c : strNewConfig) c = static_cast<char>(rng());  // incompressible: several chunks
        const std::string strPkg = tmp.Str() + "/" + strPackageName;
        // The Update.ver inside the package must name the app version and resource version being
        // offered, or the install is refused with -22. Its text is also what Installed() returns
        // after a successful update.
        ASSERT_TRUE(TestSupport::WriteArchive(strPkg, TestSupport::ArchiveFormat::Zip,
                                              {{"Configs/", "", TestSupport::ArchiveItem::Dir},
                                               {"Configs/a.bin", strNewConfig},
                                               {"Configs/b.bin", "b-1008"},
                                               {"Update.ver", "1.0.4,1008"}}));
        strPackageBytes = ReadAll(strPkg);
        fs::create_directories(strServerRoot + "/pkgs");
        fs::copy_file(strPkg, strServerRoot + "/pkgs/" + strPackageName);
        // The line end is part of the test: the number must be read as 1008 in spite of it.
        tmp.Write("server/Update/Android/1.0.4/MaxResVersion.txt", "1.0.4,1008\r\n");
        // Maps an installed version to the description of the package that updates it. With 1005
        // installed the second entry must be chosen. No p1003.xml is ever written, so taking the
        // first entry would end in a failed request. The leading bytes are a UTF-8 byte-order
        // mark, which the parser has to skip.
        tmp.Write("server/Update/Android/1.0.4/1008/ResVersion1008.xml",
                  "\xEF\xBB\xBF<ResVersion><AppName><v id=\"1003\" downinfo=\"p1003.xml\"/><v id=\"1005\" downinfo=\"p1005.xml\"/></AppName></ResVersion>");
        pServer = std::make_unique<TestSupport::UpdateServer>(pOptions ? *pOptions : TestSupport::UpdateServer::Options(strServerRoot));
        ASSERT_TRUE(pServer->Ok());
        // Has to come after the server is up, because the description holds the package's full
        // address and Base() belongs to the running server.
        WriteDescription(pServer->Base() + "/pkgs/" + strPackageName, strPackageName, std::to_string(strPackageBytes.size()),
                         Sha256Hex(strPackageBytes));
        // The manager adds the app version itself, so the address stops before "/1.0.4". The other
        // arguments are the minimum app version, the per-version limits, the review version and
        // the store address.
        VM().SetVersionLimit(pServer->Base() + "/Update/Android", "", "", "", "");
    }

    // Size and hash are passed as text so that a test can publish values such as "-5" or "abc". An
    // empty hash leaves the attribute out altogether. The values go in without XML escaping, so
    // they must not contain quotes, ampersands or angle brackets.
    void WriteDescription(const std::string& strURL, const std::string& strName, const std::string& strSize, const std::string& strSha) {
        std::string xml = "<Package><mode packet=\"" + strURL + "\" packetname=\"" + strName + "\" packetsize=\"" + strSize + "\"";
        if (!strSha.empty()) xml += " sha256=\"" + strSha + "\"";
        xml += "/></Package>";
        tmp.Write("server/Update/Android/1.0.4/1008/p1005.xml", xml);
    }

    // The path as it appears in the server's log and in Fault, that is, without the host.
    std::string PackagePath() const { return "/pkgs/" + strPackageName; }

    bool HasTerminal(const std::set<int>& ids) const {
        for (const Event& e : events)
            if (ids.count(e.nId)) return true;
        return false;
    }
    // Frames until one of the ids was sent (and a few more, to catch a second outcome).
    bool RunUntil(const std::set<int>& ids, int nMaxMs = 30000) {
        // The limit is real time, while each frame adds a simulated 16 ms. Replies come over a
        // real connection, so the loop also sleeps for a millisecond per frame; without that it
        // would spin through frames while waiting. On a timeout the result is false and the events
        // so far are kept for inspection.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMaxMs);
        while (!HasTerminal(ids)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Platform::FrameDriver::Frame(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 3; ++i) Platform::FrameDriver::Frame(0.016f);
        return true;
    }
    // Runs one version check to its outcome: 304 nothing to do, 305 the app itself is too old, 306
    // an update is offered, 308 failed. The list is cleared first, because an outcome left from an
    // earlier run would end RunUntil at once.
    bool Check() {
        events.clear();
        VM().RunUpdateRes(pHost);
        return RunUntil({304, 305, 306, 308});
    }
    // Fetches and installs what the last Check offered, so it needs a Check before it. It ends
    // with 307 installed, 308 download failed or 312 install failed. 309 and 311 are sent on the
    // way and don't end the wait.
    bool Download() {
        events.clear();
        VM().RunDownloadUpdateRes(pHost);
        return RunUntil({307, 308, 312});
    }
    // The number of progress events depends on the package size and the chunk size, so 309 is left
    // out unless asked for. That lets tests compare the remaining sequence exactly.
    std::vector<int> Ids(bool bWithProgress = false) const {
        std::vector<int> out;
        for (const Event& e : events)
            if (bWithProgress || e.nId != 309) out.push_back(e.nId);
        return out;
    }
    int Count(int nId) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.nId == nId; }));
    }
    std::string Installed() const { return tmp.Read("persistent/Version/Update.ver"); }
    // Everything below the temp folder that is neither the server's tree nor the device's.
    std::vector<std::string> Strays() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(tmp.Path())) {
            const std::string name = e.path().filename().string();
            // rfind with position 0 is a prefix test. The prefixes cover the certificate files and
            // the altered packages that BadPackagesLeaveTheInstalledVersionAlone writes as
            // "server." plus the package name.
            if (name != "server" && name != "persistent" && name != "package" && name != strPackageName && name.rfind("ca", 0) != 0 &&
                name.rfind("server.", 0) != 0 && name.rfind("wrong.", 0) != 0)
                out.push_back(name);
        }
        // Only two entries are expected in the device folder: the installed tree and the download
        // folder. Anything else was written outside both.
        for (auto& e : fs::directory_iterator(strPersistent))
            if (e.path().filename() != "Version" && e.path().filename() != "Update") out.push_back(e.path().string());
        return out;
    }
};

TEST_F(UpdateFixture, CheckDownloadAndUnpackInstallTheNewVersion) {
    StartServer();
    ASSERT_TRUE(Check());
    ASSERT_EQ(Ids(), std::vector<int>({306}));
    EXPECT_EQ(events[0].a, 1008);
    EXPECT_EQ(events[0].b, static_cast<int64_t>(strPackageBytes.size()));

    ASSERT_TRUE(Download());
    // 311 is sent once before the final 307. Nothing may follow 307, and the extra frames in
    // RunUntil would bring such an event to light.
    EXPECT_EQ(Ids(), std::vector<int>({311, 307}));
    // Progress: rising, at most one chunk per event and one event per frame, ending at the full
    // length.
    int64_t nLast = 0;
    // Starts below 0 so that a first chunk in frame 0 would still count as a later frame.
    int64_t nLastFrame = -1;
    for (const Event& e : events) {
        if (e.nId != 309) continue;
        EXPECT_EQ(e.b, static_cast<int64_t>(strPackageBytes.size()));
        EXPECT_GT(e.a, nLast);
        EXPECT_LE(e.a - nLast, VersionManager::DOWNLOAD_CHUNK);
        EXPECT_GT(e.nFrame, nLastFrame) << "two chunks in one frame, at " << e.a << " bytes";
        nLast = e.a;
        nLastFrame = e.nFrame;
    }
    // Guards the loop above: with no progress events at all it would have checked nothing.
    EXPECT_GE(Count(309), 3);
    EXPECT_EQ(nLast, static_cast<int64_t>(strPackageBytes.size()));

    EXPECT_EQ(Installed(), "1.0.4,1008");
    EXPECT_EQ(VM().GetResVersion(), 1008);
    // The download folder is removed after a successful install, with the package and its source
    // record in it.
    EXPECT_FALSE(fs::exists(strPersistent + "/Update"));
    EXPECT_EQ(tmp.Read("persistent/Version/Configs/old.bin"), "old");
    // The path is relative to the installed tree, so this also shows that the manager itself reads
    // the new file, not just that it is on disk.
    auto bytes = VM().ReadFileAllBytes("Configs/a.bin");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), strNewConfig);
    EXPECT_EQ(tmp.Read("persistent/Version/Configs/b.bin"), "b-1008");
    EXPECT_TRUE(Strays().empty());

    // Installed now: the next check finds nothing to do and asks for no descriptor.
    ASSERT_TRUE(pServer->Reset());
    ASSERT_TRUE(Check());
    EXPECT_EQ(Ids(), std::vector<int>({304}));
    EXPECT_EQ(pServer->CountFor("/Update/Android/1.0.4/1008/ResVersion1008.xml"), 0);
}

TEST_F(UpdateFixture, SecondConsentDuringADownloadIsIgnored) {
    StartServer();
    ASSERT_TRUE(Check());
    events.clear();
    VM().RunDownloadUpdateRes(pHost);
    // One frame gets the first download going, so the second call meets a running one.
    Platform::FrameDriver::Frame(0.016f);
    VM().RunDownloadUpdateRes(pHost);  // while the first is still moving chunks
    ASSERT_TRUE(RunUntil({307, 308, 312}));
    EXPECT_EQ(Ids(), std::vector<int>({311, 307}));
    // A second download that really ran would have added requests of its own to these two.
    EXPECT_EQ(pServer->CountFor(PackagePath()), 2);  // one length request, one data request
    EXPECT_TRUE(log.Contains("RunDownloadUpdateRes: a download is already running"));
    EXPECT_EQ(Installed(), "1.0.4,1008");
    // Once it is over, a new download may start again.
    tmp.Write("persistent/Version/Update.ver", "1.0.4,1005");
    // The manager now holds 1008 in memory. Without reading the file again, the next check would
    // answer 304 and there would be nothing to download.
    VM().InitAndCheckResVersion();
    ASSERT_TRUE(Check());
    ASSERT_TRUE(Download());
    EXPECT_EQ(Ids(), std::vector<int>({311, 307}));
}

TEST_F(UpdateFixture, CutDownloadKeepsThePartialAndResumesWithOneRange) {
    StartServer();
    ASSERT_TRUE(Check());
    // The length request and the data request both meet the cut; the retry does not.
    ASSERT_TRUE(pServer->Fault("cut", PackagePath(), "150000", 2));
    ASSERT_TRUE(Download());
    EXPECT_EQ(Ids(), std::vector<int>({308}));
    EXPECT_EQ(fs::file_size(strPersistent + "/Update/" + strPackageName), 150000u);
    EXPECT_EQ(Installed(), "1.0.4,1005");

    // Drops the earlier requests from the log, so the count of ranged requests below covers the
    // retry only.
    ASSERT_TRUE(pServer->Reset());
    ASSERT_TRUE(Download());
    EXPECT_EQ(Ids(), std::vector<int>({311, 307}));
    int nRanged = 0;
    for (const auto& e : pServer->Log()) {
        // The length request carries no Range and is passed over here. The partial file holds
        // bytes 0 to 149999, so the data request must start at 150000 and be answered with 206.
        if (e.strPath != PackagePath() || e.strRange.empty()) continue;
        ++nRanged;
        EXPECT_EQ(e.strRange, "bytes=150000-");
        EXPECT_EQ(e.nStatus, 206);
    }
    EXPECT_EQ(nRanged, 1);
    EXPECT_EQ(Installed(), "1.0.4,1008");
    // Comparing the whole file shows that the two parts were joined without a gap or an overlap.
    EXPECT_EQ(tmp.Read("persistent/Version/Configs/a.bin"), strNewConfig);
}

// Each case first makes a partial file with a cut download, then changes the partial, its record
// or the server's behaviour, and downloads again. All of them must end with the correct package
// installed; they differ in the requests needed to get there.
TEST_F(UpdateFixture, ResumeRulesForPartialFiles) {
    struct Case {
        const char* strName;
        bool bIgnoreRange;     // the server answers a Range with the whole file
        bool bForeignSource;   // the partial belongs to another package
        bool bComplete;        // the partial is already the whole package
        int nDataRequests;     // GETs for the package, the length request included
        const char* strRange;  // the Range the data request carried ("" none)
    };
    const Case kCases[] = {
        {"ignored range restarts from zero", true, false, false, 2, "bytes=150000-"},
        {"foreign partial is discarded", false, true, false, 2, ""},
        {"complete file fetches nothing", false, false, true, 1, ""},
    };
    StartServer();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // The previous case installed 1008, so the version is put back to 1005 or the check would
        // offer nothing.
        tmp.Write("persistent/Version/Update.ver", "1.0.4,1005");
        VM().InitAndCheckResVersion();
        ASSERT_TRUE(pServer->Reset());
        ASSERT_TRUE(Check());
        ASSERT_EQ(Ids(), std::vector<int>({306}));
        if (c.bComplete) {
            ASSERT_TRUE(pServer->Fault("cut", PackagePath(), std::to_string(strPackageBytes.size() - 1), 2));
            // The cut one byte before the end makes the manager write its own source record. The
            // file can then be completed by hand and still be recognised as this package.
            ASSERT_TRUE(Download());  // leaves one byte missing
            // Complete it by hand: the record beside it still names this package.
            std::ofstream(strPersistent + "/Update/" + strPackageName, std::ios::app | std::ios::binary) << strPackageBytes.back();
        } else {
            ASSERT_TRUE(pServer->Fault("cut", PackagePath(), "150000", 2));
            ASSERT_TRUE(Download());
            ASSERT_EQ(Ids(), std::vector<int>({308}));
        }
        // The first line of the record names another address than the one on offer. The 150000
        // bytes must then be thrown away, and the data request goes out with no Range.
        if (c.bForeignSource) tmp.Write("persistent/Update/" + strPackageName + ".source", "https://other.example/x.zip\n150000\n\n");
        ASSERT_TRUE(pServer->Reset());
        // The Range is still sent, but the reply is the whole file. If it were appended to the
        // 150000 bytes already there, the package would be too long and its hash wrong, so the
        // manager has to start the file over.
        if (c.bIgnoreRange) {
            ASSERT_TRUE(pServer->Fault("ignore_range", PackagePath()));
        }
        ASSERT_TRUE(Download());
        EXPECT_EQ(Ids(), std::vector<int>({311, 307}));
        if (c.bComplete) {
            ASSERT_GE(events.size(), 1u);
            // With nothing left to fetch, progress still reports the full length once, ahead of
            // the other events.
            EXPECT_EQ(events[0].nId, 309);
            EXPECT_EQ(events[0].a, static_cast<int64_t>(strPackageBytes.size()));
            EXPECT_EQ(events[0].b, static_cast<int64_t>(strPackageBytes.size()));
        }
        const auto lst = pServer->Log();
        int nRequests = 0;
        // The "-" tells "no request seen" apart from "a request without a Range", which would be
        // logged as an empty string.
        std::string strLastRange = "-";
        for (const auto& e : lst)
            if (e.strPath == PackagePath()) {
                ++nRequests;
                strLastRange = e.strRange;
            }
        EXPECT_EQ(nRequests, c.nDataRequests);
        // A complete file needs only the length request, so there is no data request whose Range
        // could be compared.
        if (!c.bComplete) {
            EXPECT_EQ(strLastRange, c.strRange);
        }
        EXPECT_EQ(Installed(), "1.0.4,1008");
        EXPECT_EQ(tmp.Read("persistent/Version/Configs/a.bin"), strNewConfig);
    }
}

// Each case offers a package that must be refused at some stage, from the hash check to the final
// move. The installed files, the version file and the version in memory must all be as before. 308
// means that the download was refused, 312 that it arrived but could not be installed.
TEST_F(UpdateFixture, BadPackagesLeaveTheInstalledVersionAlone) {
    struct Case {
        const char* strName;
        const char* strFault;   // on the package path
        bool bWrongHash;
        int nUnpackLimit;       // above 0: the unpack tool takes at most this many entries
        int nTree;              // 2, 3: a package whose Update.ver names another version / application;
                                // 4: one whose move into place fails halfway
        int nEvent;             // how the download ends
        int nCode;              // 312's code
    };
    const Case kCases[] = {
        {"traversal entry", "traversal_package", false, 0, 0, 312, -3},
        {"no Update.ver", "no_version_package", false, 0, 0, 312, -20},
        {"hash mismatch", nullptr, true, 0, 0, 308, 0},
        {"damaged body", "bad_body", false, 0, 0, 308, 0},
        {"unpack tool refuses", nullptr, false, 1, 0, 312, -4},
        {"Update.ver of another resource version", nullptr, false, 0, 2, 312, -22},
        {"Update.ver of another application version", nullptr, false, 0, 3, 312, -22},
        {"move into place fails halfway", nullptr, false, 0, 4, 312, -21},
    };
    StartServer();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        ASSERT_TRUE(pServer->Reset());
        // A partial or package left by the previous case could otherwise be resumed or reused.
        fs::remove_all(strPersistent + "/Update");
        // Synthesised packages carry no hash of their own.
        const bool bHashless = c.strFault && std::string(c.strFault).find("package") != std::string::npos;
        WriteDescription(pServer->Base() + PackagePath(), strPackageName, std::to_string(strPackageBytes.size()),
                         bHashless ? "" : (c.bWrongHash ? Sha256Hex("something else") : Sha256Hex(strPackageBytes)));
        if (c.strFault) {
            ASSERT_TRUE(pServer->Fault(c.strFault, PackagePath()));
        }
        // A process-wide setting, so it is written for each case and cleared after the loop. With
        // a limit of 1, the default package of four entries is refused; 0 sets no limit.
        VexaSetLimits(c.nUnpackLimit, 0);
        const std::string strServed = strServerRoot + "/pkgs/" + strPackageName;
        if (c.nTree >= 2) {
            // The check offers 1.0.4 with resource version 1008. Tree 2 differs in the resource
            // version and tree 3 in the app version, both giving -22. Tree 4 names the right pair,
            // so only the move can stop it.
            const std::string strVer = c.nTree == 2 ? "1.0.4,1009" : (c.nTree == 3 ? "2.0.0,1008" : "1.0.4,1008");
            std::vector<TestSupport::ArchiveItem> items = {{"Configs/", "", TestSupport::ArchiveItem::Dir},
                                                           {"Configs/a.bin", "a-other"}};
            // A folder of the installed tree stands where this file goes: the move fails after
            // a.bin has moved.
            if (c.nTree == 4) items.push_back({"Configs/z.bin", "z"});
            items.push_back({"Update.ver", strVer});
            const std::string strOdd = tmp.Str() + "/server." + strPackageName;  // beside the others the checks skip
            ASSERT_TRUE(TestSupport::WriteArchive(strOdd, TestSupport::ArchiveFormat::Zip, items));
            const std::string strOddBytes = ReadAll(strOdd);
            fs::copy_file(strOdd, strServed, fs::copy_options::overwrite_existing);
            // Size and hash describe the altered archive, so the download passes and the refusal
            // has to come from the install step.
            WriteDescription(pServer->Base() + PackagePath(), strPackageName, std::to_string(strOddBytes.size()), Sha256Hex(strOddBytes));
        }
        // A file can't be moved onto a folder. By then a.bin has been replaced by "a-other", so
        // finding "a-1005" afterwards proves that the move already made was undone.
        if (c.nTree == 4) fs::create_directories(strPersistent + "/Version/Configs/z.bin");
        ASSERT_TRUE(Check());
        ASSERT_EQ(Ids(), std::vector<int>({306}));
        ASSERT_TRUE(Download());
        const std::vector<int> ids = Ids();
        ASSERT_FALSE(ids.empty());
        // Looks at the last event only, since others such as 311 may come before it.
        EXPECT_EQ(ids.back(), c.nEvent);
        EXPECT_EQ(Count(307), 0);
        if (c.nEvent == 312) {
            EXPECT_EQ(events.back().a, c.nCode);
        }
        EXPECT_EQ(Installed(), "1.0.4,1005");
        EXPECT_EQ(VM().GetResVersion(), 1005);
        EXPECT_EQ(tmp.Read("persistent/Version/Configs/a.bin"), "a-1005");
        EXPECT_FALSE(fs::exists(strPersistent + "/Version/x"));
        EXPECT_FALSE(fs::exists(strPersistent + "/x"));
        EXPECT_TRUE(Strays().empty());
        // Takes the blocking folder away again and puts the default package back on the server, so
        // that the next case starts from the same state.
        fs::remove_all(strPersistent + "/Version/Configs/z.bin");
        if (c.nTree >= 2) std::ofstream(strServed, std::ios::binary | std::ios::trunc) << strPackageBytes;
        // A package refused for its hash or during the install must not stay in the download
        // folder, where the next attempt could pick it up again.
        if (c.nEvent == 312 || c.bWrongHash) {
            EXPECT_FALSE(fs::exists(strPersistent + "/Update/" + strPackageName));
        }
    }
    VexaSetLimits(0, 0);
}

// Follows the check through its decisions. Besides the outcome, each case counts the requests,
// which shows how far the check went before it stopped.
TEST_F(UpdateFixture, CheckChainDecisions) {
    struct Case {
        const char* strName;
        const char* strNewest;      // MaxResVersion.txt
        const char* strLimitRes;    // SetVersionLimit's per-version limits
        const char* strLimitApp;    // minimum application version
        const char* strDescriptor;  // descriptor of the target, "" to keep the default
        const char* strFault;       // "status 404" or "bad_body" on the target's descriptor
        bool bNoSdk;
        std::vector<int> expected;
        // Also the version a 306 must carry. 0 means that the check ends before a target is
        // settled on.
        int nTarget;                // the descriptor asked for (0: none)
    };
    const std::string strEntry1005 = "<r><AppName><v id=\"1005\" downinfo=\"p1005.xml\"/></AppName></r>";
    // The target is the newest version, capped by the limit for this app version: newest 1012 with
    // limit 1008 gives 1008. A limit below 1000 or one for another app version has no effect, so
    // 1012 stays. The first field of MaxResVersion.txt isn't compared, which is why "x" will do.
    // Minimum 1.0.10 is above 1.0.4 because parts compare as numbers; as text the order would be
    // the reverse.
    const Case kCases[] = {
        {"limit caps the target", "x,1012", "1.0.4:1008", "", "", nullptr, false, {306}, 1008},
        {"limit below 1000 is ignored", "x,1012", "1.0.4:999", "", "", nullptr, false, {306}, 1012},
        {"limit of another version is ignored", "x,1012", "1.0.3:1008", "", "", nullptr, false, {306}, 1012},
        {"installed is the target", "x,1005", "", "", "", nullptr, false, {304}, 0},
        {"installed is newer", "x,1001", "", "", "", nullptr, false, {304}, 0},
        {"no entry for the installed version", "x,1008", "", "", "<r><AppName><v id=\"1003\" downinfo=\"a.xml\"/></AppName></r>", nullptr, false, {308}, 1008},
        {"no AppName", "x,1008", "", "", "<r><Other/></r>", nullptr, false, {308}, 1008},
        {"empty downinfo", "x,1008", "", "", "<r><AppName><v id=\"1005\" downinfo=\"\"/></AppName></r>", nullptr, false, {308}, 1008},
        {"traversing downinfo", "x,1008", "", "", "<r><AppName><v id=\"1005\" downinfo=\"../../p.xml\"/></AppName></r>", nullptr, false, {308}, 1008},
        {"descriptor 404", "x,1008", "", "", "", "status", false, {308}, 1008},
        {"descriptor not XML", "x,1008", "", "", "", "bad_body", false, {308}, 1008},
        {"one field only", "1008", "", "", "", nullptr, false, {308}, 0},
        {"empty second field", "1008,", "", "", "", nullptr, false, {308}, 0},
        {"minimum is newer", "x,1008", "", "1.0.10", "", nullptr, false, {305}, 0},
        {"minimum is this version", "x,1008", "", "1.0.4", "", nullptr, false, {306}, 1008},
        {"no platform SDK", "x,1008", "", "", "", nullptr, true, {304}, 0},
    };
    StartServer();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        ASSERT_TRUE(pServer->Reset());
        tmp.Write("server/Update/Android/1.0.4/MaxResVersion.txt", c.strNewest);
        // Both possible targets get a full folder. A wrong choice of target then shows up as a
        // wrong path in the log, not as a failed request that could pass for an expected 308.
        for (const char* v : {"1008", "1012"}) {
            const std::string d = std::string("server/Update/Android/1.0.4/") + v + "/";
            tmp.Write(d + "ResVersion" + v + ".xml", *c.strDescriptor ? c.strDescriptor : strEntry1005);
            tmp.Write(d + "p1005.xml", tmp.Read("server/Update/Android/1.0.4/1008/p1005.xml"));
        }
        // The version goes in twice: 1012 gives "/Update/Android/1.0.4/1012/ResVersion1012.xml".
        const std::string strDescPath = c.nTarget ? Util::Format("/Update/Android/1.0.4/{0}/ResVersion{0}.xml", c.nTarget) : "";
        if (c.strFault) {
            ASSERT_TRUE(pServer->Fault(c.strFault, strDescPath, "404"));
        }
        // An empty limits text keeps the map from the case before. The last limit in the table is
        // for 1.0.3, so it doesn't affect the rows after it. A new row with a limit for 1.0.4
        // would also cap later rows that leave the text empty.
        VM().SetVersionLimit(pServer->Base() + "/Update/Android", c.strLimitApp, c.strLimitRes, "", "");
        UsePlatformCode(c.bNoSdk ? SDKInterface::PLATFORM_CODE_GENERAL : SDKInterface::PLATFORM_CODE_TARVIK);
        ASSERT_TRUE(Check());
        EXPECT_EQ(Ids(), c.expected);
        if (!c.expected.empty() && c.expected[0] == 306) {
            EXPECT_EQ(events[0].a, c.nTarget);
        }
        const auto lst = pServer->Log();
        int nDescriptors = 0, nLatest = 0;
        for (const auto& e : lst) {
            if (e.strPath.find("/ResVersion") != std::string::npos) {
                ++nDescriptors;
                EXPECT_EQ(e.strPath, strDescPath);
            }
            if (e.strPath == "/Update/Android/1.0.4/MaxResVersion.txt") ++nLatest;
        }
        // The fall-back repeats a failed GET once.
        const bool bDescriptorFails = c.strFault && std::string(c.strFault) == "status";
        // A 404 is asked for twice. A body that isn't XML still arrives as a successful reply, so
        // it is fetched once and fails in the parser.
        EXPECT_EQ(nDescriptors, c.nTarget ? (bDescriptorFails ? 2 : 1) : 0);
        // Without a platform SDK, or with an app below the minimum version, the check ends before
        // it asks for the newest version.
        EXPECT_EQ(nLatest, (c.bNoSdk || std::string(c.strLimitApp) == "1.0.10") ? 0 : 1);
    }
}

// Publishes one description after another and checks that a bad one ends the check with 308,
// before the player is offered anything.
TEST_F(UpdateFixture, PackageDescriptionIsCheckedBeforeOffering) {
    StartServer();
    const std::string strGood = pServer->Base() + PackagePath();
    const std::string strSize = std::to_string(strPackageBytes.size());
    const std::string strSha = Sha256Hex(strPackageBytes);
    struct Case {
        const char* strName;
        std::string strURL, strFile, strSize, strSha;
        bool bRequireSha;
        int nEvent;
    };
    // Keep a refused description as the last row: the download after the loop relies on there
    // being nothing to fetch. The accepted rows come first, so that download also shows that an
    // earlier offer doesn't outlive a refused check.
    const Case kCases[] = {
        {"good", strGood, strPackageName, strSize, strSha, false, 306},
        {"no hash when not required", strGood, strPackageName, strSize, "", false, 306},
        {"no hash when required", strGood, strPackageName, strSize, "", true, 308},
        {"malformed hash", strGood, strPackageName, strSize, "abc", false, 308},
        {"size 0", strGood, strPackageName, "0", strSha, false, 308},
        {"size missing", strGood, strPackageName, "", strSha, false, 308},
        {"negative size", strGood, strPackageName, "-5", strSha, false, 308},
        {"name with a folder", strGood, "../evil.zip", strSize, strSha, false, 308},
        {"hidden name", strGood, ".bashrc", strSize, strSha, false, 308},
        {"name with a space", strGood, "a b.zip", strSize, strSha, false, 308},
        {"plain http elsewhere", "http://cdn.example.com/p.zip", strPackageName, strSize, strSha, false, 308},
        {"not http at all", "file:///etc/passwd", strPackageName, strSize, strSha, false, 308},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        WriteDescription(c.strURL, c.strFile, c.strSize, c.strSha);
        // Starts from the current settings and changes one field, so the loopback exception from
        // SetUp stays in force.
        HttpSettings s = HttpRequest::Settings();
        s.bRequireSha256 = c.bRequireSha;
        HttpRequest::SetSettings(s);
        ASSERT_TRUE(Check());
        EXPECT_EQ(Ids(), std::vector<int>({c.nEvent}));
    }
    // After a refused description the download has nothing to fetch: it fails, writes nothing.
    ASSERT_TRUE(Download());
    EXPECT_EQ(Ids(), std::vector<int>({308}));
    // From the download folder, "../evil.zip" would have ended up here.
    EXPECT_FALSE(fs::exists(strPersistent + "/evil.zip"));
    EXPECT_TRUE(Strays().empty());
}

// Runs the same update over https with two certificates. The client's CA file is the same in both
// cases; what differs is the certificate that the server presents.
TEST_F(UpdateFixture, HttpsUpdateNeedsAMatchingCertificate) {
    ASSERT_TRUE(TestSupport::MakeTestCertificates(tmp.Str()));
    struct Case { const char* strName; const char* strCert; bool bOk; };
    const Case kCases[] = {{"right host", "server", true}, {"wrong host", "wrong", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        events.clear();
        // StartServer copies the package without allowing an overwrite, so a file left by the
        // previous case would make it throw.
        fs::remove_all(strServerRoot);
        fs::remove(tmp.Path() / strPackageName);
        tmp.Write("persistent/Version/Update.ver", "1.0.4,1005");
        VM().InitAndCheckResVersion();
        TestSupport::UpdateServer::Options opt(strServerRoot, tmp.Str() + "/" + c.strCert + ".pem", tmp.Str() + "/" + c.strCert + ".key",
                                               tmp.Str() + "/ca.pem");
        if (!c.bOk) opt.strControlHost = "wrong.invalid";
        HttpSettings s;  // https needs no loopback exception
        s.strCAFile = tmp.Str() + "/ca.pem";
        HttpRequest::SetSettings(s);
        StartServer(&opt);
        ASSERT_TRUE(Check());
        if (!c.bOk) {
            EXPECT_EQ(Ids(), std::vector<int>({308}));
            // The connection is refused during the TLS handshake, before any request is sent, so
            // the server's log must not contain even the first file.
            EXPECT_EQ(pServer->CountFor("/Update/Android/1.0.4/MaxResVersion.txt"), 0);
            EXPECT_EQ(Installed(), "1.0.4,1005");
            EXPECT_TRUE(Strays().empty());
            continue;
        }
        ASSERT_EQ(Ids(), std::vector<int>({306}));
        ASSERT_TRUE(Download());
        EXPECT_EQ(Ids(), std::vector<int>({311, 307}));
        EXPECT_EQ(Installed(), "1.0.4,1008");
        // Stops the server before the next case deletes the folder it serves.
        pServer.reset();
    }
}

std::vector<uint8_t> B(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(VersionManagerUpdate, ReplyParsers) {
    // An empty result means that the reply is unusable: no comma, or nothing after it. 0 means
    // that there is a second field but it isn't a number that fits in 32 bits, as with "abc" or
    // 99999999999. Blanks and line breaks before the number are skipped, and so is a third field.
    struct Newest { const char* strText; std::optional<int32_t> expected; };
    const Newest kNewest[] = {
        {"1.0.4,1008", 1008}, {"\xEF\xBB\xBFx,1008\r\n", 1008}, {"x,1008,more", 1008}, {"x, 1008", 1008},
        {"x,abc", 0},         {"1008", std::nullopt},              {"x,", std::nullopt}, {"", std::nullopt},
        {"x,99999999999", 0}, {"x,\r\n1012\n", 1012},
    };
    for (const Newest& c : kNewest) {
        SCOPED_TRACE(c.strText);
        EXPECT_EQ(VersionManager::ParseNewestResVersion(B(c.strText)), c.expected);
    }

    struct Down { const char* strName; const char* strXml; const char* strExpected; };
    // The id must match "1005" exactly, and AppName must sit directly under the root. The name
    // must be a plain file name: a slash, ".." or a query makes the result empty, even when the id
    // matches.
    const Down kDown[] = {
        {"entry for 1005", "<r><AppName><a id=\"1003\" downinfo=\"x.xml\"/><b id=\"1005\" downinfo=\"p.xml\"/></AppName></r>", "p.xml"},
        {"first match wins", "<r><AppName><a id=\"1005\" downinfo=\"one.xml\"/><a id=\"1005\" downinfo=\"two.xml\"/></AppName></r>", "one.xml"},
        {"byte-order mark and comments", "\xEF\xBB\xBF<r><AppName><!-- c --><a id=\"1005\" downinfo=\"p.xml\"/></AppName></r>", "p.xml"},
        {"no entry", "<r><AppName><a id=\"1003\" downinfo=\"x.xml\"/></AppName></r>", ""},
        {"id with blanks is not the version", "<r><AppName><a id=\" 1005\" downinfo=\"x.xml\"/></AppName></r>", ""},
        {"AppName not under the root", "<r><x><AppName><a id=\"1005\" downinfo=\"p.xml\"/></AppName></x></r>", ""},
        {"folder in downinfo", "<r><AppName><a id=\"1005\" downinfo=\"sub/p.xml\"/></AppName></r>", ""},
        {"parent in downinfo", "<r><AppName><a id=\"1005\" downinfo=\"..p.xml\"/></AppName></r>", ""},
        {"query in downinfo", "<r><AppName><a id=\"1005\" downinfo=\"p.xml?x=1\"/></AppName></r>", ""},
        {"not XML", "<r><AppName>", ""},
    };
    for (const Down& c : kDown) {
        SCOPED_TRACE(c.strName);
        std::string strError;
        EXPECT_EQ(VersionManager::ParseDownInfo(B(c.strXml), 1005, strError), c.strExpected);
        // The error text is set exactly when no name is returned, so a caller can go by either
        // one.
        EXPECT_EQ(strError.empty(), *c.strExpected != '\0');
    }
}

// The result is 1 when the target is newer than the base, -1 when it is older and 0 when they are
// equal. Parts compare as numbers, so going from 1.9 to 1.10 gives 1. Missing, empty or
// non-numeric parts count as 0: "1..2" equals "1.0.2", and "1.2" is older than "1.2.0.0.1" because
// of the fifth part.
TEST(VersionManagerUpdate, CompareVersionTable) {
    struct Case { const char* strBase; const char* strTarget; int nExpected; };
    const Case kCases[] = {
        {"1.2", "1.2.0", 0},     {"1.10", "1.9", -1},   {"1.9", "1.10", 1},    {"1.2.9", "1.2.10", 1},
        {"1.2.10", "1.2.10", 0}, {"2", "1.99.99", -1},  {"1.a", "1.0", 0},     {"", "0", 0},
        {"", "0.0.1", 1},        {"1.0.4", "1.0.3", -1}, {"1..2", "1.0.2", 0}, {"1.2", "1.2.0.0.1", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.strBase) + " vs " + c.strTarget);
        EXPECT_EQ(VersionManager::CompareVersion(c.strBase, c.strTarget), c.nExpected);
    }
}

TEST(VersionManagerUpdate, SetVersionLimitTexts) {
    TestSupport::TempDir tmp;
    TestSupport::LogCapture log;
    // This test has no fixture, so it sets the path and version itself, and does so before the
    // manager is created.
    Platform::Application::SetPersistentDataPath(tmp.Str());
    Engine::EngineLauncherRes::Instance().LoadAppVersion(std::string("AppVersion=1.0.4\nResVesion=1000\n"));
    if (VersionManager::HasInstance()) VersionManager::Instance().Dispose();
    VersionManager& vm = VersionManager::Instance();
    struct Case {
        const char* strName;
        const char* strURL;
        const char* strLimits;
        std::map<std::string, int32_t> expected;
        const char* strExpectedURL;
    };
    // The cases share one manager and depend on their order. The second row expects the map that
    // the first one set. A text that isn't empty replaces the whole map, so 1.0.5 is gone after
    // the third row. There, "junk" has no colon and is skipped, while ":5" is kept under an empty
    // key.
    const Case kCases[] = {
        {"items", "https://u.example/Update/Android", "1.0.4:1008;1.0.5:1010", {{"1.0.4", 1008}, {"1.0.5", 1010}},
         "https://u.example/Update/Android/1.0.4"},
        {"empty keeps the map", "https://u.example/x", "", {{"1.0.4", 1008}, {"1.0.5", 1010}}, "https://u.example/x/1.0.4"},
        {"later wins, bad value is 0, short item skipped", "https://u.example/x", "1.0.4:1;1.0.4:1012;1.0.6:abc;junk;:5",
         {{"1.0.4", 1012}, {"1.0.6", 0}, {"", 5}}, "https://u.example/x/1.0.4"},
        {"empty URL takes the default", "", "1.0.4:1008", {{"1.0.4", 1008}}, "https://update.morvane.invalid/Update/Android/1.0.4"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        vm.SetVersionLimit(c.strURL, "1.0.3", c.strLimits, "1.0.9", "https://store.example/app");
        EXPECT_EQ(vm.LimitResVersions(), c.expected);
        // The app version 1.0.4 is added to the address, whether it was passed in or is the
        // default.
        EXPECT_EQ(vm.strUpdateURL(), c.strExpectedURL);
        EXPECT_EQ(vm.strLimitAppVersion(), "1.0.3");
        EXPECT_EQ(vm.strReviewAppVersion(), "1.0.9");
        EXPECT_EQ(vm.strAppStoreURL(), "https://store.example/app");
    }
    EXPECT_TRUE(log.Contains("UpdateURL Is Empty, use default (https://update.morvane.invalid/Update/Android)"));
    vm.Dispose();
    Platform::Application::SetPersistentDataPath(".");
}

}  // namespace
