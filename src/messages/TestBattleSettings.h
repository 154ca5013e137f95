#pragma once
#include <string>

namespace GameMsg {

// The in-house test battle (a battle instance asked from the battle server, filled with robots).
// Off unless the program or a test turns it on: a shipped client must not be able to open a
// battle of its own choosing from Lua. The token is a build setting (see src/messages), never
// a constant in the code. Main thread only.
struct TestBattleSettings {
    bool bAllowInsideTest = false;  // false: no 24000 request is sent and no 24001 reply is acted on
    std::string strToken;           // the room token of the test battle's 20004 request
    TestBattleSettings();

    static const TestBattleSettings& Get();
    static void Set(const TestBattleSettings& settings);
};

}  // namespace GameMsg
