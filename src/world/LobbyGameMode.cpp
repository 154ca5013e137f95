/*
 * Picks the first screen of the lobby world from the lobby connection; a null world or net system
 * counts as no connection.
 */
#include "world/LobbyGameMode.h"

#include "net/Connection.h"
#include "net/NetSystem.h"
#include "core/Notices.h"
#include "world/World.h"

void LobbyGameMode::StartPlay() {
    GameModeBase::StartPlay();
    Engine::World* pWorld = GetWorld();
    NetDriver::NetSystem* pNet = pWorld ? pWorld->GetNetSystem() : nullptr;
    NetDriver::Connection* pLobby = pNet ? pNet->GetLobbyConnectionBase() : nullptr;
    if (pLobby != nullptr) {
        if (pLobby->IsConnected()) {
            Engine::Notices().ShowLobby();
            return;
        }
        pLobby->ActiveClose();
    }
    // No world means no URL to read, so login opens with fixed values.
    if (pWorld == nullptr) {
        Engine::Notices().ShowLogin(true, 0);
        return;
    }
    const Engine::FURL& url = pWorld->GetContext().URL;
    Engine::Notices().ShowLogin(url.autoLogin, url.tipCode);
}
