/*
 * Tests the protobuf wire format in both directions, with ProtoReader decoding byte arrays and
 * ProtoWriter filling a vector or a fixed buffer. Tables pair raw bytes with the expected value
 * and cursor position. A recurring rule is that a refused read leaves the cursor where it was, so
 * a caller can tell how much input was really consumed. The writer's counterpart is its overflow
 * flag, which stays set and stops later writes.
 */
#include "util/ProtoWire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Util::ProtoReader;
using Util::ProtoWriter;
using Bytes = std::vector<uint8_t>;
namespace PW = Util::ProtoWire;

// A varint carries seven bits per byte, lowest group first, and the top bit says that more follow:
// 0xAC 0x02 is 44 + 2 * 128 = 300. Nine bytes hold 63 bits, so just the lowest bit of a tenth byte
// fits and its other bits are dropped. An eleventh byte is refused.
TEST(ProtoWire, VarintDecodeTable) {
    struct Case { const char* strName; Bytes bytes; bool bOk; uint64_t nValue; size_t nConsumed; };
    const Case kCases[] = {
        {"zero", {0x00}, true, 0, 1},
        {"one byte max", {0x7F}, true, 127, 1},
        {"two bytes", {0xAC, 0x02}, true, 300, 2},
        {"trailing byte untouched", {0x01, 0xFF}, true, 1, 1},
        {"two bytes with more behind", {0xAC, 0x02, 0x00, 0x00}, true, 300, 2},
        {"three bytes max", {0xFF, 0xFF, 0x7F}, true, (1u << 21) - 1, 3},
        {"four bytes", {0x80, 0x80, 0x80, 0x01}, true, 1u << 21, 4},
        {"three continuation bytes, then the end", {0x80, 0x80, 0x80}, false, 0, 0},
        {"max uint64 in ten bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, true,
         std::numeric_limits<uint64_t>::max(), 10},
        {"high bits of tenth byte dropped", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}, true,
         0x8000000000000000ull, 10},
        {"empty", {}, false, 0, 0},
        {"truncated", {0x80}, false, 0, 0},
        {"truncated after nine", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, 0, 0},
        {"eleven bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, false, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        ProtoReader r(c.bytes);
        uint64_t n = 12345;
        EXPECT_EQ(r.ReadVarint64(n), c.bOk);
        EXPECT_EQ(r.Position(), c.nConsumed);
        // The output value is checked only after success; on failure only the cursor is pinned.
        if (c.bOk) {
            EXPECT_EQ(n, c.nValue);
        }
    }
}

