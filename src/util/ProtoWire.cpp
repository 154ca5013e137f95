/*
 * Reads and writes protobuf wire values as raw bytes. The reader moves a cursor towards an end
 * pointer, and a failed read here returns false with the cursor back where it began. The writer
 * appends to a vector or fills a fixed buffer, and its overflow flag stays set across later
 * writes. Fixed-width values are built with shifts, so they are little-endian on any host.
 */
#include "util/ProtoWire.h"

namespace Util {

using namespace ProtoWire;

bool ProtoReader::ReadVarint64Slow(uint64_t& nOut) {
    // Null also for a continuation bit on the tenth byte: no valid varint is that long.
    const uint8_t* p = DecodeVarint64(m_pCur, m_pEnd, nOut);
    if (p == nullptr) return false;
    m_pCur = p;
    return true;
}

bool ProtoReader::ReadTagSlow(uint32_t& nTag) {
    const uint8_t* pStart = m_pCur;
    uint64_t n = 0;
    if (!ReadVarint64(n)) return false;
    // The varint is already consumed here, so rejection must rewind. Byte 0x08 gives field 1, type
    // 0; 0x07 fails as field 0, and 0x0E fails as wire type 6.
    if (n > 0xFFFFFFFFull || (n >> 3) == 0 || (n & 7) > 5) {
        m_pCur = pStart;
        return false;
    }
    nTag = static_cast<uint32_t>(n);
    return true;
}

bool ProtoReader::ReadUInt32Checked(uint32_t& nOut) {
    const uint8_t* pStart = m_pCur;
    uint64_t n = 0;
    if (!ReadVarint64(n)) return false;
    if (n > 0xFFFFFFFFull) {
        m_pCur = pStart;
        return false;
    }
    nOut = static_cast<uint32_t>(n);
    return true;
}

bool ProtoReader::ReadBoolStrict(bool& bOut) {
    // Takes exactly one byte, 0 or 1; a longer varint encoding of the same value, such as 0x80
    // 0x00, is refused.
    if (m_pCur >= m_pEnd || *m_pCur > 1) return false;
    bOut = *m_pCur++ == 1;
    return true;
}

bool ProtoReader::ReadFixed32(uint32_t& nOut) {
    if (Remaining() < 4) return false;
    nOut = static_cast<uint32_t>(m_pCur[0]) | (static_cast<uint32_t>(m_pCur[1]) << 8) |
           (static_cast<uint32_t>(m_pCur[2]) << 16) | (static_cast<uint32_t>(m_pCur[3]) << 24);
    m_pCur += 4;
    return true;
}

bool ProtoReader::ReadFixed64(uint64_t& nOut) {
    if (Remaining() < 8) return false;
    uint64_t n = 0;
    for (int i = 7; i >= 0; --i) n = (n << 8) | m_pCur[i];
    nOut = n;
    m_pCur += 8;
    return true;
}

bool ProtoReader::ReadFloat(float& fOut) {
    uint32_t n = 0;
    if (!ReadFixed32(n)) return false;
    // Copies the bit pattern, not the number: 0x3F800000 becomes 1.0f.
    std::memcpy(&fOut, &n, 4);
    return true;
}

bool ProtoReader::ReadDouble(double& fOut) {
    uint64_t n = 0;
    if (!ReadFixed64(n)) return false;
    std::memcpy(&fOut, &n, 8);
    return true;
}

bool ProtoReader::SkipField(uint32_t nTag, int nDepth) {
    const uint8_t* pStart = m_pCur;
    bool bOk = false;
    switch (TagWireType(nTag)) {
        case WIRETYPE_VARINT: {
            uint64_t n = 0;
            bOk = ReadVarint64(n);
            break;
        }
        case WIRETYPE_FIXED64: bOk = SkipRawBytes(8); break;
        case WIRETYPE_FIXED32: bOk = SkipRawBytes(4); break;
        case WIRETYPE_LENGTH_DELIMITED: {
            size_t n = 0;
            bOk = ReadLength(n) && SkipRawBytes(n);
            break;
        }
        case WIRETYPE_START_GROUP: {
            // Bounds the recursion, since nested groups in the input would otherwise decide the
            // stack depth.
            if (nDepth >= kMaxGroupDepth) break;
            const uint32_t nField = TagFieldNumber(nTag);
            while (true) {
                uint32_t nInner = 0;
                if (!ReadTag(nInner)) break;
                if (TagWireType(nInner) == WIRETYPE_END_GROUP) {
                    // The end key must carry the opening field number: 0x0B (field 1) is closed by
                    // 0x0C, not by 0x14 (field 2).
                    bOk = TagFieldNumber(nInner) == nField;
                    break;
                }
                if (!SkipField(nInner, nDepth + 1)) break;
            }
            break;
        }
        default: break;  // an end key with no open group, or wire types 6 and 7
    }
    // Also undoes inner fields already skipped when a group breaks off midway.
    if (!bOk) m_pCur = pStart;
    return bOk;
}

void ProtoWriter::WriteRaw(const void* pData, size_t nLength) {
    if (m_bOverflow || nLength == 0) return;
    if (m_pVector) {
        const size_t nOld = m_pVector->size();
        // Resizing may move the storage, so pData must not point into this vector.
        m_pVector->resize(nOld + nLength);
        std::memcpy(m_pVector->data() + nOld, pData, nLength);
        return;
    }
    // Comparing with the room left avoids a sum that could wrap. With 6 of 8 bytes used, a 4-byte
    // write stores nothing, and later writes are dropped too, leaving no gap.
    if (nLength > m_nCapacity - m_nFixedSize) {
        m_bOverflow = true;
        return;
    }
    std::memcpy(m_pFixed + m_nFixedSize, pData, nLength);
    m_nFixedSize += nLength;
}

void ProtoWriter::WriteFixed32(uint32_t n) {
    const uint8_t buf[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                            static_cast<uint8_t>(n >> 24)};
    WriteRaw(buf, 4);
}

void ProtoWriter::WriteFixed64(uint64_t n) {
    uint8_t buf[8];
    for (int i = 0; i < 8; ++i) buf[i] = static_cast<uint8_t>(n >> (8 * i));
    WriteRaw(buf, 8);
}

}  // namespace Util
