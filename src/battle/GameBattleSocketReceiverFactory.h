#pragma once
#include <vector>

#include "net/BattleSocketReceiverFactory.h"

namespace NetDriver {

// The game's battle receiver factory: a new receive wrapper per call for the 23 ids the client
// accepts from the battle server, null for every other id; ids 10030-10099 are simulation packets.
// Reliable-UDP thread.
class GameBattleSocketReceiverFactory : public BattleSocketReceiverFactory {
public:
    GameBattleSocketReceiverFactory() {
        MakePools(ReceiverIds());
        WarmPools(ReceiverIds());
    }
    bool IsRtsMsg(int msgID) const override;
    // The ids with a receive wrapper, ascending.
    static const std::vector<int>& ReceiverIds();

protected:
    IReceiverPtr _GetReceiver(int msgID) override;
};

}  // namespace NetDriver
