#pragma once

namespace Engine {

// Event ids of the process-wide dispatcher. Each id carries one fixed argument list (noted per
// id); the launch step chain listens to the 1xx and 3xx ids. Ids marked "reserved" have no sender.
struct EventDefine {
    static constexpr int EVENT_DEFINE_NONE = 0;

    // SDK bridge
    static constexpr int STR_SDK_LOGIN_INIT_SDK_COMPLETE = 101;  // (); also sent after a failed start
    static constexpr int STR_SDK_LOGIN_INIT_SDK_FAIL = 102;      // (); declared, nothing sends it

    // Unpacking of the shipped resources: reserved
    static constexpr int STR_DECOMPRESS_FILE_SUCCESS = 301;
    static constexpr int STR_DECOMPRESS_FILE_SYNC = 302;
    static constexpr int STR_DECOMPRESS_FILE_FAIL = 303;

    // Resource version check and hot update (version manager)
    static constexpr int STR_NEW_VERSION_CHECK_NONE = 304;          // (): no update needed
    static constexpr int STR_NEW_VERSION_BIG_VERSION_UPDATE = 305;  // (): the application is too old
    static constexpr int STR_NEW_VERSION_CHECK_UPDATE = 306;        // (int new version, int package bytes)
    static constexpr int STR_NEW_VERSION_CHECK_SUCCESS = 307;       // (): update installed
    static constexpr int STR_NEW_VERSION_CHECK_FAIL = 308;          // (): check or download failed
    static constexpr int STR_NEW_VERSION_POINT_DOWN_SYNC = 309;     // (int64 bytes done, int64 total)
    static constexpr int STR_NEW_VERSION_POINT_DOWN_FAIL = 310;     // reserved
    static constexpr int STR_NEW_VERSION_COMPRESS_SYNC = 311;       // (): unpacking begins
    static constexpr int STR_NEW_VERSION_COMPRESS_FAIL = 312;       // (int negative error code)

    // Launch resource panel: reserved
    static constexpr int STR_LOGIN_RES_PANEL_SHOW_LOADING = 601;
    static constexpr int STR_LOGIN_RES_PANEL_HIDE_LOADING = 602;
    static constexpr int STR_LOGIN_RES_PANEL_DECOMPRESS_FILE_SUCCESS = 603;
    static constexpr int STR_LOGIN_RES_PANEL_DECOMPRESS_FILE_FAIL = 604;
    static constexpr int STR_LOGIN_RES_PANEL_RESVERSION_UPDATE = 605;
    static constexpr int STR_LOGIN_RES_PANEL_NEW_VERSION_SUCCESS = 606;
};

}  // namespace Engine
