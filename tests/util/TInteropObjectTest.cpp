/*
 * Covers a holder that owns an object and hands out a raw address for it. InitObject stores the
 * object and derives the address, InitPoint swaps in an outside address but keeps the object, and
 * Clear drops both. For a vector the address is that of its elements, for a plain struct that of
 * the struct itself.
 */
#include "util/TInteropObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Buffer = std::vector<uint8_t>;

TEST(TInteropObject, EmptyHolder) {
    Util::TInteropObject<Buffer> h;
    EXPECT_EQ(h.Object(), nullptr);
    EXPECT_EQ(h.Pointer(), nullptr);
    EXPECT_EQ(h.PointerValue(), 0u);
    EXPECT_FALSE(h.IsFixed());
}

TEST(TInteropObject, AddressOfTheHeldStorageSurvivesMovingTheHolder) {
    Util::TInteropObject<Buffer> h;
    h.InitObject(Buffer(64, 0xAB));
    ASSERT_NE(h.Object(), nullptr);
    EXPECT_EQ(h.Pointer(), h.Object()->data());
    EXPECT_TRUE(h.IsFixed());
    void* p = h.Pointer();
    // Moving a vector hands over its heap block, so an address taken before the move still points
    // at the same 64 bytes.
    Util::TInteropObject<Buffer> moved = std::move(h);
    EXPECT_EQ(moved.Pointer(), p);
    EXPECT_EQ(static_cast<uint8_t*>(moved.Pointer())[63], 0xAB);  // still the live buffer
}

TEST(TInteropObject, PlainObjectsAreAddressedThemselves) {
    struct Raw { int a[4]; };
    Util::TInteropObject<Raw> h;
    h.InitObject(Raw{{1, 2, 3, 4}});
    EXPECT_EQ(h.Pointer(), static_cast<void*>(h.Object()));
    EXPECT_EQ(static_cast<Raw*>(h.Pointer())->a[3], 4);
}

TEST(TInteropObject, InitPointLeavesTheObjectAndFixesNothing) {
    // This array lives on the stack, so the holder must never free what InitPoint gives it.
    uint8_t native[8] = {};
    Util::TInteropObject<Buffer> h;
    h.InitPoint(native);
    EXPECT_EQ(h.Pointer(), native);
    EXPECT_EQ(h.Object(), nullptr);
    EXPECT_FALSE(h.IsFixed());
    h.InitObject(Buffer(4));
    h.InitPoint(native);
    EXPECT_EQ(h.Pointer(), native);
    ASSERT_NE(h.Object(), nullptr);  // kept
    EXPECT_EQ(h.Object()->size(), 4u);
}

TEST(TInteropObject, ClearDropsEverything) {
    Util::TInteropObject<Buffer> h;
    h.InitObject(Buffer(4));
    h.Clear();
    EXPECT_EQ(h.Object(), nullptr);
    EXPECT_EQ(h.Pointer(), nullptr);
    EXPECT_FALSE(h.IsFixed());
    h.Clear();  // twice is fine
    EXPECT_EQ(h.Pointer(), nullptr);
}

}  // namespace
