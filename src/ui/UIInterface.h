#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Vector3.h"

namespace Platform::Lua { class LuaState; }
namespace Config { class ConfigSkillsUnit; }
namespace Engine { class PlayerState; class GamePlayerState; }

namespace Morvane::UI {

// What the Lua interface calls to drive the game: reads for display, world and connection
// switches, the tutorial script, joystick and skill input, sound, interface models and scene
// effects, language and links. Every function is open to Lua under Morvane.UI.UIInterface with
// the same name and parameter order; a Lua number handed to an integer or float parameter must
// fit it (a Lua error otherwise). Calls whose game-side target is not in this client yet log once
// and do nothing. Main thread only, inside the script's call.
class UIInterface {
public:
    // -- queries --
    // A copy of the row (null when absent, logged): what a script changes stays in its copy.
    static std::shared_ptr<const Config::ConfigSkillsUnit> GetConfigSkillByID(int32_t id);
    static int32_t GetFPS();
    static int32_t GetPing();
    static int32_t GetWorldType();  // 0 lobby (also without a world), 1 battle
    static Engine::PlayerState* GetPlayerStateByID(uint32_t nPlayerID);
    static Engine::GamePlayerState* GetGamePlayerStateByID(uint32_t nPlayerID);
    static Platform::Vector3 GetPlayerPosByID(uint32_t nPlayerID);  // zero without player, controller or pawn
    static uint32_t GetLocalPlayerID();

    // -- worlds and connections --
    static void ReLoginGame(bool bAutoLogin, int32_t nTipCode);
    static void ActiveCloseLobbyWorld();
    // Whether the current world's battle link is up: a battle entry that never comes is then the
    // server's silence, not a server out of reach.
    static bool IsBattleLinkUp();
    static void SwitchLobbyWorld(const std::string& host, int32_t port);
    static void SwitchBattleWorld(const std::string& host, int32_t port, int32_t roomType, int32_t gameMapID);
    static void StartLoginLobbyWorld(const std::string& host, int32_t port);
    static void SwitchConnectInLobbyWorld(const std::string& host, int32_t port);
    static void SwitchBattleWorldWithInsideTest(const std::string& host, int32_t port, int32_t roomType, int32_t gameMapID,
                                                int32_t nHeroID, int32_t nMorvaneID, int32_t nRobNum);
    static void SwitchBattleWorldWithNewbieGuide(int32_t roomType, int32_t gameMapID, int32_t nHeroID, int32_t nMorvaneID,
                                                 int32_t nRobNum);

    // -- sound --
    static void PlayUISound(int32_t nSoundID);
    static void PlaySound(int32_t nSoundID, bool bForceNotLoop);
    static void PlayUIMusic(int32_t nSoundID);
    static void StopUIMusic(float fFadeOutTime);  // above 0: fade out over that many seconds
    static void SetMusicVolume(float volume);     // the scripts' 0..100
    static void SetSfxVolume(float volume);

    // -- language and platform --
    static void SyncLanguage(const std::string& strValue);
    static std::string GetLanguageFile();  // the dispatcher's answer to "CmdGetLanguageFile"; empty without one
    // http and https only, handed to the platform's browser (never a shell); false when refused.
    static bool OpenUrl(const std::string& url);

    // Morvane.UI.UIInterface with every function, and the participant-state class it hands out.
    static void Export(Platform::Lua::LuaState& state);
};

}  // namespace Morvane::UI
