/*
 * Turns a text into a 32-bit number and remembers which text the number came from. Building a name
 * hashes its UTF-8 bytes as UTF-16 code units, then records the pair in one process-wide table;
 * GetName goes the other way. Reads and writes of that table hold its mutex, and an entry is never
 * replaced once stored.
 */
#include "util/FName.h"

#include <mutex>
#include <unordered_map>

#include "util/EngineLogger.h"

namespace Util {

namespace {

struct NameTable {
    std::mutex mutex;
    std::unordered_map<int32_t, std::string> dicFName;
};

NameTable& Table() {
    static NameTable* s_pTable = new NameTable();  // never destroyed: names may be read during exit
    return *s_pTable;
}

void Register(int32_t nHash, std::string_view strName) {
    NameTable& table = Table();
    std::string strHeld;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        auto [it, bInserted] = table.dicFName.try_emplace(nHash, strName);
        // try_emplace leaves an existing entry alone, so the first text keeps the hash and a
        // repeat of the same text returns quietly. Only a different text goes on to the error.
        if (bInserted || it->second == strName) return;
        strHeld = it->second;
    }
    // Logged outside the lock: a log sink may itself build names.
    MLOG_ERROR_FMT("FName: \"{0}\" has the hash {1} of \"{2}\"; both now name \"{2}\"", strName, nHash, strHeld);
}

// Appends the UTF-16 code units of one UTF-8 text to the hash. A malformed byte counts as
// U+FFFD, as a lenient decoder reads it.
int32_t HashUtf16(std::string_view s) {
    // Unsigned, because wrapping is defined for it and signed overflow is not. "Aa" gives 65 * 31
    // + 97 = 2112, and so does "BB" with 66 * 31 + 66.
    uint32_t h = 0;
    auto add = [&h](uint32_t unit) { h = h * 31u + unit; };
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b0 = static_cast<uint8_t>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        auto cont = [&](size_t k) { return i + k < n && (static_cast<uint8_t>(s[i + k]) & 0xC0) == 0x80; };
        auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(s[i + k]) & 0x3F); };
        if (b0 < 0x80) {
            cp = b0;
        } else if (b0 >= 0xC2 && b0 < 0xE0 && cont(1)) {
            cp = ((b0 & 0x1Fu) << 6) | at(1);
            len = 2;
        } else if (b0 >= 0xE0 && b0 < 0xF0 && cont(1) && cont(2)) {
            const uint32_t c = ((b0 & 0x0Fu) << 12) | (at(1) << 6) | at(2);
            // Overlong forms and surrogates are refused with len still 1, so the bytes ED A0 80
            // add U+FFFD three times.
            if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
                cp = c;
                len = 3;
            }
        } else if (b0 >= 0xF0 && b0 < 0xF5 && cont(1) && cont(2) && cont(3)) {
            const uint32_t c = ((b0 & 0x07u) << 18) | (at(1) << 12) | (at(2) << 6) | at(3);
            if (c >= 0x10000 && c <= 0x10FFFF) {
                cp = c;
                len = 4;
            }
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves v = 0xF600 and adds the pair D83D, DE00.
            const uint32_t v = cp - 0x10000;
            add(0xD800u + (v >> 10));
            add(0xDC00u + (v & 0x3FFu));
        } else {
            add(cp);
        }
        i += len;
    }
    return static_cast<int32_t>(h);
}

}  // namespace

FName::FName(std::string_view strName) : hashCode(HashUtf16(strName)) { Register(hashCode, strName); }

void FName::Init() { Register(0, ""); }

std::string FName::GetName(int32_t nHash) {
    NameTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.dicFName.find(nHash);
    return it == table.dicFName.end() ? std::string() : it->second;
}

int32_t FName::HashOf(std::string_view strText) { return HashUtf16(strText); }

}  // namespace Util
