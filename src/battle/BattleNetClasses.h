#pragma once

namespace NetDriver {

// Registers the battle link's classes with Engine::ClassRegistry under the names world settings
// and the net system use: "BattleConnection", "RakNetUDP", "BattleSocketEventHandler",
// "GameBattleSocketReceiverFactory", "GameBattleSocketSenderFactory", "BattleHeartBeat".
// Idempotent. Main thread.
void RegisterBattleNetClasses();

}  // namespace NetDriver
