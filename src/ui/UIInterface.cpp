/*
 * Gives Lua scripts their way into the native game: Export registers functions and one class in a
 * Lua state, and the static methods above it do the work behind many of them. A script call enters
 * a registered lambda, has its arguments range-checked, then goes to a static method, the current
 * world, the sound manager or the tutorial simulation, and any result is wrapped as Lua values.
 * The world, game and connections are looked up again on each call, so outside a battle or before
 * start-up most calls do nothing or return a default. Participant states are the exception to
 * plain values: scripts hold handles, cached between calls and resolved on each use.
 */
#include "ui/UIInterface.h"

#include <cfloat>
#include <cmath>

#include "actors/Controller.h"
#include "actors/Pawn.h"
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/PlayerState.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigSkills.h"
#include "core/ILauncher.h"
#include "util/EngineLogger.h"
#include "core/IGameInstance.h"
#include "net/Connection.h"
#include "net/NetSystem.h"
#include "platform/engine/Application.h"
#include "platform/lua/LuaState.h"
#include "resources/SoundManager.h"
#include "ui/LuaEngineTypes.h"
#include "ui/LuaExportsBuiltin.h"
#include "ui/UIClient.h"
#include "world/GamePlayerState.h"
#include "world/VirtualServer.h"
#include "world/World.h"

