#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "net/NetJson.h"

namespace NetDriver {

// One received message as handed to IReceiver::Read. Battle: the raw packet stays owned by the
// native module and is valid only during Read; the body is mLength bytes at address + mOffset.
// Lobby: a new envelope per message with the decoded JSON object (and the raw JSON text for
// messages bound for Lua). Offsets and lengths are 32-bit: a 16-bit length would wrap on a
// large lobby body.
class BaseStructRecv {
public:
    BaseStructRecv() = default;
    explicit BaseStructRecv(int msgID) : m_iMsgID(msgID) {}

    void Init(int msgID) { m_iMsgID = msgID; }
    // id -1, offset and length 0, raw address 0, obj null; key and rawObj are left as they are.
    void Clear();

    int IMsgID() const { return m_iMsgID; }
    int32_t Offset() const { return m_mOffset; }
    int32_t Length() const { return m_mLength; }
    void SetOffset(int32_t nOffset) { m_mOffset = nOffset; }
    void SetLength(int32_t nLength) { m_mLength = nLength; }

    // The raw address of the received packet (memory owned elsewhere; nothing is pinned).
    void InitPoint(const uint8_t* pAddress) { m_pInterop = pAddress; }
    const uint8_t* Pointer() const { return m_pInterop; }
    // The body: Pointer() + Offset(); null when no packet is attached.
    const uint8_t* Body() const { return m_pInterop != nullptr ? m_pInterop + m_mOffset : nullptr; }

    const std::string& Key() const { return m_key; }
    void SetKey(std::string strKey) { m_key = std::move(strKey); }

    const Json& obj() const { return m_mObj; }  // null when none
    void SetObj(Json value) { m_mObj = std::move(value); }
    const std::optional<std::string>& rawObj() const { return m_mRawObj; }
    void SetRawObj(std::optional<std::string> text) { m_mRawObj = std::move(text); }

private:
    std::string m_key;                       // carried, unused by the transport
    int m_iMsgID = -1;
    int32_t m_mOffset = 0;                   // start of the body in the packet
    int32_t m_mLength = 0;                   // body length in bytes
    Json m_mObj;                             // lobby: decoded JSON object
    std::optional<std::string> m_mRawObj;    // lobby, Lua-bound: JSON text as received
    const uint8_t* m_pInterop = nullptr;     // battle: the native module's packet
};

}  // namespace NetDriver
