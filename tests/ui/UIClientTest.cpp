/*
 * Checks the UIClient facade from both sides: what its C++ calls make the scripts see, and what
 * scripts get back through its exports. The base fixture opens a Lua state whose dispatcher
 * records commands in a table, and tests start the client on that state themselves and read the
 * table with Eval. A second fixture adds a package loader whose requests wait in a list, which
 * lets a test choose when bundles arrive, in what order, and which of them fail. The client is one
 * shared instance, so TearDown disposes it before the state goes away.
 */
#include <gtest/gtest.h>

#include "platform/engine/Debug.h"

#include <string>
#include <vector>

#include "platform/engine/AssetBundle.h"
#include "platform/engine/BundleWriter.h"
#include "platform/engine/SceneObject.h"
#include "platform/lua/LuaState.h"
#include "platform/uikit/UIPackage.h"
#include "resources/ModelManager.h"
#include "support/LogCapture.h"
#include "core/RunReport.h"
#include "ui/LuaCommand.h"
#include "ui/LuaExports.h"
#include "ui/UIClient.h"
#include "ui/UINotices.h"
#include "ui/UIHelper.h"

namespace {

using Morvane::UI::LuaArg;
using Morvane::UI::UIClient;
namespace Lua = Platform::Lua;

// A state with every export and scripts that keep what they were told in the global `got`.
class UIClientTest : public ::testing::Test {
protected:
    class ExportingState : public Lua::LuaState {
    protected:
        void ExportClasses() override { Morvane::UI::LuaExports::ExportAll(*this); }
    };

