// Runs the built program as a user would and checks what it reports and how it exits.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace {

struct ProgramRun {
    int nStatus = -1;     // exit status, -1 when it did not exit normally
    std::string strOutput;  // stdout and stderr together
};

// The program runs under `timeout`, so a hang fails the test instead of stalling the suite.
ProgramRun RunMorvane(const std::string& strArgs) {
    const std::string strCmd = std::string("timeout 60 '") + MORVANE_BIN + "' " + strArgs + " 2>&1";
    ProgramRun run;
    FILE* pPipe = popen(strCmd.c_str(), "r");
    if (pPipe == nullptr) return run;
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof(buf), pPipe)) > 0) run.strOutput.append(buf, n);
    const int nWait = pclose(pPipe);
    if (nWait != -1 && WIFEXITED(nWait)) run.nStatus = WEXITSTATUS(nWait);
    return run;
}

bool Has(const ProgramRun& run, const std::string& strPart) { return run.strOutput.find(strPart) != std::string::npos; }

class MorvaneProgram : public ::testing::Test {
protected:
    std::string DataArg() const { return "--persistent '" + data.Path().string() + "'"; }
    TestSupport::TempDir data;
};

TEST_F(MorvaneProgram, FixedFramesReachTheLobbyAndQuitCleanly) {
    const ProgramRun run = RunMorvane("--frames 5 --fixed 0.02 --package '" MORVANE_TEST_PACKAGE "' " + DataArg());
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_TRUE(Has(run, "version 1.0.0, resources 1")) << run.strOutput;
    EXPECT_TRUE(Has(run, "showing the login screen (auto-login true, tip 0)"))
        << run.strOutput;
    EXPECT_TRUE(Has(run, "quitting after 5 frames (0.1 s game time")) << run.strOutput;
    EXPECT_TRUE(Has(run, "quit cleanly")) << run.strOutput;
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
    const ProgramRun run = RunMorvane("--frames 3 --real --package '" MORVANE_TEST_PACKAGE "' " + DataArg());
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_TRUE(Has(run, "lobby world reached")) << run.strOutput;
}

TEST_F(MorvaneProgram, ErrorLevelHidesTheSteps) {
    const ProgramRun run = RunMorvane("--frames 2 --log error --package '" MORVANE_TEST_PACKAGE "' " + DataArg());
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_FALSE(Has(run, "lobby world reached")) << run.strOutput;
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
    const ProgramRun run = RunMorvane("--frames 8 --sdk-profile '" + strProfile + "' --package '" MORVANE_TEST_PACKAGE "' " + DataArg());
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_TRUE(Has(run, "lobby world reached at frame 6")) << run.strOutput;  // the reply, then the launch and the scripts' start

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
    const ProgramRun run = RunMorvane("--frames 2 --package '" + emptyPackage.Path().string() + "' " + DataArg());
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_TRUE(Has(run, "no version.txt in the package")) << run.strOutput;
    EXPECT_TRUE(Has(run, "version , resources 0")) << run.strOutput;
}

TEST_F(MorvaneProgram, PackageWithoutScriptsEndsTheLaunchVisibly) {
    TestSupport::TempDir emptyPackage;
    const ProgramRun run = RunMorvane("--frames 400 --package '" + emptyPackage.Path().string() + "' " + DataArg());
    EXPECT_EQ(run.nStatus, 1) << run.strOutput;
    EXPECT_TRUE(Has(run, "Load Manifest bundle fail: android/lua64/lua64")) << run.strOutput;
    EXPECT_TRUE(Has(run, "retry 3 of 3")) << run.strOutput;
    EXPECT_TRUE(Has(run, "launch failed: the Lua interface cannot start")) << run.strOutput;
    EXPECT_FALSE(Has(run, "quitting after 400 frames")) << "the program stops at the failure, it does not run on";
}

}  // namespace
