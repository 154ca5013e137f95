#pragma once

namespace NetDriver {

// Delivery class handed to a socket with each send. TCP ignores it; reliable UDP passes it on.
enum class PacketReliability : int {
    UNRELIABLE = 0,
    UNRELIABLE_SEQUENCED = 1,
    RELIABLE = 2,
    RELIABLE_ORDERED = 3,
};

}  // namespace NetDriver
