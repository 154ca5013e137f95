/*
 * Answers no for every id, so raw routing needs an override.
 */
#include "net/BattleSocketReceiverFactory.h"

namespace NetDriver {

bool BattleSocketReceiverFactory::IsRtsMsg(int) const { return false; }

}  // namespace NetDriver
