#include "messages/MessageStreams.h"

#include "messages/MessageCodec.h"
#include "util/Formatter.h"

namespace GameMsg {

void MyUnmanagedMemoryStream::ThrowClosed() { throw ProtoException("The stream is closed"); }

MyUnmanagedMemoryStream& MessageStreams::shareMem() {
    static MyUnmanagedMemoryStream s_stream(MyUnmanagedMemoryStream::AccessRead);  // closed until the first Reset
    return s_stream;
}

MemoryStream& MessageStreams::shareMem2() {
    static MemoryStream s_stream(1024);
    return s_stream;
}

std::vector<uint8_t>& MessageStreams::GetBuffer(int nLength) {
    static std::vector<uint8_t> s_buffer(1024);
    if (nLength > 0 && s_buffer.size() < static_cast<size_t>(nLength)) s_buffer = std::vector<uint8_t>(static_cast<size_t>(nLength));
    return s_buffer;
}

namespace Codec {

void ThrowEndOfStream(const char* szWhere) { throw ProtoException(Util::Format("Unexpected end of stream inside {0}", szWhere)); }
void ThrowMalformed(const char* szWhat) { throw ProtoException(Util::Format("Malformed value: {0}", szWhat)); }
void ThrowRequired(const char* szField) {
    throw ProtoException(Util::Format("{0}: Required by proto specification.", szField));
}
void ThrowPastLimit() { throw ProtoException("Read past max limit"); }

void SkipUnknown(MyUnmanagedMemoryStream& s, int nFirst) {
    const int nWireType = nFirst & 7;
    uint64_t nField = 0;
    if (nFirst >= 0x80) {
        // The key goes on in a varint: its bits sit above the four field bits of the first byte.
        const uint64_t nRest = ReadUInt64(s);
        if (nRest > (0xFFFFFFFFull >> 4)) ThrowMalformed("key too long");
        nField = (nRest << 4) | ((static_cast<uint64_t>(nFirst) >> 3) & 15);
    } else {
        nField = static_cast<uint64_t>(nFirst) >> 3;
    }
    if (nField == 0) throw ProtoException("Invalid field id: 0, something went wrong in the stream");
    switch (nWireType) {
        case 0: {
            for (int i = 0;; ++i) {
                if (i == static_cast<int>(Util::ProtoWire::kMaxVarintBytes)) ThrowMalformed("varint longer than ten bytes");
                const int b = s.ReadByte();
                if (b < 0) ThrowEndOfStream("a varint");
                if (b < 0x80) break;
            }
            break;
        }
        case 1:
            s.Advance(8);
            break;
        case 2:
            // Only the position moves: a length past the end leaves the stream at its end.
            s.Advance(ReadUInt64(s));
            break;
        case 5:
            s.Advance(4);
            break;
        default:
            throw ProtoException(Util::Format("Invalid wire type {0} for field {1}", nWireType, nField));
    }
}

}  // namespace Codec
}  // namespace GameMsg
