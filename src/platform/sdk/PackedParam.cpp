#include "platform/sdk/PackedParam.h"

#include <cstdint>

namespace Platform {
namespace {

// Length in bytes and UTF-16 units of the UTF-8 sequence at strText[nPos]; 0 bytes when the
// sequence is not valid UTF-8 (bad lead, bad or missing continuation, overlong, surrogate).
struct Utf8Step { size_t nBytes; size_t nUnits; };

Utf8Step StepUtf8(std::string_view strText, size_t nPos) {
    const auto c0 = static_cast<uint8_t>(strText[nPos]);
    if (c0 < 0x80) return {1, 1};
    size_t nLen = 0;
    uint32_t cp = 0;
    if ((c0 & 0xE0) == 0xC0) { nLen = 2; cp = c0 & 0x1F; }
    else if ((c0 & 0xF0) == 0xE0) { nLen = 3; cp = c0 & 0x0F; }
    else if ((c0 & 0xF8) == 0xF0) { nLen = 4; cp = c0 & 0x07; }
    else return {0, 0};
    if (nPos + nLen > strText.size()) return {0, 0};
    for (size_t i = 1; i < nLen; ++i) {
        const auto c = static_cast<uint8_t>(strText[nPos + i]);
        if ((c & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[nLen] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {nLen, cp >= 0x10000 ? 2u : 1u};
}

// The digits at strText[nPos, nPos + nWidth) as a number; nullopt unless all are digits.
std::optional<size_t> ReadDigits(std::string_view strText, size_t nPos, size_t nWidth) {
    size_t n = 0;
    for (size_t i = 0; i < nWidth; ++i) {
        const char c = strText[nPos + i];
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<size_t>(c - '0');
    }
    return n;
}

// Bytes taken by nUnits UTF-16 units from nPos; nullopt when the text ends first, the text is
// not valid UTF-8 there, or the count ends inside a surrogate pair.
std::optional<size_t> BytesForUnits(std::string_view strText, size_t nPos, size_t nUnits) {
    size_t nBytes = 0;
    size_t nDone = 0;
    while (nDone < nUnits) {
        if (nPos + nBytes >= strText.size()) return std::nullopt;
        const Utf8Step step = StepUtf8(strText, nPos + nBytes);
        if (step.nBytes == 0 || nDone + step.nUnits > nUnits) return std::nullopt;
        nBytes += step.nBytes;
        nDone += step.nUnits;
    }
    return nBytes;
}

void AppendDigits(std::string& strOut, size_t nValue, size_t nWidth) {
    std::string strDigits(nWidth, '0');
    for (size_t i = nWidth; i-- > 0 && nValue > 0; nValue /= 10) strDigits[i] = static_cast<char>('0' + nValue % 10);
    strOut += strDigits;
}

}  // namespace

std::optional<size_t> PackedParam::Utf16Length(std::string_view strText) {
    size_t nUnits = 0;
    for (size_t nPos = 0; nPos < strText.size();) {
        const Utf8Step step = StepUtf8(strText, nPos);
        if (step.nBytes == 0) return std::nullopt;
        nPos += step.nBytes;
        nUnits += step.nUnits;
    }
    return nUnits;
}

std::optional<std::string> PackedParam::Pack(const std::vector<std::string>& items) {
    if (items.size() > kMaxItems) return std::nullopt;
    std::string strOut;
    AppendDigits(strOut, items.size(), 2);
    for (const std::string& strItem : items) {
        const std::optional<size_t> nUnits = Utf16Length(strItem);
        if (!nUnits || *nUnits > kMaxItemLength) return std::nullopt;
        AppendDigits(strOut, *nUnits, 4);
        strOut += strItem;
    }
    return strOut;
}

std::vector<std::string> PackedParam::Unpack(std::string_view strPacked) {
    std::vector<std::string> items;
    if (strPacked.size() < 2) return items;
    const size_t nCount = ReadDigits(strPacked, 0, 2).value_or(0);
    size_t nCursor = 2;
    for (size_t i = 0; i < nCount; ++i) {
        if (nCursor + 4 > strPacked.size()) break;
        const size_t nUnits = ReadDigits(strPacked, nCursor, 4).value_or(0);
        // An item that runs past the text, or whose units do not end on a character, ends the
        // list: the reply was cut or is not ours, and half a character is no text.
        const std::optional<size_t> nBytes = BytesForUnits(strPacked, nCursor + 4, nUnits);
        if (!nBytes) break;
        items.emplace_back(strPacked.substr(nCursor + 4, *nBytes));
        nCursor += 4 + *nBytes;
    }
    return items;
}

std::optional<std::vector<std::string>> PackedParam::TryUnpack(std::string_view strPacked) {
    if (strPacked.size() < 2) return std::nullopt;
    const std::optional<size_t> nCount = ReadDigits(strPacked, 0, 2);
    if (!nCount) return std::nullopt;
    std::vector<std::string> items;
    size_t nCursor = 2;
    for (size_t i = 0; i < *nCount; ++i) {
        if (nCursor + 4 > strPacked.size()) return std::nullopt;
        const std::optional<size_t> nUnits = ReadDigits(strPacked, nCursor, 4);
        if (!nUnits) return std::nullopt;
        const std::optional<size_t> nBytes = BytesForUnits(strPacked, nCursor + 4, *nUnits);
        if (!nBytes) return std::nullopt;
        items.emplace_back(strPacked.substr(nCursor + 4, *nBytes));
        nCursor += 4 + *nBytes;
    }
    if (nCursor != strPacked.size()) return std::nullopt;
    return items;
}

}  // namespace Platform
