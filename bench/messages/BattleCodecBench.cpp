// Decode and encode of the battle entry sequence and of a 10-target damage broadcast: our
// message classes on the receive and send paths against libprotobuf's generated classes for the
// same proto2 schema, in one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "battle_messages.pb.h"
#include "messages/MessageStreams.h"
#include "messages/MsgDamage.h"
#include "messages/MsgLoginBSRate.h"
#include "messages/MsgLoginGS.h"
#include "messages/MsgNotifyInsBaseInfo.h"
#include "messages/MsgUserToken.h"

namespace {

// Builds the same message on every call, so the bytes decoded and the message encoded have equal
// content. The ten targets vary in sign and size of their values instead of repeating one record.
GameMsg::MsgDamage MakeDamage() {
    GameMsg::MsgDamage m;
    m.FrameNum = 123456;
    m.PlayerID = 700001;
    m.Skill = 90000001;
    m.Action = GameMsg::MsgDamage::Action_Default;
    for (uint32_t i = 0; i < 10; ++i) {
        GameMsg::MsgDamage::Target& t = m.TargetInfo.emplace_back();
        t.Idtarget = 700100 + i;
        // Every third target gets zero or a negative value: i = 0, 3, 6, 9 give 0, -3, -6, -9,
        // while i = 1 gives 367 and i = 8 gives 486. The cast comes before the minus so that the
        // negation is done on a signed number.
        t.Power = (i % 3 == 0) ? -static_cast<int32_t>(i) : static_cast<int32_t>(350 + i * 17);
        t.Curlife = 12000 - i * 300;
        t.Type = i % 4;
        t.Effect = i * 3;
    }
    return m;
}

// The server's side of the entry: token answer, begin, roster of six, match length, start.
struct Entry {
    GameMsg::MsgUserToken token;
    GameMsg::MsgLoginGS begin;
    GameMsg::MsgLoginBSRate roster;
    GameMsg::MsgNotifyInsBaseInfo info;
    // Same type as the roster; the two differ by their Action, and this one carries no Camp
    // entries.
    GameMsg::MsgLoginBSRate start;
};

Entry MakeEntry() {
    Entry e;
    e.token.Action = GameMsg::MsgUserToken::ACTION_OK;
    e.token.PsUser = "role-100200300";
    e.token.Token = "room-77";
    e.begin.Iduser = 700001;
    e.begin.Action = GameMsg::MsgLoginGS::ACTION_BEGIN;
    e.roster.Iduser = 700001;
    e.roster.Action = GameMsg::MsgLoginBSRate::ACTION_ALL_USER;
    // Ids run from 700001 to 700006 and CampType alternates 0, 1, so each side gets three players.
    // The first entry has the user id of the begin message and the PsId used as PsUser in the
    // token.
    for (uint32_t i = 0; i < 6; ++i) {
        GameMsg::MsgLoginBSRate::USERINFO& u = e.roster.Camp.emplace_back();
        u.Iduser = 700001 + i;
        u.CampType = i % 2;
        u.Rate = 100;
        u.PsId = "role-" + std::to_string(100200300 + i);
        u.Heroid = 10101 + i * 100;
        u.Petid = 20201 + i * 100;
        u.UserName = "Player" + std::to_string(i);
        u.HeroSkin = i;
        u.PetSkin = 0;
    }
    e.info.GameTime = 300000;
    e.info.AllowCapitulateTime = 120000;
    e.start.Action = GameMsg::MsgLoginBSRate::ACTION_INS_START_BAT;
    e.start.BattleTime = 0;
    return e;
}

struct Bodies {
    // The position is the contract: 0 token, 1 begin, 2 roster, 3 info, 4 start. The entry
    // benchmarks index it by these numbers, so a reordering here must be made there too.
    std::vector<std::vector<uint8_t>> entry;
    std::vector<uint8_t> damage;
};

// Built once, on the first call, and shared by the benchmarks afterwards. Our serializers produce
// the bytes for both sides, so libprotobuf parses exactly what our classes parse, and a change in
// our encoding changes the input of both.
const Bodies& TheBodies() {
    static const Bodies s_bodies = [] {
        Bodies b;
        const Entry e = MakeEntry();
        b.entry.push_back(GameMsg::MsgUserToken::SerializeToBytes(e.token));
        b.entry.push_back(GameMsg::MsgLoginGS::SerializeToBytes(e.begin));
        b.entry.push_back(GameMsg::MsgLoginBSRate::SerializeToBytes(e.roster));
        b.entry.push_back(GameMsg::MsgNotifyInsBaseInfo::SerializeToBytes(e.info));
        b.entry.push_back(GameMsg::MsgLoginBSRate::SerializeToBytes(e.start));
        b.damage = GameMsg::MsgDamage::SerializeToBytes(MakeDamage());
        return b;
    }();
    return s_bodies;
}

template <class T>
void OursDecode(T& msg, const std::vector<uint8_t>& body) {
    GameMsg::MyUnmanagedMemoryStream& s = GameMsg::MessageStreams::shareMem();
    s.Reset(body.data(), static_cast<int64_t>(body.size()));
    // The callers reuse one message across iterations, so the previous contents are dropped first.
    // ParseFromArray does the same clearing itself, which keeps the two sides comparable.
    msg.Clear();
    T::Deserialize(s, msg);
}

template <class T>
void OursEncode(const T& msg) {
    GameMsg::MemoryStream& s = GameMsg::MessageStreams::shareMem2();
    // The stream is shared by all encodes; emptying it makes each message start from nothing
    // rather than follow the previous one.
    s.SetLength(0);
    T::Serialize(s, msg);
    benchmark::DoNotOptimize(s.Data());
}

void BM_Ours_DecodeDamage10(benchmark::State& state) {
    GameMsg::MsgDamage msg;
    for (auto _ : state) {
        OursDecode(msg, TheBodies().damage);
        benchmark::DoNotOptimize(msg.TargetInfo.data());
    }
}
void BM_Protobuf_DecodeDamage10(benchmark::State& state) {
    // Kept outside the loop so that libprotobuf can reuse the memory of its repeated targets from
    // one parse to the next, as our side reuses its message.
    morvane::battle::MsgDamage msg;
    const std::vector<uint8_t>& body = TheBodies().damage;
    for (auto _ : state) {
        // A run marked with an error is left out by GoalReporter, so its pair gets no goal line.
        if (!msg.ParseFromArray(body.data(), static_cast<int>(body.size()))) state.SkipWithError("libprotobuf parse failed");
        benchmark::DoNotOptimize(msg.targetinfo_size());
    }
}
void BM_Ours_EncodeDamage10(benchmark::State& state) {
    const GameMsg::MsgDamage msg = MakeDamage();
    for (auto _ : state) OursEncode(msg);
}
void BM_Protobuf_EncodeDamage10(benchmark::State& state) {
    morvane::battle::MsgDamage msg;
    const std::vector<uint8_t>& body = TheBodies().damage;
    // The library's message is filled from our bytes, so both sides encode the same content
    // without a second set of field assignments.
    msg.ParseFromArray(body.data(), static_cast<int>(body.size()));
    // Fixed capacity: SerializeToArray returns false when the message needs more than 1024 bytes,
    // so a larger test message needs a larger buffer.
    std::vector<uint8_t> out(1024);
    // SerializeToArray sizes the message itself: asking ByteSizeLong first would size it twice.
    for (auto _ : state) {
        if (!msg.SerializeToArray(out.data(), static_cast<int>(out.size()))) state.SkipWithError("libprotobuf encode failed");
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Ours_DecodeEntrySequence(benchmark::State& state) {
    GameMsg::MsgUserToken token;
    GameMsg::MsgLoginGS begin;
    GameMsg::MsgLoginBSRate rate;
    GameMsg::MsgNotifyInsBaseInfo info;
    const Bodies& b = TheBodies();
    for (auto _ : state) {
        OursDecode(token, b.entry[0]);
        OursDecode(begin, b.entry[1]);
        OursDecode(rate, b.entry[2]);
        OursDecode(info, b.entry[3]);
        // Decodes into the message that held the roster, so the Action read below is that of the
        // start message.
        OursDecode(rate, b.entry[4]);
        benchmark::DoNotOptimize(rate.Action);
    }
}
void BM_Protobuf_DecodeEntrySequence(benchmark::State& state) {
    morvane::battle::MsgUserToken token;
    morvane::battle::MsgLoginGS begin;
    morvane::battle::MsgLoginBSRate rate;
    morvane::battle::MsgNotifyInsBaseInfo info;
    const Bodies& b = TheBodies();
    for (auto _ : state) {
        // The && chain parses in sequence order and stops at the first failure.
        const bool bOk = token.ParseFromArray(b.entry[0].data(), static_cast<int>(b.entry[0].size())) &&
                         begin.ParseFromArray(b.entry[1].data(), static_cast<int>(b.entry[1].size())) &&
                         rate.ParseFromArray(b.entry[2].data(), static_cast<int>(b.entry[2].size())) &&
                         info.ParseFromArray(b.entry[3].data(), static_cast<int>(b.entry[3].size())) &&
                         rate.ParseFromArray(b.entry[4].data(), static_cast<int>(b.entry[4].size()));
        if (!bOk) state.SkipWithError("libprotobuf parse failed");
        benchmark::DoNotOptimize(rate.action());
    }
}
void BM_Ours_EncodeEntrySequence(benchmark::State& state) {
    const Entry e = MakeEntry();
    for (auto _ : state) {
        OursEncode(e.token);
        OursEncode(e.begin);
        OursEncode(e.roster);
        OursEncode(e.info);
        OursEncode(e.start);
    }
}
void BM_Protobuf_EncodeEntrySequence(benchmark::State& state) {
    const Bodies& b = TheBodies();
    morvane::battle::MsgUserToken token;
    morvane::battle::MsgLoginGS begin;
    // Roster and start need separate objects here, unlike in decoding, because both must stay
    // filled through all iterations.
    morvane::battle::MsgLoginBSRate roster;
    morvane::battle::MsgNotifyInsBaseInfo info;
    morvane::battle::MsgLoginBSRate start;
    token.ParseFromArray(b.entry[0].data(), static_cast<int>(b.entry[0].size()));
    begin.ParseFromArray(b.entry[1].data(), static_cast<int>(b.entry[1].size()));
    roster.ParseFromArray(b.entry[2].data(), static_cast<int>(b.entry[2].size()));
    info.ParseFromArray(b.entry[3].data(), static_cast<int>(b.entry[3].size()));
    start.ParseFromArray(b.entry[4].data(), static_cast<int>(b.entry[4].size()));
    std::vector<uint8_t> out(1024);
    // Takes the common base class, so one lambda serves all the message types; each call
    // overwrites the buffer from its start.
    auto enc = [&](const google::protobuf::Message& m) {
        if (!m.SerializeToArray(out.data(), static_cast<int>(out.size()))) state.SkipWithError("libprotobuf encode failed");
        benchmark::DoNotOptimize(out.data());
    };
    for (auto _ : state) {
        enc(token);
        enc(begin);
        enc(roster);
        enc(info);
        enc(start);
    }
}

}  // namespace

BENCHMARK(BM_Ours_DecodeDamage10);
BENCHMARK(BM_Protobuf_DecodeDamage10);
BENCHMARK(BM_Ours_EncodeDamage10);
BENCHMARK(BM_Protobuf_EncodeDamage10);
BENCHMARK(BM_Ours_DecodeEntrySequence);
BENCHMARK(BM_Protobuf_DecodeEntrySequence);
BENCHMARK(BM_Ours_EncodeEntrySequence);
BENCHMARK(BM_Protobuf_EncodeEntrySequence);

namespace {

// The console output, plus each benchmark's time for the goal lines.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // With repetitions, each repetition overwrites the stored time and the median,
            // reported after them, replaces it. Without repetitions the single iteration run is
            // what remains.
            if (r.run_type == Run::RT_Iteration || (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median"))
                m_times[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Keyed by function name, in the time unit of the benchmark, which is nanoseconds as none of
    // them sets another.
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions exactly, since they are the keys looked up in
    // m_times.
    const char* kPairs[][3] = {{"decode damage (10 targets)", "BM_Ours_DecodeDamage10", "BM_Protobuf_DecodeDamage10"},
                               {"encode damage (10 targets)", "BM_Ours_EncodeDamage10", "BM_Protobuf_EncodeDamage10"},
                               {"decode entry sequence", "BM_Ours_DecodeEntrySequence", "BM_Protobuf_DecodeEntrySequence"},
                               {"encode entry sequence", "BM_Ours_EncodeEntrySequence", "BM_Protobuf_EncodeEntrySequence"}};
    for (const auto& pair : kPairs) {
        const auto ours = reporter.m_times.find(pair[1]);
        const auto lib = reporter.m_times.find(pair[2]);
        // A pair is passed over silently when a filter or an error left out either half; the last
        // test keeps the division below valid.
        if (ours == reporter.m_times.end() || lib == reporter.m_times.end() || ours->second <= 0) continue;
        // Above 1 means ours is faster: 100 ns against 150 ns gives 1.50x and meets the goal,
        // against 140 ns gives 1.40x and does not.
        const double fRatio = lib->second / ours->second;
        std::printf("%s: ours %.1f ns, libprotobuf %.1f ns, %.2fx (goal at least 1.5x: %s)\n", pair[0], ours->second, lib->second,
                    fRatio, fRatio >= 1.5 ? "met" : "NOT MET");
    }
    benchmark::Shutdown();
    // A missed goal shows only in the printed line, not in the exit code.
    return 0;
}
