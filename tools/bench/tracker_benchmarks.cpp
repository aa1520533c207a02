// The tracker's playback on its own, on a generated module held in memory:
// reading it (header, patterns, instruments) and playing one pass. The first
// argument is the module's pattern count (256 rows, 32 channels), the second
// how many channels are kept whole (the others only steer the song): 10, as
// many as a song of the Sonic 1 driver has, or all 32.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "large_module.h"
#include "tracker/tracker_playback.h"

namespace smpsforge::bench {
namespace {

tracker::ReadOptions keeping(int channels) {
    tracker::ReadOptions options;
    options.keptChannels.resize(static_cast<std::size_t>(channels));
    std::iota(options.keptChannels.begin(), options.keptChannels.end(), 1);
    return options;
}

void BM_ReadTrackerModule(benchmark::State& bench) {
    const Bytes bytes = largeModule(ModuleSize{static_cast<int>(bench.range(0)), 256, 32});
    const ModuleInMemory module(bytes);
    const tracker::ReadOptions options = keeping(static_cast<int>(bench.range(1)));
    for (auto _ : bench) benchmark::DoNotOptimize(tracker::readTrackerModule(module, options));
    bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                            static_cast<std::int64_t>(bytes.size()));
}

void BM_PlayTrackerModule(benchmark::State& bench) {
    const Bytes bytes = largeModule(ModuleSize{static_cast<int>(bench.range(0)), 256, 32});
    const tracker::TrackerModule module = tracker::readTrackerModule(
        ModuleInMemory(bytes), keeping(static_cast<int>(bench.range(1))));
    double ticks = 0;
    for (auto _ : bench) {
        const tracker::TrackerPlayback playback = tracker::playModule(module);
        ticks = playback.ticks;
        benchmark::DoNotOptimize(playback.length);
    }
    bench.counters["ticks"] = ticks;
    bench.counters["channel_ticks_per_s"] = benchmark::Counter(
        ticks * static_cast<double>(bench.range(1)), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_ReadTrackerModule)
    ->Args({64, 10})
    ->Args({256, 10})
    ->Args({256, 32})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayTrackerModule)
    ->Args({64, 10})
    ->Args({256, 10})
    ->Args({256, 32})
    ->Unit(benchmark::kMillisecond);

}  // namespace smpsforge::bench

BENCHMARK_MAIN();
