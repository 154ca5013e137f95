#pragma once
#include <cstdint>

namespace GameMsg {

// Battle message ids (the 16-bit id in the packet header). The range markers belong to no
// message; ids 10030-10099 are the simulation's own packets, handed raw to the native module.
class BattleMsg {
public:
    static constexpr int _MSG_GENERAL = 1000;
    static constexpr int _MSG_ACTION = 1010;
    static constexpr int _MSG_BS_BEGIN = 10000;
    static constexpr int _MSG_MONSTER = 10001;
    static constexpr int _MSG_PLAYER = 10002;
    static constexpr int _MSG_DAMAGE = 10008;
    static constexpr int _MSG_STATE = 10009;
    static constexpr int _MSG_MASTERACTION = 10012;
    static constexpr int _MSG_SKILLACTIVE = 10021;
    static constexpr int _MSG_HERO = 10026;
    static constexpr int _MSG_PLAYERMOVE_BY_DIRECTION = 10028;
    static constexpr int _MSG_PLAYER_HOLD = 10029;
    static constexpr int _MSG_RTS_BEGIN = 10030;
    static constexpr int _MSG_RTS_END = 10100;  // not part of the range
    static constexpr int _MSG_SKILLCD = 10149;
    static constexpr int _MSG_BATTLE_INFO_SYNC = 10153;
    static constexpr int _MSG_BATTLE_GEM_WIN_TIMER = 10154;
    static constexpr int _MSG_MAP_OBJ_MOVE_SHOW = 10155;
    static constexpr int _MSG_PING = 11000;
    static constexpr int _MSG_GS_BEGIN = 20000;
    static constexpr int _MSG_LOGIN_GS = 20001;
    static constexpr int _MSG_USERATTRIB = 20002;
    static constexpr int _MSG_USERTOKEN = 20004;
    static constexpr int _MSG_USER_SKILL = 20005;
    static constexpr int _MSG_USER_RECONNECT_BASE_INFO = 20006;
    static constexpr int _MSG_LOGIN_BS = 20010;
    static constexpr int _MSG_NOTIFY_INS_BASE_INFO = 20011;
    static constexpr int _MSG_KILL_EVENT = 20101;
    static constexpr int _MSG_PVP_INS_END = 20201;
    static constexpr int _MSG_TALK = 23048;
    static constexpr int _MSG_SIM_CLIENT_APPLY_INS = 24000;
    static constexpr int _MSG_SIMCLIENT_APPLY_RET = 24001;
    static constexpr int _MSG_SERVER_DEBUG_INFO = 24003;

    static constexpr bool IsRtsRange(int msgID) { return msgID >= _MSG_RTS_BEGIN && msgID < _MSG_RTS_END; }
};

// The skill phases that MsgMasterAction.Action carries.
class SK_PART {
public:
    static constexpr uint32_t SK_IDLE = 0;
    static constexpr uint32_t SK_CP = 100;  // cast point
    static constexpr uint32_t SK_TRACK = 150;
    static constexpr uint32_t SK_CASTING = 200;
    static constexpr uint32_t SK_CBS = 250;
    static constexpr uint32_t SK_FAIL = 300;
    static constexpr uint32_t SK_JOUK = 500;
    static constexpr uint32_t SK_FINISH = 999;
};

// The special-kill kinds that MsgKillEvent.EventSubType carries in an eventKillHeroSpecial event.
enum KillSubEventType : int32_t { eKILL_SEPECIAL_NORMAL = 0, eKILL_SEPECIAL_FIRST_BLOOD = 1, eKILL_SEPECIAL_SHUTDOWN = 2 };

}  // namespace GameMsg
