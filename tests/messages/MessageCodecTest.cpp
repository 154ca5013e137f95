/*
 * Holds the message encoder and decoder to exact bytes written out as hex. Worked bodies are
 * compared in both directions; the other tests cover framing by the send wrappers, what the
 * decoder tolerates, what it refuses and with which text, and the streams underneath. Hex turns
 * the listed text into bytes, and Decode and DecodeError run them through the receive path.
 * RoundTrip decodes into a new instance instead, because a new message and a cleared one differ in
 * their texts and enumerations. The send wrappers come from Instance(), a shared object, so Build
 * has to come before the Send that relies on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "messages/MessageStreams.h"
#include "messages/MsgAction.h"
#include "messages/MsgDamage.h"
#include "messages/MsgHero.h"
#include "messages/MsgKillEvent.h"
#include "messages/MsgLoginBSRate.h"
#include "messages/MsgLoginGS.h"
#include "messages/MsgMasterAction.h"
#include "messages/MsgPing.h"
#include "messages/MsgPlayerHoldRequest.h"
#include "messages/MsgPlayerMoveByDirection.h"
#include "messages/MsgPvpInsEnd.h"
#include "messages/MsgServerDebugInfo.h"
#include "messages/MsgSimClientApplyIns.h"
#include "messages/MsgSimClientApplyInsRet.h"
#include "messages/MsgSkillActive.h"
#include "messages/MsgSkillCD.h"
#include "messages/MsgState.h"
#include "messages/MsgTalk.h"
#include "messages/MsgUserAttrib.h"
#include "messages/MsgUserReconnectBaseInfo.h"
#include "messages/MsgUserSkill.h"
#include "messages/MsgUserToken.h"
#include "net/BaseStructRecv.h"
#include "net/BaseStructSend.h"
#include "support/LogCapture.h"

using namespace GameMsg;
using Bytes = std::vector<uint8_t>;

namespace {

// Digits are taken in pairs and spaces may stand between pairs: "08 AC 02" gives 3 bytes. Text
// that is no hex number makes std::stoi throw, which fails the test that asked for it.
Bytes Hex(const std::string& str) {
    Bytes out;
    for (size_t i = 0; i < str.size();) {
        if (str[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(str.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Decodes with T's receive-path entry (clear, then decode until the end).
template <class T>
T Decode(const Bytes& body) {
    T m;
    // Without the clear, fields absent from the body would keep a new message's values (null
    // texts, enumerations at 0) instead of the cleared ones the receive path gives.
    m.Clear();
    T::Deserialize(std::span<const uint8_t>(body), m);
    return m;
}

// Gives the text of the ProtoException, or an empty string when the body decodes. Exceptions of
// other types pass through and fail the test.
template <class T>
std::string DecodeError(const Bytes& body) {
    try {
        Decode<T>(body);
    } catch (const ProtoException& e) {
        return e.what();
    }
    return "";
}

// Both functions are held against the same strHex, so one row pins the encoder and the decoder.
struct EncodeCase {
    const char* szName;
    std::function<Bytes()> fnEncode;      // the message built as the game builds it
    std::function<Bytes(const Bytes&)> fnRoundTrip;  // decode the expected bytes and encode again
    std::string strHex;
};

template <class T>
std::function<Bytes(const Bytes&)> RoundTrip() {
    // Into a new instance: texts absent from the wire stay null and are not written back.
    return [](const Bytes& b) { return T::SerializeToBytes(T::Deserialize(std::span<const uint8_t>(b))); };
}

}  // namespace

TEST(MessageCodec, WorkedBodiesEncodeAndDecodeBothWays) {
    // Each field starts with a key, field number times 8 plus wire type: 08 is field 1 as a
    // varint. Varints carry 7 bits a byte, lowest first, with the top bit set while more follow:
    // 300 is 2 * 128 + 44, so 44 with the top bit gives AC, then 02.
    const EncodeCase kCases[] = {
        {"ping 300", [] { MsgPing m; m.Time = 300; return MsgPing::SerializeToBytes(m); }, RoundTrip<MsgPing>(), "08 AC 02"},
        {"move user 5 at pi/2",
         [] {
             ProtoBuf::MsgPlayerMoveByDirection m;
             m.User = 5;
             // The float goes out as 4 bytes, lowest first: pi/2 is 0x3FC90FDB, hence DB 0F C9 3F
             // behind key 15 (field 2, wire type 5).
             m.Dir = static_cast<float>(std::numbers::pi / 2);
             return ProtoBuf::MsgPlayerMoveByDirection::SerializeToBytes(m);
         },
         RoundTrip<ProtoBuf::MsgPlayerMoveByDirection>(), "08 05 15 DB 0F C9 3F"},
        {"hold user 5",
         [] {
             ProtoBuf::MsgPlayerHoldRequest m;
             // The second field is left at 0 and still written as 10 00: scalars are not dropped
             // for being zero, and a peer comparing bytes would notice if they were.
             m.IdUser = 5;
             return ProtoBuf::MsgPlayerHoldRequest::SerializeToBytes(m);
         },
         RoundTrip<ProtoBuf::MsgPlayerHoldRequest>(), "08 05 10 00"},
        {"cast of skill 90000001",
         [] {
             MsgSkillActive m;
             m.IdUser = 5;
             // Takes four varint bytes, 81 95 F5 2A: 1 + 21 * 128 + 117 * 16384 + 42 * 2097152 =
             // 90000001.
             m.Idskill = 90000001;
             m.Dx = 1.5f;
             m.Dy = 0.0f;
             m.Dz = -2.0f;
             m.Action = MsgSkillActive::ACTION_SKILL;
             return MsgSkillActive::SerializeToBytes(m);
         },
         RoundTrip<MsgSkillActive>(), "08 05 10 00 18 81 95 F5 2A 25 00 00 C0 3F 2D 00 00 00 00 35 00 00 00 C0 38 03"},
        {"action 4, all else 0",
         [] {
             MsgAction m;
             m.Action = MsgAction::actionPauseGame;
             return MsgAction::SerializeToBytes(m);
         },
         RoundTrip<MsgAction>(), "08 00 10 00 1D 00 00 00 00 25 00 00 00 00 2D 00 00 00 00 30 00 38 00 40 04 48 00"},
        {"login done for user 5",
         [] {
             MsgLoginGS m;
             m.Iduser = 5;
             m.Action = MsgLoginGS::ACTION_DONE;
             return MsgLoginGS::SerializeToBytes(m);
         },
         RoundTrip<MsgLoginGS>(), "08 05 10 03"},
        {"rate map ok for user 7",
         [] {
             MsgLoginBSRate m;
             m.Iduser = 7;
             m.Action = MsgLoginBSRate::ACTION_RATE_MAP_OK;
             m.Rate = 100;
             return MsgLoginBSRate::SerializeToBytes(m);
         },
         RoundTrip<MsgLoginBSRate>(), "08 07 10 06 18 64 20 00"},
        {"test battle request",
         [] {
             MsgSimClientApplyIns m;
             m.InsType = 101;
             m.UserNum = 5;
             m.MapID = 3;
             m.RobotNum = 4;
             m.RobotType = 5;
             // A repeated number is written unpacked, each element behind its own key 30: F5 4E is
             // 10101 and E9 9D 01 is 20201. The decoder skips the packed form, so the two sides
             // have to agree on this.
             m.HeroType = {10101, 20201};
             return MsgSimClientApplyIns::SerializeToBytes(m);
         },
         RoundTrip<MsgSimClientApplyIns>(), "08 65 10 05 18 03 20 04 28 05 30 F5 4E 30 E9 9D 01"},
        {"attribute life 1500 of user 7",
         [] {
             MsgUserAttrib m;
             m.IdUser = 7;
             // The nested message follows key 12 with its length in bytes: 2 for the type, 3 for
             // 1500 (10 DC 0B) and 5 for the zero float make 0A.
             MsgUserAttrib::Attrib& a = m.AttribInfo.emplace_back();
             a.AttributeType = MsgUserAttrib::_USERATTRIB_LIFE;
             a.AttributeData = 1500;
             return MsgUserAttrib::SerializeToBytes(m);
         },
         RoundTrip<MsgUserAttrib>(), "08 07 12 0A 08 02 10 DC 0B 1D 00 00 00 00"},
        {"add skill 90000001",
         [] {
             MsgUserSkill m;
             m.Action = MsgUserSkill::Add_Skill;
             m.IdUser = 7;
             MsgUserSkill::SkillInfo& s = m.Skill.emplace_back();
             s.IdSkill = 90000001;
             s.Skilllev = 1;
             return MsgUserSkill::SerializeToBytes(m);
         },
         RoundTrip<MsgUserSkill>(), "08 01 10 07 1A 09 08 81 95 F5 2A 10 01 18 00"},
        {"serial kill with two assists",
         [] {
             MsgKillEvent m;
             m.EventType = MsgKillEvent::eventSerialKill;
             m.EventSubType = 4;
             m.IdKiller = 7;
             m.IdBeKill = 9;
             m.IdAssistUser = {11, 12};
             return MsgKillEvent::SerializeToBytes(m);
         },
         RoundTrip<MsgKillEvent>(), "08 03 10 04 18 07 20 09 28 0B 28 0C"},
        {"match end camp 1",
         [] {
             MsgPvpInsEnd m;
             m.WinCamp = 1;
             return MsgPvpInsEnd::SerializeToBytes(m);
         },
         RoundTrip<MsgPvpInsEnd>(), "08 01 10 00"},
        {"operator command hiddenui",
         [] {
             MsgTalk m;
             m.Channel = MsgTalk::channelNone;
             // The nine characters follow 3A 09 as they are. The expected bytes have no field 1
             // and no field 8, while the zero scalars around the text are all there.
             m.Words = "/hiddenui";
             return MsgTalk::SerializeToBytes(m);
         },
         RoundTrip<MsgTalk>(), "10 00 18 00 20 00 28 00 30 00 3A 09 2F 68 69 64 64 65 6E 75 69 48 00 50 00 58 00 60 00 68 00"},
        {"empty debug text",
         [] {
             MsgServerDebugInfo m;
             // Empty is not null: the empty text is written as key and length 0, whereas a null
             // one in this message fails the encode.
             m.DebugInfo = "";
             return MsgServerDebugInfo::SerializeToBytes(m);
         },
         RoundTrip<MsgServerDebugInfo>(), "0A 00"},
    };
    for (const EncodeCase& c : kCases) {
        SCOPED_TRACE(c.szName);
        const Bytes expected = Hex(c.strHex);
        EXPECT_EQ(c.fnEncode(), expected);
        // Starts from the listed bytes and not from the encoder's output, so a mistake made alike
        // in encoding and decoding cannot cancel itself out.
        EXPECT_EQ(c.fnRoundTrip(expected), expected);
    }
}

// A packet is a 4-byte header and the body. The header holds the whole length, itself included,
// then the id, both as 2 bytes with the low one first. For the move, 0B 00 is 4 + 7 = 11 and 2C 27
// is 10028.
TEST(MessageCodec, SendWrappersFrameWholePackets) {
    struct Case {
        const char* szName;
        std::function<bool(NetDriver::BaseStructSend&)> fnSend;
        std::string strHex;
    };
    ProtoBuf::MsgPlayerMoveByDirection move;
    move.User = 5;
    move.Dir = static_cast<float>(std::numbers::pi / 2);
    ProtoBuf::MsgPlayerHoldRequest hold;
    hold.IdUser = 5;
    MsgTalk talk;
    // Channel stays at its initial value here, yet the body equals the worked one that sets
    // channelNone.
    talk.Words = "/hiddenui";
    const Case kCases[] = {
        {"move", [&](NetDriver::BaseStructSend& s) {
             auto& w = *ProtoBuf::MsgPlayerMoveByDirectionSend::Instance();
             // Build hands the message to the wrapper and Send writes it into the envelope. The &&
             // keeps Send from running on whatever the shared wrapper held before if Build
             // refuses.
             return w.Build(move) && w.Send(s);
         }, "0B 00 2C 27 08 05 15 DB 0F C9 3F"},
        {"hold", [&](NetDriver::BaseStructSend& s) {
             auto& w = *ProtoBuf::MsgPlayerHoldRequestSend::Instance();
             return w.Build(hold) && w.Send(s);
         }, "08 00 2D 27 08 05 10 00"},
        {"talk", [&](NetDriver::BaseStructSend& s) {
             auto& w = *MsgTalkSend::Instance();
             return w.Build(talk) && w.Send(s);
         }, "23 00 08 5A 10 00 18 00 20 00 28 00 30 00 3A 09 2F 68 69 64 64 65 6E 75 69 48 00 50 00 58 00 60 00 68 00"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        const Bytes expected = Hex(c.strHex);
        // Read back from the expected header, low byte first: 0x2D | 0x27 << 8 is 10029 for the
        // hold. The envelope is made with this id, so the table needs no separate column for it.
        const int nId = expected[2] | (expected[3] << 8);
        NetDriver::BaseStructSend envelope(nId);
        ASSERT_TRUE(c.fnSend(envelope));
        const std::span<const uint8_t> framed = envelope.package();
        EXPECT_EQ(Bytes(framed.begin(), framed.end()), expected);
    }
}

TEST(MessageCodec, SendWrapperRefusesOtherClassesAndOversizedBodies) {
    MsgPing ping;
    // Build tells by its result that it took nothing: a message of another class and an empty
    // reference both give false.
    EXPECT_FALSE(MsgTalkSend::Instance()->Build(ping));
    EXPECT_FALSE(MsgTalkSend::Instance()->Build(NetDriver::MsgRef()));
    EXPECT_EQ(MsgTalkSend::Instance().get(), MsgTalkSend::Instance().get());

    MsgTalk talk;
    // The body comes to 20 + 3 + 1100 = 1123 bytes, over the limit of 1024. Build still accepts
    // it; the size is checked in Send.
    talk.Words = std::string(1100, 'x');
    NetDriver::BaseStructSend envelope(23048);
    // Has to exist before the Send below, whose error line it is there to catch.
    TestSupport::LogCapture log;
    ASSERT_TRUE(MsgTalkSend::Instance()->Build(talk));
    EXPECT_FALSE(MsgTalkSend::Instance()->Send(envelope));
    // A refused body leaves nothing behind in the envelope, which is why the same envelope can
    // serve again for the body that fits.
    EXPECT_EQ(envelope.Length(), 0);
    EXPECT_TRUE(log.Contains("Send msg error id = 23048"));

    // The largest body that fits goes out whole.
    talk.Words = std::string(1001, 'x');  // 10 scalar fields of 2 bytes, key and 2-byte length of Words
    const size_t nBody = MsgTalk::SerializeToBytes(talk).size();
    // 10 * 2 + 1 + 2 + 1001 = 1024. If MsgTalk gains a field this stops the test here, before the
    // limit is checked with a body of the wrong size.
    ASSERT_EQ(nBody, 1024u);
    ASSERT_TRUE(MsgTalkSend::Instance()->Build(talk));
    EXPECT_TRUE(MsgTalkSend::Instance()->Send(envelope));
    EXPECT_EQ(envelope.Length(), 1024);
}

TEST(MessageCodec, DecodeRules) {
    // A body of 0 bytes is the cleared message.
    MsgUserToken token = Decode<MsgUserToken>({});
    // Shows that Clear has run: a new token's action is 0, and the cleared one is ACTION_REQUEST,
    // written as 1.
    EXPECT_EQ(token.Action, MsgUserToken::ACTION_REQUEST);
    EXPECT_EQ(token.PsUser, std::string());

    // Reconnect information with one nested camp entry.
    MsgUserReconnectBaseInfo rec = Decode<MsgUserReconnectBaseInfo>(Hex("08 07 10 90 4E 1A 06 08 01 10 02 18 03"));
    EXPECT_EQ(rec.IdUser, 7u);
    // 90 4E is 16 + 78 * 128 = 10000. The nested entry then takes the 6 bytes after 1A 06, and its
    // keys 08, 10 and 18 count as its own fields, not the outer message's.
    EXPECT_EQ(rec.BattleTime, 10000u);
    ASSERT_EQ(rec.CampInfo.size(), 1u);
    EXPECT_EQ(rec.CampInfo[0].Camp, 1u);
    EXPECT_EQ(rec.CampInfo[0].TeamMedalAmount, 2u);
    EXPECT_EQ(rec.CampInfo[0].KillTotalNumCampa, 3u);

    // A message without field 1 keeps the cleared action.
    EXPECT_EQ(Decode<MsgUserSkill>(Hex("10 07 1A 09 08 81 95 F5 2A 10 01 18 00")).Action, MsgUserSkill::Add_Skill);

    // A field sent twice keeps the second value; a repeated element sent twice is there twice.
    MsgDamage dmg = Decode<MsgDamage>(Hex("08 01 08 02 22 02 08 09 22 02 08 09"));
    EXPECT_EQ(dmg.FrameNum, 2u);
    ASSERT_EQ(dmg.TargetInfo.size(), 2u);
    EXPECT_EQ(dmg.TargetInfo[1].Idtarget, 9u);

    // Unknown fields of wire types 0, 1, 2 and 5 between two known fields are skipped.
    MsgLoginGS login = Decode<MsgLoginGS>(Hex("08 05 50 96 01 59 01 02 03 04 05 06 07 08 62 02 AA BB 6D 01 02 03 04 10 03"));
    // Every skip must use up exactly its field: 50 a varint (96 01), 59 eight bytes, 62 a length
    // of 2 and two bytes, 6D four bytes. One byte more or less and the closing 10 03 would no
    // longer be read as the action.
    EXPECT_EQ(login.Iduser, 5u);
    EXPECT_EQ(login.Action, MsgLoginGS::ACTION_DONE);

    // A key that goes on past its first byte (field 16) is skipped by its wire type.
    EXPECT_EQ(Decode<MsgPing>(Hex("80 01 07 08 2A")).Time, 42u);

    // Field 1 as length-delimited (key 10) is skipped, not converted.
    EXPECT_EQ(Decode<MsgPing>(Hex("0A 01 05")).Time, 0u);

    // A packed repeated field is skipped and leaves the list empty.
    EXPECT_TRUE(Decode<MsgKillEvent>(Hex("2A 02 0B 0C")).IdAssistUser.empty());

    // An enumeration value outside its list stays that number; a negative int32 takes ten bytes.
    EXPECT_EQ(static_cast<int>(Decode<MsgAction>(Hex("40 39")).Action), 57);
    MsgDamage neg;
    // A negative int32 is widened to 64 bits before it is written, and 64 bits at 7 a byte need
    // ten bytes: nine FF and a 01. The entry is therefore 2 + 11 + 6 = 19 bytes long, the 13 after
    // key 22. Of the two 28 00 at the end, the first belongs to the entry and the second to the
    // outer message.
    neg.TargetInfo.emplace_back().Power = -1;
    EXPECT_EQ(MsgDamage::SerializeToBytes(neg), Hex("08 00 10 00 18 00 22 13 08 00 10 FF FF FF FF FF FF FF FF FF 01 18 00 20 00 28 00 28 00"));
    EXPECT_EQ(Decode<MsgDamage>(MsgDamage::SerializeToBytes(neg)).TargetInfo.at(0).Power, -1);

    // A nested message is written before its length is known: one of 128 bytes or more moves up
    // behind a two-byte prefix, and the fields after it follow it directly.
    MsgLoginBSRate roster;
    roster.Camp.emplace_back().UserName = std::string(130, 'n');
    roster.Camp.emplace_back().Iduser = 5;
    const Bytes rosterBytes = MsgLoginBSRate::SerializeToBytes(roster);
    // 2A opens the first entry and 93 01 is its length, 19 + 128 = 147; 82 01 is the name's
    // length, 2 + 128 = 130. Were the entry not moved up for the second length byte, 01 and the
    // entry's first key 08 would claim the same place.
    const Bytes head = Hex("08 00 10 00 18 00 20 00 2A 93 01 08 00 10 00 18 00 28 00 30 00 3A 82 01");
    // Guards the iterator range below, which must not reach past the end of the encoded bytes.
    ASSERT_GT(rosterBytes.size(), head.size() + 130);
    EXPECT_EQ(Bytes(rosterBytes.begin(), rosterBytes.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    const MsgLoginBSRate back = Decode<MsgLoginBSRate>(rosterBytes);
    ASSERT_EQ(back.Camp.size(), 2u);
    EXPECT_EQ(back.Camp[0].UserName, std::string(130, 'n'));
    // The second entry is found only if the first one's length is right to the byte, as decoding
    // goes on where that length ends.
    EXPECT_EQ(back.Camp[1].Iduser, 5u);

    // An unknown length-delimited field at the end whose length runs past the body ends the
    // decode quietly and keeps what was read before it.
    EXPECT_EQ(Decode<MsgPing>(Hex("08 07 12 7F 01")).Time, 7u);
    // This length is 2^63 - 1: adding it to a position would overflow a signed 64-bit number, so
    // the end has to be found without that sum. Known texts and nested messages are stricter, and
    // a length past the body raises an error there.
    EXPECT_EQ(Decode<MsgPing>(Hex("08 07 12 FF FF FF FF FF FF FF FF 7F")).Time, 7u);

    // A 64-bit id above 32 bits.
    EXPECT_EQ(Decode<MsgState>(Hex("10 87 80 80 80 10")).PlayerID, 0x100000007ull);

    // The frame stamp last on the wire still counts.
    EXPECT_EQ(Decode<MsgSkillCD>(Hex("08 01 12 04 08 05 10 06 18 0F")).FrameNum, 15u);

    // A decoded nested element is a new object, not a cleared one.
    MsgUserAttrib attr = Decode<MsgUserAttrib>(Hex("12 02 10 05"));
    ASSERT_EQ(attr.AttribInfo.size(), 1u);
    // The entry 10 05 carries only field 2. Decode clears the outer message alone, so the type
    // here is the 0 of a new object and not its first listed value.
    EXPECT_EQ(static_cast<int>(attr.AttribInfo[0].AttributeType), 0);
}

TEST(MessageCodec, MalformedBodiesRaiseTheirErrors) {
    struct Case {
        const char* szName;
        std::function<std::string()> fnDecode;
        // Part of the expected text, looked for anywhere in the message.
        const char* szError;
    };
    // The limit of a nested message counts even when the body has more bytes: in 22 02 08 AC 02
    // the entry ends after AC, and the varint may not take the 02 behind it. 80 80 80 80 10 is 16
    // * 2^28 = 2^32, one more than a uint32 holds. A cut varint reports "varint" in a known field
    // but "end of stream" in a skipped one.
    const Case kCases[] = {
        {"key byte 0", [] { return DecodeError<MsgPing>(Hex("00")); }, "Invalid field id: 0, something went wrong in the stream"},
        {"continued key of field 0", [] { return DecodeError<MsgPing>(Hex("80 00")); }, "Invalid field id: 0"},
        {"nested value runs over its end", [] { return DecodeError<MsgDamage>(Hex("22 02 08 AC 02")); }, "Read past max limit"},
        {"nested skip runs over its end", [] { return DecodeError<MsgDamage>(Hex("22 02 7A 05 00 00 00 00 00")); }, "Read past max limit"},
        {"nested length past the body", [] { return DecodeError<MsgDamage>(Hex("22 05 08 01")); }, "end of stream"},
        {"huge nested length", [] { return DecodeError<MsgDamage>(Hex("22 FF FF FF FF FF FF FF FF FF 01")); }, "end of stream"},
        {"bool byte 2", [] { return DecodeError<MsgSimClientApplyInsRet>(Hex("08 02")); }, "bool"},
        {"uint32 over 32 bits", [] { return DecodeError<MsgPing>(Hex("08 80 80 80 80 10")); }, "uint32"},
        {"varint cut short", [] { return DecodeError<MsgPing>(Hex("08 80")); }, "varint"},
        {"varint of eleven bytes", [] { return DecodeError<MsgState>(Hex("10 80 80 80 80 80 80 80 80 80 80 01")); }, "varint"},
        {"float cut short", [] { return DecodeError<ProtoBuf::MsgPlayerMoveByDirection>(Hex("15 00 00")); }, "end of stream"},
        {"text cut short", [] { return DecodeError<MsgUserToken>(Hex("12 05 61 62")); }, "end of stream"},
        {"huge text length", [] { return DecodeError<MsgUserToken>(Hex("12 FF FF FF FF 0F 61")); }, "end of stream"},
        {"unknown varint cut short", [] { return DecodeError<MsgPing>(Hex("50 80")); }, "end of stream"},
        {"group start to skip", [] { return DecodeError<MsgPing>(Hex("4B")); }, "Invalid wire type 3"},
        {"group end to skip", [] { return DecodeError<MsgPing>(Hex("4C")); }, "Invalid wire type 4"},
        {"wire type 6", [] { return DecodeError<MsgPing>(Hex("4E")); }, "Invalid wire type 6"},
        {"wire type 7", [] { return DecodeError<MsgPing>(Hex("4F")); }, "Invalid wire type 7"},
        {"truncated nested end", [] { return DecodeError<MsgLoginBSRate>(Hex("2A 03 22 05 61")); }, "end of stream"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        const std::string strError = c.fnDecode();
        // A body that decodes after all gives an empty string, in which nothing is found, so the
        // missing error fails the case.
        EXPECT_NE(strError.find(c.szError), std::string::npos) << strError;
    }
}

TEST(MessageCodec, PresenceAndClearRules) {
    // A new message leaves texts null (not written); Clear makes them empty (written as length 0).
    MsgUserToken token;
    EXPECT_EQ(static_cast<int>(token.Action), 0);
    // Only the action is written, as 08 00; the two null texts leave no key. After Clear the same
    // two appear as 12 00 and 1A 00.
    EXPECT_EQ(MsgUserToken::SerializeToBytes(token), Hex("08 00"));
    token.Clear();
    EXPECT_EQ(MsgUserToken::SerializeToBytes(token), Hex("08 01 12 00 1A 00"));

    // Cleared enumerations take their first listed value.
    MsgState::State state;
    state.Clear();
    EXPECT_EQ(state.Action, MsgState::State::acition_del);
}

TEST(MessageCodec, RequiredTextFailsTheEncodeAfterTheFieldsBeforeIt) {
    MsgHero hero;
    hero.Iduser = 9;
    MemoryStream stream;
    try {
        // Goes through a stream of the test's own, not SerializeToBytes, so that what was written
        // before the exception can be looked at.
        MsgHero::Serialize(stream, hero);
        FAIL() << "a null required text must fail the encode";
    } catch (const ProtoException& e) {
        EXPECT_NE(std::string(e.what()).find("IduserPs"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Required by proto specification."), std::string::npos);
    }
    // The encode does not take back what it wrote: Iduser (08 09) stays, and a caller that catches
    // the exception is left with a partial body in the stream.
    EXPECT_EQ(stream.ToVector(), Hex("08 09"));

    MsgServerDebugInfo info;
    // Required means not null: the same message with an empty text encodes to 0A 00 in the worked
    // bodies.
    EXPECT_THROW(MsgServerDebugInfo::SerializeToBytes(info), ProtoException);
    // Decoding never enforces it: a body without the field reads as the empty text.
    EXPECT_EQ(Decode<MsgHero>(Hex("08 01")).IduserPs, std::string());
}

TEST(MessageStreams, SharedBufferGrowsAndNeverShrinks) {
    // The exact size holds as long as nothing before has asked for more than 2000, since the
    // buffer keeps the largest size it was given.
    std::vector<uint8_t>& big = MessageStreams::GetBuffer(2000);
    EXPECT_EQ(big.size(), 2000u);
    std::vector<uint8_t>& again = MessageStreams::GetBuffer(10);
    // Both calls return the same vector, and it can be longer than asked for, so a user has to
    // keep the length it needs itself and cannot hold two buffers at once.
    EXPECT_EQ(&again, &big);
    EXPECT_EQ(again.size(), 2000u);
}

TEST(MessageStreams, UnmanagedStreamReadsOnlyItsRange) {
    MyUnmanagedMemoryStream closed;
    // A stream without data throws; it does not report an end with -1 as an open one does.
    EXPECT_THROW(closed.ReadByte(), ProtoException);
    try {
        closed.ReadByte();
    } catch (const ProtoException& e) {
        EXPECT_STREQ(e.what(), "The stream is closed");
    }

    const uint8_t data[3] = {1, 2, 3};
    MyUnmanagedMemoryStream s(data, 3);
    uint8_t out[8] = {};
    // Asking for more than is left gives what is there and the count, 3 of 8, without an
    // exception.
    EXPECT_EQ(s.Read(out, 8), 3);
    EXPECT_EQ(s.ReadByte(), -1);
    EXPECT_EQ(s.Position(), 3);
    // A position past the end is accepted, and reading from it behaves as at the end: -1 for a
    // byte, 0 for a block.
    s.SetPosition(10);
    EXPECT_EQ(s.ReadByte(), -1);
    EXPECT_EQ(s.Read(out, 1), 0);
}

TEST(MessageCodec, ReceiveWrapperDecodesThePacketBodyInPlace) {
    // A whole packet: header (length 7, id 10012) then the body.
    const Bytes packet = Hex("0B 00 1C 27 08 0A 10 03 42 02 08 04");
    NetDriver::BaseStructRecv envelope(10012);
    envelope.InitPoint(packet.data());
    // The body starts behind the 4 header bytes and is 12 - 4 = 8 bytes long; offset and length
    // together tell Read where it lies.
    envelope.SetOffset(4);
    envelope.SetLength(static_cast<int32_t>(packet.size() - 4));
    MsgMasterActionRecv recv;
    recv.msg.TargetInfo.emplace_back();  // left over from an earlier message
    EXPECT_TRUE(recv.Read(envelope));
    EXPECT_EQ(recv.MsgID(), 10012);
    EXPECT_EQ(recv.GetFrame(), 10);
    EXPECT_EQ(recv.msg.PlayerID, 3u);
    // One entry and not two: repeated fields append, so Read must have cleared the message before
    // decoding into it.
    ASSERT_EQ(recv.msg.TargetInfo.size(), 1u);
    EXPECT_EQ(recv.msg.TargetInfo[0].Idtarget, 4u);

    // Frame stamps above 2^31 read back as the signed value the gate compares.
    MsgDamageRecv dmg;
    dmg.msg.FrameNum = 0xFFFFFFF0u;
    // 0xFFFFFFF0 is 2^32 - 16, which read as a signed 32-bit number is -16.
    EXPECT_EQ(dmg.GetFrame(), -16);
    MsgPingRecv ping;
    EXPECT_EQ(ping.GetFrame(), 0);
}
