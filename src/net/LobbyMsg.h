#pragma once
#include <cstdint>

namespace NetDriver {

// Lobby message ids. Ids above MaxRouteID travel as bare JSON without a message header.
struct LobbyMsg {
    static constexpr uint16_t MaxRouteID = 10000;
    static constexpr uint16_t HandShakeSyn = 10001;
    static constexpr uint16_t HandShakeSynAck = 10002;
    static constexpr uint16_t HandShakeAck = 10003;
    static constexpr uint16_t HeartBeat = 10004;
    static constexpr uint16_t PushBeKicked = 20028;
    static constexpr uint16_t EntryPing = 2303;
    static constexpr uint16_t PackagePush = 10009;  // route of batched pushes
};

// Handshake reply codes; the client tests for RES_OK only.
enum HANDSHAKE_RES { RES_OK = 200, RES_FAIL = 500, RES_OLD_CLIENT = 501 };

}  // namespace NetDriver
