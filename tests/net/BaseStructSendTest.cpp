/*
 * Pins the byte layout of outgoing messages and the rules for reusing their envelopes. An envelope
 * gets its id from the constructor or Reset, is filled through the Write calls or SetObj, and is
 * then framed by package for the battle link or lobbyPackage for the lobby. Battle framing puts a
 * four-byte little-endian header before binary data. Lobby framing puts a type byte and a
 * big-endian length before JSON text. The last test covers the receiving envelope and what its
 * Clear leaves in place.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/BaseStructRecv.h"
#include "net/BaseStructSend.h"
#include "net/LobbyMessageProtocol.h"

using NetDriver::BaseStructRecv;
using NetDriver::BaseStructSend;
using NetDriver::Json;

// The length field counts the header too: 5 payload bytes give 9. Id 11000 is 0x2AF8, so it goes
// out as F8 2A.
TEST(BaseStructSend, BattleFramingPutsLengthAndIdLittleEndian) {
    struct Case {
        const char* strName;
        int nId;
        std::vector<uint8_t> payload;
        std::vector<uint8_t> expected;
    };
    // The 300-byte case leaves expected empty and relies on the header arithmetic: 300 + 4 = 304 =
    // 0x0130, so both length bytes are in use.
    const Case kCases[] = {
        {"ping with 5 bytes", 11000, {1, 2, 3, 4, 5}, {0x09, 0x00, 0xF8, 0x2A, 1, 2, 3, 4, 5}},
        {"empty payload is the header alone", 1010, {}, {0x04, 0x00, 0xF2, 0x03}},
        {"length crosses a byte", 10021, std::vector<uint8_t>(300, 0xAB), {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        BaseStructSend send(c.nId);
        ASSERT_TRUE(send.WriteFixedData(c.payload.data(), static_cast<int>(c.payload.size())));
        const std::span<const uint8_t> framed = send.package();
        const std::vector<uint8_t> out(framed.begin(), framed.end());
        ASSERT_EQ(out.size(), c.payload.size() + 4);
        // Read as one little-endian word, the low half is the length and the high half the id. The
        // last byte is made unsigned before the shift, since 24 places could reach the sign bit of
        // an int.
        const uint32_t header = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
        EXPECT_EQ(header & 0xFFFF, c.payload.size() + 4);
        EXPECT_EQ(header >> 16, static_cast<uint32_t>(c.nId));
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 4, out.end()), c.payload);
        if (!c.expected.empty()) {
            EXPECT_EQ(out, c.expected);
        }
    }
}

// The limit applies to the payload without the header: 1000 + 2 + 22 lands exactly on 1024, which
// is still accepted. One byte more is refused and sets the overflow mark, which stays until Reset.
TEST(BaseStructSend, PayloadStopsAt1024BytesAndMarksTheEnvelope) {
    BaseStructSend send(7);
    std::vector<uint8_t> chunk(1000, 1);
    ASSERT_TRUE(send.WriteFixedData(chunk.data(), 1000));
    EXPECT_TRUE(send.WriteShort(0x1234));
    EXPECT_EQ(send.Length(), 1002);
    EXPECT_TRUE(send.WriteFixedData(chunk.data(), 22));  // exactly full
    EXPECT_FALSE(send.Overflowed());
    EXPECT_FALSE(send.WriteFixedData(chunk.data(), 1));
    EXPECT_FALSE(send.WriteShort(1));
    EXPECT_TRUE(send.Overflowed());
    EXPECT_EQ(send.Length(), 1024) << "a refused write must not move the position";
    send.Reset(8);
    EXPECT_FALSE(send.Overflowed());
    EXPECT_EQ(send.Length(), 0);
    EXPECT_EQ(send.SubCommanInt(), 8);
    // The envelope was just reset and has room for 1024 bytes, so the negative count alone causes
    // this refusal.
    EXPECT_FALSE(send.WriteFixedData(chunk.data(), -1));
}

// 0xA1B2 does not fit a positive int16_t. The cast keeps the bit pattern, so the bytes are the
// same as for the unsigned value.
TEST(BaseStructSend, WriteShortIsLittleEndian) {
    BaseStructSend send(1);
    ASSERT_TRUE(send.WriteShort(static_cast<int16_t>(0xA1B2)));
    EXPECT_EQ(send.Payload()[0], 0xB2);
    EXPECT_EQ(send.Payload()[1], 0xA1);
}

// Four of the ids from 10001 to 20028 have a type of their own. 10002 gets type 4, the same as the
// ordinary messages 1201 and 20001.
TEST(BaseStructSend, LobbyPackageTypeFollowsTheId) {
    struct Case {
        int nId;
        uint8_t type;
    };
    const Case kCases[] = {{10001, 1}, {10002, 4}, {10003, 2}, {10004, 3}, {20028, 5}, {1201, 4}, {20001, 4}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nId);
        NetDriver::LobbyMessageProtocol protocol;
        BaseStructSend send(c.nId);
        send.SetObj(Json::object());
        ASSERT_TRUE(send.lobbyPackage(protocol, nullptr));
        ASSERT_GE(send.buffer().size(), 4u);
        EXPECT_EQ(send.buffer()[0], c.type);
    }
}

// Type 3, then the length 2 in three bytes, then the text {}. Unlike the battle header, this
// length leaves out the four header bytes.
TEST(BaseStructSend, HeartBeatPackageIsExact) {
    NetDriver::LobbyMessageProtocol protocol;
    BaseStructSend send(10004);
    send.SetObj(Json::object());
    ASSERT_TRUE(send.lobbyPackage(protocol, nullptr));
    EXPECT_EQ(send.buffer(), (std::vector<uint8_t>{0x03, 0x00, 0x00, 0x02, 0x7B, 0x7D}));
}

// Envelopes are pooled and frame in place: each framing must hold its own message only, whatever
// the envelope carried before (a longer message, a failed one, another object).
TEST(BaseStructSend, AReusedEnvelopeFramesEachMessageAlone) {
    // One protocol object serves the whole test, so its request counter can be checked between
    // framings.
    NetDriver::LobbyMessageProtocol protocol;
    BaseStructSend send;
    const std::vector<uint8_t> kHeartBeat{0x03, 0x00, 0x00, 0x02, 0x7B, 0x7D};
    send.Reset(20001);
    send.SetObj(Json::object({{"text", std::string(300, 'x')}}));
    ASSERT_TRUE(send.lobbyPackage(protocol, nullptr));
    // 11 is the length of {"text":""} without its value, so the body has 311 bytes behind the
    // four-byte header.
    EXPECT_EQ(send.buffer().size(), 4u + 300u + 11u);
    // 311 is 0x0137: the low byte 0x37 comes last and the high byte 0x01 before it.
    EXPECT_EQ(send.buffer()[3], static_cast<uint8_t>(311 & 0xFF));
    EXPECT_EQ(send.buffer()[2], static_cast<uint8_t>(311 >> 8));

    send.Reset(10004);
    send.SetEmptyObj();  // empties the object the envelope held
    EXPECT_TRUE(send.obj().is_object() && send.obj().empty());
    ASSERT_TRUE(send.lobbyPackage(protocol, nullptr));
    EXPECT_EQ(send.buffer(), kHeartBeat);

    send.Reset(-1);  // a route no request can take
    EXPECT_FALSE(send.lobbyPackage(protocol, nullptr));
    // A failed framing must not leave the previous heartbeat in the buffer, where it could be sent
    // again, and it uses up no request number.
    EXPECT_TRUE(send.buffer().empty());
    EXPECT_EQ(protocol.ReqID(), 0u);

    send.Reset(1201);
    send.SetObj(Json::object({{"uid", 5}}));
    ASSERT_TRUE(send.lobbyPackage(protocol, nullptr));
    const std::string kText = "{\"uid\":5}";
    // For 1201 the length also covers four bytes between header and text: 4 + 9 = 13. The last two
    // of them are the id, high byte first: 0x04B1.
    std::vector<uint8_t> expected{0x04, 0x00, 0x00, static_cast<uint8_t>(4 + kText.size()), 0x01, 0x01, 0x04, 0xB1};
    // Pushed one by one: g++ 12 reads a range insert here as copying past the vector (-Warray-bounds).
    for (char c : kText) expected.push_back(static_cast<uint8_t>(c));
    EXPECT_EQ(send.buffer(), expected);

    send.Reset(10004);
    send.SetObj(Json::array({1, 2}));  // not an object: SetEmptyObj makes one
    send.SetEmptyObj();
    ASSERT_TRUE(send.lobbyPackage(protocol, nullptr));
    EXPECT_EQ(send.buffer(), kHeartBeat);

    // Taken again, the envelope starts plain: whatever object it held is not carried over.
    send.SetObj(Json::object({{"left", "over"}}));
    send.ClearObj();
    // ClearObj leaves null, while SetEmptyObj leaves an empty object that frames as {}.
    EXPECT_TRUE(send.obj().is_null());
    send.SetEmptyObj();
    EXPECT_TRUE(send.obj().is_object() && send.obj().empty());
    send.ClearObj();
    send.SetObj(Json::object({{"uid", 6}}));  // a sender's own object after a clear
    EXPECT_EQ(send.obj(), Json::object({{"uid", 6}}));
}

// Clear resets the id to -1 and drops the position, pointer and parsed object, but not the key or
// raw text. Code that reuses the envelope must set those two itself.
TEST(BaseStructRecv, ClearKeepsKeyAndRawText) {
    BaseStructRecv recv(1201);
    recv.SetKey("k");
    recv.SetRawObj(std::string("{\"a\":1}"));
    recv.SetObj(Json::object({{"a", 1}}));
    const uint8_t bytes[8] = {};
    recv.InitPoint(bytes);
    recv.SetOffset(4);
    recv.SetLength(4);
    // Body is the pointer given to InitPoint plus the offset. The envelope refers to the caller's
    // bytes without copying them, so they must outlive its use.
    EXPECT_EQ(recv.Body(), bytes + 4);
    recv.Clear();
    EXPECT_EQ(recv.IMsgID(), -1);
    EXPECT_EQ(recv.Offset(), 0);
    EXPECT_EQ(recv.Length(), 0);
    EXPECT_EQ(recv.Pointer(), nullptr);
    EXPECT_TRUE(recv.obj().is_null());
    EXPECT_EQ(recv.Key(), "k");
    ASSERT_TRUE(recv.rawObj().has_value());
    EXPECT_EQ(*recv.rawObj(), "{\"a\":1}");
}
