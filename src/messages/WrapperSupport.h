#pragma once
#include <cstdint>

#include "messages/MessageStreams.h"
#include "messages/ReceiveHandlers.h"
#include "net/BaseStructRecv.h"
#include "net/BaseStructSend.h"

namespace GameMsg::WrapperSupport {

// Receive path of every battle wrapper (reliable-UDP thread): re-points the shared stream at the
// body in the native packet, clears the message and decodes into it. Raises on a bad body.
template <class T>
inline bool ReadInto(T& msg, NetDriver::BaseStructRecv& mRecv) {
    MyUnmanagedMemoryStream& stream = MessageStreams::shareMem();
    if (mRecv.Length() < 0 || (mRecv.Length() > 0 && mRecv.Body() == nullptr)) {
        throw ProtoException("battle envelope without a body");
    }
    stream.Reset(mRecv.Body(), mRecv.Length());
    msg.Clear();
    T::Deserialize(stream, msg);
    return true;
}

// Encodes into the shared stream and appends the body to the envelope (main thread). False, with
// a log line, when no message was built or the body is over the envelope's payload.
bool WriteEncoded(NetDriver::BaseStructSend& send, int nMsgID);

template <class T>
inline bool WriteBody(const T* pMsg, NetDriver::BaseStructSend& send, int nMsgID) {
    if (pMsg == nullptr) return false;
    MemoryStream& stream = MessageStreams::shareMem2();
    stream.SetLength(0);
    T::Serialize(stream, *pMsg);
    return WriteEncoded(send, nMsgID);
}

}  // namespace GameMsg::WrapperSupport
