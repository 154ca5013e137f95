#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "messages/MessageStreams.h"
#include "util/ProtoWire.h"

// The message layer of the battle codec, shared by every message class: value readers over the
// shared receive stream, the key and skip rules, the bounded decode of nested messages, and the
// raw writers of the encode path. Values are read with the wire layer's reader; the writers
// fill space reserved once per message, so an encode is one size pass and one write pass.
namespace GameMsg::Codec {

static_assert(std::endian::native == std::endian::little, "fixed 32-bit values are copied as they are");

[[noreturn]] void ThrowEndOfStream(const char* szWhere);
[[noreturn]] void ThrowMalformed(const char* szWhat);
[[noreturn]] void ThrowRequired(const char* szField);
[[noreturn]] void ThrowPastLimit();

// Skips the value of an unrecognised key whose first byte is nFirst (already read).
void SkipUnknown(MyUnmanagedMemoryStream& s, int nFirst);

// -- decode --
inline Util::ProtoReader ReaderAt(MyUnmanagedMemoryStream& s, const char* szWhat) {
    if (s.Remaining() <= 0) ThrowEndOfStream(szWhat);
    return Util::ProtoReader(s.Current(), static_cast<size_t>(s.Remaining()));
}
// The hot path reads a varint in place when ten bytes are left (the longest varint), and
// hands anything near the end of the body to the wire layer's bounded reader.
inline bool FastVarint64(MyUnmanagedMemoryStream& s, uint64_t& v) {
    if (s.Remaining() < static_cast<int64_t>(Util::ProtoWire::kMaxVarintBytes)) return false;
    const uint8_t* p = s.Current();
    uint64_t r = p[0];
    if (r < 0x80) {
        s.AdvanceInRange(1);
        v = r;
        return true;
    }
    r &= 0x7F;
    for (int i = 1; i < static_cast<int>(Util::ProtoWire::kMaxVarintBytes); ++i) {
        const uint64_t b = p[i];
        r |= (b & 0x7F) << (7 * i);
        if (b < 0x80) {
            // The tenth byte may carry only the 64th bit; more is malformed.
            if (i == 9 && b > 1) return false;
            s.AdvanceInRange(i + 1);
            v = r;
            return true;
        }
    }
    return false;  // eleven bytes or more: malformed, let the slow path say so
}
inline uint32_t ReadUInt32(MyUnmanagedMemoryStream& s) {
    uint64_t v = 0;
    if (FastVarint64(s, v) && v <= 0xFFFFFFFFull) return static_cast<uint32_t>(v);
    Util::ProtoReader r = ReaderAt(s, "a varint");
    uint32_t n = 0;
    if (!r.ReadUInt32Checked(n)) ThrowMalformed("varint cut short or too long for uint32");
    s.Advance(r.Position());
    return n;
}
inline uint64_t ReadUInt64(MyUnmanagedMemoryStream& s) {
    uint64_t v = 0;
    if (FastVarint64(s, v)) return v;
    Util::ProtoReader r = ReaderAt(s, "a varint");
    if (!r.ReadVarint64(v)) ThrowMalformed("varint cut short or too long for uint64");
    s.Advance(r.Position());
    return v;
}
// int32 and enumerations: a 64-bit varint of which the low 32 bits are kept.
inline int32_t ReadInt32(MyUnmanagedMemoryStream& s) { return static_cast<int32_t>(static_cast<uint32_t>(ReadUInt64(s))); }
inline bool ReadBool(MyUnmanagedMemoryStream& s) {
    const int b = s.ReadByte();
    if (b < 0) ThrowEndOfStream("a bool");
    if (b > 1) ThrowMalformed("bool byte other than 0 or 1");
    return b == 1;
}
inline float ReadFloat(MyUnmanagedMemoryStream& s) {
    if (s.Remaining() < 4) ThrowEndOfStream("a float");
    float f;
    std::memcpy(&f, s.Current(), 4);
    s.AdvanceInRange(4);
    return f;
}
inline void ReadString(MyUnmanagedMemoryStream& s, std::string& strOut) {
    Util::ProtoReader r = ReaderAt(s, "a text");
    std::string_view v;
    if (!r.ReadBytesView(v)) ThrowEndOfStream("a text");
    strOut.assign(v.data(), v.size());
    s.Advance(r.Position());
}
inline void ReadString(MyUnmanagedMemoryStream& s, std::optional<std::string>& strOut) {
    if (!strOut) strOut.emplace();
    ReadString(s, *strOut);
}

// Reads fields until the stream ends. onKey(byte) returns false for a key it does not know.
template <class F>
inline void DecodeUntilEnd(MyUnmanagedMemoryStream& s, F&& onKey) {
    for (;;) {
        const int b = s.ReadByte();
        if (b < 0) return;
        if (!onKey(b)) SkipUnknown(s, b);
    }
}

// Reads exactly nLength bytes of fields; they must end exactly at the limit.
template <class F>
inline void DecodeBounded(MyUnmanagedMemoryStream& s, uint64_t nLength, F&& onKey) {
    // A length beyond the body can only end in an end-of-stream error; say so before any
    // arithmetic on it.
    if (nLength > static_cast<uint64_t>(s.Remaining())) ThrowEndOfStream("a nested message");
    const int64_t nLimit = s.Position() + static_cast<int64_t>(nLength);
    while (s.Position() < nLimit) {
        const int b = s.ReadByte();
        if (b < 0) ThrowEndOfStream("a nested message");
        if (!onKey(b)) SkipUnknown(s, b);
    }
    if (s.Position() != nLimit) ThrowPastLimit();
}

// -- encode --
inline uint8_t* PutVarint64(uint8_t* p, uint64_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<uint8_t>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<uint8_t>(v);
    return p;
}
inline uint8_t* PutVarint32(uint8_t* p, uint32_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<uint8_t>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<uint8_t>(v);
    return p;
}
// int32 and enumerations go out sign-extended: a negative value takes ten bytes.
inline uint8_t* PutInt32(uint8_t* p, int32_t v) { return PutVarint64(p, static_cast<uint64_t>(static_cast<int64_t>(v))); }
inline uint8_t* PutFloat(uint8_t* p, float f) {
    std::memcpy(p, &f, 4);
    return p + 4;
}
inline uint8_t* PutBool(uint8_t* p, bool b) {
    *p++ = b ? 1 : 0;
    return p;
}
inline uint8_t* PutString(uint8_t* p, const std::string& str) {
    p = PutVarint64(p, str.size());
    if (!str.empty()) std::memcpy(p, str.data(), str.size());
    return p + str.size();
}

inline size_t SizeUInt32(uint32_t v) { return Util::ProtoWire::VarintSize32(v); }
inline size_t SizeUInt64(uint64_t v) { return Util::ProtoWire::VarintSize64(v); }
inline size_t SizeInt32(int32_t v) { return Util::ProtoWire::Int32Size(v); }
inline size_t SizeString(const std::string& str) { return Util::ProtoWire::LengthDelimitedSize(str.size()); }

// Runs the size pass and the write pass of one message into the stream. A write pass that
// stops early (a required text is missing) keeps what it wrote and raises.
template <class T>
inline void SerializeInto(MemoryStream& stream, const T& instance) {
    const size_t nStart = stream.Length();
    const size_t nSize = T::ComputeSize(instance);
    uint8_t* pBegin = stream.Reserve(nSize);
    const char* szMissing = nullptr;
    uint8_t* pEnd = T::WriteTo(pBegin, instance, szMissing);
    if (szMissing != nullptr) {
        stream.SetLength(nStart + static_cast<size_t>(pEnd - pBegin));
        ThrowRequired(szMissing);
    }
}

}  // namespace GameMsg::Codec
