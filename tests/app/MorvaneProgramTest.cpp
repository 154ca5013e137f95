// Runs the built program as a user would and checks what it reports and how it exits.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "ProgramRun.h"
#include "support/TempDir.h"
#include "support/TestArchive.h"
#include "support/UpdateServer.h"

namespace {

using TestApp::CountOf;
using TestApp::Has;
using TestApp::ProgramRun;

ProgramRun RunMorvane(const std::string& strArgs) { return TestApp::RunMorvane(strArgs, 60); }

class MorvaneProgram : public ::testing::Test {
protected:
    std::string DataArg() const { return "--persistent '" + data.Path().string() + "'"; }
    TestSupport::TempDir data;
};

TEST_F(MorvaneProgram, FixedFramesReachTheLobbyAndQuitCleanly) {
    const ProgramRun run = RunMorvane("--frames 40 --fixed 0.02 --package '" MORVANE_TEST_PACKAGE "' " + DataArg());
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_TRUE(Has(run, "version 1.0.0, resources 1")) << run.strOutput;
    EXPECT_TRUE(Has(run, "showing the login screen (auto-login true, tip 0)"))
        << run.strOutput;
    EXPECT_TRUE(Has(run, "quitting after 40 frames (0.8 s game time")) << run.strOutput;
    EXPECT_TRUE(Has(run, "quit cleanly")) << run.strOutput;
    // Each launch step once, in order, before the lobby world.
    size_t nAt = 0;
    for (const char* szStep : {"launch step 1 unpack shipped resources", "launch step 2 platform SDK",
                               "launch step 3 login notice and maintenance", "launch step 4 resource update",
                               "launch step 5 model and sound manifests", "launch step 6 Lua interface",
                               "launch step 7 interface texts", "launch step done", "lobby world reached"}) {
        const size_t n = run.strOutput.find(szStep, nAt);
        ASSERT_NE(n, std::string::npos) << szStep << "\n" << run.strOutput;
        EXPECT_EQ(run.strOutput.find(szStep, n + 1), std::string::npos) << szStep << " twice";
        nAt = n;
    }
    // The first-run copy brought the map files into the update folder.
    EXPECT_TRUE(std::filesystem::exists(data.Path() / "Version" / "mapmask" / "map_01.mask"));
    EXPECT_TRUE(std::filesystem::exists(data.Path() / "Version" / "DecompressFile.ver"));
}

TEST_F(MorvaneProgram, DemoPackageLoadsAModelThroughTheModelManager) {
    // The launch opens the model family's manifest and its common phase (the shader bundle);
    // then a character and its material bundle load to completion.
    const ProgramRun run = RunMorvane("--frames 60 --fixed 0.02 --package '" MORVANE_TEST_PACKAGE "' " + DataArg());
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_TRUE(Has(run, "morvane: model character/demohero.bin loaded at frame")) << run.strOutput;
    EXPECT_FALSE(Has(run, "Manifest file not exist")) << run.strOutput;
    EXPECT_FALSE(Has(run, "Manifest is null!")) << run.strOutput;
    EXPECT_FALSE(Has(run, "failed to load")) << run.strOutput;
}

TEST_F(MorvaneProgram, RealFrameTimeAlsoReachesTheLobby) {
    const ProgramRun run = RunMorvane("--frames 90 --real --package '" MORVANE_TEST_PACKAGE "' " + DataArg());
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_TRUE(Has(run, "lobby world reached")) << run.strOutput;
}

TEST_F(MorvaneProgram, ErrorLevelHidesTheSteps) {
    const ProgramRun run = RunMorvane("--frames 60 --log error --package '" MORVANE_TEST_PACKAGE "' " + DataArg());
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_FALSE(Has(run, "lobby world reached")) << run.strOutput;
    EXPECT_FALSE(Has(run, "launch step")) << run.strOutput;
}

TEST_F(MorvaneProgram, BadArgumentsAreRefused) {
    const char* kArgs[] = {"--frames 0", "--frames x", "--frames", "--fixed 0", "--fixed 5", "--log loud", "--bogus",
                           "--package /nonexistent/morvane-package"};
    for (const char* pArgs : kArgs) {
        SCOPED_TRACE(pArgs);
        const ProgramRun run = RunMorvane(std::string(pArgs) + " " + DataArg());
        EXPECT_EQ(run.nStatus, 2) << run.strOutput;
    }
}

TEST_F(MorvaneProgram, HelpAndVersion) {
    const ProgramRun help = RunMorvane("--help");
    EXPECT_EQ(help.nStatus, 0);
    EXPECT_TRUE(Has(help, "--frames N"));
    const ProgramRun version = RunMorvane("--package '" MORVANE_TEST_PACKAGE "' --version");
    EXPECT_EQ(version.nStatus, 0);
    EXPECT_TRUE(Has(version, "package 1.0.0, resources 1")) << version.strOutput;
}

TEST_F(MorvaneProgram, RunsOnTheDesktopActivityOfItsProfile) {
    // The expansion file arrives late: the launch waits for the activity's reply.
    const std::string strProfile = data.Write("late-obb.json", R"({"methods": {"CheckAndroidOBBFull": {"args": [],
        "returns": "bool", "result": false, "replies": [{"operation": "DownloadOBBResult", "items": ["1"], "delay": 4}]}}})");
    const ProgramRun run = RunMorvane("--frames 60 --sdk-profile '" + strProfile + "' --package '" MORVANE_TEST_PACKAGE "' " + DataArg());
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_TRUE(Has(run, "lobby world reached")) << run.strOutput;

    const ProgramRun never = RunMorvane("--frames 8 --sdk-profile '" + data.Write("no-obb.json", R"({"methods": {
        "CheckAndroidOBBFull": {"args": [], "returns": "bool", "result": false}}})") + "' --package '" MORVANE_TEST_PACKAGE "' " + DataArg());
    EXPECT_EQ(never.nStatus, 1) << never.strOutput;
    EXPECT_TRUE(Has(never, "the lobby world was never reached")) << never.strOutput;

    const ProgramRun bad = RunMorvane("--frames 2 --sdk-profile '" + data.Write("bad.json", "[1]") + "' " + DataArg());
    EXPECT_EQ(bad.nStatus, 2) << bad.strOutput;
    EXPECT_EQ(RunMorvane("--frames 2 --sdk-profile /nonexistent/p.json " + DataArg()).nStatus, 2);
}

