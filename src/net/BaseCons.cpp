/*
 * Appends payload bytes behind the header room and recycles the JSON object between sends.
 * ClearObj parks the emptied object in m_spareObj and SetEmptyObj takes it back.
 */
#include "net/BaseCons.h"

#include <cstring>

namespace NetDriver {

BaseCons::BaseCons() = default;

BaseCons::BaseCons(int subCommand) : m_iSubCommand(subCommand) {}

bool BaseCons::WriteShort(int16_t value) {
    const uint16_t u = static_cast<uint16_t>(value);
    const uint8_t bytes[2] = {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)};
    return WriteFixedData(bytes, 2);
}

bool BaseCons::WriteFixedData(const uint8_t* value, int length) {
    // Comparing with the room left avoids adding to an unchecked length. With 1020 bytes written,
    // 4 more fit and 5 are refused. The mark then stays until Reset, even if a later, shorter
    // write succeeds.
    if (length < 0 || (length > 0 && value == nullptr) || length > kPayloadSize - m_mPosition) {
        m_bOverflow = true;
        return false;
    }
    if (length > 0) {
        std::memcpy(m_mByte.data() + kHeadRoom + m_mPosition, value, static_cast<size_t>(length));
    }
    m_mPosition += length;
    return true;
}

void BaseCons::Reset(int subCommand) {
    m_mPosition = 0;
    m_iSubCommand = subCommand;
    m_bOverflow = false;
}

void BaseCons::SetEmptyObj() {
    if (m_mObj.is_object()) {
        m_mObj.clear();
    } else if (m_spareObj.is_object()) {
        m_mObj.swap(m_spareObj);
        m_spareObj = nullptr;
    } else {
        m_mObj = Json::object();
    }
}

void BaseCons::ClearObj() {
    if (m_mObj.is_object()) {
        m_mObj.clear();
        // After the swap m_mObj holds the old spare, which the assignment below drops.
        m_spareObj.swap(m_mObj);
    }
    m_mObj = nullptr;
}

}  // namespace NetDriver
