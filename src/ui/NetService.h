#pragma once
#include "net/MsgRef.h"

namespace NetDriver { class Connection; }

namespace Morvane::UI {

// A send path for the scripts that looks its connection up at every send: connections belong to
// the current world and are replaced with it. Main thread only.
class INetService {
public:
    virtual ~INetService() = default;
    virtual bool Send(int id, NetDriver::MsgRef data) = 0;
};

class NetService : public INetService {
public:
    // False (and "connection null exception") when there is no connection; else the
    // connection's send. Throws std::runtime_error when there is no world or net system.
    bool Send(int id, NetDriver::MsgRef data) override;
    virtual void Dispose() {}
    virtual NetDriver::Connection* connection() const = 0;
};

class LobbyNetService : public NetService {
public:
    NetDriver::Connection* connection() const override;  // the current world's lobby connection
};

class BattleNetService : public NetService {
public:
    NetDriver::Connection* connection() const override;  // the current world's battle connection
};

}  // namespace Morvane::UI