    // StartUp is left to the tests, so that they can define or replace script functions before it.
    // An entry of `got` holds the command text at 1, the value count at 2 and the values from 3
    // on; select('#') also counts nil values. The globals failNext, cmdResult, roomer and config
    // are unset here, and a test assigns those it needs.
    void SetUp() override {
        ASSERT_TRUE(m_state.Open());
        ASSERT_TRUE(m_state.DoString(R"(
            got = {}
            UIManager = {}
            function UIManager.Command(cmd, ...) if failNext then error('dispatcher broke') end; got[#got + 1] = {cmd, select('#', ...), ...}; return cmdResult end
            RoomManager = {}
            function RoomManager.GetCurrRoomerInfoByID(id) return roomer end
            function UIManager.GetConfigByKey(k) return config end
        )").bOk);
    }
    // Some tests have already disposed the client themselves, so Dispose has to bear being called
    // twice.
    void TearDown() override { UIClient::Instance().Dispose(); }

    // A failing expression gives a default LuaValue and records nothing itself; the failure shows
    // up when the caller compares the value.
    Lua::LuaValue Eval(const std::string& strExpr) {
        Lua::CallResult r = m_state.DoString("return " + strExpr);
        return r.bOk && !r.values.empty() ? r.values[0] : Lua::LuaValue();
    }

    ExportingState m_state;
};

TEST_F(UIClientTest, CommandsReachNoScriptBeforeStartUpOrAfterDispose) {
    UIClient::Instance().SendCommand("CmdBefore", {});
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    Morvane::UI::UIHelper::BeKicked();
    UIClient::Instance().Dispose();
    Morvane::UI::UIHelper::BeKicked();
    EXPECT_EQ(Eval("#got").AsInt(), 1);
    // The single entry is the command sent between StartUp and Dispose. The one sent earlier was
    // dropped, not queued for a later start.
    EXPECT_EQ(Eval("got[1][1]").AsString(), "CmdBeKicked");
    EXPECT_EQ(Eval("got[1][2]").AsInt(), 0) << "only the command text";
}

TEST_F(UIClientTest, NotificationsPushTheirValuesInOrderWithLiveCallbacks) {
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    // Value n lands at index n + 2, so 7 is at 3 and 1.5, the eighth, at 10. The null transform is
    // the fifth value: it keeps its place as nil at index 7, and the count stays 8.
    Morvane::UI::UIHelper::PlayerTakeDamage(7, -12, 3001, true, nullptr, 9, false, 1.5f);
    EXPECT_EQ(Eval("got[1][2]").AsInt(), 8) << "eight values after the command text";
    EXPECT_EQ(Eval("got[1][3]").AsInt(), 7);
    EXPECT_EQ(Eval("got[1][4]").AsInt(), -12);
    EXPECT_EQ(Eval("got[1][6]").AsBool(), true);
    EXPECT_EQ(Eval("got[1][10]").AsNumber(), 1.5);

    int nRetries = 0;
    // The script keeps this callback in got[2][3] and calls it after the notice has returned, so
    // it has to stay callable, and more than once. It counts into a local, so it must not be
    // called after the test ends.
    Morvane::UI::UIHelper::ReconnectLobbyFail([&] { ++nRetries; });
    ASSERT_TRUE(m_state.DoString("got[2][3](); got[2][3]()").bOk) << "the script calls the retry back, later and twice";
    EXPECT_EQ(nRetries, 2);
}

// A transform reaches the scripts as one object per scene object, the same each time while the
// object lives; a destroyed object's is not handed out for another object.
TEST_F(UIClientTest, ATransformReachesTheScriptsAsOneObjectWhileItsObjectLives) {
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    Platform::SceneObject* pHero = Platform::SceneObject::Create("hero");
    Platform::SceneObject* pOther = Platform::SceneObject::Create("other");
    // The transform is the fifth value, so it sits at index 7 of each entry.
    Morvane::UI::UIHelper::PlayerTakeDamage(1, -5, 0, false, pHero->transform(), 2, false, 0.f);
    Morvane::UI::UIHelper::PlayerTakeDamage(1, -5, 0, false, pHero->transform(), 2, false, 0.f);
    Morvane::UI::UIHelper::PlayerTakeDamage(2, -5, 0, false, pOther->transform(), 2, false, 0.f);
    ASSERT_EQ(Eval("#got").AsInt(), 3);
    EXPECT_EQ(Eval("got[1][7] ~= nil and got[1][7]:IsAlive()").AsBool(), true);
    // rawequal compares the objects themselves and skips any __eq metamethod, so two equal-looking
    // handles would not pass.
    EXPECT_EQ(Eval("rawequal(got[1][7], got[2][7])").AsBool(), true) << "the same object for the same transform";
    EXPECT_EQ(Eval("rawequal(got[1][7], got[3][7])").AsBool(), false) << "another object for another transform";
    Platform::SceneObject::DestroyImmediate(pHero);
    EXPECT_EQ(Eval("got[1][7]:IsAlive()").AsBool(), false) << "the kept object sees its scene object go";
    // The new object may be given the memory the hero had. A handle looked up by address alone
    // would then hand the dead hero's object out for it.
    Platform::SceneObject* pNext = Platform::SceneObject::Create("next");
    Morvane::UI::UIHelper::PlayerTakeDamage(3, -5, 0, false, pNext->transform(), 2, false, 0.f);
    EXPECT_EQ(Eval("got[4][7]:IsAlive()").AsBool(), true) << "a new object, even at the freed address";
    EXPECT_EQ(Eval("rawequal(got[1][7], got[4][7])").AsBool(), false);
    Platform::SceneObject::DestroyImmediate(pOther);
    Platform::SceneObject::DestroyImmediate(pNext);
}

// The command arguments are refilled in place: a command sent from inside another one's call, and
// a shorter one after a longer one, each reach the script with their own values and no more.
TEST_F(UIClientTest, CommandsSentInsideOrAfterAnotherKeepTheirOwnValues) {
    // This dispatcher calls a function argument before it records its own command. An inner
    // command is therefore written first: CmdInner becomes got[1] and the outer command got[2].
    ASSERT_TRUE(m_state.DoString(R"(
        function UIManager.Command(cmd, ...)
            local first = ...
            if type(first) == 'function' then first() end
            got[#got + 1] = {cmd, select('#', ...), ...}
        end
    )").bOk);
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    const std::string strLong(300, 'L');  // longer than the kept text buffers
    // The first argument sends another command while this one is still being dispatched. The long
    // text and the 32-byte text after it would come out wrong if the inner send overwrote the
    // outer's values.
    UIClient::Instance().SendCommand("CmdOuterWithALongName",
                                     {LuaArg(std::function<void()>([] { UIClient::Instance().SendCommand("CmdInner", {LuaArg(std::string("x"))}); })),
                                      LuaArg(strLong), LuaArg(std::string("a text of more than sixteen bytes"))});
    const LuaArg third[] = {LuaArg(static_cast<int64_t>(5))};
    // One value after three: a count above 1 would mean values of the longer command were passed
    // along again.
    UIClient::Instance().SendCommandArgs("CmdThird", third);

    ASSERT_EQ(Eval("#got").AsInt(), 3);
    EXPECT_EQ(Eval("got[1][1]").AsString(), "CmdInner");
    EXPECT_EQ(Eval("got[1][2]").AsInt(), 1);
    EXPECT_EQ(Eval("got[1][3]").AsString(), "x");
    EXPECT_EQ(Eval("got[2][1]").AsString(), "CmdOuterWithALongName") << "the inner command did not change the outer's values";
    EXPECT_EQ(Eval("got[2][2]").AsInt(), 3);
    EXPECT_EQ(Eval("got[2][4]").AsString(), strLong);
    EXPECT_EQ(Eval("got[2][5]").AsString(), "a text of more than sixteen bytes");
    EXPECT_EQ(Eval("got[3][1]").AsString(), "CmdThird");
    EXPECT_EQ(Eval("got[3][2]").AsInt(), 1) << "nothing left over from the longer command";
    EXPECT_EQ(Eval("got[3][3]").AsInt(), 5);
}

TEST_F(UIClientTest, ErrorsCrossBothWaysWithTheirMessages) {
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    {
        TestSupport::LogCapture log;
        // From here the dispatcher raises on each command. The next call comes from C++, so the
        // script's error must end up in the log instead of leaving MatchEnd.
        ASSERT_TRUE(m_state.DoString("failNext = true").bOk);
        Morvane::UI::UIHelper::MatchEnd();  // a logged failure, not a crash
        EXPECT_TRUE(log.Contains("dispatcher broke"));
    }
    // A C++ exception in an exported function is a Lua error in the calling script.
    Lua::CallResult r = m_state.DoString(R"(
        local ok, err = pcall(function() return Morvane.UI.UIClient.Instance:LobbyNetSend(1201, "not json") end)
        return ok, err)");
    ASSERT_TRUE(r.bOk);
    // The chunk itself succeeds because pcall catches the error; its first result is false and its
    // second is the message. That message must still carry the exception's own text.
    EXPECT_EQ(r.values.at(0).AsBool(), false);
    EXPECT_NE(r.values.at(1).AsString().value_or("").find("not a JSON object"), std::string::npos);
}

// A lobby message reaches the scripts as its id and JSON text; a decoded value that is not an
// object (a body the lobby's schema left empty, a bare number, a list) is dropped before Lua.
TEST_F(UIClientTest, LobbyMessagesReachTheScriptsOnlyAsObjects) {
    // OnNetMsg is defined before StartUp and joins the id and the text with a space, so one string
    // comparison covers both.
    ASSERT_TRUE(m_state.DoString("net = {}; function UIManager.OnNetMsg(id, text) net[#net + 1] = id .. ' ' .. text end").bOk);
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    // szSeen is the line the script should have noted, or null where the message must not reach
    // it.
    struct Case { const char* szName; NetDriver::Json value; const char* szSeen; };
    const Case kCases[] = {
        {"object", NetDriver::Json::parse(R"({"a":1,"b":"x"})"), R"(1300 {"a":1,"b":"x"})"},
        {"empty object", NetDriver::Json::object(), "1300 {}"},
        {"null", NetDriver::Json(), nullptr},
        {"number", NetDriver::Json(5), nullptr},
        {"text", NetDriver::Json("x"), nullptr},
        {"list", NetDriver::Json::parse("[1,2]"), nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        // The list is emptied for each case, so a length of 1 can only come from this case's
        // message.
        ASSERT_TRUE(m_state.DoString("net = {}").bOk);
        UIClient::Instance().OnLobbyNetMsg(1300, c.value);
        if (c.szSeen == nullptr) {
            EXPECT_EQ(Eval("#net").AsInt(), 0);
        } else {
            EXPECT_EQ(Eval("#net").AsInt(), 1);
            EXPECT_EQ(Eval("net[1]").AsString(), c.szSeen);
        }
    }
}

TEST_F(UIClientTest, RoomerInfoAndConfigListsParseTheScriptsTexts) {
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    // The script's table runs name, hero, pet, while GetRoomerInfo takes its outputs as name, pet,
    // hero; mixing the two up would swap 12 and 7. A missing entry leaves -1, and a text that is
    // no number gives 0, so {'Ann', 'x'} yields hero 0 and pet -1.
    struct Case { const char* szRoomer; std::string strName; int nHero; int nPet; };
    const Case kCases[] = {{"{'Ann', '12', '7'}", "Ann", 12, 7}, {"{'Ann'}", "Ann", -1, -1}, {"{'Ann', 'x'}", "Ann", 0, -1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szRoomer);
        ASSERT_TRUE(m_state.DoString(std::string("roomer = ") + c.szRoomer).bOk);
        std::string strName;
        int nPet = -1, nHero = -1;
        UIClient::Instance().GetRoomerInfo("5", strName, nPet, nHero);
        EXPECT_EQ(strName, c.strName);
        EXPECT_EQ(nHero, c.nHero);
        EXPECT_EQ(nPet, c.nPet);
    }
    ASSERT_TRUE(m_state.DoString("config = {'3', 'a', '5'}").bOk);
    // An entry that is no number becomes 0 and keeps its place, so the later values do not shift.
    EXPECT_EQ(UIClient::Instance().GetConfigByKey(1), (std::vector<int>{3, 0, 5}));
    ASSERT_TRUE(m_state.DoString("config = nil").bOk);
    // A nil answer gives no value at all, which a caller can tell from an empty list.
    EXPECT_FALSE(UIClient::Instance().GetConfigByKey(1).has_value());
}

// -- command registry --

class SumCommand : public Morvane::UI::LuaCommand {
public:
    SumCommand() : LuaCommand("SumCommand") {}
    Lua::LuaValues Action(Lua::LuaArgs& L) override {
        // GetInt takes the next argument and moves the cursor on. The two reads stand in separate
        // statements because C++ leaves the order of operands in a sum open.
        const int64_t a = GetInt(L);
        const int64_t b = GetInt(L);
        return {Lua::LuaValue(static_cast<long long>(a + b))};
    }
};

TEST_F(UIClientTest, CommandEntryMakesCommandsOnceAndRewindsTheirCursor) {
    // The alias a script passes is completed with "Command", so 'Sum' finds the type registered
    // here as SumCommand. The factory has to know it before the first call, which makes the
    // object.
    Morvane::UI::LuaCommandFactory::Add("Morvane.UI.SumCommand", [] { return std::make_unique<SumCommand>(); });
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    TestSupport::LogCapture log;
    // The break counter is not reset by the fixture, so the test compares against its value at
    // this point.
    const int nBreaks = Platform::Debug::BreakRequests();
    // select('#', ...) counts the returned values; 0 means the call gave back nothing, not even a
    // nil.
    EXPECT_EQ(Eval("select('#', Morvane.UI.UIClient.LuaCommand('Debug'))").AsInt(), 0);
    auto pDebug = UIClient::Instance().FindLuaCommand("Debug");
    ASSERT_NE(pDebug, nullptr);
    EXPECT_EQ(pDebug->name(), "DebugCommand");
    EXPECT_EQ(Eval("select('#', Morvane.UI.UIClient.LuaCommand('Debug'))").AsInt(), 0);
    EXPECT_EQ(UIClient::Instance().FindLuaCommand("Debug"), pDebug) << "the second call reuses the object";
    EXPECT_EQ(Platform::Debug::BreakRequests() - nBreaks, 2) << "each call asks the engine for a break";
    EXPECT_TRUE(log.Contains("Debug.Break: no debugger attached", Platform::ILogSink::Info));
    EXPECT_FALSE(log.Contains("Debug.Break", Platform::ILogSink::Error)) << "a break with no debugger is no error";

    // An unknown alias is no Lua error: the call returns nothing and leaves two log lines, one for
    // the missing type and one for the command.
    EXPECT_EQ(Eval("select('#', Morvane.UI.UIClient.LuaCommand('Nothing'))").AsInt(), 0);
    EXPECT_TRUE(log.Contains("Command type not found NothingCommand"));
    EXPECT_TRUE(log.Contains("command never registered:Nothing"));

    EXPECT_EQ(Eval("Morvane.UI.UIClient.LuaCommand('Sum', 2, 3)").AsInt(), 5);
    // A wrong argument is a Lua error with its message, and the next call reads from 2 again.
    Lua::CallResult r = m_state.DoString("return pcall(Morvane.UI.UIClient.LuaCommand, 'Sum', 1, 'x')");
    ASSERT_TRUE(r.bOk);
    EXPECT_EQ(r.values.at(0).AsBool(), false);
    EXPECT_NE(r.values.at(1).AsString().value_or("").find("number expected"), std::string::npos);
    EXPECT_EQ(Eval("Morvane.UI.UIClient.LuaCommand('Sum', 10, 20)").AsInt(), 30);

    // The calls above have already made the object for Sum, so registering more SumCommand objects
    // is reported as a duplicate.
    UIClient::Instance().RegisterLuaCommand(std::make_shared<SumCommand>());
    UIClient::Instance().RegisterLuaCommand("Sum", std::make_shared<SumCommand>());
    EXPECT_TRUE(log.Contains("Duplicated Command:SumCommand"));
    UIClient::Instance().Dispose();
    EXPECT_EQ(UIClient::Instance().LuaCommandCount(), 0u);
}

// The run's figure counts commands that ran to their end: not an alias without a command, not a
// command that raised on its arguments.
TEST_F(UIClientTest, RunReportCountsCommandsThatRan) {
    Morvane::UI::LuaCommandFactory::Add("Morvane.UI.SumCommand", [] { return std::make_unique<SumCommand>(); });
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    TestSupport::LogCapture log;
    struct Case { const char* szName; const char* szCall; int nCounted; };
    const Case kCases[] = {
        {"the debug command", "Morvane.UI.UIClient.LuaCommand('Debug')", 1},
        {"a command with arguments", "Morvane.UI.UIClient.LuaCommand('Sum', 2, 3)", 1},
        {"no such command", "Morvane.UI.UIClient.LuaCommand('Nothing')", 0},
        {"a wrong argument", "Morvane.UI.UIClient.LuaCommand('Sum', 1, 'x')", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        // The report is shared by the whole process and keeps counts from earlier tests and cases,
        // so only the difference across this call is compared.
        const int nBefore = Engine::RunReport::Instance().Counted("registered command run");
        // The pcall keeps a raising command from failing the chunk; the result is not looked at,
        // since the count alone decides the case.
        m_state.DoString(std::string("pcall(function() ") + c.szCall + " end)");
        EXPECT_EQ(Engine::RunReport::Instance().Counted("registered command run") - nBefore, c.nCounted);
    }
    UIClient::Instance().Dispose();
}

// -- interface packages --

// Package bundles answered by hand: each async request waits until the test answers it, in the
// order the test picks.
class UIClientPackageTest : public UIClientTest {
protected:
    // The package list is global, so packages left by an earlier test are dropped first: one still
    // present would make an add complete without a request. The loader is installed before
    // StartUp.
    void SetUp() override {
        UIClientTest::SetUp();
        Platform::UI::UIPackage::RemoveAllPackages();
        UIClient::PackageLoader loader;
        // Nothing is loaded here. The request and its callback wait in the list until Answer is
        // called, which is how a test sets the order of arrival.
        loader.fnAsync = [this](const std::string& strBundle, UIClient::BundleDone fnDone) {
            m_lstRequests.push_back({strBundle, std::move(fnDone)});
        };
        loader.fnRelease = [this](const std::string& strBundle) { m_lstReleased.push_back(strBundle); };
        // The request is noted even when the answer is null, so m_lstSync shows attempts and not
        // successes.
        loader.fnSync = [this](const std::string& strPackage) -> std::shared_ptr<Platform::AssetBundle> {
            m_lstSync.push_back(strPackage);
            return m_bSyncHas ? Desc(strPackage) : nullptr;
        };
        UIClient::Instance().SetPackageLoader(std::move(loader));
        ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    }
    // The loader's functions capture this fixture, so they are taken out of the shared client
    // before the fixture is destroyed. The base TearDown then disposes the client, and the
    // packages go last.
    void TearDown() override {
        UIClient::Instance().SetPackageLoader({});
        UIClientTest::TearDown();
        Platform::UI::UIPackage::RemoveAllPackages();
    }
    // Each bundle under a name of its own: an open bundle cannot be opened twice, and the recorder
    // below only notes what is given back.
    static std::string Unique(const std::string& strName) {
        // The counter lives as long as the process, so names do not repeat across tests either:
        // the first Hero_fui bundle may be Hero_fui#1 and a later one Hero_fui#2. Requests still
        // use the plain name.
        static int s_nNext = 0;
        return strName + "#" + std::to_string(++s_nNext);
    }
    static std::shared_ptr<Platform::AssetBundle> Desc(const std::string& strPackage) {
        // A description bundle holds one package entry whose JSON carries the name that GetByName
        // later looks for; the component list can stay empty.
        Platform::BundleWriter writer(Unique(strPackage + "_fui"));
        writer.Add("package", Platform::AssetType::UIPackage, std::string(R"({"name": ")") + strPackage + R"(", "components": []})");
        return Platform::AssetBundle::LoadFromMemory(writer.Build());
    }
    static std::shared_ptr<Platform::AssetBundle> Atlas(const std::string& strPackage) {
        Platform::BundleWriter writer(Unique(strPackage + "_atlas0"));
        writer.AddTexture("atlas0", 4, 4);
        return Platform::AssetBundle::LoadFromMemory(writer.Build());
    }
    // Answers the oldest request for that bundle (null: it failed).
    void Answer(const std::string& strBundle, std::shared_ptr<Platform::AssetBundle> pBundle) {
        for (auto it = m_lstRequests.begin(); it != m_lstRequests.end(); ++it) {
            if (it->first != strBundle) continue;
            // The callback is moved out and its entry erased before it runs. It may cause new
            // requests, and growing the list would invalidate the iterator; erasing first also
            // means one request cannot be answered twice.
            auto fn = std::move(it->second);
            m_lstRequests.erase(it);
            fn(std::move(pBundle));
            return;
        }
        // Reached when no request waits under that name, which marks a test that answers too often
        // or a load that was never asked for.
        ADD_FAILURE() << "no request for " << strBundle;
    }
    std::vector<std::pair<std::string, UIClient::BundleDone>> m_lstRequests;
    std::vector<std::string> m_lstReleased;
    std::vector<std::string> m_lstSync;
    bool m_bSyncHas = true;
};

TEST_F(UIClientPackageTest, APresentPackageCompletesAtOnceAndLoadsNothing) {
    ASSERT_NE(Platform::UI::UIPackage::AddPackage(Desc("Lobby")), nullptr);
    int nDone = 0;
    UIClient::Instance().AddPackageAsyncIfNot("Lobby", [&] { ++nDone; });
    // The callback has already run when the call returns, so callers must be ready for it to come
    // before their next statement.
    EXPECT_EQ(nDone, 1);
    EXPECT_TRUE(m_lstRequests.empty());
}

TEST_F(UIClientPackageTest, ThePairIsAddedOnceInEitherArrivalOrderAndJoinedCallersAllComplete) {
    // Both orders go through the same checks. Packages and requests are cleared for each pass, or
    // the second pass would find Hero present and ask for nothing.
    for (const bool bAtlasFirst : {false, true}) {
        SCOPED_TRACE(bAtlasFirst ? "atlas first" : "description first");
        Platform::UI::UIPackage::RemoveAllPackages();
        m_lstRequests.clear();
        int nFirst = 0, nSecond = 0;
        UIClient::Instance().AddPackageAsyncIfNot("Hero", [&] { ++nFirst; });
        UIClient::Instance().AddPackageAsyncIfNot("Hero", [&] { ++nSecond; });
        // The second caller joins the pair already on its way. Both callbacks wait for it, and a
        // size of 4 would mean the bundles were requested again.
        ASSERT_EQ(m_lstRequests.size(), 2u) << "one pair of loads for both callers";
        EXPECT_EQ(m_lstRequests[0].first, "Hero_fui");
        EXPECT_EQ(m_lstRequests[1].first, "Hero_atlas0");
        EXPECT_TRUE(UIClient::Instance().IsPackageLoading("Hero"));
        if (bAtlasFirst) Answer("Hero_atlas0", Atlas("Hero"));
        else Answer("Hero_fui", Desc("Hero"));
        EXPECT_EQ(nFirst + nSecond, 0) << "nothing before the partner arrives";
        if (bAtlasFirst) Answer("Hero_fui", Desc("Hero"));
        else Answer("Hero_atlas0", Atlas("Hero"));
        EXPECT_EQ(nFirst, 1);
        EXPECT_EQ(nSecond, 1);
        EXPECT_NE(Platform::UI::UIPackage::GetByName("Hero"), nullptr);
        EXPECT_FALSE(UIClient::Instance().IsPackageLoading("Hero"));
        // Nothing is released after a success: the added package goes on using both bundles.
        EXPECT_TRUE(m_lstReleased.empty());
    }
}

TEST_F(UIClientPackageTest, WhenOneBundleFailsThePartnerIsGivenBackAndNobodyCompletes) {
    // lstReleased names the bundle that did arrive. The one that failed came as null, so there is
    // nothing of it to give back.
    struct Case { const char* szFirst; bool bFirstOk; const char* szSecond; bool bSecondOk; std::vector<std::string> lstReleased; };
    const Case kCases[] = {
        {"Shop_fui", true, "Shop_atlas0", false, {"Shop_fui"}},
        {"Shop_atlas0", true, "Shop_fui", false, {"Shop_atlas0"}},
        // The failure comes first: the late partner is given back on arrival.
        {"Shop_fui", false, "Shop_atlas0", true, {"Shop_atlas0"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.szFirst) + (c.bFirstOk ? " ok" : " failed"));
        m_lstReleased.clear();
        m_lstRequests.clear();
        int nDone = 0;
        TestSupport::LogCapture log;
        UIClient::Instance().AddPackageAsyncIfNot("Shop", [&] { ++nDone; });
        // Picks the kind of bundle from the request's name: "_fui" stands for the description, and
        // the other name used here for the atlas.
        auto Make = [](const std::string& s) { return s.find("_fui") != std::string::npos ? Desc("Shop") : Atlas("Shop"); };
        Answer(c.szFirst, c.bFirstOk ? Make(c.szFirst) : nullptr);
        Answer(c.szSecond, c.bSecondOk ? Make(c.szSecond) : nullptr);
        // A failed pair does not run the callback, so a caller waiting on it hears nothing; the
        // log line is the sign of the failure.
        EXPECT_EQ(nDone, 0);
        EXPECT_EQ(Platform::UI::UIPackage::GetByName("Shop"), nullptr);
        EXPECT_EQ(m_lstReleased, c.lstReleased);
        EXPECT_TRUE(log.Contains("AddPackageAsyncIfNot bundle failed:"));
        // The pending mark has to be cleared on failure as well. If it stayed, later callers would
        // join a pair that can no longer arrive.
        EXPECT_FALSE(UIClient::Instance().IsPackageLoading("Shop")) << "a later add may try again";
    }
}

TEST_F(UIClientPackageTest, APairArrivingAfterDisposeIsGivenBackAndCallsNothing) {
    int nDone = 0;
    UIClient::Instance().AddPackageAsyncIfNot("Bag", [&] { ++nDone; });
    Answer("Bag_fui", Desc("Bag"));
    // One half has landed and is held for its partner when the client is disposed. Both halves
    // must be given back, the held one and the late one, and the caller's callback is dropped. The
    // loader stays installed until TearDown, so the releases are still recorded.
    UIClient::Instance().Dispose();
    Answer("Bag_atlas0", Atlas("Bag"));
    EXPECT_EQ(nDone, 0);
    EXPECT_EQ(Platform::UI::UIPackage::GetByName("Bag"), nullptr);
    EXPECT_EQ(m_lstReleased, (std::vector<std::string>{"Bag_fui", "Bag_atlas0"}));
}

// A sync add of the package while its pair is on the way: the sync add serves, the callers of
// the async add still complete, and the late pair goes back to the model manager.
TEST_F(UIClientPackageTest, APairLandingAfterASyncAddOfThePackageIsGivenBack) {
    int nDone = 0;
    UIClient::Instance().AddPackageAsyncIfNot("Inv", [&] { ++nDone; });
    // This add does not wait for the pending pair: it loads through fnSync and the package is
    // there on the next line.
    UIClient::Instance().AddPackageIfNot("Inv");
    ASSERT_NE(Platform::UI::UIPackage::GetByName("Inv"), nullptr);
    Answer("Inv_fui", Desc("Inv"));
    Answer("Inv_atlas0", Atlas("Inv"));
    // The callers wanted the package to be present, and it is, so they complete even though their
    // own pair goes unused.
    EXPECT_EQ(nDone, 1);
    EXPECT_EQ(m_lstReleased, (std::vector<std::string>{"Inv_fui", "Inv_atlas0"}));
    EXPECT_FALSE(UIClient::Instance().IsPackageLoading("Inv"));
}

TEST_F(UIClientPackageTest, SyncAddLoadsOnceLogsAMissingBundleAndRemoveDrops) {
    UIClient::Instance().AddPackageIfNot("Common");
    UIClient::Instance().AddPackageIfNot("Common");
    // The second add finds the package present and does not reach the loader, so one request is
    // noted for two calls.
    EXPECT_EQ(m_lstSync, (std::vector<std::string>{"Common"}));
    EXPECT_NE(Platform::UI::UIPackage::GetByName("Common"), nullptr);
    UIClient::Instance().RemovePackage("Common");
    EXPECT_EQ(Platform::UI::UIPackage::GetByName("Common"), nullptr);
    // From here the sync loader answers null. The missing bundle is logged and the call returns
    // normally.
    m_bSyncHas = false;
    TestSupport::LogCapture log;
    UIClient::Instance().AddPackageIfNot("Gone");
    EXPECT_TRUE(log.Contains("AddPackageIfNot ab is null:Gone"));
}

TEST_F(UIClientPackageTest, TheCommonResourcesBringTheCommonPackage) {
    Morvane::UI::UINotices::Install();  // the start-up's: the resources reach the facade through it
    auto pManager = std::make_shared<Engine::ModelManager>();
    // The manager is given no package or client here. The request for Common reaches the loader
    // through the installed notices, which is why Install has to come first.
    pManager->LoadCommonRes();
    EXPECT_EQ(m_lstSync, (std::vector<std::string>{"Common"}));
    EXPECT_NE(Platform::UI::UIPackage::GetByName("Common"), nullptr);
}

TEST_F(UIClientPackageTest, ScriptsAddPackagesAndAskWhetherAnObjectIsOpen) {
    // FindUI reads `shown` when it is called, so the table may be filled after the function is
    // defined. Both plain Lua tables and toolkit objects are put in it, because IsOpened has to
    // read `visible` from either kind.
    ASSERT_TRUE(m_state.DoString(R"(
        done = 0
        Morvane.UI.UIClient.Instance:AddPackageAsyncIfNot('Mail', function() done = done + 1 end)
        function UIManager.FindUI(pkg, name) return shown[name] end
        shown = {Open = {visible = true}, Hidden = {visible = false}, Plain = {}}
        -- The toolkit's own objects, as a script's FindUI hands them back most of the time.
        shown.Window = UIKit.GGraph.New('win')
        shown.HiddenWindow = UIKit.GGraph.New('win')
        shown.HiddenWindow.visible = false
    )").bOk);
    Answer("Mail_atlas0", Atlas("Mail"));
    Answer("Mail_fui", Desc("Mail"));
    EXPECT_EQ(Eval("done").AsInt(), 1);
    // An object counts as open unless its `visible` is false: Plain has no such field and is open,
    // while Missing is not found and so is not.
    struct Case { const char* szName; bool bOpen; };
    for (const Case& c : {Case{"Open", true}, Case{"Hidden", false}, Case{"Plain", true}, Case{"Missing", false},
                          Case{"Window", true}, Case{"HiddenWindow", false}}) {
        EXPECT_EQ(Eval(std::string("Morvane.UI.UIClient.Instance:IsOpened('Mail', '") + c.szName + "')").AsBool(), c.bOpen) << c.szName;
    }
    ASSERT_TRUE(m_state.DoString("Morvane.UI.UIClient.Instance:RemovePackage('Mail')").bOk);
    EXPECT_EQ(Platform::UI::UIPackage::GetByName("Mail"), nullptr);
}

TEST_F(UIClientPackageTest, AScriptCallbackForAPairThatLandsAfterItsStateClosedIsDropped) {
    ASSERT_TRUE(m_state.DoString("Morvane.UI.UIClient.Instance:AddPackageAsyncIfNot('Late', function() error('must not run') end)").bOk);
    // The state closes while the pair is on its way; the facade outlives it (the restart order).
    ASSERT_TRUE(m_state.Close());
    TestSupport::LogCapture log;
    // The client was not disposed, so the pair is still wanted and the package is added. Only the
    // callback belongs to the closed state, and running it would put its error text in the log.
    Answer("Late_fui", Desc("Late"));
    Answer("Late_atlas0", Atlas("Late"));
    EXPECT_NE(Platform::UI::UIPackage::GetByName("Late"), nullptr) << "the package still lands";
    EXPECT_FALSE(log.Contains("must not run"));
}

TEST_F(UIClientTest, MessageBoxesSkipNullCallbacksSoTheLaterOnesMoveUp) {
    ASSERT_TRUE(m_state.DoString(R"(
        function UIManager.MessageBoxDouble(...) box = {n = select('#', ...), ...} end
    )").bOk);
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    int nSecond = 0;
    // Eight arguments go in and the two null callbacks are left out, so six arrive. This differs
    // from a null transform in a command, which keeps its place as nil.
    UIClient::Instance().MessageBoxDouble("t", "m", "a", "b", true, nullptr, [&] { ++nSecond; }, nullptr);
    EXPECT_EQ(Eval("box.n").AsInt(), 6) << "five values and the one callback";
    ASSERT_TRUE(m_state.DoString("box[6]()").bOk) << "the second button's callback sits where the first would";
    EXPECT_EQ(nSecond, 1);
}

}  // namespace
