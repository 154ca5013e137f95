/*
 * Checks the lobby message layer byte by byte, without a socket. The LobbyMessageProtocol tests
 * cover the header (flag, request id, route) and the table that pairs a response with its request.
 * The LobbySchemaCodec tests cover MsgEncoder and MsgDecoder, which turn JSON into tagged binary
 * fields and back by a schema per route. Expected bytes are mostly written by hand; the last test
 * takes them from a reference codec run in a child process.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "net/LobbyMessageProtocol.h"
#include "net/LobbyWireCodec.h"
#include "net/MsgDecoder.h"
#include "net/MsgEncoder.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"

using NetDriver::Json;
using NetDriver::LobbyMessageProtocol;
using NetDriver::Message;
using NetDriver::MessageType;
using NetDriver::MsgDecoder;
using NetDriver::MsgEncoder;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Reads two digits per byte, so "0a02" gives 0x0A, 0x02. An odd last digit is ignored.
std::vector<uint8_t> Hex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A schema for route "7" with the parsed field layout the handshake delivers.
Json Schema(const Json& fields) {
    Json def = fields;
    Json tags = Json::object();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // Builds the reverse index from tag to field name, so a field "a" with tag 1 gives
        // {"1":"a"}. Entries without a "tag", such as "__messages", are left out.
        if (it.value().is_object() && it.value().contains("tag")) tags[std::to_string(it.value()["tag"].get<int>())] = it.key();
    }
    // Added only when the caller gave none, so nested definitions passed in are kept.
    if (!def.contains("__messages")) def["__messages"] = Json::object();
    def["__tags"] = tags;
    return Json::object({{"7", def}});
}

Json Field(const char* option, const char* type, int tag) { return Json::object({{"option", option}, {"type", type}, {"tag", tag}}); }

}  // namespace

// 0x01 is the flag of a request with a numeric route, the next 0x01 is the request id, and 0x04B1
// is 1201. With no schema for the route, the body is the plain JSON text.
TEST(LobbyMessageProtocol, FirstRequestWithoutSchemaIsHeaderAndJson) {
    LobbyMessageProtocol protocol;
    const Json body = Json::object({{"uid", 5}});
    auto bytes = protocol.Encode(1201, body, nullptr);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, Concat({0x01, 0x01, 0x04, 0xB1}, Bytes("{\"uid\":5}")));
    auto second = protocol.Encode(1201, body, nullptr);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[1], 0x02) << "request ids count up";
}

// With no header there is no id to pair an answer with, which is why the request counter and the
// pending table must both stay at 0.
TEST(LobbyMessageProtocol, IdsAboveTheRouteLimitTravelAsBareJson) {
    LobbyMessageProtocol protocol;
    auto bytes = protocol.Encode(20001, Json::object({{"a", "b"}}), nullptr);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, Bytes("{\"a\":\"b\"}"));
    EXPECT_EQ(protocol.ReqID(), 0u) << "bare messages take no request id";
    EXPECT_EQ(protocol.PendingRequests(), 0u);
}

// The largest id is 999999999, and the one after it is 1, not 0: a response with id 0 is never
// matched to a request.
TEST(LobbyMessageProtocol, RequestIdWrapsAfterTheLargest) {
    LobbyMessageProtocol protocol;
    // One below the largest, so the next request takes the largest id and the one after it wraps.
    protocol.SetReqIDForTest(999999998);
    auto last = protocol.Encode(1, Json::object(), nullptr);
    ASSERT_TRUE(last);
    std::vector<uint8_t> varint;
    NetDriver::Encoder::encodeUInt32(varint, 999999999);
    // The id starts right after the flag byte. This one needs 30 bits, so its varint takes five
    // bytes at seven bits each.
    EXPECT_EQ(std::vector<uint8_t>(last->begin() + 1, last->begin() + 1 + static_cast<long>(varint.size())), varint);
    auto wrapped = protocol.Encode(1, Json::object(), nullptr);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ((*wrapped)[1], 0x01);
    EXPECT_EQ(protocol.ReqID(), 1u);
    // Both requests are still answerable.
    EXPECT_TRUE(protocol.Decode(Concat({0x04, 0x01}, Bytes("{}"))));
    EXPECT_TRUE(protocol.Decode(Concat(Concat({0x04}, varint), Bytes("{}"))));
}

// A response carries only the request id, so the route must come from the table that Encode
// filled. Answering request 2 first shows that order does not matter, and taking an answer removes
// its entry, which makes a repeat fail.
TEST(LobbyMessageProtocol, ResponsesPairWithTheirRequestOnce) {
    LobbyMessageProtocol protocol;
    ASSERT_TRUE(protocol.Encode(1201, Json::object(), nullptr));  // id 1
    ASSERT_TRUE(protocol.Encode(1305, Json::object(), nullptr));  // id 2
    const std::vector<uint8_t> response2 = Concat({0x04, 0x02}, Bytes("{\"code\":200}"));
    auto msg = protocol.Decode(response2);
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->type, MessageType::MSG_RESPONSE);
    EXPECT_EQ(msg->routeId, 1305);
    EXPECT_EQ(msg->id, 2u);
    ASSERT_TRUE(msg->rawData) << "a Lua-bound route without a schema keeps the text as received";
    EXPECT_EQ(*msg->rawData, "{\"code\":200}");
    EXPECT_FALSE(protocol.Decode(response2)) << "a second answer to the same request is dropped";
    EXPECT_FALSE(protocol.Decode(Concat({0x04, 0x09}, Bytes("{}")))) << "never asked";
    EXPECT_FALSE(protocol.Decode(Concat({0x04, 0x00}, Bytes("{}")))) << "id 0";
    // Request 1 is still waiting; the refused responses did not touch it.
    EXPECT_EQ(protocol.PendingRequests(), 1u);
    protocol.Clear();
    EXPECT_EQ(protocol.PendingRequests(), 0u);
    EXPECT_FALSE(protocol.Decode(Concat({0x04, 0x01}, Bytes("{}")))) << "cleared tables forget request 1";
}

// A context given with the request is kept with its entry and added to the response under
// "context". That needs parsed data, so rawData stays empty here, although the same route without
// a context keeps its text.
TEST(LobbyMessageProtocol, ContextTravelsBackInTheResponse) {
    LobbyMessageProtocol protocol;
    const Json ctx = Json::object({{"tag", "x"}});
    ASSERT_TRUE(protocol.Encode(1201, Json::object(), &ctx));
    auto msg = protocol.Decode(Concat({0x04, 0x01}, Bytes("{\"v\":1}")));
    ASSERT_TRUE(msg && msg->data);
    EXPECT_FALSE(msg->rawData);
    EXPECT_EQ((*msg->data)["context"], ctx);
    EXPECT_EQ((*msg->data)["v"], 1);
}

TEST(LobbyMessageProtocol, PushesAndOtherTypes) {
    LobbyMessageProtocol protocol;
    TestSupport::LogCapture log;
    struct Case {
        const char* strName;
        std::vector<uint8_t> bytes;
        bool bDecoded;
        int nRoute;
    };
    // Flag 0x07 is a push with a two-byte route, and 0x06 one with a length byte and a route text.
    // A push may have no body, but a route cut short is refused: {0x07, 0x27} has one of its two
    // bytes, and {0x06, 0x09, 'a'} promises nine characters and has one. Each 0xFF says that
    // another varint byte follows, so that id never ends.
    const Case kCases[] = {
        {"compressed push on 10009", Concat({0x07, 0x27, 0x19}, Bytes("{\"packages\":[]}")), true, 10009},
        {"compressed push without body", {0x07, 0x00, 0x05}, true, 5},
        {"push with a route text", Concat({0x06, 0x03, 'a', '.', 'b'}, Bytes("{}")), true, 0},
        {"request from the server", {0x01, 0x01, 0x00, 0x05}, false, 0},
        {"notify", {0x02, 0x00, 0x05}, false, 0},
        {"truncated push", {0x07, 0x27}, false, 0},
        {"route text longer than the body", {0x06, 0x09, 'a'}, false, 0},
        {"response with a runaway varint", {0x04, 0xFF, 0xFF, 0xFF}, false, 0},
        {"empty", {}, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        auto msg = protocol.Decode(c.bytes);
        ASSERT_EQ(msg.has_value(), c.bDecoded);
        if (msg) {
            EXPECT_EQ(msg->type, MessageType::MSG_PUSH);
            EXPECT_EQ(msg->routeId, c.nRoute);
            EXPECT_EQ(msg->id, 0u);
        }
    }
    // A text route has no number, so the message comes back with routeId 0 and its text is logged.
    EXPECT_TRUE(log.Contains("Server Push Msg No Id: a.b"));
}

// These three routes get parsed data and no rawData, unlike a route bound for Lua, which keeps its
// text when it has no schema.
TEST(LobbyMessageProtocol, ClientOwnRoutesAreParsedNotPassedAsText) {
    LobbyMessageProtocol protocol;
    for (int route : {2303, 10002, 20028}) {
        SCOPED_TRACE(route);
        // Splits the route into its high and low byte: 20028 becomes 0x4E, 0x3C.
        const std::vector<uint8_t> bytes = Concat({0x07, static_cast<uint8_t>(route >> 8), static_cast<uint8_t>(route & 0xFF)},
                                                  Bytes("{\"reason\":\"r\"}"));
        auto msg = protocol.Decode(bytes);
        ASSERT_TRUE(msg);
        EXPECT_FALSE(msg->rawData);
        ASSERT_TRUE(msg->data);
        EXPECT_EQ((*msg->data)["reason"], "r");
    }
}

TEST(LobbyMessageProtocol, SchemaRoutesAreEncodedAndInitClearsPendingRequests) {
    LobbyMessageProtocol protocol;
    ASSERT_TRUE(protocol.Encode(1201, Json::object(), nullptr));
    const Json schema = Schema(Json::object({{"a", Field("required", "uInt32", 1)}}));
    // The first argument holds the schemas for decoding and the second those for encoding
    // requests. The call also starts the request ids again, so the request below gets id 1
    // although the one to 1201 had it before.
    protocol.InitProtocol(Json::object({{"7", schema["7"]}}), Json::object({{"7", schema["7"]}}));
    EXPECT_EQ(protocol.PendingRequests(), 0u);
    EXPECT_FALSE(protocol.Decode(Concat({0x04, 0x01}, Bytes("{}")))) << "a request from before the new schemas is forgotten";
    auto bytes = protocol.Encode(7, Json::object({{"a", 300}}), nullptr);
    ASSERT_TRUE(bytes);
    // After the header with route 7 comes the field: 0x08 is tag 1 as a varint, and 0xAC 0x02 is
    // 300.
    EXPECT_EQ(*bytes, (std::vector<uint8_t>{0x01, 0x01, 0x00, 0x07, 0x08, 0xAC, 0x02}));
    EXPECT_FALSE(protocol.Encode(7, Json::object({{"b", 1}}), nullptr)) << "a missing required field fails the send";
    // Answers request 1, which also shows that the failed send above left its entry alone.
    auto msg = protocol.Decode(std::vector<uint8_t>{0x04, 0x01, 0x08, 0xAC, 0x02});
    ASSERT_TRUE(msg && msg->data);
    EXPECT_FALSE(msg->rawData);
    EXPECT_EQ((*msg->data)["a"], 300);
}

// A field whose type names a message the schema cannot find would leave its key with nothing
// after it: a request the server cannot read. It is refused, with a line naming route and field.
TEST(LobbyMessageProtocol, ARequestWithAnUndefinedMessageTypeIsNotSent) {
    struct Case { const char* strName; Json schema; };
    Json undefinedType = Schema(Json::object({{"n", Field("optional", "uInt32", 1)}, {"m", Field("optional", "Nowhere", 2)}}));
    // The type is defined at the schema's top, but the definition has no "__messages" to reach it.
    Json noMessages = Schema(Json::object({{"n", Field("optional", "uInt32", 1)}, {"m", Field("optional", "Inner", 2)}}));
    // Schema() always adds "__messages", so it has to be taken out again. Without it even a
    // "message Inner" at the top level is not found.
    noMessages["7"].erase("__messages");
    noMessages["message Inner"] = Json::object({{"x", Field("optional", "uInt32", 1)}, {"__tags", {{"1", "x"}}}});
    const Case kCases[] = {{"type defined nowhere", undefinedType}, {"definition without __messages", noMessages}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        TestSupport::LogCapture log;
        LobbyMessageProtocol protocol;
        protocol.InitProtocol(Json::object(), c.schema);
        // "n" alone could be written, but one field that cannot be refuses the whole message; no
        // shortened one is sent.
        EXPECT_FALSE(protocol.Encode(7, Json::object({{"n", 1}, {"m", Json::object({{"x", 1}})}}), nullptr));
        EXPECT_TRUE(log.Contains("Lobby message 7 does not match its schema: field \"m\" names the type")) << c.strName;
        EXPECT_EQ(protocol.ReqID(), 0u) << "no request id is used up";
        EXPECT_EQ(protocol.PendingRequests(), 0u) << "nothing waits for an answer to a request never sent";
        // Without the field the message has nothing it cannot write, and goes out.
        auto bytes = protocol.Encode(7, Json::object({{"n", 1}}), nullptr);
        ASSERT_TRUE(bytes);
        // The first id is used here, as the refused request took none.
        EXPECT_EQ(*bytes, (std::vector<uint8_t>{0x01, 0x01, 0x00, 0x07, 0x08, 0x01}));
    }
}

// Each key is the tag times 8 plus the wire type: tag 4 with a varint gives 0x20, and tag 2 with a
// length-prefixed string gives 0x12. Zigzag maps -1 to 1, so small negative numbers stay short.
TEST(LobbySchemaCodec, EncodesTheDocumentedForms) {
    struct Case {
        const char* strName;
        Json fields;
        Json msg;
        std::vector<uint8_t> expected;
    };
    // A repeated number field writes one key, then the count of elements, then the values. Fields
    // follow the order of the message and not of their tags, so {"b":2,"a":1} writes tag 2 first.
    const Case kCases[] = {
        {"int32 -1 is zigzag", Json::object({{"v", Field("required", "int32", 1)}}), Json::object({{"v", -1}}), {0x08, 0x01}},
        {"uInt32 300", Json::object({{"v", Field("required", "uInt32", 1)}}), Json::object({{"v", 300}}), {0x08, 0xAC, 0x02}},
        {"repeated uInt32 counts elements", Json::object({{"v", Field("repeated", "uInt32", 4)}}), Json::object({{"v", {1, 2, 3}}}),
         {0x20, 0x03, 0x01, 0x02, 0x03}},
        {"keys in message order", Json::object({{"a", Field("required", "uInt32", 1)}, {"b", Field("required", "uInt32", 2)}}),
         Json::object({{"b", 2}, {"a", 1}}), {0x10, 0x02, 0x08, 0x01}},
        {"numbers as text", Json::object({{"v", Field("required", "uInt32", 1)}}), Json::object({{"v", "300"}}), {0x08, 0xAC, 0x02}},
        {"unknown keys skipped", Json::object({{"v", Field("optional", "uInt32", 1)}}), Json::object({{"x", 1}, {"v", 1}}), {0x08, 0x01}},
        {"string", Json::object({{"s", Field("optional", "string", 2)}}), Json::object({{"s", "hi"}}), {0x12, 0x02, 'h', 'i'}},
        {"empty repeated writes nothing", Json::object({{"v", Field("repeated", "uInt32", 4)}}), Json::object({{"v", Json::array()}}), {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        MsgEncoder encoder(Schema(c.fields));
        auto bytes = encoder.encode("7", c.msg);
        // An empty result is still a success: the empty repeated field gives no bytes, but it does
        // give a value.
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, c.expected);
    }
}

TEST(LobbySchemaCodec, RepeatedMessagesWriteOneKeyPerElementAndDecodeBack) {
    Json item = Json::object({{"n", Field("required", "int32", 1)}, {"__messages", Json::object()}, {"__tags", {{"1", "n"}}}});
    const Json schema = Schema(Json::object({{"items", Field("repeated", "Item", 2)}, {"__messages", {{"Item", item}}}}));
    MsgEncoder encoder(schema);
    const Json msg = Json::object({{"items", Json::array({Json::object({{"n", 1}}), Json::object({{"n", -300}})})}});
    auto bytes = encoder.encode("7", msg);
    ASSERT_TRUE(bytes);
    // Two elements, each with its own key 0x12 and a length. The first holds 08 02, as zigzag
    // turns 1 into 2. The second holds 08 d7 04, as -300 becomes 599, which is 87 + 4 * 128.
    EXPECT_EQ(*bytes, Hex("12020802120308d704"));
    MsgDecoder decoder(schema);
    auto back = decoder.decode("7", *bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, msg);
}

// Elements of a repeated field need not stand together; later ones must be appended to the array
// already begun, not replace it.
TEST(LobbySchemaCodec, RepeatedElementsInterleavedWithOtherFieldsJoinTheirArrays) {
    Json item = Json::object({{"n", Field("required", "int32", 1)}, {"__messages", Json::object()}, {"__tags", {{"1", "n"}}}});
    const Json schema = Schema(Json::object({{"code", Field("optional", "uInt32", 1)},
                                             {"items", Field("repeated", "Item", 2)},
                                             {"ids", Field("repeated", "uInt32", 3)},
                                             {"__messages", {{"Item", item}}}}));
    MsgDecoder decoder(schema);
    // In order: item 1, code 5, item 2, id 7, item 3, id 9. The item values 02, 04 and 06 are
    // zigzag for 1, 2 and 3.
    auto out = decoder.decode("7", Hex("120208020805120208041a010712020806" "1a0109"));
    ASSERT_TRUE(out);
    const Json items = Json::array({Json::object({{"n", 1}}), Json::object({{"n", 2}}), Json::object({{"n", 3}})});
    EXPECT_EQ(*out, Json::object({{"items", items}, {"code", 5}, {"ids", Json::array({7, 9})}}));
    // The run of elements is counted ahead to size the array; one running past the body still
    // drops the whole message.
    EXPECT_FALSE(decoder.decode("7", Hex("1202080212050804")));
    EXPECT_FALSE(decoder.decode("7", Hex("120208021202")));
}

// Lengths and counts come from the wire, so each must be checked against the bytes left before it
// is used. The cases also show the difference between a field that can be skipped and one that
// ends the decoding.
TEST(LobbySchemaCodec, DecoderStaysInsideTheBody) {
    const Json schema = Schema(Json::object({{"s", Field("optional", "string", 1)},
                                             {"v", Field("repeated", "uInt32", 2)},
                                             {"f", Field("optional", "double", 3)},
                                             {"u", Field("optional", "uInt64", 4)}}));
    struct Case {
        const char* strName;
        std::vector<uint8_t> bytes;
        bool bOk;
        Json expected;
    };
    // 0x28 is tag 5 as a varint and 0x32 is tag 6 with a length; neither is in the schema, but the
    // wire type tells how far to skip. 0x2B is tag 5 as a group, which has no length to skip by. A
    // uInt64 is in the schema yet is refused as well. The null entries are never compared, because
    // those cases give no output.
    const Case kCases[] = {
        {"string longer than the body", {0x0A, 0x05, 'a'}, false, nullptr},
        {"count larger than the body", {0x12, 0x7F, 0x01}, false, nullptr},
        {"double cut short", {0x19, 0x00, 0x00}, false, nullptr},
        {"key varint cut short", {0x80}, false, nullptr},
        {"unknown tag skipped by its wire type", {0x28, 0x96, 0x01, 0x0A, 0x01, 'x'}, true, Json::object({{"s", "x"}})},
        {"unknown length-delimited tag skipped", {0x32, 0x02, 0xFF, 0xFF, 0x0A, 0x00}, true, Json::object({{"s", ""}})},
        {"unknown group cannot be sized", {0x2B, 0x00}, false, nullptr},
        {"uInt64 has no size", {0x20, 0x01}, false, nullptr},
        {"empty body", {}, true, Json::object()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        MsgDecoder decoder(schema);
        auto out = decoder.decode("7", c.bytes);
        ASSERT_EQ(out.has_value(), c.bOk);
        if (out) {
            EXPECT_EQ(*out, c.expected);
        }
    }
    MsgDecoder decoder(schema);
    EXPECT_FALSE(decoder.decode("8", std::vector<uint8_t>{0x08, 0x01})) << "a route without a schema decodes to nothing";
}

// The decoder has to give up at some depth below 5000 levels and drop the whole message, as using
// one stack frame for each level of input would let the body decide how much stack is used.
TEST(LobbySchemaCodec, DeepNestingIsRefusedNotRecursedWithoutEnd) {
    // A message type that contains itself, and a body nesting it far deeper than any real reply.
    Json node = Json::object({{"child", Field("optional", "Node", 1)}, {"__tags", {{"1", "child"}}}, {"__messages", Json::object()}});
    // "Node" is looked up at the top level under "message Node", as its own "__messages" is empty.
    // That lets the type contain itself.
    Json schema = Json::object({{"7", node}, {"message Node", node}});
    std::vector<uint8_t> body;
    // Each round wraps the body so far in key 0x0A (tag 1 with a length) and its size, so the
    // result is built from the inside out.
    for (int i = 0; i < 5000; ++i) {
        std::vector<uint8_t> outer = {0x0A};
        NetDriver::Encoder::encodeUInt32(outer, static_cast<uint32_t>(body.size()));
        outer.insert(outer.end(), body.begin(), body.end());
        body.swap(outer);
    }
    MsgDecoder decoder(schema);
    EXPECT_FALSE(decoder.decode("7", body));
}

TEST(LobbySchemaCodec, CompiledSchemaKeepsTheLookupRules) {
    // Tag keys match only the tag's decimal text; tags past the indexed range still match.
    Json fields = Json::object({{"a", Field("optional", "uInt32", 1)}, {"b", Field("optional", "uInt32", 5000)}});
    Json schema = Schema(fields);
    // Replaces the index that Schema() built. The encoder takes the tag from the field itself, so
    // it still writes "a"; only the decoder looks tags up in "__tags".
    schema["7"]["__tags"] = Json::object({{"01", "a"}, {"5000", "b"}});
    MsgEncoder encoder(schema);
    auto bytes = encoder.encode("7", Json::object({{"a", 1}, {"b", 2}}));
    ASSERT_TRUE(bytes);
    // 08 01 is "a". The key of tag 5000 is 5000 * 8 = 40000, which takes the three varint bytes c0
    // b8 02, and the last 02 is the value of "b".
    EXPECT_EQ(*bytes, Hex("0801c0b80202"));
    MsgDecoder decoder(schema);
    auto back = decoder.decode("7", *bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Json::object({{"b", 2}})) << "\"01\" is not the text of tag 1, so that value is skipped";

    // A nested message longer than 127 bytes is written in place behind a two-byte length.
    Json inner = Json::object({{"s", Field("optional", "string", 1)}, {"__messages", Json::object()}, {"__tags", {{"1", "s"}}}});
    const Json nested = Schema(Json::object({{"m", Field("optional", "Inner", 1)}, {"n", Field("optional", "uInt32", 2)},
                                             {"__messages", {{"Inner", inner}}}}));
    const Json msg = Json::object({{"m", {{"s", std::string(200, 'x')}}}, {"n", 7}});
    auto long_bytes = MsgEncoder(nested).encode("7", msg);
    ASSERT_TRUE(long_bytes);
    // Key, two length bytes, the inner message and the two bytes of "n". The inner message is 203
    // bytes long: key, two length bytes and 200 characters.
    ASSERT_EQ(long_bytes->size(), 1u + 2u + 203u + 2u);
    // 0a is the outer key and cb 01 the length 203 (75 + 128), then 0a is the inner key and c8 01
    // the length 200 (72 + 128).
    EXPECT_EQ(std::vector<uint8_t>(long_bytes->begin(), long_bytes->begin() + 6), Hex("0acb010ac801"));
    // Checks the field after the nested message, which would be damaged if the longer length were
    // written over its neighbours.
    EXPECT_EQ(std::vector<uint8_t>(long_bytes->end() - 2, long_bytes->end()), Hex("1007"));
    auto long_back = MsgDecoder(nested).decode("7", *long_bytes);
    ASSERT_TRUE(long_back);
    EXPECT_EQ(*long_back, msg);
}

TEST(LobbySchemaCodec, DeeplyNestedSchemaCompilesWithoutRecursion) {
    // The schema comes from the server: a chain of definitions nested far deeper than the stack
    // would take one frame per level. Each level's type is found in its own "__messages".
    Json def = Json::object({{"v", Field("optional", "uInt32", 2)}, {"__tags", {{"2", "v"}}}});
    // Wraps the innermost definition 50000 times, from the inside out.
    for (int i = 0; i < 50000; ++i) {
        Json outer = Json::object({{"c", Field("optional", "N", 1)}, {"__tags", {{"1", "c"}}}});
        outer["__messages"] = Json::object();
        // Moved and not copied: copying would duplicate the whole chain built so far on every
        // round.
        outer["__messages"]["N"] = std::move(def);
        def = std::move(outer);
    }
    const Json schema = Json::object({{"7", std::move(def)}});
    MsgDecoder decoder(schema);
    MsgEncoder encoder(schema);
    // Uses only the two outermost levels, as the depth under test is that of the schema and not of
    // the message. The inner "c" is empty, so it is written as 0a 00, and the outer one as 0a 02
    // around it.
    const Json msg = Json::object({{"c", {{"c", Json::object()}}}});
    auto bytes = encoder.encode("7", msg);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, Hex("0a020a00"));
    auto back = decoder.decode("7", *bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, msg);
}

// Golden vectors from the reference codec (pomelo-protobuf), made live by tools/lobby-peer/golden.js.
TEST(LobbySchemaCodec, MatchesTheReferenceCodec) {
    const std::filesystem::path dir = std::filesystem::path(MORVANE_SOURCE_DIR) / "tools" / "lobby-peer";
    if (!TestSupport::ChildProcess::OnPath("node") || !std::filesystem::exists(dir / "node_modules" / "pomelo-protobuf")) {
        // Fails and does not skip, so a run without the reference codec cannot pass unnoticed.
        FAIL() << "node or tools/lobby-peer/node_modules is missing (scripts/setup.sh installs both)";
    }
    TestSupport::ChildProcess child({"node", (dir / "golden.js").string()});
    ASSERT_TRUE(child.Started());
    int nCases = 0;
    // Each line is one JSON object with a name, a route, a schema, a message and the expected
    // bytes as hex. The loop ends when no further line is returned.
    while (auto line = child.ReadLine(std::chrono::seconds(20))) {
        const Json c = Json::parse(*line);
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::string route = c["route"].get<std::string>();
        MsgEncoder encoder(c["schema"]);
        auto bytes = encoder.encode(route, c["msg"]);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(*bytes, Hex(c["hex"].get<std::string>()));
        MsgDecoder decoder(c["schema"]);
        // Decodes the reference's bytes and not the ones just encoded, so an error made the same
        // way in both directions cannot cancel itself out.
        auto back = decoder.decode(route, Hex(c["hex"].get<std::string>()));
        ASSERT_TRUE(back);
        // Decoding gives fields in tag order; compare as unordered JSON.
        EXPECT_EQ(nlohmann::json::parse(back->dump()), nlohmann::json::parse(c["msg"].dump()));
        ++nCases;
    }
    // Needed because a child that prints nothing would leave the loop without a single check.
    EXPECT_GE(nCases, 5) << "the reference produced fewer vectors than it defines";
}
