#pragma once

// The battle room types the lobby arranges; each has its own battle game mode. Scoped: the
// names are common words, and room types travel as plain ints (GetRoomType, the lobby).
enum class RoomType : int {
    NONE = 0,
    BOUNTY_HUNTER = 100,
    GEM_COLLECT = 101,
    SINGLE_CHAMPION = 102,
    DOUBLE_CHAMPION = 103,
};
