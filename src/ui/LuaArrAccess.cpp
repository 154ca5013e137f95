/*
 * Reads and writes numbers directly in the array memory of a pinned Lua table, with one accessor
 * for LuaJIT and two for Lua 5.3 layouts. Pin stores the table and passes its address on; each get
 * or set then finds the slot by index, checks the bounds and goes by the slot's type tag. LuaJIT
 * tags are decoded with static settings shared by all LuaJIT accessors, which AutoDetectArch
 * settles against a probe table. An unbound accessor reads 0 and ignores writes, a slot without a
 * number reads 0, and an index out of range throws.
 */
#include "ui/LuaArrAccess.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "util/EngineLogger.h"

extern "C" {
#include <lua.h>
}

namespace Morvane::UI {

namespace {

// Byte offsets in a 64-bit process.
constexpr size_t kJitArray = 16;   // GCtab.array
constexpr size_t kJitAsize = 48;   // GCtab.asize
constexpr size_t kLuaSizeArray = 12;  // Table.sizearray (Lua 5.3)
constexpr size_t kLuaArray = 16;      // Table.array
constexpr int kTagInt = 19;    // LUA_TNUMINT
constexpr int kTagFloat = 3;   // LUA_TNUMFLT

// Copying the bytes avoids the aliasing and alignment rules that a cast pointer to foreign memory
// would have to meet.
template <class T> T ReadAt(const void* pBase, size_t nOffset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(pBase) + nOffset, sizeof(T));
    return v;
}
template <class T> void WriteAt(void* pBase, size_t nOffset, T v) {
    std::memcpy(static_cast<uint8_t*>(pBase) + nOffset, &v, sizeof(T));
}

// A double as an int32: truncated toward zero, clamped, NaN as 0 (a plain cast of an
// out-of-range double is undefined).
int32_t ClampToInt(double f) {
    // NaN must go first: it compares false with both limits and would reach the cast.
    if (std::isnan(f)) return 0;
    if (f >= 2147483647.0) return INT32_MAX;
    if (f <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(f);
}

}  // namespace

// -- LuaAdapterException --

std::string LuaAdapterException::GenMessage(bool isNull, int index, int capacity) {
    return isNull ? "ptr is null" : "index error " + std::to_string(index) + " " + std::to_string(capacity);
}

// Despite the name, every call with isNull false throws; the bounds test belongs to the caller.
// Index 7 with capacity 4 gives "index error 7 4".
void LuaAdapterException::ThrowIfNeeded(bool isNull, int index, int capacity) {
    if (isNull) return;
    throw LuaAdapterException(GenMessage(false, index, capacity));
}

// -- LuaJitType --

uint32_t LuaJitType::LJ_TISNUM = 0xFFFFFFF2u;
bool LuaJitType::LJ_DUALNUM = true;
bool LuaJitType::GC64 = false;

// Detection changes these statics as it probes, so this restores the state that its first attempt
// expects.
void LuaJitType::ResetToDefault() {
    LJ_TISNUM = 0xFFFFFFF2u;
    LJ_DUALNUM = true;
    GC64 = false;
}

namespace {
// With GC64 the type is the top 17 bits, sign-extended by the arithmetic shift; otherwise it is
// the upper 32-bit word. The double 1.0 (0x3FF0000000000000) gives 0x7FE0 in the first case and
// 0x3FF00000 in the second, both far below LJ_TISNUM and so a number.
uint32_t TypeWord(const void* pSlot) {
    if (LuaJitType::GC64) return static_cast<uint32_t>(static_cast<int32_t>(ReadAt<int64_t>(pSlot, 0) >> 47));
    return ReadAt<uint32_t>(pSlot, 4);
}
}  // namespace

bool LuaJitType::IsNumber(const void* pSlot) { return TypeWord(pSlot) <= LJ_TISNUM; }

bool LuaJitType::IsIntType(const void* pSlot) {
    if (GC64) return TypeWord(pSlot) == LJ_TISNUM;
    if (LJ_DUALNUM) return TypeWord(pSlot) == LJ_TISNUM;
    return false;
}

// The integer test must come first. An integer tag equals LJ_TISNUM and so passes IsNumber too,
// and its bits would then be read as a double.
int32_t LuaJitType::GetInt(const void* pSlot) {
    if (IsIntType(pSlot)) return ReadAt<int32_t>(pSlot, 0);
    if (!IsNumber(pSlot)) return 0;
    return ClampToInt(ReadAt<double>(pSlot, 0));
}

double LuaJitType::GetDouble(const void* pSlot) {
    if (IsIntType(pSlot)) return ReadAt<int32_t>(pSlot, 0);
    if (!IsNumber(pSlot)) return 0;
    return ReadAt<double>(pSlot, 0);
}

// -- LuaArrAccess --

void LuaArrAccess::Pin(Platform::Lua::LuaRef table) {
    const void* p = table.RawAddress();
    if (p == nullptr) return;
    m_anchor = std::move(table);
    m_bAnchored = true;
    OnPin(p);
}

void LuaArrAccess::OnGC() {
    TableRawPtr = nullptr;
    m_anchor = Platform::Lua::LuaRef();
    m_bAnchored = false;
}

// -- LuaJitArrAccess --

bool LuaJitArrAccess::s_bRawAccess = false;

std::string LuaJitArrAccess::ToString() const {
    return "LuaJitTablePin " + std::to_string(reinterpret_cast<uintptr_t>(TableRawPtr));
}

// Raw access reports Lua's length of the table, direct access the allocated slots, nil ones
// included. LuaJIT counts slot 0 in asize, so an asize of 5 means a capacity of 4.
int LuaJitArrAccess::GetArrayCapacity() const {
    if (!Bound()) return 0;
    if (s_bRawAccess) {
        lua_State* L = m_anchor.PushRaw();
        if (L == nullptr) return 0;
        const int n = static_cast<int>(lua_objlen(L, -1));
        lua_pop(L, 1);
        return n;
    }
    const uint32_t asize = ReadAt<uint32_t>(TableRawPtr, kJitAsize);
    return asize == 0 ? 0 : static_cast<int>(asize - 1);
}

// Slot 0 exists here, so index 3 lies 24 bytes in. The array pointer is read anew on each call
// because Lua may move the array when the table grows.
void* LuaJitArrAccess::Slot(int index) const {
    const uint32_t asize = ReadAt<uint32_t>(TableRawPtr, kJitAsize);
    if (index < 0 || asize == 0 || static_cast<uint32_t>(index) >= asize)
        LuaAdapterException::ThrowIfNeeded(false, index, asize == 0 ? 0 : static_cast<int>(asize - 1));
    return ReadAt<uint8_t*>(TableRawPtr, kJitArray) + 8 * static_cast<size_t>(index);
}

// Returns false only when the table can't be pushed. The strict type test keeps a string such as
// "12" from being converted to a number.
bool LuaJitArrAccess::ReadRaw(int index, double& fOut, bool& bNumber) {
    const int nCap = GetArrayCapacity();
    if (index < 0 || index > nCap) LuaAdapterException::ThrowIfNeeded(false, index, nCap);
    lua_State* L = m_anchor.PushRaw();
    if (L == nullptr) return false;
    lua_rawgeti(L, -1, index);
    bNumber = lua_type(L, -1) == LUA_TNUMBER;
    fOut = bNumber ? lua_tonumber(L, -1) : 0;
    // Pops the value and the table, leaving the Lua stack as it was.
    lua_pop(L, 2);
    return true;
}

void LuaJitArrAccess::WriteRaw(int index, double val) {
    const int nCap = GetArrayCapacity();
    if (index < 0 || index > nCap) LuaAdapterException::ThrowIfNeeded(false, index, nCap);
    lua_State* L = m_anchor.PushRaw();
    if (L == nullptr) return;
    lua_pushnumber(L, val);
    // The table sits at -2 below the pushed number, which this call pops; only the table is left
    // to remove.
    lua_rawseti(L, -2, index);
    lua_pop(L, 1);
}

int LuaJitArrAccess::GetInt(int index) {
    if (!Bound()) return 0;
    if (s_bRawAccess) {
        double f = 0;
        bool bNumber = false;
        return ReadRaw(index, f, bNumber) && bNumber ? ClampToInt(f) : 0;
    }
    return LuaJitType::GetInt(Slot(index));
}

double LuaJitArrAccess::GetDouble(int index) {
    if (!Bound()) return 0;
    if (s_bRawAccess) {
        double f = 0;
        bool bNumber = false;
        return ReadRaw(index, f, bNumber) && bNumber ? f : 0;
    }
    return LuaJitType::GetDouble(Slot(index));
}

void LuaJitArrAccess::SetDouble(int index, double val) {
    if (!Bound()) return;
    if (s_bRawAccess) {
        WriteRaw(index, val);
        return;
    }
    // A NaN of another payload would read as a reference in a NaN-tagged slot.
    if (std::isnan(val)) val = std::numeric_limits<double>::quiet_NaN();
    // A number holds no reference, so writing past the Lua API needs no collector barrier.
    WriteAt<double>(Slot(index), 0, val);
}

// Every int32 is exact as a double: 7 is stored as 7.0, and GetInt truncates it back to 7.
void LuaJitArrAccess::SetInt(int index, int val) { SetDouble(index, static_cast<double>(val)); }

// Expects a pinned probe table starting with 32167, 9527.5 and -2000000, which covers an integer,
// a fraction with its truncation, and a sign. An index error counts as a wrong layout, not as a
// failure to report.
bool LuaJitArrAccess::IsArchCorrect() {
    try {
        if (GetInt(1) != 32167) return false;
        const double f = GetDouble(2);
        if (std::isnan(f) || GetInt(2) != 9527 || std::fabs(f - 9527.5) >= 0.00001) return false;
        if (GetInt(3) != -2000000) return false;
        // The host's probe table also holds non-numbers after the three numbers: an encoding that
        // takes a reference for a number must fail here, or nil slots would read garbage.
        if (!s_bRawAccess) {
            const int nCap = GetArrayCapacity();
            for (int i = 4; i <= nCap; ++i)
                if (LuaJitType::IsNumber(Slot(i))) return false;
        }
        return true;
    } catch (const LuaAdapterException&) {
        return false;
    }
}

void LuaJitArrAccess::LogDebug(const std::string& strMsg) const { MLOG_INFO(strMsg); }

// Tries one encoding after another and stops at the first that decodes the probe table. The
// matching settings stay in the statics and govern all later LuaJIT reads, so run this before real
// tables are accessed.
void LuaJitArrAccess::AutoDetectArch() {
    if (IsArchCorrect()) {
        LogDebug("luajit with default arch");
        return;
    }
    if (!LuaJitType::GC64) {
        LuaJitType::LJ_TISNUM = 0xFFFEFFFFu;
        if (IsArchCorrect()) {
            LogDebug("luajit with LJ64 + !GC64");
            return;
        }
    }
    LuaJitType::GC64 = true;
    LuaJitType::LJ_TISNUM = 0xFFFFFFF2u;
    if (IsArchCorrect()) {
        LogDebug("luajit with LJ64 + GC64");
        return;
    }
    LuaJitType::GC64 = false;
    LuaJitType::LJ_TISNUM = 0xFFFFFFF2u;
    if (IsArchCorrect()) {
        LogDebug("luajit with LJ32 + !GC64");
        return;
    }
    LuaJitType::LJ_DUALNUM = false;
    if (IsArchCorrect()) {
        LogDebug("luajit with DUALNUM == false");
        return;
    }
    // No known encoding fits, so the caller gets an exception.
    throw LuaAdapterException("unknown arch for lua jit, try to modify this function to support it");
}

// -- Lua 5.3 --

std::string LuaArrAccess32::ToString() const { return "LuaTablePin32 " + std::to_string(reinterpret_cast<uintptr_t>(TableRawPtr)); }
std::string LuaArrAccess64::ToString() const { return "LuaTablePin64 " + std::to_string(reinterpret_cast<uintptr_t>(TableRawPtr)); }

int LuaArrAccess32::GetArrayCapacity() const {
    return Bound() ? static_cast<int>(ReadAt<uint32_t>(TableRawPtr, kLuaSizeArray)) : 0;
}
int LuaArrAccess64::GetArrayCapacity() const {
    return Bound() ? static_cast<int>(ReadAt<uint32_t>(TableRawPtr, kLuaSizeArray)) : 0;
}

// Lua 5.3 arrays have no slot 0: index 1 is at offset 0. A slot here is a 4-byte value and a
// 4-byte tag, so index 3 is at 16.
uint8_t* LuaArrAccess32::Slot(int index) const {
    const int n = GetArrayCapacity();
    if (index < 1 || index > n) LuaAdapterException::ThrowIfNeeded(false, index, n);
    return ReadAt<uint8_t*>(TableRawPtr, kLuaArray) + 8 * static_cast<size_t>(index - 1);
}
// Here the value takes 8 bytes, the tag follows at offset 8 and slots are 16 bytes apart, so index
// 3 is at 32.
uint8_t* LuaArrAccess64::Slot(int index) const {
    const int n = GetArrayCapacity();
    if (index < 1 || index > n) LuaAdapterException::ThrowIfNeeded(false, index, n);
    return ReadAt<uint8_t*>(TableRawPtr, kLuaArray) + 16 * static_cast<size_t>(index - 1);
}

int LuaArrAccess32::GetInt(int index) {
    if (!Bound()) return 0;
    const uint8_t* p = Slot(index);
    const int tag = ReadAt<int32_t>(p, 4);
    if (tag == kTagInt) return ReadAt<int32_t>(p, 0);
    return tag == kTagFloat ? ClampToInt(ReadAt<float>(p, 0)) : 0;
}
double LuaArrAccess32::GetDouble(int index) {
    if (!Bound()) return 0;
    const uint8_t* p = Slot(index);
    const int tag = ReadAt<int32_t>(p, 4);
    if (tag == kTagInt) return ReadAt<int32_t>(p, 0);
    return tag == kTagFloat ? ReadAt<float>(p, 0) : 0;
}
void LuaArrAccess32::SetInt(int index, int val) {
    if (!Bound()) return;
    uint8_t* p = Slot(index);
    // Value and tag must change together, or the new bits would be read as the old type.
    WriteAt<int32_t>(p, 0, val);
    WriteAt<int32_t>(p, 4, kTagInt);
}
void LuaArrAccess32::SetDouble(int index, double val) {
    if (!Bound()) return;
    uint8_t* p = Slot(index);
    // Narrowing to float loses precision: 16777217 reads back as 16777216.
    WriteAt<float>(p, 0, static_cast<float>(val));
    WriteAt<int32_t>(p, 4, kTagFloat);
}

int LuaArrAccess64::GetInt(int index) {
    if (!Bound()) return 0;
    const uint8_t* p = Slot(index);
    const int tag = ReadAt<int32_t>(p, 8);
    // Integers keep their low 32 bits, so 4294967301 reads as 5, whereas floats are clamped.
    if (tag == kTagInt) return static_cast<int32_t>(static_cast<uint32_t>(ReadAt<int64_t>(p, 0)));
    return tag == kTagFloat ? ClampToInt(ReadAt<double>(p, 0)) : 0;
}
double LuaArrAccess64::GetDouble(int index) {
    if (!Bound()) return 0;
    const uint8_t* p = Slot(index);
    const int tag = ReadAt<int32_t>(p, 8);
    if (tag == kTagInt) return static_cast<double>(ReadAt<int64_t>(p, 0));
    return tag == kTagFloat ? ReadAt<double>(p, 0) : 0;
}
void LuaArrAccess64::SetInt(int index, int val) {
    if (!Bound()) return;
    uint8_t* p = Slot(index);
    // The int is widened so that all 8 value bytes are replaced, sign included.
    WriteAt<int64_t>(p, 0, val);
    WriteAt<int32_t>(p, 8, kTagInt);
}
void LuaArrAccess64::SetDouble(int index, double val) {
    if (!Bound()) return;
    uint8_t* p = Slot(index);
    WriteAt<double>(p, 0, val);
    WriteAt<int32_t>(p, 8, kTagFloat);
}

}  // namespace Morvane::UI
