#include "world/LobbyGameMode.h"

#include "net/Connection.h"
#include "net/NetSystem.h"
#include "ui/UIHelper.h"
#include "world/World.h"

void LobbyGameMode::StartPlay() {
    GameModeBase::StartPlay();
    Engine::World* pWorld = GetWorld();
    NetDriver::NetSystem* pNet = pWorld ? pWorld->GetNetSystem() : nullptr;
    NetDriver::Connection* pLobby = pNet ? pNet->GetLobbyConnectionBase() : nullptr;
    if (pLobby != nullptr) {
        if (pLobby->IsConnected()) {
            Morvane::UI::UIHelper::ShowLobby();
            return;
        }
        pLobby->ActiveClose();
    }
    if (pWorld == nullptr) {
        Morvane::UI::UIHelper::ShowLogin(true, 0);
        return;
    }
    const Engine::FURL& url = pWorld->GetContext().URL;
    Morvane::UI::UIHelper::ShowLogin(url.autoLogin, url.tipCode);
}
