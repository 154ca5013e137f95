#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/lua/LuaValue.h"

namespace Morvane::UI {

// An index outside the bound array, or a number encoding the probe does not recognise.
class LuaAdapterException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // Nothing when isNull; otherwise raises "index error {index} {capacity}".
    static void ThrowIfNeeded(bool isNull, int index, int capacity);
    static std::string GenMessage(bool isNull, int index, int capacity);  // "ptr is null" or that text
};

// How the LuaJIT build encodes numbers in a value slot; found once by the probe, shared by every
// LuaJIT accessor for the whole run. Main thread only.
struct LuaJitType {
    static constexpr uint32_t LJ_TNUMX = 0xFFFFFFF2u;
    static uint32_t LJ_TISNUM;  // type word of an integer slot (and the highest number type word)
    static bool LJ_DUALNUM;     // the build keeps integers in slots
    static bool GC64;           // 64-bit references: the type is the slot word's top 17 bits

    static bool IsNumber(const void* pSlot);   // a number, integer or double
    static bool IsIntType(const void* pSlot);  // an integer slot of a dual-number build
    // An integer slot's int32; a double truncated toward zero and clamped to int32 (NaN: 0).
    static int32_t GetInt(const void* pSlot);
    static double GetDouble(const void* pSlot);
    static void ResetToDefault();  // the starting settings (tests)
};

// Reads and writes numbers of a Lua table's array part in place. The bound table is anchored
// (a registry handle), so it cannot be collected while bound; the array's address and size are
// read again at every access, because the table may grow between accesses. Unbound: getters
// give 0, setters do nothing. Bound with a bad index: LuaAdapterException. Main thread only.
class LuaArrAccess {
public:
    virtual ~LuaArrAccess() = default;
    virtual std::string ToString() const { return "LuaArrAccess Unknown Type"; }
    virtual void OnPin(const void* pTable) { TableRawPtr = pTable; }
    virtual void OnGC();  // unbinds and releases the anchor
    virtual void AutoDetectArch() {}
    virtual bool IsValid() const { return Bound(); }
    virtual int GetArrayCapacity() const { return 0; }
    virtual int GetInt(int /*index*/) { return 0; }
    virtual void SetInt(int /*index*/, int /*val*/) {}
    virtual double GetDouble(int /*index*/) { return 0; }
    virtual void SetDouble(int /*index*/, double /*val*/) {}

    // Binds a Lua table: keeps the handle as the anchor, then OnPin with its address.
    void Pin(Platform::Lua::LuaRef table);

protected:
    // Bound to a table that still exists: a table pinned through Pin dies with its Lua state,
    // and an accessor the client keeps longer must then read as unbound, not read freed memory.
    bool Bound() const { return TableRawPtr != nullptr && (!m_bAnchored || m_anchor.IsAlive()); }

    const void* TableRawPtr = nullptr;   // the bound table object in the Lua heap; null: unbound
    Platform::Lua::LuaRef m_anchor;      // keeps the bound table alive while bound
    bool m_bAnchored = false;            // bound through Pin (else OnPin with a raw address)
};

// Tables of this client's LuaJIT. When the probe found no matching layout it works through
// lua_rawgeti / lua_rawseti on the anchored table instead of memory (SetRawAccess).
class LuaJitArrAccess : public LuaArrAccess {
public:
    std::string ToString() const override;
    void AutoDetectArch() override;  // the trials; raises when none fits
    int GetArrayCapacity() const override;
    int GetInt(int index) override;
    void SetInt(int index, int val) override;  // the slot becomes the double val
    double GetDouble(int index) override;
    void SetDouble(int index, double val) override;

    bool IsArchCorrect();
    void LogDebug(const std::string& strMsg) const;

    static void SetRawAccess(bool bRaw) { s_bRawAccess = bRaw; }
    static bool RawAccess() { return s_bRawAccess; }

private:
    void* Slot(int index) const;  // bounds-checked; raises on a bad index
    bool ReadRaw(int index, double& fOut, bool& bNumber);
    void WriteRaw(int index, double val);
    static bool s_bRawAccess;  // memory layout unknown: go through the Lua API
};

// Tables of a standard Lua 5.3 VM, 32-bit values (8-byte slots) or 64-bit values (16-byte
// slots), indices 1..sizearray.
class LuaArrAccess32 : public LuaArrAccess {
public:
    std::string ToString() const override;
    int GetArrayCapacity() const override;
    int GetInt(int index) override;
    void SetInt(int index, int val) override;
    double GetDouble(int index) override;
    void SetDouble(int index, double val) override;
private:
    uint8_t* Slot(int index) const;
};

class LuaArrAccess64 : public LuaArrAccess {
public:
    std::string ToString() const override;
    int GetArrayCapacity() const override;
    int GetInt(int index) override;
    void SetInt(int index, int val) override;
    double GetDouble(int index) override;
    void SetDouble(int index, double val) override;
private:
    uint8_t* Slot(int index) const;
};

}  // namespace Morvane::UI
