#include "messages/WrapperSupport.h"

#include <cstring>

#include "util/EngineLogger.h"

namespace GameMsg::WrapperSupport {

bool WriteEncoded(NetDriver::BaseStructSend& send, int nMsgID) {
    MemoryStream& stream = MessageStreams::shareMem2();
    const size_t nLength = stream.Length();
    // Refuse before copying: a body past the payload would otherwise be cut or overrun it.
    if (nLength > static_cast<size_t>(NetDriver::BaseCons::kPayloadSize - send.Length())) {
        MLOG_ERROR_FMT("Send msg error id = {0}, body of {1} bytes is over the {2}-byte payload", nMsgID, nLength,
                       NetDriver::BaseCons::kPayloadSize);
        return false;
    }
    std::vector<uint8_t>& buf = MessageStreams::GetBuffer(static_cast<int>(nLength));
    if (nLength > 0) std::memcpy(buf.data(), stream.Data(), nLength);
    return send.WriteFixedData(buf.data(), static_cast<int>(nLength));
}

}  // namespace GameMsg::WrapperSupport
