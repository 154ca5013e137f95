#include "config/ConfigMessage.h"

#include "config/ConfigTable.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace Config {

std::vector<uint8_t> IConfigMessage::ToBytes() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(CalculateSize());
    Util::ProtoWriter out(bytes);
    WriteTo(out);
    return bytes;
}

namespace Detail {

namespace {

// Length of the valid UTF-8 sequence at the start of s, or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    size_t nLen = 0;
    uint32_t nMin = 0;
    if (b0 < 0x80) return 1;
    if ((b0 & 0xE0) == 0xC0) { nLen = 2; nMin = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { nLen = 3; nMin = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { nLen = 4; nMin = 0x10000; }
    else return 0;
    if (s.size() < nLen) return 0;
    uint32_t cp = b0 & (0x7F >> nLen);
    for (size_t i = 1; i < nLen; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < nMin || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return nLen;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            case '\b': out += "\\b"; ++i; continue;
            case '\f': out += "\\f"; ++i; continue;
            default: break;
        }
        if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            ++i;
            continue;
        }
        const size_t nLen = Utf8SequenceLength(s.substr(i));
        if (nLen == 0) {
            // Table texts come from outside; a broken byte must not make the whole text unreadable.
            out += "\\ufffd";
            ++i;
            continue;
        }
        out.append(s.substr(i, nLen));
        i += nLen;
    }
    out += '"';
}

int32_t HashBytes(std::string_view bytes) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return static_cast<int32_t>(h);
}

int32_t HashInt(int32_t n) { return n; }

const uint8_t* ReadInt32Long(const uint8_t* p, const uint8_t* pEnd, int32_t& nOut) {
    // On the bare pointers (four-byte ids and ten-byte negatives come here at every few rows);
    // the value is the low 32 bits of the 64-bit varint, as the reader's ReadInt32 gives it.
    // Four bytes (ids past two million) are the common long form: taken here before the general
    // decoder.
    if (pEnd - p >= 4 && p[3] < 0x80 && (p[0] & p[1] & p[2] & 0x80) != 0) {
        nOut = static_cast<int32_t>((p[0] & 0x7Fu) | ((p[1] & 0x7Fu) << 7) | ((p[2] & 0x7Fu) << 14) |
                                    (static_cast<uint32_t>(p[3]) << 21));
        return p + 4;
    }
    uint64_t n = 0;
    p = Util::ProtoWire::DecodeVarint64(p, pEnd, n);
    if (p != nullptr) nOut = static_cast<int32_t>(static_cast<uint32_t>(n));
    return p;
}

const uint8_t* ReadLengthLong(const uint8_t* p, const uint8_t* pEnd, size_t& nOut) {
    Util::ProtoReader in(p, static_cast<size_t>(pEnd - p));
    return in.ReadLength(nOut) ? in.Current() : nullptr;
}

void AdviseLargePages(const void* pBlock, size_t nBytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    if (pBlock == nullptr || nBytes < 4 * kLargePage) return;
    const uintptr_t nBegin = (reinterpret_cast<uintptr_t>(pBlock) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t nEnd = (reinterpret_cast<uintptr_t>(pBlock) + nBytes) & ~(kLargePage - 1);
    // Advice only: where the kernel has no large pages to give, the block stays as it was.
    if (nEnd > nBegin) (void)::madvise(reinterpret_cast<void*>(nBegin), nEnd - nBegin, MADV_HUGEPAGE);
#else
    (void)pBlock;
    (void)nBytes;
#endif
}

size_t CountDataEntries(std::span<const uint8_t> bytes) {
    using namespace Util::ProtoWire;
    Util::ProtoReader in(bytes);
    size_t nCount = 0;
    while (!in.AtEnd()) {
        size_t nLength = 0;
        if (ConsumeTag<MakeTag(1, WIRETYPE_LENGTH_DELIMITED)>(in)) {
            if (!ReadRowLength(in, nLength) || !in.SkipRawBytes(nLength)) break;
            ++nCount;
            continue;
        }
        uint32_t nTag = 0;
        if (!in.ReadTag(nTag) || !in.SkipField(nTag)) break;  // the real parse reports the fault
        if (nTag == MakeTag(1, WIRETYPE_LENGTH_DELIMITED)) ++nCount;
    }
    return nCount;
}

}  // namespace Detail
}  // namespace Config
