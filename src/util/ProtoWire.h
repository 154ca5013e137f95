#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Util {

// The Protocol Buffers wire format, both directions, for the configuration tables and the
// battle messages. Everything here reads outside input (downloaded tables, server packets), so
// every read is bounded by the buffer it was given: a short or malformed input makes the read
// return false and leaves the reader where the failing item began, never past its end.
namespace ProtoWire {

enum WireType : uint32_t {
    WIRETYPE_VARINT = 0,
    WIRETYPE_FIXED64 = 1,
    WIRETYPE_LENGTH_DELIMITED = 2,
    WIRETYPE_START_GROUP = 3,
    WIRETYPE_END_GROUP = 4,
    WIRETYPE_FIXED32 = 5,
};

constexpr size_t kMaxVarintBytes = 10;           // a 64-bit value; an 11th byte is malformed
constexpr int kMaxGroupDepth = 64;               // nested groups skipped before giving up
constexpr uint32_t kMaxFieldNumber = (1u << 29) - 1;

constexpr uint32_t MakeTag(uint32_t nField, WireType eType) { return (nField << 3) | eType; }
constexpr uint32_t TagFieldNumber(uint32_t nTag) { return nTag >> 3; }
constexpr WireType TagWireType(uint32_t nTag) { return static_cast<WireType>(nTag & 7); }

constexpr uint32_t EncodeZigZag32(int32_t n) { return (static_cast<uint32_t>(n) << 1) ^ static_cast<uint32_t>(n >> 31); }
constexpr int32_t DecodeZigZag32(uint32_t n) { return static_cast<int32_t>((n >> 1) ^ (~(n & 1) + 1)); }
constexpr uint64_t EncodeZigZag64(int64_t n) { return (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63); }
constexpr int64_t DecodeZigZag64(uint64_t n) { return static_cast<int64_t>((n >> 1) ^ (~(n & 1) + 1)); }

// Seven bits a byte, from the highest set bit: (bits * 9 + 64) / 64 is bits / 7 rounded up for
// every width from 1 to 64, without the loop whose exit the encoder mispredicts per value.
constexpr size_t VarintSize64(uint64_t n) { return (static_cast<size_t>(std::bit_width(n | 1)) * 9 + 64) / 64; }
constexpr size_t VarintSize32(uint32_t n) { return VarintSize64(n); }
// int32 is written sign-extended, so every negative value takes the full ten bytes.
constexpr size_t Int32Size(int32_t n) { return n < 0 ? kMaxVarintBytes : VarintSize32(static_cast<uint32_t>(n)); }
constexpr size_t TagSize(uint32_t nField) { return VarintSize32(MakeTag(nField, WIRETYPE_VARINT)); }
constexpr size_t LengthDelimitedSize(size_t nLength) { return VarintSize64(nLength) + nLength; }

// The varint at p, byte by byte: up to ten bytes, bits above 64 in the tenth dropped. The
// position after it, or null when it runs past pEnd or its tenth byte still says "more".
inline const uint8_t* DecodeVarint64(const uint8_t* p, const uint8_t* pEnd, uint64_t& nOut) {
    uint64_t nResult = 0;
    for (size_t i = 0; i < kMaxVarintBytes; ++i) {
        if (p >= pEnd) return nullptr;
        const uint8_t b = *p++;
        nResult |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if (b < 0x80) {
            nOut = nResult;
            return p;
        }
    }
    return nullptr;
}

}  // namespace ProtoWire

