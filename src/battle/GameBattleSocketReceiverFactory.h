#pragma once
#include <vector>

#include "net/BattleSocketReceiverFactory.h"

namespace NetDriver {

// The game's battle receiver factory: a new receive wrapper per call for the 23 ids the client
// accepts from the battle server, null for every other id; ids 10030-10099 are simulation packets.
// Reliable-UDP thread.
class GameBattleSocketReceiverFactory : public BattleSocketReceiverFactory {
public:
    // Makes every known id's pool, and leaves kWarmReceivers receivers' memory and messages of
    // each kind waiting: a fight's first bursts then build theirs there, not on the heap.
    GameBattleSocketReceiverFactory();
    static constexpr int kWarmReceivers = 8;
    bool IsRtsMsg(int msgID) const override;
    // The ids with a receive wrapper, ascending.
    static const std::vector<int>& ReceiverIds();

protected:
    IReceiverPtr _GetReceiver(int msgID) override;
};

}  // namespace NetDriver
