// Decoding a skill table of 10,000 and of 1,000,000 rows: our table codec against libprotobuf's
// generated parser for the same schema, plain and on an arena. Ours is measured twice: a fresh
// table per decode (GetNewConfig, as a first load makes it) and one table parsed again
// (ParseAgain, which keeps its row storage, as the arena keeps its blocks). Prints the timings
// and the ratios (libprotobuf time / our time). Left out: reading the file.
#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ConfigSkills.pb.h"
#include "config/ConfigSkills.h"

namespace {

// A table shaped like the real one: mostly small numbers, a few short texts, one to three
// cast-point effects, the occasional negative value.
std::vector<uint8_t> MakeSkillFile(int nRows) {
    {
        Config::ConfigSkills t;
        t.Data().Reserve(static_cast<size_t>(nRows));
        for (int i = 0; i < nRows; ++i) {
            Config::ConfigSkillsUnit u;
            const int id = (i % 2 ? 2000000 : 1000000) + i * 100 + 1;
            u.Id = id;
            u.Optype = i % 5;
            u.Joysticktype = i % 8;
            u.JoystickPathType = i % 3;
            if (i % 4 == 0) u.JoystickPathBone = "dummy_head_0";
            u.JoystickPathSpeed = 1000 + i % 7;
            u.JoystickMapBlock = i % 3;
            u.Range = 500 + i % 400;
            u.Size = 100 + i % 200;
            u.Angle = i % 360;
            u.LockRot = i % 2;
            u.CameraShake = i % 3 == 0 ? 10000001 + i % 5 : i % 10;
            u.CameraShakeEnd = i % 4;
            u.CameraShakeDamage = i % 6;
            u.MorvaneAnim = i % 2 ? "Attack0" + std::to_string(i % 4) : "";
            u.DriverAnim = "Skill0" + std::to_string(i % 3);
            for (int k = 0; k <= i % 3; ++k) u.FxCp.push_back(30000 + (i + k) % 500);
            u.FxTrack = i % 2 ? 30010 : 0;
            u.FxFinish = 30009;
            u.FxDamage = 30008;
            u.SoundCp = 1001 + i % 20;
            u.SoundFinish = 1003;
            u.SoundDamage = 1002;
            u.ActionDamage = i % 3;
            u.ActionDamageParam1 = i % 7 == 0 ? -300 : 300;
            u.ActionDamageParam2 = 50;
            if (i % 10 == 0) u.Skin = "skin_" + std::to_string(i);
            u.SkillValue = i * 3;
            u.SkillvalueType = i % 4;
            t.Data().Set(id, std::move(u));
        }
        return t.ToBytes();
    }
}

const std::vector<uint8_t>& SkillFile(int nRows) {
    static std::map<int, std::vector<uint8_t>> s_files;
    auto it = s_files.find(nRows);
    if (it == s_files.end()) it = s_files.emplace(nRows, MakeSkillFile(nRows)).first;
    return it->second;
}

void BM_OurDecoder(benchmark::State& state) {
    const int nRows = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& bytes = SkillFile(nRows);
    for (auto _ : state) {
        auto pTable = Config::ConfigSkills::GetNewConfig(bytes);
        if (!pTable || pTable->Count() != nRows) state.SkipWithError("our decoder failed");
        benchmark::DoNotOptimize(pTable);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_OurDecoderReused(benchmark::State& state) {
    const int nRows = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& bytes = SkillFile(nRows);
    Config::ConfigSkills table;
    for (auto _ : state) {
        if (!table.ParseAgain(bytes) || table.Count() != nRows) state.SkipWithError("our decoder failed");
        benchmark::DoNotOptimize(table);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_Libprotobuf(benchmark::State& state) {
    const int nRows = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& bytes = SkillFile(nRows);
    for (auto _ : state) {
        MorvaneBench::ConfigSkills table;
        if (!table.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) || table.data_size() != nRows)
            state.SkipWithError("libprotobuf failed");
        benchmark::DoNotOptimize(table);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// libprotobuf's fastest use: the table and its rows on an arena, freed at once.
void BM_LibprotobufArena(benchmark::State& state) {
    const int nRows = static_cast<int>(state.range(0));
    const std::vector<uint8_t>& bytes = SkillFile(nRows);
    for (auto _ : state) {
        google::protobuf::Arena arena;
        auto* pTable = google::protobuf::Arena::CreateMessage<MorvaneBench::ConfigSkills>(&arena);
        if (!pTable->ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) || pTable->data_size() != nRows)
            state.SkipWithError("libprotobuf failed");
        benchmark::DoNotOptimize(pTable);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// Alternated per size, so that the four share the machine's state of the moment.
void RegisterAll() {
    for (const int nRows : {10000, 1000000}) {
        const int nIterations = nRows > 100000 ? 5 : 0;  // 0: Google Benchmark's own choice
        for (auto [szName, fn] : {std::pair{"BM_OurDecoder", &BM_OurDecoder}, std::pair{"BM_OurDecoderReused", &BM_OurDecoderReused},
                                  std::pair{"BM_Libprotobuf", &BM_Libprotobuf}, std::pair{"BM_LibprotobufArena", &BM_LibprotobufArena}}) {
            auto* b = benchmark::RegisterBenchmark(szName, fn)->Arg(nRows)->Unit(benchmark::kMillisecond);
            if (nIterations > 0) b->Iterations(nIterations);
        }
    }
}

// The console output, plus the times kept for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the mean stands for the benchmark; without, its one run does.
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool bMean = r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean";
            if (bMean || (r.run_type == Run::RT_Iteration && !m_means.count(r.run_name.function_name + "/" + r.run_name.args)))
                m_times[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
            if (bMean) m_means.insert(r.run_name.function_name + "/" + r.run_name.args);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_times;  // milliseconds, by benchmark
    std::set<std::string> m_means;
};

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto Time = [&](const char* szName, int nRows) {
        const auto it = reporter.m_times.find(std::string(szName) + "/" + std::to_string(nRows));
        return it == reporter.m_times.end() ? 0.0 : it->second;
    };
    for (const auto& [nRows, fGoal] : {std::pair{10000, 2.0}, std::pair{1000000, 1.5}}) {
        const double fArena = Time("BM_LibprotobufArena", nRows);
        const double fLib = Time("BM_Libprotobuf", nRows);
        for (const char* szOurs : {"BM_OurDecoder", "BM_OurDecoderReused"}) {
            const double fOurs = Time(szOurs, nRows);
            if (fOurs <= 0 || fArena <= 0) continue;
            std::printf("%d-row ConfigSkills (%zu bytes): %s %.3f ms; libprotobuf %.3f ms (%.2fx), on an arena %.3f ms (%.2fx, goal %.1fx: %s)\n",
                        nRows, SkillFile(nRows).size(), szOurs + 3, fOurs, fLib, fLib / fOurs, fArena, fArena / fOurs, fGoal,
                        fArena / fOurs >= fGoal ? "met" : "NOT MET");
        }
    }
    benchmark::Shutdown();
    return 0;
}
