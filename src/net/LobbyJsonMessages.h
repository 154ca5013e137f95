#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "net/NetJson.h"

namespace NetDriver {

// The JSON messages the client itself handles on the lobby link. Readers start from a cleared
// message; a present key sets its field and its Has flag; an absent required key is accepted only
// when the same object holds a non-zero "code", else MissingArgumentError names it. A present key
// of the wrong kind is a read error too (std::runtime_error).

struct HandShakeSyn {
    struct SysObj {
        std::optional<std::string> Version;
        std::optional<std::string> Type;
    };
    struct UserObj {};
    std::optional<SysObj> Sys;
    std::optional<UserObj> User;

    void Clear() { Sys.reset(); User.reset(); }
    // {"sys": {"version": ..., "type": ...}, "user": {}}; throws MissingArgumentError for a null part.
    static Json Serialize(const HandShakeSyn& msg);
};

struct HandShakeSynAck {
    struct SysProtosObj {
        bool HasServer = false, HasClient = false, HasVersion = false;
        Json Server;          // schema for decoding (a JSON object; a text holding one is parsed)
        Json Client;          // schema for encoding
        std::string Version;
    };
    struct SysObj {
        bool HasDictVersion = false, HasHeartbeat = false, HasUseDict = false, HasProtos = false, HasType = false,
             HasVersion = false;
        std::string DictVersion;
        int32_t Heartbeat = 0;  // seconds
        bool UseDict = false;   // a flag or a number (non-zero = true)
        SysProtosObj Protos;
        std::string Type;
        std::string Version;
    };
    struct UserObj {
        bool HasLv = false;
        int32_t Lv = 0;
    };
    bool HasCode = false, HasSys = false, HasUser = false;
    int32_t Code = 0;
    SysObj Sys;
    UserObj User;

    void Clear() { *this = HandShakeSynAck{}; }
    static void Deserialize(const Json& json, HandShakeSynAck& instance);
};

struct HandShakeAck {
    void Clear() {}
    static Json Serialize(const HandShakeAck&) { return Json::object(); }
};

struct HeartBeat {
    void Clear() {}
    static Json Serialize(const HeartBeat&) { return Json::object(); }
};

struct PushBeKicked {
    bool HasReason = false;
    std::string Reason;

    void Clear() { *this = PushBeKicked{}; }
    static void Deserialize(const Json& json, PushBeKicked& instance);
};

}  // namespace NetDriver
