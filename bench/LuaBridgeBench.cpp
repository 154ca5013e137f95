// What one crossing between the client and the interface scripts costs: a notification into Lua
// (UIHelper -> UIClient -> "UIManager.Command"), a call of a client function from Lua, and a
// shared-array read against the same read through the Lua stack. The goal beside each figure:
// PlayerPosSync runs for every pawn every frame, so a crossing must stay well under 2 us to keep
// a frame of 30 pawns below 0.1 ms of its 16.7 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/engine/Vector2.h"
#include "platform/lua/LuaState.h"
#include "ui/LuaArrAccess.h"
#include "ui/LuaArrAccessAPI.h"
#include "ui/LuaExports.h"
#include "ui/UIClient.h"
#include "ui/UIHelper.h"

namespace {

namespace Lua = Platform::Lua;

class BenchState : public Lua::LuaState {
protected:
    void ExportClasses() override { Morvane::UI::LuaExports::ExportAll(*this); }
};

const char* kScripts = R"(
Main = { Start = function() end }
UIManager = {}
local hp = {}
local handlers = { CmdPlayerAttributeWithHP = function(id, v, m) hp[id] = v / m end, CmdMatchEnd = function() end }
function UIManager.Command(cmd, ...)
    local fn = handlers[cmd]
    if fn then return fn(...) end
end
local heads = {}
function UIManager.PlayerPosSync(id, pos, renderType) heads[id] = pos.x + pos.y + renderType end
)";

// Reports the time of one crossing (fCallsPerIteration crossings each iteration; printed in
// seconds with an SI prefix, "481n" is 481 ns) beside the goal.
void PerCall(benchmark::State& state, double fCallsPerIteration = 1) {
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * fCallsPerIteration,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("goal < 2000 ns per call");
}

struct Fixture {
    Fixture() {
        state.Open();
        state.DoString(kScripts);
        // The client looks up more script functions when it starts than these benchmarks call:
        // the others are empty ones.
        std::string strStubs;
        for (const char* szName : Morvane::UI::UIClient::ScriptFunctions()) {
            const std::string strName = szName;
            const std::string strTable = strName.substr(0, strName.find('.'));
            strStubs += strTable + " = " + strTable + " or {}\n" + strName + " = " + strName + " or function() end\n";
        }
        state.DoString(strStubs);
        Morvane::UI::UIClient::Instance().StartUp(&state);
    }
    ~Fixture() { Morvane::UI::UIClient::Instance().Dispose(); }
    BenchState state;
};

void BM_NotificationIntoLua(benchmark::State& st) {
    Fixture f;
    for (auto _ : st) Morvane::UI::UIHelper::PlayerAttributeSyncWithHP(7, 120.f, 200.f);
    PerCall(st);
}
BENCHMARK(BM_NotificationIntoLua);

void BM_NotificationWithoutValues(benchmark::State& st) {
    Fixture f;
    for (auto _ : st) Morvane::UI::UIHelper::MatchEnd();
    PerCall(st);
}
BENCHMARK(BM_NotificationWithoutValues);

// The crossing every pawn makes every frame: its head's position on the interface, as a vector.
void BM_PlayerPosSync(benchmark::State& st) {
    Fixture f;
    float x = 0;
    for (auto _ : st) {
        Morvane::UI::UIClient::Instance().PlayerPosSync(7, Platform::Vector2(x, 360.f), 0);
        x += 1.f;
    }
    PerCall(st);
}
BENCHMARK(BM_PlayerPosSync);

// One iteration: a Lua loop of 1000 calls of a client function (Utils.GetInt on a text).
void BM_ApiCallFromLua(benchmark::State& st) {
    Fixture f;
    f.state.DoString(R"(
        local GetInt = Morvane.UI.Utils.GetInt
        function Bench(n) local s = 0; for i = 1, n do s = s + GetInt("42") end; return s end)");
    constexpr int kCalls = 1000;
    for (auto _ : st) benchmark::DoNotOptimize(f.state.Call("Bench", {Lua::LuaValue(kCalls)}));
    PerCall(st, kCalls);
}
BENCHMARK(BM_ApiCallFromLua);

// A shared-array read from the client, against asking Lua for the same value.
void BM_SharedArrayRead(benchmark::State& st) {
    Fixture f;
    Morvane::UI::LuaArrAccessAPI::RegisterPinFunc(f.state);
    auto access = Morvane::UI::LuaArrAccessAPI::CreateLuaShareAccess();
    f.state.SetGlobal("acc", Lua::LuaValue(Morvane::UI::LuaArrAccessAPI::NewAccessObject(f.state, access)));
    f.state.DoString("arr = {1, 2, 3, 4}; lua_safe_pin_bind(arr, acc); function Get(i) return arr[i] end");
    int i = 0;
    for (auto _ : st) benchmark::DoNotOptimize(access->GetInt(1 + (i++ & 3)));
    PerCall(st);
}
BENCHMARK(BM_SharedArrayRead);

void BM_ArrayReadThroughLuaCall(benchmark::State& st) {
    Fixture f;
    f.state.DoString("arr = {1, 2, 3, 4}; function Get(i) return arr[i] end");
    int i = 0;
    for (auto _ : st) benchmark::DoNotOptimize(f.state.Call("Get", {Lua::LuaValue(1 + (i++ & 3))}));
    PerCall(st);
}
BENCHMARK(BM_ArrayReadThroughLuaCall);

}  // namespace

BENCHMARK_MAIN();
