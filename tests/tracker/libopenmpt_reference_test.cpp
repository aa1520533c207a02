// The tracker's playback against libopenmpt, the reference player: the rows
// in played order, the time each one starts, and the length of one pass,
// on the fixtures and on every module of the corpus.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/failure.h"
#include "support/xm_writer.h"
#include "tracker/reference_support.h"
#include "tracker/tracker_fixtures.h"
#include "tracker/tracker_playback.h"

namespace smpsforge::testing {
namespace {

using tracker::TrackerModule;
using tracker::TrackerPlayback;

constexpr std::int32_t sampleRate = referenceSampleRate;
constexpr std::size_t chunk = 64;  // samples rendered at a time
constexpr double slackSeconds = 0.001;
constexpr double lengthTolerance = 0.005;  // of libopenmpt's length
// No module of the corpus plays for longer; a bound on the rendering.
constexpr std::int64_t longestRendering = std::int64_t{sampleRate} * 60 * 60;

// A row as played: by libopenmpt, the first sample of the chunk after which
// it showed (a row starting inside a chunk shows after it, so it starts in
// [sample, sample + 64)); by the model, the sample it starts at.
struct RowStart {
    int order = 0;
    int row = 0;
    double sample = 0;
};

struct Reference {
    std::vector<RowStart> rows;
    double duration = 0;
};

Reference libopenmptPlayback(const Bytes& bytes) {
    openmpt::module player(bytes);
    Reference reference;
    reference.duration = player.get_duration_seconds();
    std::vector<float> buffer(chunk);
    std::int64_t rendered = 0;
    while (rendered < longestRendering) {
        const std::size_t got = player.read(sampleRate, chunk, buffer.data());
        if (got == 0) break;
        const int order = player.get_current_order();
        const int row = player.get_current_row();
        if (reference.rows.empty() || reference.rows.back().order != order ||
            reference.rows.back().row != row) {
            reference.rows.push_back({order, row, static_cast<double>(rendered)});
        }
        rendered += static_cast<std::int64_t>(got);
    }
    return reference;
}

// Over a few minutes libopenmpt's whole samples a tick drift from the
// tracker's time by up to a few hundred milliseconds, so each row is
// compared where libopenmpt's samples put it; the drift is reported beside.
struct ModelRows {
    std::vector<RowStart> rows;
    double end = 0;  // the sample the pass ends at
};

// The model's rows, a row played again at once (a pattern loop of one row,
// a delayed row) taken as one, as libopenmpt's position shows them.
ModelRows modelRows(const TrackerModule& module, const TrackerPlayback& playback,
                    bool inLibopenmptSamples) {
    ModelRows model;
    double sample = 0;
    for (const tracker::PlayedRow& row : playback.rows) {
        if (model.rows.empty() || model.rows.back().order != row.order ||
            model.rows.back().row != row.row) {
            model.rows.push_back(
                {row.order, row.row, inLibopenmptSamples ? sample : row.time * sampleRate});
        }
        sample += libopenmptTickSamples(module, row) * row.ticks();
    }
    model.end = inLibopenmptSamples ? sample : playback.length * sampleRate;
    return model;
}

// How far a start lies outside the chunk libopenmpt showed it after, in
// seconds.
double outsideChunk(double sample, double chunkStart) {
    const double early = chunkStart - sample;
    const double late = sample - (chunkStart + chunk - 1);
    return std::max({early, late, 0.0}) / sampleRate;
}

struct Comparison {
    std::size_t rows = 0;
    std::size_t sameRows = 0;  // how many of them libopenmpt played in the same order
    double worstOutsideChunk = 0;
    double worstDrift = 0;  // the tracker's exact time against libopenmpt's
    double length = 0;
    double referenceLength = 0;
    bool stopsWhereLibopenmptPlaysOn = false;
    double stopOutsideChunk = 0;  // for such a pass: its end against the row libopenmpt plays on
};

Comparison compared(const Bytes& bytes) {
    const ModuleInMemory memory(bytes);
    const TrackerModule module = tracker::readTrackerModule(memory);
    const TrackerPlayback playback = tracker::playModule(module);
    const Reference reference = libopenmptPlayback(bytes);
    const ModelRows quantisedModel = modelRows(module, playback, true);
    const std::vector<RowStart>& quantised = quantisedModel.rows;
    const std::vector<RowStart> exact = modelRows(module, playback, false).rows;

    Comparison comparison;
    comparison.rows = quantised.size();
    comparison.length = playback.length;
    comparison.referenceLength = reference.duration;
    const std::size_t common = std::min(quantised.size(), reference.rows.size());
    while (comparison.sameRows < common &&
           quantised[comparison.sameRows].order == reference.rows[comparison.sameRows].order &&
           quantised[comparison.sameRows].row == reference.rows[comparison.sameRows].row) {
        const std::size_t index = comparison.sameRows++;
        comparison.worstOutsideChunk =
            std::max(comparison.worstOutsideChunk,
                     outsideChunk(quantised[index].sample, reference.rows[index].sample));
        comparison.worstDrift =
            std::max(comparison.worstDrift,
                     std::abs(exact[index].sample - reference.rows[index].sample) / sampleRate);
    }
    // F00 stops the tracker; libopenmpt plays on. Its length then is the
    // time it reached the row that stops ours.
    if (playback.end == tracker::PassEnd::stops && reference.rows.size() > quantised.size()) {
        comparison.stopsWhereLibopenmptPlaysOn = true;
        const double stopRow = reference.rows[quantised.size()].sample;
        comparison.referenceLength = stopRow / sampleRate;
        comparison.stopOutsideChunk = outsideChunk(quantisedModel.end, stopRow);
    }
    return comparison;
}

void expectAgreement(const Comparison& comparison) {
    EXPECT_EQ(comparison.sameRows, comparison.rows);
    EXPECT_LE(comparison.worstOutsideChunk, slackSeconds);
    if (comparison.stopsWhereLibopenmptPlaysOn) {
        EXPECT_LE(comparison.stopOutsideChunk, slackSeconds);
    } else {
        EXPECT_NEAR(comparison.length, comparison.referenceLength,
                    lengthTolerance * comparison.referenceLength);
    }
}

void report(const std::string& name, const Comparison& comparison) {
    std::printf(
        "%-32s rows %5zu  length %8.3f s, libopenmpt %8.3f s (%+.3f%%)%s  "
        "worst row outside its chunk %.2f ms, drift from whole samples %.1f ms\n",
        name.c_str(), comparison.rows, comparison.length, comparison.referenceLength,
        100 * (comparison.length - comparison.referenceLength) / comparison.referenceLength,
        comparison.stopsWhereLibopenmptPlaysOn ? " (F00: libopenmpt plays on)" : "",
        1000 * comparison.worstOutsideChunk, 1000 * comparison.worstDrift);
}

TEST(LibopenmptReference, EveryFixturePlaysItsRowsAtLibopenmptsTimes) {
    for (const TrackerFixture& fixture : trackerFixtures()) {
        SCOPED_TRACE(fixture.name);
        const Comparison comparison = compared(fixture.module.bytes());
        report(fixture.name.substr(0, 32), comparison);
        expectAgreement(comparison);
        EXPECT_EQ(comparison.stopsWhereLibopenmptPlaysOn, fixture.libopenmptPlaysOn);
    }
}

class CorpusModule : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusModule, PlaysItsRowsAtLibopenmptsTimes) {
    if (GetParam().empty()) GTEST_SKIP() << "no corpus at " << SMPSFORGE_CORPUS;
    const Bytes bytes = corpusModule(GetParam());
    try {
        openmpt::module probe(bytes);
    } catch (const openmpt::exception& refused) {
        // libopenmpt refuses it (a song length past the orders the header
        // holds): there is nothing to compare with; the model refuses it too.
        EXPECT_THROW((void)tracker::readTrackerModule(ModuleInMemory(bytes)), Failure);
        GTEST_SKIP() << "libopenmpt refuses it: " << refused.what();
    }
    const Comparison comparison = compared(bytes);
    report(GetParam(), comparison);
    expectAgreement(comparison);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusModule, ::testing::ValuesIn(corpusModules()),
                         corpusTestName);

}  // namespace
}  // namespace smpsforge::testing
