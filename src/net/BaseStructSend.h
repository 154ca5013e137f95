#pragma once
#include <span>

#include "net/BaseCons.h"

namespace NetDriver {

class LobbyMessageProtocol;

// A BaseCons with the two framings: the battle packet and the lobby package.
class BaseStructSend : public BaseCons {
public:
    BaseStructSend() = default;
    explicit BaseStructSend(int subCommand) : BaseCons(subCommand) {}

    // Battle framing: a 4-byte little-endian header word (total length | id << 16) and the payload.
    // The header goes into the room before the payload, so the framed packet is never copied: the
    // view is valid until the envelope is written to or reset.
    std::span<const uint8_t> package();

    // Lobby framing: the message protocol encodes obj() for the id (pContext may be null), and
    // the body goes into a package whose type follows from the id. False when the protocol
    // cannot encode the message (the send must fail); buffer() is then empty.
    bool lobbyPackage(LobbyMessageProtocol& protocol, const Json* pContext);

    // The lobby package type for a message id: 10001 -> 1, 10003 -> 2, 10004 -> 3, 20028 -> 5, else 4.
    static int LobbyPackageType(int msgID);
};

}  // namespace NetDriver
