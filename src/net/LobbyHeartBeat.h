#pragma once
#include "net/HeartBeatBase.h"
#include "net/LobbyJsonMessages.h"

namespace NetDriver {

// The lobby heart beat: {} as message 10004 in a heart-beat package; any heart-beat package from
// the server counts as the reply. Started by the handshake reply.
class LobbyHeartBeat : public HeartBeatBase {
public:
    explicit LobbyHeartBeat(Connection* connection = nullptr);

protected:
    void _SendHeartBeat() override;
    void _OnTimeout() override {}

private:
    HeartBeat m_msg;  // reused for every beat
};

}  // namespace NetDriver
