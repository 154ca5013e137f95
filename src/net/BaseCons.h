#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "net/NetJson.h"

namespace NetDriver {

// An outgoing message under construction: the id, a fixed 1024-byte payload that battle senders
// append to, and (for the lobby) the JSON object to encode. Pooled by its connection, so one
// envelope serves many sends; it is used by one thread at a time.
class BaseCons {
public:
    static constexpr int kPayloadSize = 1024;
    static constexpr int kHeadRoom = 4;  // room before the payload for the battle header

    BaseCons();
    explicit BaseCons(int subCommand);
    virtual ~BaseCons() = default;

    // Both return false and write nothing when the bytes would pass the end of the payload; the
    // envelope then stays marked as overflowed and the connection refuses to send it.
    bool WriteShort(int16_t value);                       // 2 bytes little-endian
    bool WriteFixedData(const uint8_t* value, int length);

    void Reset(int subCommand);  // position 0, new id, overflow mark cleared; obj is kept

    int Length() const { return m_mPosition; }
    int SubCommanInt() const { return m_iSubCommand; }
    bool Overflowed() const { return m_bOverflow; }
    const uint8_t* Payload() const { return m_mByte.data() + kHeadRoom; }

    const Json& obj() const { return m_mObj; }
    void SetObj(Json value) { m_mObj = std::move(value); }
    // An empty object, in the storage of the last object the envelope held when there was one.
    void SetEmptyObj();
    // Back to null (a taken envelope starts plain); an object's storage is kept for SetEmptyObj.
    void ClearObj();

    // The framed bytes of the last lobby framing, valid until the envelope frames again: a socket
    // copies them before the send returns.
    const std::vector<uint8_t>& buffer() const { return m_buffer; }

protected:
    int m_iSubCommand = 0;                          // message id
    std::vector<uint8_t> m_buffer;                  // framed bytes handed to the socket
    std::array<uint8_t, kHeadRoom + kPayloadSize> m_mByte{};  // header room, then the payload
    Json m_mObj;                                    // lobby: the JSON object to encode
    Json m_spareObj;                                // null, or an emptied object for SetEmptyObj
    int m_mPosition = 0;                            // payload bytes written
    bool m_bOverflow = false;                       // a write was refused
};

}  // namespace NetDriver
