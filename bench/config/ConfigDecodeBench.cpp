// Decoding a 10,000-row skill table: our table codec against libprotobuf's generated parser
// for the same schema. Prints both timings and the ratio (libprotobuf time / our time).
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
const std::vector<uint8_t>& SkillFile() {
    static const std::vector<uint8_t> bytes = [] {
        Config::ConfigSkills t;
        t.Data().Reserve(10000);
        for (int i = 0; i < 10000; ++i) {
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
    }();
    return bytes;
}

void BM_OurDecoder(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = SkillFile();
    for (auto _ : state) {
        auto pTable = Config::ConfigSkills::GetNewConfig(bytes);
        if (!pTable || pTable->Count() != 10000) state.SkipWithError("our decoder failed");
        benchmark::DoNotOptimize(pTable);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_OurDecoder)->Unit(benchmark::kMillisecond);

void BM_Libprotobuf(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = SkillFile();
    for (auto _ : state) {
        MorvaneBench::ConfigSkills table;
        if (!table.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) || table.data_size() != 10000)
            state.SkipWithError("libprotobuf failed");
        benchmark::DoNotOptimize(table);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Libprotobuf)->Unit(benchmark::kMillisecond);

// libprotobuf's fastest use: the table and its rows on an arena, freed at once.
void BM_LibprotobufArena(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = SkillFile();
    for (auto _ : state) {
        google::protobuf::Arena arena;
        auto* pTable = google::protobuf::Arena::CreateMessage<MorvaneBench::ConfigSkills>(&arena);
        if (!pTable->ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) || pTable->data_size() != 10000)
            state.SkipWithError("libprotobuf failed");
        benchmark::DoNotOptimize(pTable);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LibprotobufArena)->Unit(benchmark::kMillisecond);

// The console output, plus the times kept for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the mean stands for the benchmark; without, its one run does.
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool bMean = r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean";
            if (bMean || (r.run_type == Run::RT_Iteration && !m_means.count(r.run_name.function_name)))
                m_times[r.run_name.function_name] = r.GetAdjustedRealTime();
            if (bMean) m_means.insert(r.run_name.function_name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_times;  // milliseconds, by benchmark
    std::set<std::string> m_means;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.m_times.find("BM_OurDecoder");
    const auto lib = reporter.m_times.find("BM_Libprotobuf");
    const auto arena = reporter.m_times.find("BM_LibprotobufArena");
    if (ours != reporter.m_times.end() && lib != reporter.m_times.end() && ours->second > 0) {
        std::printf("10,000-row ConfigSkills (%zu bytes): ours %.3f ms, libprotobuf %.3f ms, ratio %.2fx (goal 1.5x: %s)\n",
                    SkillFile().size(), ours->second, lib->second, lib->second / ours->second,
                    lib->second / ours->second >= 1.5 ? "met" : "NOT MET");
    }
    if (ours != reporter.m_times.end() && arena != reporter.m_times.end() && ours->second > 0) {
        std::printf("10,000-row ConfigSkills: ours %.3f ms, libprotobuf on an arena %.3f ms, ratio %.2fx (goal 2x: %s)\n", ours->second,
                    arena->second, arena->second / ours->second, arena->second / ours->second >= 2.0 ? "met" : "NOT MET");
    }
    benchmark::Shutdown();
    return 0;
}