// Reads wire items from a byte range it does not own; the range must outlive the reader.
class ProtoReader {
public:
    ProtoReader() = default;
    ProtoReader(const uint8_t* pData, size_t nLength) : m_pBegin(pData), m_pCur(pData), m_pEnd(pData + nLength) {}
    explicit ProtoReader(std::span<const uint8_t> bytes) : ProtoReader(bytes.data(), bytes.size()) {}
    explicit ProtoReader(std::string_view bytes)
        : ProtoReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}

    bool AtEnd() const { return m_pCur >= m_pEnd; }
    size_t Position() const { return static_cast<size_t>(m_pCur - m_pBegin); }
    size_t Remaining() const { return static_cast<size_t>(m_pEnd - m_pCur); }
    const uint8_t* Current() const { return m_pCur; }

    bool ReadByte(uint8_t& nOut) {
        if (m_pCur >= m_pEnd) return false;
        nOut = *m_pCur++;
        return true;
    }
    bool PeekByte(uint8_t& nOut) const {
        if (m_pCur >= m_pEnd) return false;
        nOut = *m_pCur;
        return true;
    }

    // Up to ten bytes; the tenth must end the varint. Bits above 64 in the tenth byte are
    // dropped, as every mainstream runtime does.
    bool ReadVarint64(uint64_t& nOut) {
        // Table and message numbers are mostly one to three bytes: decode those inline and leave
        // long and truncated varints to the out-of-line loop.
        const uint8_t* p = m_pCur;
        if (m_pEnd - p >= 3) {
            uint64_t n = p[0];
            if (n < 0x80) {
                nOut = n;
                m_pCur = p + 1;
                return true;
            }
            n = (n & 0x7F) | (static_cast<uint64_t>(p[1]) << 7);
            if (p[1] < 0x80) {
                nOut = n;
                m_pCur = p + 2;
                return true;
            }
            n = (n & 0x3FFF) | (static_cast<uint64_t>(p[2]) << 14);
            if (p[2] < 0x80) {
                nOut = n;
                m_pCur = p + 3;
                return true;
            }
        } else if (p < m_pEnd && *p < 0x80) {
            nOut = *p;
            m_pCur = p + 1;
            return true;
        }
        return ReadVarint64Slow(nOut);
    }
    // A full 64-bit varint truncated to its low 32 bits: how int32, uint32 and enum fields read
    // in proto3, so a sign-extended negative int32 comes back as itself.
    bool ReadVarint32(uint32_t& nOut) {
        uint64_t n = 0;
        if (!ReadVarint64(n)) return false;
        nOut = static_cast<uint32_t>(n);
        return true;
    }
    bool ReadInt32(int32_t& nOut) {
        uint32_t n = 0;
        if (!ReadVarint32(n)) return false;
        nOut = static_cast<int32_t>(n);
        return true;
    }
    // A varint whose value must fit 32 bits; a larger one is malformed (nothing is consumed).
    bool ReadUInt32Checked(uint32_t& nOut);
    bool ReadInt64(int64_t& nOut) {
        uint64_t n = 0;
        if (!ReadVarint64(n)) return false;
        nOut = static_cast<int64_t>(n);
        return true;
    }
    bool ReadUInt64(uint64_t& nOut) { return ReadVarint64(nOut); }
    bool ReadSInt32(int32_t& nOut) {
        uint64_t n = 0;
        if (!ReadVarint64(n)) return false;
        nOut = ProtoWire::DecodeZigZag32(static_cast<uint32_t>(n));
        return true;
    }
    bool ReadSInt64(int64_t& nOut) {
        uint64_t n = 0;
        if (!ReadVarint64(n)) return false;
        nOut = ProtoWire::DecodeZigZag64(n);
        return true;
    }
    // Any nonzero varint is true (the general rule).
    bool ReadBool(bool& bOut) {
        uint64_t n = 0;
        if (!ReadVarint64(n)) return false;
        bOut = n != 0;
        return true;
    }
    // Exactly one byte, 0 or 1; anything else is malformed (nothing is consumed).
    bool ReadBoolStrict(bool& bOut);

    bool ReadFixed32(uint32_t& nOut);
    bool ReadFixed64(uint64_t& nOut);
    bool ReadSFixed32(int32_t& nOut) {
        uint32_t n = 0;
        if (!ReadFixed32(n)) return false;
        nOut = static_cast<int32_t>(n);
        return true;
    }
    bool ReadSFixed64(int64_t& nOut) {
        uint64_t n = 0;
        if (!ReadFixed64(n)) return false;
        nOut = static_cast<int64_t>(n);
        return true;
    }
    bool ReadFloat(float& fOut);
    bool ReadDouble(double& fOut);

    // A varint length that must not exceed what is left; nothing is consumed on failure.
    bool ReadLength(size_t& nOut) {
        const uint8_t* pStart = m_pCur;
        uint64_t n = 0;
        if (!ReadVarint64(n)) return false;
        // Compare against what is left instead of adding to the pointer: a huge length must not wrap.
        if (n > Remaining()) {
            m_pCur = pStart;
            return false;
        }
        nOut = static_cast<size_t>(n);
        return true;
    }
    // Length-delimited bytes as a view into the input (valid as long as the input is).
    bool ReadBytesView(std::string_view& out) {
        size_t n = 0;
        if (!ReadLength(n)) return false;
        out = std::string_view(reinterpret_cast<const char*>(m_pCur), n);
        m_pCur += n;
        return true;
    }
    bool ReadString(std::string& strOut) {
        std::string_view v;
        if (!ReadBytesView(v)) return false;
        strOut.assign(v.data(), v.size());
        return true;
    }
    // A length-delimited item as a reader of its own; this reader moves past it.
    bool ReadSubReader(ProtoReader& sub) {
        size_t n = 0;
        if (!ReadLength(n)) return false;
        sub = ProtoReader(m_pCur, n);
        m_pCur += n;
        return true;
    }

    // The next key. False at the end, for a key longer than 32 bits, for field number 0 and
    // for wire types 6 and 7; nothing is consumed on failure.
    bool ReadTag(uint32_t& nTag) {
        const uint8_t* p = m_pCur;
        uint32_t n = 0;
        if (p < m_pEnd && *p < 0x80) {
            n = *p;
            ++p;
        } else if (m_pEnd - p >= 2 && p[1] < 0x80) {
            n = (p[0] & 0x7Fu) | (static_cast<uint32_t>(p[1]) << 7);  // fields 16 to 2047
            p += 2;
        } else {
            return ReadTagSlow(nTag);
        }
        if ((n >> 3) == 0 || (n & 7) > 5) return false;
        m_pCur = p;
        nTag = n;
        return true;
    }

    // Skips the value that follows nTag (already read). A group is skipped up to its matching
    // end key, nested at most ProtoWire::kMaxGroupDepth deep; an end key outside a group, or a
    // truncated value, is malformed.
    bool SkipField(uint32_t nTag) { return SkipField(nTag, 0); }
    bool SkipRawBytes(size_t nCount) {
        if (nCount > Remaining()) return false;
        m_pCur += nCount;
        return true;
    }

