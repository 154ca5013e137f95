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
// fill space reserved once per message for its longest encoding, so an encode is one pass.
namespace GameMsg::Codec {

static_assert(std::endian::native == std::endian::little, "fixed 32-bit values are copied as they are");

[[noreturn]] void ThrowEndOfStream(const char* szWhere);
[[noreturn]] void ThrowMalformed(const char* szWhat);
[[noreturn]] void ThrowRequired(const char* szField);
[[noreturn]] void ThrowPastLimit();

// Skips the value of an unrecognised key whose first byte is nFirst (already read).
void SkipUnknown(MyUnmanagedMemoryStream& s, int nFirst);

// -- decode --
// Fields are parsed from a pointer range: p is the next byte, end the end of the whole body.
// Every reader checks against end (never past it) and raises on malformed input. A nested
// message is parsed up to its limit and must end exactly there.

// The tail of a varint that did not fit the fast path: the wire layer's bounded reader.
const uint8_t* ReadVarintSlow(const uint8_t* p, const uint8_t* end, uint64_t& v, bool bFits32);

// The field readers below are forced inline: they are a few instructions each and run once per
// field, and with link-time optimisation's whole-program limits g++ left some out of line, which
// cost the decode about a fifth more instructions.
[[gnu::always_inline]] inline const uint8_t* ReadVarint(const uint8_t* p, const uint8_t* end, uint64_t& v) {
    if (p < end && *p < 0x80) {  // most values and lengths: one byte
        v = *p;
        return p + 1;
    }
    if (end - p >= static_cast<std::ptrdiff_t>(Util::ProtoWire::kMaxVarintBytes)) {
        uint64_t r = p[0];
        if (r < 0x80) {
            v = r;
            return p + 1;
        }
        r &= 0x7F;
        for (int i = 1; i < static_cast<int>(Util::ProtoWire::kMaxVarintBytes); ++i) {
            const uint64_t b = p[i];
            r |= (b & 0x7F) << (7 * i);
            if (b < 0x80) {
                if (i == 9 && b > 1) break;  // bits past 64: malformed, let the slow path say so
                v = r;
                return p + i + 1;
            }
        }
    }
    return ReadVarintSlow(p, end, v, false);
}
[[gnu::always_inline]] inline const uint8_t* ReadUInt64(const uint8_t* p, const uint8_t* end, uint64_t& v) {
    return ReadVarint(p, end, v);
}
[[gnu::always_inline]] inline const uint8_t* ReadUInt32(const uint8_t* p, const uint8_t* end, uint32_t& v) {
    if (p < end && *p < 0x80) {
        v = *p;
        return p + 1;
    }
    uint64_t n = 0;
    const uint8_t* q = ReadVarint(p, end, n);
    if (n > 0xFFFFFFFFull) ReadVarintSlow(p, end, n, true);  // raises
    v = static_cast<uint32_t>(n);
    return q;
}
// int32 and enumerations: a 64-bit varint of which the low 32 bits are kept.
template <class E>
[[gnu::always_inline]] inline const uint8_t* ReadInt32(const uint8_t* p, const uint8_t* end, E& v) {
    uint64_t n = 0;
    p = ReadVarint(p, end, n);
    v = static_cast<E>(static_cast<int32_t>(static_cast<uint32_t>(n)));
    return p;
}
[[gnu::always_inline]] inline const uint8_t* ReadBool(const uint8_t* p, const uint8_t* end, bool& v) {
    if (p >= end) ThrowEndOfStream("a bool");
    if (*p > 1) ThrowMalformed("bool byte other than 0 or 1");
    v = *p == 1;
    return p + 1;
}
[[gnu::always_inline]] inline const uint8_t* ReadFloat(const uint8_t* p, const uint8_t* end, float& v) {
    if (end - p < 4) ThrowEndOfStream("a float");
    std::memcpy(&v, p, 4);
    return p + 4;
}
[[gnu::always_inline]] inline const uint8_t* ReadString(const uint8_t* p, const uint8_t* end, std::string& v) {
    uint64_t n = 0;
    if (p >= end) ThrowEndOfStream("a text");
    p = ReadVarint(p, end, n);
    if (n > static_cast<uint64_t>(end - p)) ThrowEndOfStream("a text");
    v.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    return p + n;
}
[[gnu::always_inline]] inline const uint8_t* ReadString(const uint8_t* p, const uint8_t* end, std::optional<std::string>& v) {
    if (!v) v.emplace();
    return ReadString(p, end, *v);
}

// Skips the value of an unrecognised key whose first byte (already taken) is nFirst. A value
// that runs past the end of the body gives nullptr: the stream would stand past its end.
const uint8_t* SkipUnknown(const uint8_t* p, const uint8_t* end, int nFirst);

// A nested message: varint length, then exactly that many bytes of fields.
template <class T>
inline const uint8_t* ParseDelimited(const uint8_t* p, const uint8_t* end, T& instance) {
    if (p >= end) ThrowEndOfStream("a nested message");
    uint64_t n = 0;
    p = ReadVarint(p, end, n);
    if (n > static_cast<uint64_t>(end - p)) ThrowEndOfStream("a nested message");
    const uint8_t* pLimit = p + n;
    const uint8_t* q = T::ParseFields(p, pLimit, end, instance);
    if (q != pLimit) ThrowPastLimit();
    return q;
}

// The stream forms: the shared receive stream is re-pointed at a body and decoded from its
// position; afterwards its position stands where the decode ended (past the end after a skip
// that ran over it).
template <class T>
inline T& DecodeStream(MyUnmanagedMemoryStream& s, T& instance) {
    if (s.IsClosed()) s.ReadByte();  // raises "The stream is closed"
    if (s.Remaining() <= 0) return instance;
    const uint8_t* pBegin = s.Current();
    const uint8_t* pEnd = pBegin + s.Remaining();
    const uint8_t* q = T::ParseFields(pBegin, pEnd, pEnd, instance);
    if (q == nullptr) {
        s.SetPosition(s.Length() + 1);
    } else {
        s.AdvanceInRange(q - pBegin);
    }
    return instance;
}
template <class T>
inline T& DecodeStreamBounded(MyUnmanagedMemoryStream& s, uint64_t nLength, T& instance) {
    if (s.IsClosed()) s.ReadByte();
    if (nLength > static_cast<uint64_t>(s.Remaining())) ThrowEndOfStream("a nested message");
    if (nLength == 0) return instance;
    const uint8_t* pBegin = s.Current();
    const uint8_t* pLimit = pBegin + nLength;
    const uint8_t* q = T::ParseFields(pBegin, pLimit, pBegin + s.Remaining(), instance);
    if (q != pLimit) ThrowPastLimit();
    s.AdvanceInRange(q - pBegin);
    return instance;
}
template <class T>
inline T& DecodeStreamDelimited(MyUnmanagedMemoryStream& s, T& instance) {
    if (s.IsClosed()) s.ReadByte();
    if (s.Remaining() <= 0) ThrowEndOfStream("a nested message");
    const uint8_t* pBegin = s.Current();
    const uint8_t* q = ParseDelimited(pBegin, pBegin + s.Remaining(), instance);
    s.AdvanceInRange(q - pBegin);
    return instance;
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
    const size_t n = str.size();
    p = PutVarint64(p, n);
    const char* s = str.data();
    // Names and ids are short: two overlapping fixed-size copies stay inline, where a call to
    // memcpy costs more than the bytes it moves.
    if (n >= 8 && n <= 16) {
        std::memcpy(p, s, 8);
        std::memcpy(p + n - 8, s + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(p, s, 4);
        std::memcpy(p + n - 4, s + n - 4, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(s[i]);
    } else {
        std::memcpy(p, s, n);
    }
    return p + n;
}

inline size_t SizeUInt32(uint32_t v) { return Util::ProtoWire::VarintSize32(v); }
inline size_t SizeUInt64(uint64_t v) { return Util::ProtoWire::VarintSize64(v); }
inline size_t SizeInt32(int32_t v) { return Util::ProtoWire::Int32Size(v); }
inline size_t SizeString(const std::string& str) { return Util::ProtoWire::LengthDelimitedSize(str.size()); }

// Closes a nested message that was written one byte after its length prefix at pPrefix and
// ends at pEnd. Most nested messages are shorter than 128 bytes, so the one byte left for the
// prefix suffices and nothing moves; a longer body moves up by the extra prefix bytes, which
// MaxSize counted. One write pass then needs no size pass before it.
inline uint8_t* EndNested(uint8_t* pPrefix, uint8_t* pEnd) {
    uint8_t* const pBody = pPrefix + 1;
    const size_t n = static_cast<size_t>(pEnd - pBody);
    if (n < 0x80) {
        *pPrefix = static_cast<uint8_t>(n);
        return pEnd;
    }
    const size_t nExtra = Util::ProtoWire::VarintSize64(n) - 1;
    std::memmove(pBody + nExtra, pBody, n);
    PutVarint64(pPrefix, n);
    return pEnd + nExtra;
}

// Writes one message into the stream in a single pass over space for its longest encoding,
// then trims the stream to what was written. A write pass that stops early (a required text is
// missing) keeps what it wrote and raises.
template <class T>
inline void SerializeInto(MemoryStream& stream, const T& instance) {
    const size_t nStart = stream.Length();
    uint8_t* pBegin = stream.Reserve(T::MaxSize(instance));
    const char* szMissing = nullptr;
    uint8_t* pEnd = T::WriteTo(pBegin, instance, szMissing);
    stream.SetLength(nStart + static_cast<size_t>(pEnd - pBegin));
    if (szMissing != nullptr) ThrowRequired(szMissing);
}

}  // namespace GameMsg::Codec
