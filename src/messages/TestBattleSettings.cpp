/*
 * Keeps one settings object for the process, built on first use with the token from the build
 * macro. Set overwrites every field, so changing just one means copying Get() first.
 */
#include "messages/TestBattleSettings.h"

#ifndef MORVANE_TEST_BATTLE_TOKEN
#define MORVANE_TEST_BATTLE_TOKEN ""
#endif

namespace GameMsg {

namespace {
TestBattleSettings& Current() {
    static TestBattleSettings s_settings;
    return s_settings;
}
}  // namespace

TestBattleSettings::TestBattleSettings() : strToken(MORVANE_TEST_BATTLE_TOKEN) {}

const TestBattleSettings& TestBattleSettings::Get() { return Current(); }

void TestBattleSettings::Set(const TestBattleSettings& settings) { Current() = settings; }

}  // namespace GameMsg
