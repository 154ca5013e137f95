/*
 * Checks that C++ reads and writes a Lua table's array through an accessor which a script binds
 * with lua_safe_pin_bind. The fixture opens a Lua state, registers that function and publishes one
 * accessor as the global acc; tests then bind tables to it from scripts and compare what both
 * sides see. The parameterised tests run once over the table's memory and once over the Lua API,
 * so both paths must meet the same expectations. The final tests use no Lua state and pin
 * hand-made structs instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "platform/lua/LuaState.h"
#include "ui/LuaArrAccess.h"
#include "ui/LuaArrAccessAPI.h"
#include "ui/ModelAccessor.h"

namespace {

using Morvane::UI::LuaAdapterException;
using Morvane::UI::LuaArrAccess;
using Morvane::UI::LuaArrAccessAPI;
using Morvane::UI::LuaJitArrAccess;
namespace Lua = Platform::Lua;

class LuaArrAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_state.Open());
        ASSERT_TRUE(LuaArrAccessAPI::RegisterPinFunc(m_state));
        m_access = LuaArrAccessAPI::CreateLuaShareAccess();
        ASSERT_TRUE(m_state.SetGlobal("acc", Lua::LuaValue(LuaArrAccessAPI::NewAccessObject(m_state, m_access))));
    }
    // A failed ASSERT here returns from Run alone: the failure is recorded, but the calling test
    // goes on.
    void Run(const std::string& strChunk) { ASSERT_TRUE(m_state.DoString(strChunk).bOk) << strChunk; }
    // Message of the LuaAdapterException f raises; empty when none.
    template <class F> static std::string Raised(F&& f) {
        // An exception of another type is not caught here and fails the test.
        try {
            f();
        } catch (const LuaAdapterException& e) {
            return e.what();
        }
        return std::string();
    }

    Lua::LuaState m_state;
    std::shared_ptr<LuaArrAccess> m_access;
};

TEST_F(LuaArrAccessTest, TheProbeMatchesThisVmSoAccessGoesToMemory) {
    EXPECT_TRUE(LuaArrAccessAPI::IsLuajit);
    // False stands for the memory path and true for the Lua API.
    EXPECT_FALSE(LuaJitArrAccess::RawAccess());
    EXPECT_TRUE(Morvane::UI::LuaJitType::GC64) << "LuaJIT 2.1 on x86-64 is a GC64 build";
    EXPECT_NE(dynamic_cast<LuaJitArrAccess*>(m_access.get()), nullptr);
}

// Both paths: the table's memory, and the Lua API that serves when the layout is unknown.
class LuaArrAccessPathTest : public LuaArrAccessTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        LuaArrAccessTest::SetUp();
        // The switch is shared by all accessors, so its old value is kept for TearDown. Without
        // that, the setting would leak into later tests such as the probe test, which expects
        // false.
        m_bWasRaw = LuaJitArrAccess::RawAccess();
        LuaJitArrAccess::SetRawAccess(GetParam());
    }
    void TearDown() override { LuaJitArrAccess::SetRawAccess(m_bWasRaw); }
    bool m_bWasRaw = false;
};

TEST_P(LuaArrAccessPathTest, ReadsAndWritesTheBoundTable) {
    Run("t = {32167, 9527.5, -2000000}; lua_safe_pin_bind(t, acc)");
    ASSERT_TRUE(m_access->IsValid());
    // The array part may hold spare slots beyond #t; the Lua API path sees exactly #t.
    EXPECT_GE(m_access->GetArrayCapacity(), 3);
    EXPECT_EQ(m_access->GetInt(1), 32167);
    // GetInt drops the fraction of 9527.5, while GetDouble on the same slot keeps it.
    EXPECT_EQ(m_access->GetInt(2), 9527);
    EXPECT_DOUBLE_EQ(m_access->GetDouble(2), 9527.5);
    EXPECT_EQ(m_access->GetInt(3), -2000000);
    m_access->SetInt(2, 7);
    m_access->SetDouble(3, -0.25);
    Lua::CallResult r = m_state.DoString("return t[2], math.type and 0 or t[2] % 1, t[3]");
    ASSERT_TRUE(r.bOk);
    // Results count from 0, unlike Lua slots: at(0) is t[2] and at(2) is t[3].
    EXPECT_EQ(r.values.at(0).AsInt(), 7);
    EXPECT_EQ(r.values.at(2).AsNumber(), -0.25);
}

TEST_P(LuaArrAccessPathTest, BadIndicesRaiseAndOtherSlotsReadZero) {
    Run("t = {1, nil, 3, 'text', 1e12, -1e12, 0/0}; lua_safe_pin_bind(t, acc)");
    const int nCap = m_access->GetArrayCapacity();
    // The capacity may differ between the two paths, so the bad index is derived from it: a
    // capacity of 7 gives "index error 8 7".
    EXPECT_EQ(Raised([&] { m_access->GetInt(nCap + 1); }), "index error " + std::to_string(nCap + 1) + " " + std::to_string(nCap));
    EXPECT_FALSE(Raised([&] { m_access->SetDouble(-1, 1); }).empty());
    EXPECT_EQ(m_access->GetInt(2), 0) << "a nil slot";
    EXPECT_EQ(m_access->GetDouble(2), 0);
    EXPECT_EQ(m_access->GetInt(4), 0) << "a text slot";
    // 1e12 does not fit in 32 bits and is clamped to 2147483647; -1e12 is clamped to the lower
    // limit in the same way.
    EXPECT_EQ(m_access->GetInt(5), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(m_access->GetInt(6), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(m_access->GetInt(7), 0) << "NaN";
}

TEST_P(LuaArrAccessPathTest, TheBoundTableSurvivesCollectionAndGrowth) {
    // The local goes out of scope at the end of the block, so the binding alone can keep the table
    // alive through the two collections.
    Run("do local t = {5, 6, 7}; lua_safe_pin_bind(t, acc) end; collectgarbage(); collectgarbage()");
    EXPECT_EQ(m_access->GetInt(3), 7) << "anchored: no script holds the table any more";
    // Growing from 3 to 1000 entries reallocates the array after the bind. An accessor that had
    // kept the old address or size would fail the read of slot 1000.
    Run("t2 = {1, 2, 3}; lua_safe_pin_bind(t2, acc); for i = 4, 1000 do t2[i] = i end; collectgarbage()");
    EXPECT_EQ(m_access->GetInt(3), 3);
    EXPECT_EQ(m_access->GetInt(1000), 1000) << "the array moved as it grew; it is read again";
    // Ends the binding by hand: reads then give 0 instead of raising, even for slots that held
    // values.
    m_access->OnGC();
    EXPECT_FALSE(m_access->IsValid());
    EXPECT_EQ(m_access->GetInt(5), 0);
    m_access->SetDouble(5, 1.5);  // unbound: ignored, no error
}

TEST_P(LuaArrAccessPathTest, AnAccessorKeptPastItsStateReadsAsUnbound) {
    Run("t = {1, 2, 3}; lua_safe_pin_bind(t, acc)");
    ASSERT_EQ(m_access->GetInt(2), 2);
    // Closing the state frees the table while the test still holds the accessor. The calls below
    // must notice this and not follow the old pointer.
    m_state.Close();
    EXPECT_FALSE(m_access->IsValid());
    EXPECT_EQ(m_access->GetInt(2), 0) << "the table went with the state";
    m_access->SetInt(2, 5);
    EXPECT_EQ(m_access->GetArrayCapacity(), 0);
}

// False is the memory path and true the Lua API path, in the order of the suite's name.
INSTANTIATE_TEST_SUITE_P(MemoryAndLuaApi, LuaArrAccessPathTest, ::testing::Values(false, true));

TEST_F(LuaArrAccessTest, PinRefusesAnotherObjectAndIgnoresNil) {
    // The second argument is a plain table and not an accessor, so the bind raises an error and
    // pcall returns false first.
    Lua::CallResult r = m_state.DoString("return pcall(lua_safe_pin_bind, {1}, {})");
    ASSERT_TRUE(r.bOk);
    EXPECT_EQ(r.values.at(0).AsBool(), false);
    // A nil accessor and a value that is no table both pass without an error, and acc stays
    // unbound.
    Run("lua_safe_pin_bind({1}, nil); lua_safe_pin_bind(5, acc)");
    EXPECT_FALSE(m_access->IsValid());
}

// Scripts only pass on an accessor the client gave them: they can neither name the class, nor
// make an accessor, nor call into one.
TEST_F(LuaArrAccessTest, TheAccessorClassesAreClosedToLua) {
    for (const char* szPath : {"Morvane.UI.LuaArrAccess", "Morvane.UI.LuaArrAccessAPI", "Morvane.UI.LuaArrAccessAPI.CreateLuaShareAccess"}) {
        EXPECT_TRUE(m_state.GetGlobal(szPath).IsNil()) << szPath;
    }
    Lua::CallResult r = m_state.DoString("return pcall(function() return acc:IsValid() end)");
    ASSERT_TRUE(r.bOk);
    EXPECT_EQ(r.values.at(0).AsBool(), false) << "an accessor has no method a script can call";
    Run("t = {4, 5}; lua_safe_pin_bind(t, acc)");
    EXPECT_TRUE(m_access->IsValid()) << "the client's accessor still binds";
    EXPECT_EQ(m_access->GetInt(1), 4);
}

TEST_F(LuaArrAccessTest, ModelAccessorWritesIntegersThroughItsAccessor) {
    Run("m = {0, 0}; lua_safe_pin_bind(m, acc)");
    Morvane::UI::ModelAccessor models;
    models.AddAccessor(3, m_access);
    models.AddAccessor(3, LuaArrAccessAPI::CreateLuaShareAccess());  // refused, logged
    // The first accessor added under a number stays; the second does not replace it.
    EXPECT_EQ(models.GetAccessor(3), m_access);
    // The arguments are the accessor's number, the slot and the value, so this sets m[2] to 41.
    models.UpdateModel(3, 2, 41);
    models.UpdateModel(4, 2, 99);  // no accessor: nothing
    EXPECT_EQ(m_state.DoString("return m[2]").values.at(0).AsInt(), 41);
    // Slot 9 is beyond the table's array, and the accessor's exception reaches the caller.
    EXPECT_THROW(models.UpdateModel(3, 9, 1), LuaAdapterException);
}

// Lua 5.3 tables, laid out by hand: {next, bytes, sizearray, array, ...}.
struct FakeLuaTable {
    // These 12 bytes put sizearray at offset 12 and, with 8-byte pointers, array at offset 16. The
    // accessors read raw memory, so the offsets must not move.
    uint8_t header[12] = {};
    uint32_t sizearray = 0;
    void* array = nullptr;
    uint8_t rest[32] = {};
};

TEST(LuaArrAccess53, SixtyFourBitSlots) {
    // A slot takes 16 bytes: the value, its type tag and padding. In these tests tag 19 marks an
    // integer, 3 a float and 0 nil.
    struct Slot { int64_t v; int32_t tt; int32_t pad; };
    // The first value is 8589934597. Its low 32 bits are 5, which GetInt returns, while GetDouble
    // gives the whole number.
    Slot slots[3] = {{(int64_t(1) << 33) + 5, 19, 0}, {0, 3, 0}, {0, 0, 0}};
    const double f = 2.5;
    // Copies the bits of 2.5 into the integer field; an assignment would convert it to 2.
    std::memcpy(&slots[1].v, &f, sizeof f);
    FakeLuaTable t;
    t.sizearray = 3;
    t.array = slots;
    Morvane::UI::LuaArrAccess64 acc;
    EXPECT_EQ(acc.GetInt(5), 0) << "unbound";
    acc.OnPin(&t);
    EXPECT_EQ(acc.GetInt(1), 5);
    EXPECT_DOUBLE_EQ(acc.GetDouble(1), 8589934597.0);
    EXPECT_EQ(acc.GetInt(2), 2);
    EXPECT_EQ(acc.GetInt(3), 0) << "nil";
    // Caught by hand so that the message can be checked too: it names the index 0 and the size 3.
    try {
        acc.GetInt(0);
        FAIL() << "index 0 must raise";
    } catch (const LuaAdapterException& e) {
        EXPECT_STREQ(e.what(), "index error 0 3");
    }
    acc.SetInt(3, -4);
    EXPECT_EQ(slots[2].v, -4);
    // Writing to a nil slot must set the tag as well, or the slot would still read as nil.
    EXPECT_EQ(slots[2].tt, 19);
}

TEST(LuaArrAccess53, ThirtyTwoBitSlots) {
    // Here a slot takes 8 bytes, so a number is stored as a 32-bit float.
    struct Slot { int32_t v; int32_t tt; };
    Slot slots[2] = {{9, 19}, {0, 0}};
    FakeLuaTable t;
    t.sizearray = 2;
    t.array = slots;
    Morvane::UI::LuaArrAccess32 acc;
    acc.OnPin(&t);
    // 1.75 is exact as a 32-bit float, so it reads back unchanged, and GetInt cuts it to 1.
    acc.SetDouble(2, 1.75);
    EXPECT_EQ(slots[1].tt, 3);
    EXPECT_FLOAT_EQ(static_cast<float>(acc.GetDouble(2)), 1.75f);
    EXPECT_EQ(acc.GetInt(2), 1);
    EXPECT_EQ(acc.GetInt(1), 9);
    // Index 3 is the first one past the size of 2.
    EXPECT_THROW(acc.GetInt(3), LuaAdapterException);
}

}  // namespace
