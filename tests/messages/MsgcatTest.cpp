/*
 * Runs the msgcat program through the shell as a user would and checks its exit code, output and
 * error text, for bodies turned into JSON and back and for input it must refuse. Without
 * MSGCAT_PATH no test is compiled in.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TempDir.h"

#ifdef MSGCAT_PATH

namespace {

struct RunResult {
    // Stays -1 when the program did not end by itself, for instance by a signal, so a crash never
    // looks like an exit code.
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};

// Runs msgcat with stdin from a file; stdout and stderr land in files of the temp folder.
RunResult RunMsgcat(const TestSupport::TempDir& dir, const std::string& strArgs, const std::string& strInput) {
    const std::string strIn = dir.Path().string() + "/in", strOut = dir.Path().string() + "/out", strErr = dir.Path().string() + "/err";
    // The unnamed stream closes at the end of this statement, so the input is complete on disk
    // before the command reads it.
    std::ofstream(strIn, std::ios::binary) << strInput;
    const std::string strCmd = std::string(MSGCAT_PATH) + " " + strArgs + " < " + strIn + " > " + strOut + " 2> " + strErr;
    RunResult r;
    const int nStatus = std::system(strCmd.c_str());
    // std::system returns a wait status, not the exit code, which has to be taken out of it.
    r.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    std::ifstream out(strOut, std::ios::binary), err(strErr, std::ios::binary);
    // These iterators copy the bytes as they are; reading with >> would drop white space from the
    // output.
    r.strOut.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
    r.strErr.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return r;
}

// Counts line ends, so text without a closing newline gives 0 and fails a check for one line.
size_t Lines(const std::string& str) {
    size_t n = 0;
    for (char c : str) n += c == '\n';
    return n;
}

}  // namespace

TEST(Msgcat, DecodesAndEncodesBodies) {
    TestSupport::TempDir dir;
    RunResult dec = RunMsgcat(dir, "decode 11000", std::string("\x08\xAC\x02", 3));
    EXPECT_EQ(dec.nExit, 0);
    EXPECT_EQ(dec.strOut, "{\"Time\":300}\n");
    RunResult enc = RunMsgcat(dir, "encode 10029", "{\"IdUser\":5,\"Action\":0}");
    EXPECT_EQ(enc.nExit, 0);
    // The length is given because the last byte is 0, where a plain literal would end one byte
    // early.
    EXPECT_EQ(enc.strOut, std::string("\x08\x05\x10\x00", 4));
    RunResult rec = RunMsgcat(dir, "decode 20006", std::string("\x08\x07\x10\x90\x4E\x1A\x06\x08\x01\x10\x02\x18\x03", 13));
    EXPECT_EQ(rec.nExit, 0);
    // The JSON order differs from the wire: KillTotalNumCampa is field 3 and comes before
    // TeamMedalAmount, field 2.
    EXPECT_NE(rec.strOut.find("\"CampInfo\":[{\"Camp\":1,\"KillTotalNumCampa\":3,\"TeamMedalAmount\":2}]"), std::string::npos);
}

TEST(Msgcat, BadInputExitsWithOneLine) {
    TestSupport::TempDir dir;
    struct Case { const char* szName; std::string strArgs; std::string strInput; const char* szWhy; };
    const Case kCases[] = {
        {"unknown id", "decode 99", "", "no battle message with id 99"},
        {"not an id", "decode 11000x", "", "no battle message"},
        {"malformed body", "decode 11000", std::string("\x00", 1), "Invalid field id: 0"},
        {"truncated body", "decode 20004", std::string("\x12\x05\x61", 3), "end of stream"},
        {"uint32 out of range", "encode 11000", "{\"Time\":4294967296}", "out of range"},
        {"negative uint32", "encode 11000", "{\"Time\":-1}", "out of range"},
        {"bool not a bool", "encode 24001", "{\"Result\":1}", "expected true or false"},
        {"unknown field", "encode 11000", "{\"Tim\":1}", "unknown field"},
        {"not JSON", "encode 11000", "{", "MsgPing"},
        {"required text missing", "encode 24003", "{}", "DebugInfo: Required by proto specification."},
        {"no mode", "frobnicate 1", "", "usage"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        RunResult r = RunMsgcat(dir, c.strArgs, c.strInput);
        EXPECT_EQ(r.nExit, 1);
        EXPECT_EQ(Lines(r.strErr), 1u) << r.strErr;
        EXPECT_NE(r.strErr.find(c.szWhy), std::string::npos) << r.strErr;
        // Refused input leaves stdout empty, so a program reading it never gets half a result.
        EXPECT_TRUE(r.strOut.empty());
    }
}

#endif
