/*
 * Pins the conversions between float and byte colours and the colour arithmetic, comparing exactly
 * where one rounding step would matter.
 */
#include "platform/engine/Color.h"

#include <gtest/gtest.h>

namespace {

using Platform::Color;
using Platform::Color32;

TEST(Color, FromBytesIsExactlyNOver255) {
    const Color c = Color::FromBytes(0, 253, 128, 255);
    EXPECT_EQ(c.r, 0.f);
    EXPECT_EQ(c.g, 0.99215686f);
    EXPECT_EQ(c.b, 128.f / 255.f);
    EXPECT_EQ(c.a, 1.f);
}

TEST(Color, Color32RoundTripsEveryByte) {
    for (int n = 0; n <= 255; ++n) {
        const auto b = static_cast<uint8_t>(n);
        const Color32 c32{b, b, b, b};
        EXPECT_EQ(Color32(static_cast<Color>(c32)), c32) << n;
    }
}

TEST(Color, Color32ClampsAndRounds) {
    struct Case { float f; uint8_t nWant; };
    // Values are clamped to 0..1, scaled by 255 and rounded to nearest: 0.5 gives 127.5 and so
    // 128, 0.998 gives 254.49 and so 254. Truncation would turn the first into 127.
    const Case kCases[] = {{-1.f, 0}, {2.f, 255}, {0.5f, 128}, {1.f / 255.f, 1}, {0.998f, 254}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(Color32(Color(c.f, 0.f, 0.f, 1.f)).r, c.nWant);
    }
}

TEST(Color, LerpAndArithmetic) {
    EXPECT_TRUE(Color::Lerp(Color::black, Color::white, 0.5f) == Color(0.5f, 0.5f, 0.5f, 1.f));
    EXPECT_TRUE(Color::Lerp(Color::black, Color::white, 4.f) == Color::white);  // clamped
    EXPECT_TRUE(Color::LerpUnclamped(Color::clear, Color(0.1f, 0.1f, 0.1f, 0.1f), 2.f) ==
                Color(0.2f, 0.2f, 0.2f, 0.2f));
    // A number scales alpha too, so opaque red halves to alpha 0.5; a colour product multiplies
    // alpha by alpha, and 1 times 1 stays 1.
    EXPECT_TRUE(Color::red * 0.5f == Color(0.5f, 0.f, 0.f, 0.5f));
    EXPECT_TRUE(Color::red * Color::gray == Color(0.5f, 0.f, 0.f, 1.f));
    EXPECT_EQ(Color(1.f, 1.f, 1.f).a, 1.f);  // three channels: opaque
    EXPECT_NEAR(Color::white.grayscale(), 1.f, 1e-6f);
    EXPECT_EQ(Color(0.2f, 0.7f, 0.1f, 0.f).maxColorComponent(), 0.7f);
    EXPECT_EQ(Color::red.ToString(), "RGBA(1.000, 0.000, 0.000, 1.000)");
}

}  // namespace