TEST_F(MorvaneProgram, MissingVersionAssetStillRuns) {
    TestSupport::TempDir emptyPackage;
    // The demo package's files, all but the version asset: the interface scripts must be there.
    std::filesystem::copy(std::filesystem::path(MORVANE_TEST_PACKAGE) / "assets", emptyPackage.Path() / "assets",
                          std::filesystem::copy_options::recursive);
    const ProgramRun run = RunMorvane("--frames 60 --package '" + emptyPackage.Path().string() + "' " + DataArg());
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_TRUE(Has(run, "no version.txt in the package")) << run.strOutput;
    EXPECT_TRUE(Has(run, "version , resources 0")) << run.strOutput;
}

TEST_F(MorvaneProgram, DamagedVersionAssetIsNamed) {
    struct Case { const char* szName; std::string strText; bool bDamaged; };
    const Case kCases[] = {{"random bytes", "\x13\x9f garbage with no lines at all \x01", true},
                           {"no resource version", "AppVersion=1.0.0\n", true},
                           {"resource version not a number", "AppVersion=1.0.0\nResVesion=x\n", true},
                           {"whole", "AppVersion=1.0.0\nResVesion=1\n", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        TestSupport::TempDir package;
        std::filesystem::copy(std::filesystem::path(MORVANE_TEST_PACKAGE) / "assets", package.Path() / "assets",
                              std::filesystem::copy_options::recursive);
        package.Write("version.txt", c.strText);
        const ProgramRun run = RunMorvane("--frames 2 --package '" + package.Path().string() + "' " + DataArg());
        EXPECT_EQ(Has(run, "morvane: version.txt in the package is damaged"), c.bDamaged) << run.strOutput;
    }
}

// A first-run copy that cannot finish shows its retry window: the headless player answers it as it
// does a failed update, twice, then the run ends with one line naming what is missing, not at the
// run's deadline.
TEST_F(MorvaneProgram, AFailedFirstRunCopyIsTriedThreeTimesThenNamesTheFile) {
    struct Case { const char* szName; const char* szRemove; const char* szWhy; };
    const Case kCases[] = {
        {"no copy list", "", "the package's copy list DecompressFile.ver could not be read"},
        {"a listed file missing", "assets/mapmask/common.fog", "the package has no mapmask/common.fog (the file is missing)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        TestSupport::TempDir package;
        TestSupport::TempDir persistent;
        if (*c.szRemove) {
            std::filesystem::copy(MORVANE_TEST_PACKAGE, package.Path(), std::filesystem::copy_options::recursive);
            ASSERT_TRUE(std::filesystem::remove(package.Path() / c.szRemove));
        }
        const ProgramRun run = RunMorvane("--timeout 40 --package '" + package.Path().string() + "' --persistent '" +
                                          persistent.Path().string() + "'");
        EXPECT_EQ(run.nStatus, 1) << run.strOutput;
        EXPECT_TRUE(Has(run, "EngineLauncherRes: Decompress File Fail")) << run.strOutput;
        EXPECT_TRUE(Has(run, std::string("morvane: the first-run copy failed 3 times: ") + c.szWhy)) << run.strOutput;
        EXPECT_EQ(CountOf(run, "trying again"), 2) << run.strOutput;
        EXPECT_FALSE(Has(run, "the lobby world was never reached")) << "one line says why\n" << run.strOutput;
        EXPECT_FALSE(Has(run, "launch step 2")) << run.strOutput;
        EXPECT_FALSE(Has(run, "gave up after")) << run.strOutput;
        EXPECT_FALSE(std::filesystem::exists(persistent.Path() / "Version" / "DecompressFile.ver")) << "no marker for a copy that failed";
    }
}

TEST_F(MorvaneProgram, PackageWithoutScriptsEndsTheLaunchVisibly) {
    TestSupport::TempDir emptyPackage;
    emptyPackage.Write("assets/DecompressFile.ver", "");
    const ProgramRun run = RunMorvane("--frames 400 --package '" + emptyPackage.Path().string() + "' " + DataArg());
    EXPECT_EQ(run.nStatus, 1) << run.strOutput;
    EXPECT_TRUE(Has(run, "Load Manifest bundle fail: android/lua64/lua64")) << run.strOutput;
    EXPECT_TRUE(Has(run, "retry 3 of 3")) << run.strOutput;
    EXPECT_TRUE(Has(run, "launch failed: the Lua interface cannot start")) << run.strOutput;
    EXPECT_FALSE(Has(run, "quitting after 400 frames")) << "the program stops at the failure, it does not run on";
}

// The chain against a real update server: the offer is accepted (the program is the player),
// on real frame time, so that loopback replies arrive within the frames the program runs;
// the package downloaded and unpacked into the update folder, then the launch goes on.
TEST_F(MorvaneProgram, UpdateServerPackageIsInstalledDuringTheLaunch) {
    TestSupport::TempDir server;
    const std::string strPkg = server.Str() + "/pkgs/res_1_2.zip";
    std::filesystem::create_directories(server.Path() / "pkgs");
    ASSERT_TRUE(TestSupport::WriteArchive(strPkg, TestSupport::ArchiveFormat::Zip,
                                          {{"Configs/", "", TestSupport::ArchiveItem::Dir},
                                           {"Configs/extra.bin", "from the update"},
                                           {"Update.ver", "1.0.0,2"}}));
    server.Write("Update/Android/1.0.0/MaxResVersion.txt", "1.0.0,2");
    server.Write("Update/Android/1.0.0/2/ResVersion2.xml",
                 R"(<ResVersion><AppName><v id="1" downinfo="p1.xml"/></AppName></ResVersion>)");
    TestSupport::UpdateServer peer(server.Str());
    ASSERT_TRUE(peer.Ok());
    server.Write("Update/Android/1.0.0/2/p1.xml", "<Package><mode packet=\"" + peer.Base() +
                                                     "/pkgs/res_1_2.zip\" packetname=\"res_1_2.zip\" packetsize=\"" +
                                                     std::to_string(std::filesystem::file_size(strPkg)) + "\"/></Package>");
    const ProgramRun run = RunMorvane("--real --frames 300 --update '" + peer.Base() + "/Update/Android' --package '" MORVANE_TEST_PACKAGE "' " +
                                      DataArg());
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_TRUE(Has(run, "the update offer is accepted")) << run.strOutput;
    EXPECT_TRUE(Has(run, "lobby world reached")) << run.strOutput;
    EXPECT_EQ(data.Read("Version/Configs/extra.bin"), "from the update");
    EXPECT_EQ(data.Read("Version/Update.ver"), "1.0.0,2");
    EXPECT_GE(peer.CountFor("/pkgs/res_1_2.zip"), 1);

    // Installed: the next launch finds nothing to do and asks for no descriptor.
    ASSERT_TRUE(peer.Reset());
    const ProgramRun again = RunMorvane("--real --frames 120 --update '" + peer.Base() + "/Update/Android' --package '" MORVANE_TEST_PACKAGE
                                        "' " + DataArg());
    EXPECT_EQ(again.nStatus, 0) << again.strOutput;
    EXPECT_FALSE(Has(again, "the update offer is accepted")) << again.strOutput;
    EXPECT_TRUE(Has(again, "version 1.0.0, resources 2")) << "the launch line names the installed resources\n" << again.strOutput;
    EXPECT_EQ(peer.CountFor("/Update/Android/1.0.0/2/ResVersion2.xml"), 0);

    EXPECT_EQ(RunMorvane("--frames 2 --update 'http://update.example/Update/Android' " + DataArg()).nStatus, 2)
        << "plain http off loopback is refused";
}

// The scheme of --update compares as URLs do, case-insensitively; the loopback rule still holds.
TEST_F(MorvaneProgram, UpdateAddressSchemesIgnoreCase) {
    struct Case { const char* szURL; bool bAccepted; };
    const Case kCases[] = {{"HTTP://127.0.0.1:1/Update/Android", true}, {"Http://[::1]:1/Update/Android", true},
                           {"HTTPS://update.example/Update/Android", true}, {"HTTP://update.example/Update/Android", false},
                           {"ftp://127.0.0.1/Update/Android", false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szURL);
        const ProgramRun run = RunMorvane(std::string("--frames 2 --update '") + c.szURL + "' --package '" MORVANE_TEST_PACKAGE "' " + DataArg());
        EXPECT_EQ(Has(run, "--update needs an https address"), !c.bAccepted) << run.strOutput;
        if (c.bAccepted) EXPECT_NE(run.nStatus, 2) << run.strOutput;
        else EXPECT_EQ(run.nStatus, 2) << run.strOutput;
    }
}

// An update server whose answers are missing, slow or stalled, against the launch as a user
// runs it: every wait ends within the run's bounds, with one line saying what failed.
class UpdateFaults : public MorvaneProgram {
protected:
    void SetUp() override {
        const std::string strPkg = server.Str() + "/pkgs/res_1_2.zip";
        std::filesystem::create_directories(server.Path() / "pkgs");
        // Bytes that do not compress, so the package is larger than the part a fault lets through.
        std::string strFiller;
        uint32_t nSeed = 12345;
        for (int i = 0; i < 200000; ++i) {
            nSeed = nSeed * 1664525u + 1013904223u;
            strFiller += static_cast<char>(nSeed >> 24);
        }
        ASSERT_TRUE(TestSupport::WriteArchive(strPkg, TestSupport::ArchiveFormat::Zip,
                                              {{"Configs/filler.bin", strFiller}, {"Update.ver", "1.0.0,2"}}));
        server.Write("Update/Android/1.0.0/2/ResVersion2.xml",
                     R"(<ResVersion><AppName><v id="1" downinfo="p1.xml"/></AppName></ResVersion>)");
        peer = std::make_unique<TestSupport::UpdateServer>(server.Str());
        ASSERT_TRUE(peer->Ok());
        server.Write("Update/Android/1.0.0/2/p1.xml", "<Package><mode packet=\"" + peer->Base() +
                                                          "/pkgs/res_1_2.zip\" packetname=\"res_1_2.zip\" packetsize=\"" +
                                                          std::to_string(std::filesystem::file_size(strPkg)) + "\"/></Package>");
    }
    std::string UpdateArgs() const {
        return "--update '" + peer->Base() + "/Update/Android' --package '" MORVANE_TEST_PACKAGE "' " + DataArg();
    }
    static double SecondsSince(std::chrono::steady_clock::time_point t0) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    TestSupport::TempDir server;
    std::unique_ptr<TestSupport::UpdateServer> peer;
};

// The package body stalls after 1,000 bytes for longer than the whole run: the frames go on
// (the download only polls), so the run's own deadline ends it, on time and with its line.
TEST_F(UpdateFaults, AStalledDownloadDoesNotHoldTheRunPastItsTimeout) {
    server.Write("Update/Android/1.0.0/MaxResVersion.txt", "1.0.0,2");
    ASSERT_TRUE(peer->Fault("stall_body", "/pkgs/res_1_2.zip", "1000", -1, "40"));
    const auto t0 = std::chrono::steady_clock::now();
    const ProgramRun run = RunMorvane("--timeout 3 " + UpdateArgs());
    const double fSeconds = SecondsSince(t0);
    EXPECT_EQ(run.nStatus, 1) << run.strOutput;
    EXPECT_TRUE(Has(run, "morvane: gave up after 3 s: the lobby world was never reached")) << run.strOutput;
    EXPECT_TRUE(Has(run, "the update offer is accepted")) << "the download had begun\n" << run.strOutput;
    // A frame held by the 10 s read time-out would end the run after 10 s at the earliest.
    EXPECT_LT(fSeconds, 9.0) << run.strOutput;
}

// Every try fails (no version file on the server): the player retries twice, then gives up
// with one line naming the failure, long before the run's deadline.
TEST_F(UpdateFaults, AFailedUpdateIsTriedThreeTimesThenEndsTheRun) {
    for (const char* szFrames : {"", "--frames 100000 "}) {
        SCOPED_TRACE(szFrames);
        ASSERT_TRUE(peer->Reset());
        const auto t0 = std::chrono::steady_clock::now();
        const ProgramRun run = RunMorvane(std::string(szFrames) + "--timeout 40 " + UpdateArgs());
        EXPECT_EQ(run.nStatus, 1) << run.strOutput;
        EXPECT_TRUE(Has(run, "morvane: the resource update failed 3 times: OnLoadSuitableResVersion Error URL")) << run.strOutput;
        EXPECT_FALSE(Has(run, "gave up after")) << run.strOutput;
        EXPECT_FALSE(Has(run, "the lobby world was never reached")) << "one line says why\n" << run.strOutput;
        EXPECT_EQ(CountOf(run, "trying again"), 2) << run.strOutput;
        // Each try asks once (and once more through the fall-back client): three tries in all.
        const int nAsked = peer->CountFor("/Update/Android/1.0.0/MaxResVersion.txt");
        EXPECT_TRUE(nAsked == 3 || nAsked == 6) << nAsked << "\n" << run.strOutput;
        EXPECT_LT(SecondsSince(t0), 30.0);
    }
}

// Fixed frames pass as fast as the machine runs them; while a request waits on the server they
// are paced to the clock, so 600 frames (10 s of frame time) outlast a reply 1 s late: the
// engine's request, or the fall-back client's, which asks again on a thread of its own after the
// first answer was an error.
TEST_F(UpdateFaults, FixedFramesWaitOutTheirTimeWhileARequestIsPending) {
    const std::string strPath = "/Update/Android/1.0.0/MaxResVersion.txt";
    server.Write("Update/Android/1.0.0/MaxResVersion.txt", "1.0.0,1");  // nothing newer: step 4 ends at once
    struct Case { const char* szWhich; bool bFirstFails; int nAsked; };
    for (const Case& c : {Case{"the engine's request", false, 1}, Case{"the fall-back client's request", true, 2}}) {
        SCOPED_TRACE(c.szWhich);
        ASSERT_TRUE(peer->Reset());
        if (c.bFirstFails) {
            ASSERT_TRUE(peer->Fault("status", strPath, "500", 1));
        }
        ASSERT_TRUE(peer->Fault("stall", strPath, "1", 1));  // the next ask after any fault above
        const ProgramRun run = RunMorvane("--frames 600 " + UpdateArgs());
        EXPECT_EQ(run.nStatus, 0) << run.strOutput;
        EXPECT_TRUE(Has(run, "launch step 5 model and sound manifests")) << run.strOutput;
        EXPECT_TRUE(Has(run, "lobby world reached")) << run.strOutput;
        EXPECT_EQ(peer->CountFor(strPath), c.nAsked) << run.strOutput;
    }
}

}  // namespace