namespace Morvane::UI {

namespace Lua = Platform::Lua;
using Engine::IGameInstance;
using Engine::World;

namespace {

// Prepended to every name given to Fn in Export, so "GetFPS" is registered as
// "Morvane.UI.UIInterface.GetFPS".
constexpr const char* kInterface = "Morvane.UI.UIInterface.";
// Used both to register the class in Export and to create objects in PushState. The two must use
// the same text, or a handle would not find its methods.
constexpr const char* kStateClass = "Morvane.UI.PlayerState";

// The aiming and casting calls go to the local player's controller; none outside a battle.
Engine::PlayerController* LocalController() {
    World* pWorld = World::Instance();
    // The controller can be null even when a world exists, so callers test the result rather than
    // the world.
    return pWorld ? pWorld->GetLocalPlayerController() : nullptr;
}

// -- range-checked reads of a script's arguments --
// A double outside the target type is undefined behaviour in the conversion: refuse it as a
// Lua error in the calling script instead.
int32_t ArgInt(Lua::LuaArgs& a, int n) {
    const double f = a.Number(n);
    // The fraction is dropped before the range test, so 2147483647.9 becomes 2147483647 and is
    // accepted, while 2147483648 is refused.
    const double t = std::trunc(f);
    // Written as a negated "inside the range" test on purpose: NaN fails both comparisons, so the
    // negation is true and NaN is refused too. Testing for "outside" with < and > would let it
    // through to the conversion.
    if (!(t >= INT32_MIN && t <= INT32_MAX))
        throw Lua::LuaArgError("bad argument #" + std::to_string(n) + " to '" + a.Function() + "' (int out of range)");
    return static_cast<int32_t>(t);
}

uint32_t ArgUInt(Lua::LuaArgs& a, int n) {
    const double f = a.Number(n);
    const double t = std::trunc(f);
    // Truncation comes first here as well, so -0.5 becomes negative zero, passes the test and
    // yields 0, whereas -1 raises the error. NaN is refused in the same way as in ArgInt.
    if (!(t >= 0 && t <= UINT32_MAX))
        throw Lua::LuaArgError("bad argument #" + std::to_string(n) + " to '" + a.Function() + "' (uint out of range)");
    return static_cast<uint32_t>(t);
}

// A participant id typed int for the scripts, as the net id it names.
uint32_t PlayerID(Lua::LuaArgs& a, int n) { return static_cast<uint32_t>(ArgInt(a, n)); }

float ArgFloat(Lua::LuaArgs& a, int n) {
    const double f = a.Number(n);
    // Only finite values too large for a float are refused, such as 1e39. Infinity and NaN have
    // float counterparts and pass through, so the receiving method may still be given them.
    if (std::isfinite(f) && std::fabs(f) > FLT_MAX)
        throw Lua::LuaArgError("bad argument #" + std::to_string(n) + " to '" + a.Function() + "' (float out of range)");
    return static_cast<float>(f);
}

Platform::Vector3 ArgVector3(Lua::LuaArgs& a, int n) { return LuaEngineTypes::ArgVector3(a, n); }
Platform::Quaternion ArgRotation(Lua::LuaArgs& a, int n) { return LuaEngineTypes::ArgRotation(a, n); }
Lua::LuaValue VectorToLua(Lua::LuaState& state, const Platform::Vector3& v) { return LuaEngineTypes::Push(state, v); }

// What a script holds for a participant's state: the id and the world it was asked in, looked up
// on every use. The channel (and its state) goes with the battle connection; a stored pointer
// would outlive it.
struct PlayerStateHandle {
    uint32_t nId = 0;
    // Identifies the world the handle was made in. Only the identity of the shared cell matters;
    // the character it points to is not read. Being weak, it does not keep that cell alive.
    std::weak_ptr<const char> wpWorld;
    Engine::PlayerState* Resolve() const {
        World* pWorld = World::Instance();
        // The id alone is not enough, since a later world may use it again: a handle for
        // participant 7 made in one world must not resolve to participant 7 of the next. The
        // expired test comes first because two dead cells would both lock to null and compare
        // equal.
        if (pWorld == nullptr || wpWorld.expired() || pWorld->AliveCell().lock() != wpWorld.lock()) return nullptr;
        // The pointer found here is good for the current call only. Callers use it at once and do
        // not store it.
        Engine::Player* pPlayer = pWorld->GetActorChannel<Engine::Player>(nId);
        return pPlayer ? pPlayer->GetPlayerState() : nullptr;
    }
    // Gives null both when the participant is gone and when its state is of another type, because
    // dynamic_cast of a null pointer is null.
    Engine::GamePlayerState* ResolveGame() const { return dynamic_cast<Engine::GamePlayerState*>(Resolve()); }
};

// The state objects handed to scripts, one per participant and world: scripts ask for them every
// frame, and a handle resolves on every use anyway, so the same object serves every ask. Entries
// of a world that has gone are dropped on the next miss.
struct StateObjects {
    struct Entry {
        uint32_t nId = 0;
        // Part of the cache key: the same participant asked for through both lookups gets two
        // separate entries, though both objects are of the same Lua class.
        bool bGame = false;
        std::weak_ptr<const char> wpWorld;
        Lua::LuaRef ref;
    };
    // Searched from front to back. The list stays short because it holds at most a few entries per
    // participant of a world and is pruned in PushState.
    std::vector<Entry> entries;
};

// Compares which control block two weak pointers share, without locking either. This stays correct
// after expiry: cells of two different dead worlds still compare as different, where locking both
// would give two equal nulls.
bool SameCell(const std::weak_ptr<const char>& a, const std::weak_ptr<const char>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

// Finds or creates the script object for one participant. A known participant is answered from the
// cache; otherwise dead entries are dropped, a new handle is made and the object is remembered. An
// unknown participant gives an empty value and no entry.
Lua::LuaValue PushState(Lua::LuaState& state, StateObjects& cache, uint32_t nId, bool bGame) {
    // Checked even when a cached object exists, so a participant who has left reads as absent at
    // once. With bGame set, one whose state is not a game state counts as absent too.
    Engine::PlayerState* p = bGame ? UIInterface::GetGamePlayerStateByID(nId) : UIInterface::GetPlayerStateByID(nId);
    if (p == nullptr) return {};
    // Needs no null test: a state was just found, which is only possible through a current world.
    const std::weak_ptr<const char> wpWorld = World::Instance()->AliveCell();
    // A hit requires the same id, kind and world, and a reference that is still alive. If a
    // participant leaves and the id returns in the same world, the old object is served again and
    // resolves to the new state, since the handle holds no pointer.
    for (const StateObjects::Entry& e : cache.entries)
        if (e.nId == nId && e.bGame == bGame && SameCell(e.wpWorld, wpWorld) && e.ref.IsAlive()) return Lua::LuaValue(e.ref);
    // Done on a miss only, so the per-frame hits do not pay for it, and before the append, so
    // entries of past worlds do not pile up.
    std::erase_if(cache.entries, [](const StateObjects::Entry& e) { return e.wpWorld.expired() || !e.ref.IsAlive(); });
    auto h = std::make_shared<PlayerStateHandle>();
    h->nId = nId;
    h->wpWorld = wpWorld;
    Lua::LuaRef ref = state.NewObject<PlayerStateHandle>(kStateClass, h);
    // A reference that is already dead would not match any later search, so it is not remembered.
    if (ref.IsAlive()) cache.entries.push_back({nId, bGame, wpWorld, ref});
    return Lua::LuaValue(std::move(ref));
}

// Null until a game instance is installed, which turns the sound calls below into silent no-ops.
Engine::SoundManager* Sound() { return IGameInstance::Installed() ? &IGameInstance::Installed()->GetSoundManager() : nullptr; }

// May be null without a world or when the world has no network system; callers make one test for
// both.
NetDriver::NetSystem* CurrentNet() {
    World* pWorld = World::Instance();
    return pWorld ? pWorld->GetNetSystem() : nullptr;
}

}  // namespace

// -- queries --

namespace {

// Returns the row shared by all readers, so it must be treated as read-only. A missing table and a
// missing id end alike, with a log entry and null.
std::shared_ptr<const Config::ConfigSkillsUnit> SharedSkillRow(int32_t id) {
    auto pGroup = Engine::ConfigDataGroup<Config::ConfigSkillsUnit>::Instance();
    std::shared_ptr<const Config::ConfigSkillsUnit> row = pGroup ? pGroup->Get(id) : nullptr;
    if (!row) Engine::EngineLogger::LogError("skill config not found:" + std::to_string(id));
    return row;
}

}  // namespace

// Each call returns a fresh copy, so the result belongs to the caller alone. The Lua registration
// in Export skips this method and delays the copy until a script writes.
std::shared_ptr<const Config::ConfigSkillsUnit> UIInterface::GetConfigSkillByID(int32_t id) {
    std::shared_ptr<const Config::ConfigSkillsUnit> row = SharedSkillRow(id);
    // Every battle reads the shared row; a script's assignment must not reach them.
    return row ? std::make_shared<const Config::ConfigSkillsUnit>(*row) : nullptr;
}

int32_t UIInterface::GetFPS() { return IGameInstance::Installed() ? IGameInstance::Installed()->GetFPS() : 0; }
int32_t UIInterface::GetPing() { return IGameInstance::Installed() ? IGameInstance::Installed()->GetPing() : 0; }

int32_t UIInterface::GetWorldType() {
    World* pWorld = World::Instance();
    // The enum crosses to Lua as its number, so renumbering its values changes what scripts
    // compare against. Without a world the answer is 0.
    return pWorld ? static_cast<int32_t>(pWorld->GetContext().worldType) : 0;
}

// The returned pointer is borrowed and must not be kept across frames or world switches. Code that
// needs to hold on to a participant should keep the id, as PlayerStateHandle does.
Engine::PlayerState* UIInterface::GetPlayerStateByID(uint32_t nPlayerID) {
    World* pWorld = World::Instance();
    if (pWorld == nullptr) return nullptr;
    Engine::Player* pPlayer = pWorld->GetActorChannel<Engine::Player>(nPlayerID);
    return pPlayer ? pPlayer->GetPlayerState() : nullptr;
}

Engine::GamePlayerState* UIInterface::GetGamePlayerStateByID(uint32_t nPlayerID) {
    return dynamic_cast<Engine::GamePlayerState*>(GetPlayerStateByID(nPlayerID));
}

Platform::Vector3 UIInterface::GetPlayerPosByID(uint32_t nPlayerID) {
    World* pWorld = World::Instance();
    Engine::Player* pPlayer = pWorld ? pWorld->GetActorChannel<Engine::Player>(nPlayerID) : nullptr;
    Engine::Controller* pController = pPlayer ? pPlayer->GetControllerBase() : nullptr;
    Engine::Pawn* pPawn = pController ? pController->GetPawn() : nullptr;
    // A break anywhere in the chain from world to pawn gives the origin. Callers cannot tell that
    // from a pawn that really stands at (0, 0, 0), so they must check presence separately if it
    // matters.
    return pPawn ? pPawn->Position() : Platform::Vector3(0, 0, 0);
}

uint32_t UIInterface::GetLocalPlayerID() {
    World* pWorld = World::Instance();
    return pWorld ? pWorld->GetLocalPlayerID() : 0;
}

// -- worlds and connections --

void UIInterface::ReLoginGame(bool bAutoLogin, int32_t nTipCode) {
    // Connections are closed before the restart, so the launcher does not start over while the old
    // links are still open. The closing happens even if no launcher is installed; then only the
    // error is logged.
    ActiveCloseLobbyWorld();
    if (Engine::ILauncher* pLauncher = Engine::ILauncher::Installed()) {
        pLauncher->ReStartUp(bAutoLogin, nTipCode);
    } else {
        Engine::EngineLogger::LogError("UIInterface.ReLoginGame: no launcher to restart");
    }
}

bool UIInterface::IsBattleLinkUp() {
    NetDriver::NetSystem* pNet = CurrentNet();
    NetDriver::Connection* pBattle = pNet != nullptr ? pNet->GetBattleConnectionBase() : nullptr;
    // Both the recorded state and the connection's own check must agree. The null test has to stay
    // first, since the other two use the pointer; without a world or battle connection the answer
    // is false.
    return pBattle != nullptr && pBattle->GetState() == NetDriver::ConnectionState::Connected && pBattle->IsConnected();
}

// Closes the battle connection as well as the lobby one, despite the name. Either may be missing,
// and each is tested on its own so that one being absent does not spare the other.
void UIInterface::ActiveCloseLobbyWorld() {
    NetDriver::NetSystem* pNet = CurrentNet();
    if (pNet == nullptr) return;
    if (NetDriver::Connection* pLobby = pNet->GetLobbyConnectionBase()) pLobby->ActiveClose();
    if (NetDriver::Connection* pBattle = pNet->GetBattleConnectionBase()) pBattle->ActiveClose();
}

void UIInterface::SwitchLobbyWorld(const std::string& host, int32_t port) {
    // The last two arguments are fixed here, so scripts choose only the host and port.
    if (IGameInstance* pGame = IGameInstance::Installed()) pGame->SwitchLobbyWorld(host, port, true, 0);
}

void UIInterface::SwitchBattleWorld(const std::string& host, int32_t port, int32_t roomType, int32_t gameMapID) {
    if (IGameInstance* pGame = IGameInstance::Installed()) pGame->SwitchBattleWorld(host, port, roomType, gameMapID);
}

void UIInterface::StartLoginLobbyWorld(const std::string& host, int32_t port) {
    NetDriver::NetSystem* pNet = CurrentNet();
    NetDriver::Connection* pLobby = pNet ? pNet->GetLobbyConnectionBase() : nullptr;
    // This one test also covers a missing network system, which leaves pLobby null. It is what
    // makes the use of pNet further down valid.
    if (pLobby == nullptr) {
        Engine::EngineLogger::LogError("UIInterface.StartLoginLobbyWorld: no lobby connection");
        return;
    }
    // The address must be set before Connect, which would otherwise use the connection's previous
    // one.
    pLobby->ChangeAddr(host, port);
    pNet->Connect();
}

void UIInterface::SwitchConnectInLobbyWorld(const std::string& host, int32_t port) {
    NetDriver::NetSystem* pNet = CurrentNet();
    // Redirects the existing lobby connection without creating a new world. Unlike
    // StartLoginLobbyWorld, it stays silent when there is no connection.
    if (NetDriver::Connection* pLobby = pNet ? pNet->GetLobbyConnectionBase() : nullptr) pLobby->Switch(host, port);
}

void UIInterface::SwitchBattleWorldWithInsideTest(const std::string& host, int32_t port, int32_t roomType, int32_t gameMapID,
                                                  int32_t nHeroID, int32_t nMorvaneID, int32_t nRobNum) {
    IGameInstance* pGame = IGameInstance::Installed();
    if (pGame == nullptr) return;
    // The context is built by the same game instance that then switches to it, so all the test
    // parameters travel in one object.
    pGame->SwitchWorld(pGame->MakeInsideTestWorldContext(host, port, roomType, gameMapID, nHeroID, nMorvaneID, nRobNum));
}

void UIInterface::SwitchBattleWorldWithNewbieGuide(int32_t roomType, int32_t gameMapID, int32_t nHeroID, int32_t nMorvaneID,
                                                   int32_t nRobNum) {
    // The local simulation must run before the battle world begins play.
    Engine::VirtualServer::Instance().Begin();
    // No host or port is taken here, unlike the other battle switches, because the opponent side
    // is the local simulation started just above.
    if (IGameInstance* pGame = IGameInstance::Installed())
        pGame->SwitchWorld(pGame->MakeNewbieGuideWorldContext(roomType, gameMapID, nHeroID, nMorvaneID, nRobNum));
}

// -- sound --

void UIInterface::PlayUISound(int32_t nSoundID) {
    // The fixed true is the parameter PlaySound exposes as bForceNotLoop, so an interface sound is
    // asked not to repeat whatever its configuration says.
    if (Engine::SoundManager* p = Sound()) p->PlayEffect(nSoundID, true);
}
void UIInterface::PlaySound(int32_t nSoundID, bool bForceNotLoop) {
    if (Engine::SoundManager* p = Sound()) p->PlayEffect(nSoundID, bForceNotLoop);
}
void UIInterface::PlayUIMusic(int32_t nSoundID) {
    if (Engine::SoundManager* p = Sound()) p->PlayMusic(nSoundID);
}
void UIInterface::StopUIMusic(float fFadeOutTime) {
    Engine::SoundManager* p = Sound();
    if (p == nullptr) return;
    // Zero, negative and NaN times all fail this test and stop the music at once; only a positive
    // time fades.
    if (fFadeOutTime > 0) p->FadeOutStopMusic(fFadeOutTime);
    else p->StopMusic();
}
void UIInterface::SetMusicVolume(float volume) {
    // Scripts pass percentages and the sound manager gets a fraction: 80 becomes 0.8. Nothing is
    // clamped here, so 150 would be passed on as 1.5.
    if (Engine::SoundManager* p = Sound()) p->SetMusicVolume(volume * 0.01f);
}
void UIInterface::SetSfxVolume(float volume) {
    // Same percentage scale as the music volume, so one slider range serves both settings.
    if (Engine::SoundManager* p = Sound()) p->SetSoundVolume(volume * 0.01f);
}

// -- language and platform --

void UIInterface::SyncLanguage(const std::string& strValue) {
    if (IGameInstance* pGame = IGameInstance::Installed()) pGame->SetLanguage(strValue);
}

std::string UIInterface::GetLanguageFile() {
    std::string strResult;
    // The callback writes to a local through a reference, so this depends on SendCommand running
    // it before returning. A deferred call would write to a variable that no longer exists.
    UIClient::Instance().SendCommand("CmdGetLanguageFile", {}, [&strResult](const Lua::LuaValues& results) {
        // No result, or a first result that is not a string, leaves the answer empty.
        if (!results.empty()) strResult = results[0].AsString().value_or(std::string());
    });
    return strResult;
}

bool UIInterface::OpenUrl(const std::string& url) {
    // The decision to refuse is made inside OpenURL. The boolean goes back to the script, which
    // can then react to a link that was not opened.
    if (Platform::Application::OpenURL(url)) return true;
    // Never echo the link: it may carry a session or a token.
    Engine::EngineLogger::LogError("UIInterface.OpenUrl: only http and https links are opened");
    return false;
}

// -- export --

void UIInterface::Export(Lua::LuaState& state) {
    // The lambdas outlive this call and need the state later, so they capture this pointer by
    // value. The state must therefore outlive the functions registered in it.
    Lua::LuaState* pState = &state;
    const std::string k = kInterface;
    // Captures by reference are fine here because Fn is used only while Export runs. The
    // registered lambdas must not capture k or state that way.
    auto Fn = [&state, &k](const std::string& strName, Lua::NativeFunction fn) { state.RegisterFunction(k + strName, std::move(fn)); };
    auto None = [] { return Lua::LuaValues{}; };
    // Done first because functions registered below take vectors from scripts and return them.
    LuaEngineTypes::DefineVectors(state);

    // -- queries --
    // Scripts look rows up while aiming, so the row is copied only when a script assigns to it:
    // every battle reads the shared row, and a script's assignment must not reach them.
    Fn("GetConfigSkillByID", [pState](Lua::LuaArgs& a) {
        // The argument is checked before the lookup, so a bad id raises a script error, while a
        // well-formed but unknown id is logged by SharedSkillRow.
        return Lua::LuaValues{LuaExportsBuiltin::PushConfigRow<Config::ConfigSkillsUnit>(
            *pState, SharedSkillRow(ArgInt(a, 1)), LuaExportsBuiltin::RowWrites::CopyOnWrite)};
    });
    Fn("GetFPS", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(GetFPS())}; });
    Fn("GetPing", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(GetPing())}; });
    Fn("GetWorldType", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(GetWorldType())}; });
    // The scripts name participants by int ids; a net id is the same 32 bits read unsigned, so a
    // negative id names nobody (and reads as the unknown id) rather than being an error.
    auto pStates = std::make_shared<StateObjects>();
    // Both state lookups capture the same shared cache, which therefore lives as long as either
    // registered function and is not shared with another Lua state.
    Fn("GetPlayerStateByID", [pState, pStates](Lua::LuaArgs& a) { return Lua::LuaValues{PushState(*pState, *pStates, PlayerID(a, 1), false)}; });
    Fn("GetGamePlayerStateByID", [pState, pStates](Lua::LuaArgs& a) {
        return Lua::LuaValues{PushState(*pState, *pStates, PlayerID(a, 1), true)};
    });
    Fn("GetPlayerPosByID", [pState](Lua::LuaArgs& a) {
        const Platform::Vector3 v = GetPlayerPosByID(PlayerID(a, 1));
        return Lua::LuaValues{VectorToLua(*pState, v)};
    });
    // Cast to signed to match how PlayerID reads ids back: 4294967295 is handed out as -1, and -1
    // passed to a lookup becomes 4294967295 again.
    Fn("GetLocalPlayerID", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(static_cast<int32_t>(GetLocalPlayerID()))}; });

    // -- worlds and connections --
    Fn("ReLoginGame", [=](Lua::LuaArgs& a) {
        // Both arguments are converted before ReLoginGame starts, so a bad tip code raises its
        // error while the connections are still open. The other forwarders rely on the same order.
        ReLoginGame(a.Bool(1), ArgInt(a, 2));
        return None();
    });
    Fn("IsBattleLinkUp", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(IsBattleLinkUp())}; });
    Fn("ActiveCloseLobbyWorld", [=](Lua::LuaArgs&) {
        ActiveCloseLobbyWorld();
        return None();
    });
    Fn("SwitchLobbyWorld", [=](Lua::LuaArgs& a) {
        SwitchLobbyWorld(a.String(1), ArgInt(a, 2));
        return None();
    });
    Fn("SwitchBattleWorld", [=](Lua::LuaArgs& a) {
        SwitchBattleWorld(a.String(1), ArgInt(a, 2), ArgInt(a, 3), ArgInt(a, 4));
        return None();
    });
    Fn("StartLoginLobbyWorld", [=](Lua::LuaArgs& a) {
        StartLoginLobbyWorld(a.String(1), ArgInt(a, 2));
        return None();
    });
    Fn("SwitchConnectInLobbyWorld", [=](Lua::LuaArgs& a) {
        SwitchConnectInLobbyWorld(a.String(1), ArgInt(a, 2));
        return None();
    });
    Fn("SwitchBattleWorldWithInsideTest", [=](Lua::LuaArgs& a) {
        SwitchBattleWorldWithInsideTest(a.String(1), ArgInt(a, 2), ArgInt(a, 3), ArgInt(a, 4), ArgInt(a, 5), ArgInt(a, 6), ArgInt(a, 7));
        return None();
    });
    Fn("SwitchBattleWorldWithNewbieGuide", [=](Lua::LuaArgs& a) {
        SwitchBattleWorldWithNewbieGuide(ArgInt(a, 1), ArgInt(a, 2), ArgInt(a, 3), ArgInt(a, 4), ArgInt(a, 5));
        return None();
    });
    Fn("SendBattleAction", [=](Lua::LuaArgs& a) {
        const int32_t nAction = ArgInt(a, 1);
        // These ids go through ArgUInt, so a negative one is an error here, unlike in the lookups
        // that use PlayerID. Reading into locals first also means bad arguments are reported even
        // when there is no world.
        const uint32_t nIdUser = ArgUInt(a, 2), nData = ArgUInt(a, 3), nData2 = ArgUInt(a, 4);
        if (World* pWorld = World::Instance()) pWorld->SendBattleAction(nAction, nIdUser, nData, nData2);
        return None();
    });

    // -- battle input: the world's joystick and the local player's aiming and casting --
    Fn("JoystickOnMove", [=](Lua::LuaArgs& a) {
        const float x = ArgFloat(a, 1), y = ArgFloat(a, 2);
        if (World* pWorld = World::Instance()) pWorld->LocalPlayerJoystickMove(x, y);
        return None();
    });
    Fn("JoystickOnMoveEnd", [=](Lua::LuaArgs&) {
        // Releasing the stick is sent as a move of zero length, so the world needs no separate
        // stop call.
        if (World* pWorld = World::Instance()) pWorld->LocalPlayerJoystickMove(0, 0);
        return None();
    });
    Fn("JoystickOnCastSkillMove", [=](Lua::LuaArgs& a) {
        // The skill slot is unsigned: a negative index is refused before any controller is looked
        // up. The cast and cancel calls below do the same.
        const uint32_t nIndex = ArgUInt(a, 1);
        const float x = ArgFloat(a, 2), y = ArgFloat(a, 3);
        if (Engine::PlayerController* pLocal = LocalController()) pLocal->MoveSkillIndicator(nIndex, x, y);
        return None();
    });
    Fn("JoystickOnCastSkill", [=](Lua::LuaArgs& a) {
        const uint32_t nIndex = ArgUInt(a, 1);
        const bool bSmart = a.Bool(2);
        if (Engine::PlayerController* pLocal = LocalController()) pLocal->CastSkillByIndex(nIndex, bSmart);
        return None();
    });
    Fn("JoystickOnCastSkillCancel", [=](Lua::LuaArgs& a) {
        const uint32_t nIndex = ArgUInt(a, 1);
        if (Engine::PlayerController* pLocal = LocalController()) pLocal->CancelSkillByIndex(nIndex);
        return None();
    });
    Fn("JoystickOnInCancelRect", [=](Lua::LuaArgs& a) {
        // One function reports both entering and leaving the cancel area, so the script must call
        // it again with false when the finger moves back out.
        const bool bIn = a.Bool(1);
        if (Engine::PlayerController* pLocal = LocalController()) pLocal->MoveToCancelRect(bIn);
        return None();
    });

    // -- scene effects --
    Fn("PlaySceneEffectInPlayer", [=](Lua::LuaArgs& a) {
        const int32_t nEffectID = ArgInt(a, 1);
        const uint32_t nPlayerID = PlayerID(a, 2);
        World* pWorld = World::Instance();
        Engine::Player* pPlayer = pWorld ? pWorld->GetActorChannel<Engine::Player>(nPlayerID) : nullptr;
        Engine::Controller* pController = pPlayer ? pPlayer->GetControllerBase() : nullptr;
        Engine::Pawn* pPawn = pController ? pController->GetPawn() : nullptr;
        // A pawn can only have been reached through a world, so pWorld needs no test of its own.
        // The pawn itself is passed along with its position and rotation, which ties the effect to
        // it.
        if (pPawn != nullptr) pWorld->SpawnFxActor(nEffectID, pPawn->Position(), pPawn->Rotation(), pPawn, 0, 0);
        return None();
    });
    Fn("PlaySceneEffectInPos", [=](Lua::LuaArgs& a) {
        const int32_t nEffectID = ArgInt(a, 1);
        const Platform::Vector3 pos = ArgVector3(a, 2);
        const Platform::Quaternion rot = ArgRotation(a, 3);
        // No pawn is given here, so the effect belongs to the place and not to a participant.
        if (World* pWorld = World::Instance()) pWorld->SpawnFxActor(nEffectID, pos, rot, nullptr, 0, 0);
        return None();
    });

    // -- tutorial: each forwards to the tutorial simulation --
    using Engine::VirtualServer;
    Fn("NewbieGuideInitLocalPlayer", [=](Lua::LuaArgs& a) {
        // The tutorial calls go straight to the simulation's single instance and do not test for a
        // world. Whether a number is read as signed or unsigned follows the receiving parameter,
        // so the mix must be kept when arguments change.
        VirtualServer::Instance().NewbieGuideInitLocalPlayer(ArgUInt(a, 1), ArgUInt(a, 2), ArgUInt(a, 3), ArgInt(a, 4), ArgInt(a, 5),
                                                             ArgInt(a, 6), ArgInt(a, 7));
        return None();
    });
    Fn("NewbieGuideCreatePlayer", [](Lua::LuaArgs& a) {
        const uint32_t nID = VirtualServer::Instance().NewbieGuideCreatePlayer(
            ArgUInt(a, 1), a.String(2), ArgVector3(a, 3), ArgRotation(a, 4), ArgUInt(a, 5), ArgUInt(a, 6), ArgUInt(a, 7),
            ArgUInt(a, 8), ArgUInt(a, 9), ArgUInt(a, 10), ArgUInt(a, 11), a.Bool(12));
        // The new id goes out unsigned and the tutorial calls read it back with ArgUInt, so ids
        // above 2147483647 survive the round trip. A signed cast would turn them negative and have
        // them refused.
        return Lua::LuaValues{Lua::LuaValue(static_cast<unsigned>(nID))};
    });
    Fn("NewbieGuideCreateMonster", [](Lua::LuaArgs& a) {
        const uint32_t nID = VirtualServer::Instance().NewbieGuideCreateMonster(ArgUInt(a, 1), ArgVector3(a, 2), ArgRotation(a, 3),
                                                                               ArgUInt(a, 4), ArgUInt(a, 5), ArgUInt(a, 6),
                                                                               ArgUInt(a, 7), ArgUInt(a, 8), ArgUInt(a, 9));
        return Lua::LuaValues{Lua::LuaValue(static_cast<unsigned>(nID))};
    });
    Fn("NewbieGuideRemoveActor", [=](Lua::LuaArgs& a) {
        VirtualServer::Instance().NewbieGuideRemoveActor(ArgUInt(a, 1));
        return None();
    });
    Fn("NewbieGuideLockMove", [=](Lua::LuaArgs& a) {
        VirtualServer::Instance().NewbieGuideLockMove(a.Bool(1));
        return None();
    });
    Fn("NewbieGuideLockAttack", [=](Lua::LuaArgs& a) {
        VirtualServer::Instance().NewbieGuideLockAttack(a.Bool(1));
        return None();
    });
    Fn("NewbieGuideLockMorvaneAngerAttack", [=](Lua::LuaArgs& a) {
        VirtualServer::Instance().NewbieGuideLockMorvaneAngerAttack(a.Bool(1));
        return None();
    });
    Fn("NewbieGuideMorvaneAngerFull", [=](Lua::LuaArgs&) {
        VirtualServer::Instance().NewbieGuideMorvaneAngerFull();
        return None();
    });
    Fn("NewbieGuideMoveToTargetPos", [=](Lua::LuaArgs& a) {
        // Takes the target as three separate numbers, while NewbieGuideTargetMoveToPos below takes
        // one vector; scripts cannot swap the two forms.
        VirtualServer::Instance().NewbieGuideMoveToTargetPos(ArgFloat(a, 1), ArgFloat(a, 2), ArgFloat(a, 3), a.Bool(4));
        return None();
    });
    Fn("NewbieGuideTargetMoveToPos", [=](Lua::LuaArgs& a) {
        const uint32_t nID = ArgUInt(a, 1);
        const Platform::Vector3 target = ArgVector3(a, 2);
        const float fTime = ArgFloat(a, 3);
        // Stays empty when the script gives no fourth argument, and is passed on that way, so the
        // simulation must accept a move without a completion callback.
        VirtualServer::MoveDone fnDone;
        // The handle reads as dead once the Lua state is closed: the call is then dropped.
        if (std::optional<Lua::LuaRef> fn = a.OptionalCallback(4))
            fnDone = [ref = *fn](uint32_t nMoved) {
                // The reference was copied into this closure, so the script function can still be
                // reached after the registering call has returned. The callback receives the id of
                // the actor that moved.
                if (ref.IsAlive()) ref.Call({Lua::LuaValue(static_cast<unsigned>(nMoved))});
            };
        VirtualServer::Instance().NewbieGuideTargetMoveToPos(nID, target, fTime, std::move(fnDone));
        return None();
    });
    Fn("NewbieGuideTargetAnimatorTrigger", [=](Lua::LuaArgs& a) {
        VirtualServer::Instance().NewbieGuideTargetAnimatorTrigger(ArgUInt(a, 1), a.String(2), a.String(3));
        return None();
    });
    Fn("NewbieGuideCameraMoveToPos", [=](Lua::LuaArgs& a) {
        VirtualServer::Instance().NewbieGuideCameraMoveToPos(ArgVector3(a, 1), ArgVector3(a, 2), ArgFloat(a, 3));
        return None();
    });
    Fn("NewbieGuideCastSkillDamage", [=](Lua::LuaArgs& a) {
        // The fourth value is read as signed, unlike the three ids before it. The action kind and
        // the final 0 are fixed, so scripts can only produce the default kind of damage.
        VirtualServer::Instance().AddVirtualPlayerDamage(ArgUInt(a, 1), ArgUInt(a, 2), ArgUInt(a, 3), ArgInt(a, 4),
                                                         GameMsg::MsgDamage::Action_Default, 0);
        return None();
    });
    Fn("NewbieGuideEndBattle", [=](Lua::LuaArgs&) {
        VirtualServer::Instance().NewbieGuideEndBattle();
        return None();
    });

    // -- interface models and effects: UIClient's previews, unchanged --
    for (auto& [strName, fn] : UIClient::PreviewLuaFunctions()) Fn(strName, fn);

    // -- sound --
    Fn("PlayUISound", [=](Lua::LuaArgs& a) {
        PlayUISound(ArgInt(a, 1));
        return None();
    });
    Fn("PlaySound", [=](Lua::LuaArgs& a) {
        // Unlike PlayUISound, this leaves the looping choice to the script.
        PlaySound(ArgInt(a, 1), a.Bool(2));
        return None();
    });
    Fn("PlayUIMusic", [=](Lua::LuaArgs& a) {
        PlayUIMusic(ArgInt(a, 1));
        return None();
    });
    Fn("StopUIMusic", [=](Lua::LuaArgs& a) {
        StopUIMusic(ArgFloat(a, 1));
        return None();
    });
    Fn("SetMusicVolume", [=](Lua::LuaArgs& a) {
        SetMusicVolume(ArgFloat(a, 1));
        return None();
    });
    Fn("SetSfxVolume", [=](Lua::LuaArgs& a) {
        SetSfxVolume(ArgFloat(a, 1));
        return None();
    });

    // -- language and platform --
    Fn("SyncLanguage", [=](Lua::LuaArgs& a) {
        SyncLanguage(a.String(1));
        return None();
    });
    Fn("GetLanguageFile", [](Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(GetLanguageFile())}; });
    // Returns the outcome to the script instead of raising an error, so a refused link does not
    // abort the calling function.
    Fn("OpenUrl", [](Lua::LuaArgs& a) { return Lua::LuaValues{Lua::LuaValue(OpenUrl(a.String(1)))}; });

    // -- participant states (what GetPlayerStateByID and GetGamePlayerStateByID hand out) --
    using H = PlayerStateHandle;
    auto Need = [](H& h) -> Engine::PlayerState& {
        // Resolves again on each method call, because the participant may have left since the
        // script got the object. The reference returned is used within the same expression and not
        // kept.
        Engine::PlayerState* p = h.Resolve();
        if (p == nullptr) throw Lua::LuaArgError("the participant is gone");
        return *p;
    };
    auto NeedGame = [](H& h) -> Engine::GamePlayerState& {
        Engine::GamePlayerState* p = h.ResolveGame();
        // One message covers both causes, since ResolveGame returns null for either.
        if (p == nullptr) throw Lua::LuaArgError("the participant is gone or has no game state");
        return *p;
    };
    state.RegisterClass<H>(kStateClass)
        .Method("IsValid", [](H& h, Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(h.Resolve() != nullptr)}; })
        .Method("SetAttribute", [=](H& h, Lua::LuaArgs& a) {
            // Need runs before the arguments are read, so for a participant who has left, that
            // error is reported even if the arguments are bad as well.
            Need(h).SetAttribute(ArgInt(a, 1), ArgFloat(a, 2));
            return None();
        })
        .Method("GetAttribute", [=](H& h, Lua::LuaArgs& a) {
            return Lua::LuaValues{Lua::LuaValue(static_cast<double>(Need(h).GetAttribute(ArgInt(a, 1))))};
        })
        .Method("Init", [=](H& h, Lua::LuaArgs& a) {
            Need(h).Init(ArgUInt(a, 1), ArgUInt(a, 2), ArgUInt(a, 3), ArgUInt(a, 4), a.String(5));
            return None();
        })
        .Method("InitHero", [=](H& h, Lua::LuaArgs& a) {
            // Requires a game state, where Init above accepts any participant state. Calling it on
            // a plain one raises the error from NeedGame.
            NeedGame(h).InitHero(ArgUInt(a, 1), ArgUInt(a, 2), ArgUInt(a, 3));
            return None();
        })
        .Method("GetHeroFacadeID", [=](H& h, Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(NeedGame(h).GetHeroFacadeID())}; })
        .Method("IsLittleSkillCanCast", [=](H& h, Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(NeedGame(h).IsLittleSkillCanCast())}; })
        .Method("IsBigSkillCanCast", [=](H& h, Lua::LuaArgs&) { return Lua::LuaValues{Lua::LuaValue(NeedGame(h).IsBigSkillCanCast())}; })
        .Indexer(
            [](H& h, Lua::LuaArgs& a) {
                // Reading a property of a participant who has left gives an empty value, where the
                // methods and the writer below throw. Per-frame scripts can thus read fields
                // without testing IsValid first.
                Engine::PlayerState* p = h.Resolve();
                // Read in place: the scripts index the state every frame, and most keys are too
                // long for a string's own buffer.
                if (p == nullptr || !a.IsString(1)) return Lua::LuaValues{Lua::LuaValue()};
                // The optional can be dereferenced directly because IsString was just checked. The
                // view points at the script's own string and must not be kept beyond this call.
                const std::optional<std::string_view> key = a.StringView(1);
                if (*key == "ID") return Lua::LuaValues{Lua::LuaValue(static_cast<unsigned>(p->ID()))};
                if (*key == "TypeID") return Lua::LuaValues{Lua::LuaValue(static_cast<unsigned>(p->TypeID()))};
                if (*key == "Skin") return Lua::LuaValues{Lua::LuaValue(static_cast<unsigned>(p->Skin()))};
                if (*key == "Camp") return Lua::LuaValues{Lua::LuaValue(static_cast<unsigned>(p->Camp()))};
                if (*key == "Name") return Lua::LuaValues{Lua::LuaValue(p->Name())};
                // The cast waits until the five keys common to all states have missed. A plain
                // state can therefore still answer those, and reads the game-only keys below as
                // empty.
                Engine::GamePlayerState* g = dynamic_cast<Engine::GamePlayerState*>(p);
                if (g == nullptr) return Lua::LuaValues{Lua::LuaValue()};
                if (*key == "HeroID") return Lua::LuaValues{Lua::LuaValue(static_cast<unsigned>(g->HeroID))};
                if (*key == "HeroTypeID") return Lua::LuaValues{Lua::LuaValue(static_cast<unsigned>(g->HeroTypeID))};
                if (*key == "HeroSkin") return Lua::LuaValues{Lua::LuaValue(static_cast<unsigned>(g->HeroSkin))};
                if (*key == "LittleSkillNumMax") return Lua::LuaValues{Lua::LuaValue(g->LittleSkillNumMax)};
                if (*key == "LittleSkillEnergySpeed") return Lua::LuaValues{Lua::LuaValue(g->LittleSkillEnergySpeed)};
                if (*key == "BigSkillAngryMax") return Lua::LuaValues{Lua::LuaValue(g->BigSkillAngryMax)};
                if (*key == "BigSkillAngrySpeed") return Lua::LuaValues{Lua::LuaValue(g->BigSkillAngrySpeed)};
                if (*key == "ProtectValue") return Lua::LuaValues{Lua::LuaValue(static_cast<double>(g->ProtectValue))};
                // An unknown key reads as empty, so a misspelt name gives no error here, though
                // assigning to it does.
                return Lua::LuaValues{Lua::LuaValue()};
            },
            [=](H& h, Lua::LuaArgs& a) {
                // Writing to a participant who has left is an error, so a script finds out that
                // its value went nowhere.
                Engine::GamePlayerState& g = NeedGame(h);
                const std::string key = a.String(1);
                // Only the eight game fields in this chain can be assigned; "ID", "TypeID",
                // "Skin", "Camp" and "Name" can be read but end in the error at the bottom. Values
                // are range-checked before the assignment, so setting HeroID to -1 throws and
                // leaves the old value in place. A field added here needs a matching line in the
                // reader above.
                if (key == "HeroID") g.HeroID = ArgUInt(a, 2);
                else if (key == "HeroTypeID") g.HeroTypeID = ArgUInt(a, 2);
                else if (key == "HeroSkin") g.HeroSkin = ArgUInt(a, 2);
                else if (key == "LittleSkillNumMax") g.LittleSkillNumMax = ArgInt(a, 2);
                else if (key == "LittleSkillEnergySpeed") g.LittleSkillEnergySpeed = ArgInt(a, 2);
                else if (key == "BigSkillAngryMax") g.BigSkillAngryMax = ArgInt(a, 2);
                else if (key == "BigSkillAngrySpeed") g.BigSkillAngrySpeed = ArgInt(a, 2);
                else if (key == "ProtectValue") g.ProtectValue = ArgFloat(a, 2);
                else throw Lua::LuaArgError("no writable property " + key);
                return None();
            });
}

}  // namespace Morvane::UI