private:
    bool ReadVarint64Slow(uint64_t& nOut);
    bool ReadTagSlow(uint32_t& nTag);
    bool SkipField(uint32_t nTag, int nDepth);

    const uint8_t* m_pBegin = nullptr;
    const uint8_t* m_pCur = nullptr;
    const uint8_t* m_pEnd = nullptr;
};

// Writes wire items either appended to a growable byte vector or into a fixed buffer. A write
// that does not fit the fixed buffer writes nothing, marks the writer overflowed and makes every
// later write a no-op, so the bytes written are always a whole prefix of the message.
class ProtoWriter {
public:
    explicit ProtoWriter(std::vector<uint8_t>& out) : m_pVector(&out), m_nStart(out.size()) {}
    ProtoWriter(uint8_t* pBuffer, size_t nCapacity) : m_pFixed(pBuffer), m_nCapacity(nCapacity) {}

    size_t Size() const { return m_pVector ? m_pVector->size() - m_nStart : m_nFixedSize; }
    bool Overflowed() const { return m_bOverflow; }

    void WriteRaw(const void* pData, size_t nLength);
    void WriteByte(uint8_t n) { WriteRaw(&n, 1); }
    void WriteVarint64(uint64_t n) {
        uint8_t buf[ProtoWire::kMaxVarintBytes];
        size_t i = 0;
        while (n >= 0x80) {
            buf[i++] = static_cast<uint8_t>(n | 0x80);
            n >>= 7;
        }
        buf[i++] = static_cast<uint8_t>(n);
        WriteRaw(buf, i);
    }
    void WriteVarint32(uint32_t n) { WriteVarint64(n); }
    // Sign-extended: a negative value becomes a ten-byte varint, as proto int32 requires.
    void WriteInt32(int32_t n) { WriteVarint64(static_cast<uint64_t>(static_cast<int64_t>(n))); }
    void WriteInt64(int64_t n) { WriteVarint64(static_cast<uint64_t>(n)); }
    void WriteSInt32(int32_t n) { WriteVarint32(ProtoWire::EncodeZigZag32(n)); }
    void WriteSInt64(int64_t n) { WriteVarint64(ProtoWire::EncodeZigZag64(n)); }
    void WriteBool(bool b) { WriteByte(b ? 1 : 0); }
    void WriteFixed32(uint32_t n);
    void WriteFixed64(uint64_t n);
    void WriteFloat(float f) {
        uint32_t n;
        std::memcpy(&n, &f, 4);
        WriteFixed32(n);
    }
    void WriteDouble(double f) {
        uint64_t n;
        std::memcpy(&n, &f, 8);
        WriteFixed64(n);
    }
    void WriteTag(uint32_t nField, ProtoWire::WireType eType) { WriteVarint32(ProtoWire::MakeTag(nField, eType)); }
    void WriteLengthDelimited(const void* pData, size_t nLength) {
        WriteVarint64(nLength);
        WriteRaw(pData, nLength);
    }
    void WriteString(std::string_view str) { WriteLengthDelimited(str.data(), str.size()); }

private:
    std::vector<uint8_t>* m_pVector = nullptr;  // growable mode: appended to; not owned
    size_t m_nStart = 0;                        // the vector's size when this writer began
    uint8_t* m_pFixed = nullptr;                // fixed mode: caller's buffer; not owned
    size_t m_nCapacity = 0;
    size_t m_nFixedSize = 0;
    bool m_bOverflow = false;
};

}  // namespace Util