TEST(ProtoWire, Int32NegativeIsTenBytesAndReadsBack) {
    const int32_t kValues[] = {0, 1, -1, 150, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    for (int32_t v : kValues) {
        SCOPED_TRACE(v);
        Bytes out;
        ProtoWriter w(out);
        w.WriteInt32(v);
        EXPECT_EQ(out.size(), PW::Int32Size(v));
        if (v < 0) {
            // A negative value is sign-extended to 64 bits before it is written, and 64 bits in
            // groups of seven take ten bytes.
            EXPECT_EQ(out.size(), 10u);
        }
        ProtoReader r(out);
        int32_t back = 7;
        ASSERT_TRUE(r.ReadInt32(back));
        EXPECT_EQ(back, v);
        EXPECT_TRUE(r.AtEnd());
    }
    // A negative int32 written by a 32-bit-only writer (five bytes) also reads as itself.
    const Bytes fiveBytes = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    ProtoReader r(fiveBytes);
    int32_t n = 0;
    ASSERT_TRUE(r.ReadInt32(n));
    // The five bytes decode to 0xFFFFFFFF, and those 32 bits read as signed are -1.
    EXPECT_EQ(n, -1);
}

TEST(ProtoWire, CheckedUInt32RefusesWiderValues) {
    const Bytes wide = {0x80, 0x80, 0x80, 0x80, 0x10};  // 2^32
    ProtoReader r(wide);
    uint32_t n = 0;
    // The varint itself is well formed, but 2^32 needs 33 bits. It is refused rather than cut to
    // 0, and the cursor goes back to its start.
    EXPECT_FALSE(r.ReadUInt32Checked(n));
    EXPECT_EQ(r.Position(), 0u);
    const Bytes fits = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    ProtoReader r2(fits);
    ASSERT_TRUE(r2.ReadUInt32Checked(n));
    EXPECT_EQ(n, 0xFFFFFFFFu);
}

// ZigZag interleaves the signs so that small magnitudes stay short: n becomes 2n when it is zero
// or positive and -2n - 1 when negative, so -2 becomes 3. The rows stay within int32, which lets
// the same values test the 32-bit functions without loss from the casts.
TEST(ProtoWire, ZigZagTable) {
    struct Case { int64_t nValue; uint64_t nEncoded; };
    const Case kCases[] = {{0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {std::numeric_limits<int32_t>::max(), 0xFFFFFFFEull},
                           {std::numeric_limits<int32_t>::min(), 0xFFFFFFFFull}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nValue);
        EXPECT_EQ(PW::EncodeZigZag64(c.nValue), c.nEncoded);
        EXPECT_EQ(PW::DecodeZigZag64(c.nEncoded), c.nValue);
        EXPECT_EQ(PW::EncodeZigZag32(static_cast<int32_t>(c.nValue)), static_cast<uint32_t>(c.nEncoded));
        EXPECT_EQ(PW::DecodeZigZag32(static_cast<uint32_t>(c.nEncoded)), static_cast<int32_t>(c.nValue));
    }
    Bytes out;
    ProtoWriter w(out);
    w.WriteSInt32(-3);
    // The smallest int64 has no positive counterpart, so an encoding that negates it would
    // overflow.
    w.WriteSInt64(std::numeric_limits<int64_t>::min());
    ProtoReader r(out);
    int32_t a = 0;
    int64_t b = 0;
    ASSERT_TRUE(r.ReadSInt32(a));
    ASSERT_TRUE(r.ReadSInt64(b));
    EXPECT_EQ(a, -3);
    EXPECT_EQ(b, std::numeric_limits<int64_t>::min());
}

TEST(ProtoWire, FixedValuesAreLittleEndianAndBounded) {
    Bytes out;
    ProtoWriter w(out);
    w.WriteFixed32(0x01020304u);
    w.WriteFixed64(0x0102030405060708ull);
    w.WriteFloat(1.5f);
    w.WriteDouble(-2.25);
    // The fields sit back to back without padding: bytes 0 to 3 hold the 32-bit value and bytes 4
    // to 11 the 64-bit one, lowest byte first.
    EXPECT_EQ((Bytes{out.begin(), out.begin() + 4}), (Bytes{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(out[4], 0x08);
    EXPECT_EQ(out[11], 0x01);
    ProtoReader r(out);
    uint32_t a = 0;
    uint64_t b = 0;
    float f = 0;
    double d = 0;
    ASSERT_TRUE(r.ReadFixed32(a));
    ASSERT_TRUE(r.ReadFixed64(b));
    ASSERT_TRUE(r.ReadFloat(f));
    ASSERT_TRUE(r.ReadDouble(d));
    EXPECT_EQ(a, 0x01020304u);
    EXPECT_EQ(b, 0x0102030405060708ull);
    // Both numbers are exact in binary, so plain equality is right here.
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
    EXPECT_TRUE(r.AtEnd());

    const Bytes three = {1, 2, 3};
    ProtoReader shortR(three);
    // Three bytes are too few for either width, and a failed read must not consume the part that
    // is there.
    EXPECT_FALSE(shortR.ReadFixed32(a));
    EXPECT_FALSE(shortR.ReadFixed64(b));
    EXPECT_EQ(shortR.Position(), 0u);
}

// The length is a varint in front of the data. In the huge row it is 2^64 - 1; added to the
// position 10 it would wrap round to 9 and seem to fit, so it has to be compared with the bytes
// remaining instead.
TEST(ProtoWire, LengthDelimitedTable) {
    struct Case { const char* strName; Bytes bytes; bool bOk; std::string strValue; };
    const Case kCases[] = {
        {"empty text", {0x00}, true, ""},
        {"text", {0x03, 'a', 'b', 'c'}, true, "abc"},
        {"length past end", {0x04, 'a', 'b', 'c'}, false, ""},
        {"huge length does not wrap", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 'a'}, false, ""},
        {"missing length", {}, false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        ProtoReader r(c.bytes);
        std::string s = "untouched";
        EXPECT_EQ(r.ReadString(s), c.bOk);
        if (c.bOk) {
            EXPECT_EQ(s, c.strValue);
            EXPECT_TRUE(r.AtEnd());
        } else {
            // Rolls back over the length as well, even where the length itself was readable.
            EXPECT_EQ(r.Position(), 0u);
        }
    }
}

TEST(ProtoWire, SubReaderIsBoundedToItsLength) {
    // A length of 2, its two bytes of content, then two bytes that belong to the outer message.
    const Bytes bytes = {0x02, 0x08, 0x05, 0x08, 0x07};
    ProtoReader r(bytes);
    ProtoReader sub;
    ASSERT_TRUE(r.ReadSubReader(sub));
    EXPECT_EQ(sub.Remaining(), 2u);
    uint32_t tag = 0;
    ASSERT_TRUE(sub.ReadTag(tag));
    uint64_t v = 0;
    ASSERT_TRUE(sub.ReadVarint64(v));
    EXPECT_EQ(v, 5u);
    EXPECT_TRUE(sub.AtEnd());
    // The outer data continues with a valid key, but the sub-reader must stop at its own end. The
    // outer reader has already moved past the nested content.
    EXPECT_FALSE(sub.ReadTag(tag));
    EXPECT_EQ(r.Remaining(), 2u);
}

// A key is the field number shifted left by three with the wire type in the low three bits. Field
// 17 of type 2 is 17 * 8 + 2 = 138, written as 0x8A 0x01. Field number 0, wire types 6 and 7 and
// keys wider than 32 bits are refused, at any encoded length.
TEST(ProtoWire, TagTable) {
    struct Case { const char* strName; Bytes bytes; bool bOk; uint32_t nField; PW::WireType eType; };
    const Case kCases[] = {
        {"field 1 varint", {0x08}, true, 1, PW::WIRETYPE_VARINT},
        {"field 16 varint, two bytes", {0x80, 0x01}, true, 16, PW::WIRETYPE_VARINT},
        {"field 17 length-delimited", {0x8A, 0x01}, true, 17, PW::WIRETYPE_LENGTH_DELIMITED},
        {"largest field number", {0xFD, 0xFF, 0xFF, 0xFF, 0x0F}, true, PW::kMaxFieldNumber, PW::WIRETYPE_FIXED32},
        {"field 0", {0x00}, false, 0, PW::WIRETYPE_VARINT},
        {"field 0 in two bytes", {0x80, 0x00}, false, 0, PW::WIRETYPE_VARINT},
        {"wire type 6", {0x0E}, false, 0, PW::WIRETYPE_VARINT},
        {"wire type 7", {0x0F}, false, 0, PW::WIRETYPE_VARINT},
        {"key wider than 32 bits", {0x88, 0x80, 0x80, 0x80, 0x10}, false, 0, PW::WIRETYPE_VARINT},
        {"truncated key", {0x80}, false, 0, PW::WIRETYPE_VARINT},
        {"truncated two-byte key", {0x80, 0x81}, false, 0, PW::WIRETYPE_VARINT},
        {"two-byte key of wire type 6", {0x86, 0x01}, false, 0, PW::WIRETYPE_VARINT},
        {"three-byte key", {0x80, 0x80, 0x01, 0x00}, true, 2048, PW::WIRETYPE_VARINT},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        ProtoReader r(c.bytes);
        uint32_t tag = 0;
        EXPECT_EQ(r.ReadTag(tag), c.bOk);
        if (c.bOk) {
            EXPECT_EQ(PW::TagFieldNumber(tag), c.nField);
            EXPECT_EQ(PW::TagWireType(tag), c.eType);
        } else {
            EXPECT_EQ(r.Position(), 0u);
        }
    }
}

// Group keys here are 0x0B and 0x0C for the start and end of field 1, and 0x13 and 0x14 for field
// 2. A group has no length, so skipping it means walking its fields up to an end key with the same
// field number.
TEST(ProtoWire, SkipFieldTable) {
    struct Case { const char* strName; Bytes bytes; bool bOk; size_t nLeft; };
    // Each input starts with a key; after a successful skip, nLeft bytes (a 0x08 0x01 trailer) remain.
    const Case kCases[] = {
        {"varint", {0x08, 0x96, 0x01, 0x08, 0x01}, true, 2},
        {"ten-byte varint", {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x08, 0x01}, true, 2},
        {"fixed64", {0x09, 1, 2, 3, 4, 5, 6, 7, 8, 0x08, 0x01}, true, 2},
        {"fixed32", {0x0D, 1, 2, 3, 4, 0x08, 0x01}, true, 2},
        {"bytes", {0x0A, 0x02, 'h', 'i', 0x08, 0x01}, true, 2},
        {"group", {0x0B, 0x10, 0x01, 0x0C, 0x08, 0x01}, true, 2},
        {"nested group", {0x0B, 0x13, 0x14, 0x0C, 0x08, 0x01}, true, 2},
        {"truncated fixed32", {0x0D, 1, 2}, false, 0},
        {"truncated bytes", {0x0A, 0x05, 'h'}, false, 0},
        {"unterminated group", {0x0B, 0x10, 0x01}, false, 0},
        {"group closed by another field", {0x0B, 0x14}, false, 0},
        {"lone end group", {0x0C}, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        ProtoReader r(c.bytes);
        uint32_t tag = 0;
        ASSERT_TRUE(r.ReadTag(tag));
        // SkipField starts after the key, so a failed skip returns to this position and not to the
        // start of the input.
        const size_t nAfterTag = r.Position();
        EXPECT_EQ(r.SkipField(tag), c.bOk);
        if (c.bOk) {
            EXPECT_EQ(r.Remaining(), c.nLeft);
        } else {
            EXPECT_EQ(r.Position(), nAfterTag);
        }
    }
}

TEST(ProtoWire, GroupDepthIsLimited) {
    // Builds nDepth start keys followed by as many end keys, all of field 1, so the groups are
    // properly nested and only their depth can be refused.
    auto nested = [](int nDepth) {
        Bytes b;
        for (int i = 0; i < nDepth; ++i) b.push_back(0x0B);
        for (int i = 0; i < nDepth; ++i) b.push_back(0x0C);
        return b;
    };
    for (int nDepth : {1, PW::kMaxGroupDepth}) {
        SCOPED_TRACE(nDepth);
        const Bytes b = nested(nDepth);
        ProtoReader r(b);
        uint32_t tag = 0;
        ASSERT_TRUE(r.ReadTag(tag));
        EXPECT_TRUE(r.SkipField(tag));
        EXPECT_TRUE(r.AtEnd());
    }
    // One level more than the limit. The outermost group, whose key ReadTag consumes, counts as a
    // level too.
    const Bytes deep = nested(PW::kMaxGroupDepth + 1);
    ProtoReader r(deep);
    uint32_t tag = 0;
    ASSERT_TRUE(r.ReadTag(tag));
    EXPECT_FALSE(r.SkipField(tag));
}

TEST(ProtoWire, StrictBoolAcceptsOnlyZeroAndOne) {
    const Bytes bytes = {0x01, 0x00, 0x02};
    ProtoReader r(bytes);
    bool b = false;
    ASSERT_TRUE(r.ReadBoolStrict(b));
    EXPECT_TRUE(b);
    ASSERT_TRUE(r.ReadBoolStrict(b));
    EXPECT_FALSE(b);
    // The byte 2 is refused and stays unread, which the remaining count of 1 shows.
    EXPECT_FALSE(r.ReadBoolStrict(b));
    EXPECT_EQ(r.Remaining(), 1u);
    // A reader over that last byte alone: the lenient read takes a nonzero value as true.
    ProtoReader loose(bytes.data() + 2, 1);
    ASSERT_TRUE(loose.ReadBool(b));
    EXPECT_TRUE(b);
}

TEST(ProtoWire, FixedWriterOverflowKeepsAWholePrefix) {
    uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The buffer takes four bytes: one for the key, two for 300 and one for the length of the text
    // below.
    ProtoWriter w(buf, sizeof buf);
    w.WriteTag(1, PW::WIRETYPE_VARINT);
    w.WriteVarint32(300);  // 2 bytes: 3 used
    EXPECT_FALSE(w.Overflowed());
    w.WriteString("ab");  // length byte fits, the text does not
    EXPECT_TRUE(w.Overflowed());
    w.WriteByte(0x01);  // after an overflow nothing more is written, even what would fit
    EXPECT_EQ(w.Size(), 4u);
    EXPECT_EQ(buf[0], 0x08);
    EXPECT_EQ(buf[1], 0xAC);
    EXPECT_EQ(buf[2], 0x02);
    // The length byte 2 stays in the buffer although its text was dropped, so the contents must
    // not be used once Overflowed is set.
    EXPECT_EQ(buf[3], 0x02);

    ProtoWriter none(nullptr, 0);
    none.WriteByte(1);
    EXPECT_TRUE(none.Overflowed());
    EXPECT_EQ(none.Size(), 0u);
}

TEST(ProtoWire, GrowableWriterAppendsAfterExistingBytes) {
    Bytes out = {0xAA};
    ProtoWriter w(out);
    w.WriteTag(16, PW::WIRETYPE_VARINT);
    w.WriteVarint64(1);
    w.WriteString(std::string(200, 'x'));
    // Size counts only what this writer added: two bytes of key, one of value, two of length and
    // 200 of text. The byte already in the vector is left out, hence the extra 1 in the next
    // check.
    EXPECT_EQ(w.Size(), 2u + 1u + 2u + 200u);
    EXPECT_EQ(out.size(), 1u + w.Size());
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[1], 0x80);
    EXPECT_EQ(out[2], 0x01);
    EXPECT_EQ(PW::TagSize(16), 2u);
    // A length of 200 is above 127, so its prefix takes two bytes.
    EXPECT_EQ(PW::LengthDelimitedSize(200), 202u);
}

}  // namespace
