/*
 * Holds the static streams and buffer that battle encoding and decoding share, and the out-of-line
 * parts of varint and key parsing. The parsing functions take a cursor and an end and return the
 * advanced cursor, so a caller must go on from the returned pointer. Bad input is raised as
 * ProtoException, but a skip past the end comes back as a null pointer instead.
 */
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

// The vector can be longer than nLength, so a caller must carry its own length and not rely on
// size(). A length of zero or less returns the buffer as it is. Growing replaces the storage, so a
// data() pointer from an earlier call is then stale.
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

const uint8_t* ReadVarintSlow(const uint8_t* p, const uint8_t* end, uint64_t& v, bool bFits32) {
    if (p >= end) ThrowEndOfStream("a varint");
    Util::ProtoReader r(p, static_cast<size_t>(end - p));
    if (bFits32) {
        uint32_t n = 0;
        if (!r.ReadUInt32Checked(n)) ThrowMalformed("varint cut short or too long for uint32");
        v = n;
    } else if (!r.ReadVarint64(v)) {
        ThrowMalformed("varint cut short or too long for uint64");
    }
    return p + r.Position();
}

// nFirst is the first byte of the key, already consumed; p stands just after it. The low three
// bits are the wire type, the rest the field id.
const uint8_t* SkipUnknown(const uint8_t* p, const uint8_t* end, int nFirst) {
    const int nWireType = nFirst & 7;
    uint64_t nField = 0;
    if (nFirst >= 0x80) {
        // The key goes on in a varint: its bits sit above the four field bits of the first byte.
        uint64_t nRest = 0;
        if (p >= end) ThrowEndOfStream("a key");
        p = ReadVarint(p, end, nRest);
        // This bound keeps the field id within 32 bits once the four low bits are added.
        if (nRest > (0xFFFFFFFFull >> 4)) ThrowMalformed("key too long");
        // The mask drops the continuation bit. For key bytes 0x82 0x01, nRest is 1 and (0x82 >> 3)
        // & 15 is 0, so the field is 16, with wire type 2.
        nField = (nRest << 4) | ((static_cast<uint64_t>(nFirst) >> 3) & 15);
    } else {
        nField = static_cast<uint64_t>(nFirst) >> 3;
    }
    if (nField == 0) throw ProtoException("Invalid field id: 0, something went wrong in the stream");
    uint64_t nSkip = 0;
    switch (nWireType) {
        case 0:
            for (int i = 0;; ++i) {
                // Checked before the next byte is read, so an overlong varint is reported as
                // malformed even when the data also ends there.
                if (i == static_cast<int>(Util::ProtoWire::kMaxVarintBytes)) ThrowMalformed("varint longer than ten bytes");
                if (p >= end) ThrowEndOfStream("a varint");
                if (*p++ < 0x80) break;
            }
            return p;
        case 1:
            nSkip = 8;
            break;
        case 2:
            if (p >= end) ThrowEndOfStream("a length");
            p = ReadVarint(p, end, nSkip);
            break;
        case 5:
            nSkip = 4;
            break;
        default:
            throw ProtoException(Util::Format("Invalid wire type {0} for field {1}", nWireType, nField));
    }
    // Only the position moves: a length past the end leaves the stream past its end.
    if (nSkip > static_cast<uint64_t>(end - p)) return nullptr;
    return p + nSkip;
}

}  // namespace Codec
}  // namespace GameMsg
