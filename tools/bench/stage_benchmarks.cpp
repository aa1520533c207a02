// The stages of a conversion on their own, on a generated module in a fresh
// folder under the current directory: the pattern unpacking (with its
// pattern-channel files), the stream building, the track encoding of one
// channel in memory and the song file assembly; and, with the companion
// programs, the song's SMPS2ASM text. The argument of each is the module's
// pattern count (256 rows, 32 channels).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/temp_names.h"
#include "bench_support.h"
#include "large_module.h"
#include "run/run_converter.h"
#include "setup/channel_roles.h"
#include "setup/sound_maps.h"
#include "setup/voices.h"
#include "songfile/song_file_writer.h"
#include "stage/run.h"
#include "tracks/track_converter.h"
#include "tracks/track_encoder.h"
#include "tracks/track_plan.h"
#include "xm/channel_streams.h"
#include "xm/pattern_unpacker.h"
#include "xm/xm_header.h"

#ifdef SMPSFORGE_BENCH_ASM
#include "asm/song_text.h"
#endif

namespace smpsforge::bench {
namespace {

namespace fs = std::filesystem;

// A fresh folder holding the module and the voice library, the current
// directory for its lifetime; removed with all it holds at the end.
class ModuleFolder {
public:
    explicit ModuleFolder(int patterns) : home_(fs::current_path()) {
        std::string pattern = (home_ / "stage.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        writeFile(folder_ / moduleFileName, largeModule(ModuleSize{patterns, 256, 32}));
        writeFile(folder_ / voiceLibraryFileName, voiceLibrary());
        fs::current_path(folder_);
    }
    ~ModuleFolder() {
        fs::current_path(home_);
        fs::remove_all(folder_);
    }
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;

private:
    fs::path home_;
    fs::path folder_;
};

// A conversion run stage by stage, answered from the module's answers.
class StageRun {
public:
    StageRun() { console_.give(conversionAnswers()); }
    ~StageRun() { run.files.removeAll(); }

    void openAndUnpack() {
        openInput(run);
        readXmHeader(run);
        unpackPatterns(run, kept);
    }
    void throughStreams() {
        openAndUnpack();
        buildChannelStreams(run, kept);
    }
    void throughTracks() {
        throughStreams();
        assignChannelRoles(run);
        chooseVoices(run);
        buildSoundMaps(run);
        convertTracks(run);
    }
    // Answers for a stage run again; those left over are dropped.
    void answerAgain(const std::vector<std::string>& answers) {
        console_.discardAnswers();
        console_.give(answers);
    }

private:
    AnsweringConsole console_;
    Dialogue dialogue_{console_};

public:
    Run run{dialogue_};
    KeptPatternCells kept;
};

double songCells(const ConversionState& state) {
    return static_cast<double>(state.songRows) * state.channelCount;
}

void BM_UnpackPatterns(benchmark::State& bench) {
    const ModuleFolder folder(static_cast<int>(bench.range(0)));
    double cells = 0;
    for (auto _ : bench) {
        StageRun stages;
        stages.openAndUnpack();
        bench.PauseTiming();
        cells += static_cast<double>(bench.range(0)) * 256 * stages.run.state.channelCount;
        stages.run.files.removeAll();
        bench.ResumeTiming();
    }
    bench.counters["cells"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
}

// Every pattern-channel file read back: the stage frees the cells it kept
// in memory at its end, so every run after the first reads them all.
void BM_BuildChannelStreams(benchmark::State& bench) {
    const ModuleFolder folder(static_cast<int>(bench.range(0)));
    StageRun stages;
    stages.openAndUnpack();
    stages.kept.release();
    for (auto _ : bench) {
        stages.answerAgain({"Y"});
        buildChannelStreams(stages.run, stages.kept);
    }
    bench.counters["cells"] =
        benchmark::Counter(songCells(stages.run.state) * static_cast<double>(bench.iterations()),
                           benchmark::Counter::kIsRate);
}

// Body and intro of FM 1 from its stream, in memory.
void BM_EncodeChannelTrack(benchmark::State& bench) {
    const ModuleFolder folder(static_cast<int>(bench.range(0)));
    StageRun stages;
    stages.throughTracks();
    const ConversionState& state = stages.run.state;
    const ChannelRows rows(stages.run.files.read(channelStreamFileName(role_channel::firstFm)),
                           state.songRows);
    const SongTiming timing = SongTiming::of(state);
    TrackEncoder encoder(state);
    for (auto _ : bench) {
        const BodyPlan body = planBody(rows, timing);
        benchmark::DoNotOptimize(encodeTrack(body.steps, ChannelRole::fm, encoder));
        const TrackPlan intro = planIntro(rows, timing, body, ChannelRole::fm);
        benchmark::DoNotOptimize(encodeTrack(intro, ChannelRole::fm, encoder));
    }
    bench.counters["rows"] = benchmark::Counter(
        static_cast<double>(state.songRows) * static_cast<double>(bench.iterations()),
        benchmark::Counter::kIsRate);
}

// The volume and transposition answers of the song file stage: from the
// first FM volume up to the Enter of the exit routine.
std::vector<std::string> songFileAnswers() {
    const ConversionSetup setup = conversionSetup();
    const std::vector<std::string> all = answerLines(setup);
    const auto at = [&](Asked question) {
        return all.begin() + static_cast<std::ptrdiff_t>(answerPosition(setup, question));
    };
    return std::vector<std::string>(at(Asked::fmVolume), at(Asked::keyWait));
}

void BM_AssembleSongFile(benchmark::State& bench) {
    const ModuleFolder folder(static_cast<int>(bench.range(0)));
    StageRun stages;
    stages.throughTracks();
    const std::vector<std::string> answers = songFileAnswers();
    for (auto _ : bench) {
        stages.answerAgain(answers);
        writeSongFile(stages.run);
    }
}

#ifdef SMPSFORGE_BENCH_ASM
// The song of the module as SMPS2ASM text, from its bytes in memory. At 256
// patterns the song is 21 KB, three times the largest song of the corpus.
void BM_ExportSongText(benchmark::State& bench) {
    const ModuleFolder folder(static_cast<int>(bench.range(0)));
    StageRun stages;
    stages.throughTracks();
    stages.answerAgain(songFileAnswers());
    writeSongFile(stages.run);
    std::ifstream in(stages.run.state.outputName, std::ios::binary);
    const std::vector<std::uint8_t> song((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    const assembler::TextOptions options{"Large", stages.run.state.outputName, "stage_benchmarks"};
    std::size_t textBytes = 0;
    for (auto _ : bench) {
        const std::string text = assembler::songText(song, options);
        textBytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    bench.counters["song bytes"] = static_cast<double>(song.size());
    bench.counters["text bytes"] = static_cast<double>(textBytes);
}
BENCHMARK(BM_ExportSongText)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_UnpackPatterns)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildChannelStreams)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeChannelTrack)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AssembleSongFile)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace smpsforge::bench

BENCHMARK_MAIN();
