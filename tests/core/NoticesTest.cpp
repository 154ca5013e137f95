/*
 * Checks that the process-wide receiver of notices can be swapped. Notices() hands out a silent
 * default until InstallNotices is given another object, and installing null brings the same
 * default back. The recorder derives from the silent class, so calls it does not override do
 * nothing.
 */
#include "core/Notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

// Notes the calls it overrides; the rest stay silent.
class RecordingNotices : public Engine::SilentNotices {
public:
    void BeKicked() override { lstCalls.push_back("BeKicked"); }
    void ReconnectLobbyTip(bool bReconnect, int32_t nTimes) override {
        // to_string turns the bool into an int, so true is noted as 1.
        lstCalls.push_back("ReconnectLobbyTip " + std::to_string(bReconnect) + " " + std::to_string(nTimes));
    }
    std::string GetRoleID() override { return "role-7"; }
    std::vector<std::string> lstCalls;
};

TEST(Notices, SilentUntilInstalledAndAgainAfterUninstall) {
    // Starts from the default whatever was installed before.
    Engine::InstallNotices(nullptr);
    Engine::INotices& silent = Engine::Notices();
    silent.BeKicked();
    EXPECT_EQ(silent.GetRoleID(), "");
    EXPECT_EQ(silent.GetRoomID(), "");
    EXPECT_FALSE(silent.GetLobbyVersion(3));
    std::string strName = "kept";
    int nPet = 4, nHero = 5;
    silent.GetRoomerInfo("id", strName, nPet, nHero);
    EXPECT_EQ(strName, "kept") << "a silent query leaves the outputs alone";
    EXPECT_EQ(nPet, 4);
    EXPECT_EQ(nHero, 5);

    RecordingNotices recorder;
    Engine::InstallNotices(&recorder);
    EXPECT_EQ(&Engine::Notices(), &recorder);
    Engine::Notices().BeKicked();
    Engine::Notices().ReconnectLobbyTip(true, 3);
    Engine::Notices().MatchEnd();  // not overridden: silent
    EXPECT_EQ(Engine::Notices().GetRoleID(), "role-7");
    EXPECT_EQ(recorder.lstCalls, (std::vector<std::string>{"BeKicked", "ReconnectLobbyTip 1 3"}));

    // Must happen before the recorder goes out of scope, since only its address was handed over.
    Engine::InstallNotices(nullptr);
    EXPECT_EQ(&Engine::Notices(), &silent);
    Engine::Notices().BeKicked();
    EXPECT_EQ(recorder.lstCalls.size(), 2u) << "the uninstalled recorder hears nothing more";
}

}  // namespace
