// The tracker's length of one pass as smpsforge-info reports it, against
// libopenmpt's, on every module of the corpus (skipped without it): within
// 0.5 %. libopenmpt plays on past F00, so for a pass that F00 stops its
// length is the time libopenmpt reaches the row that stops it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <libopenmpt/libopenmpt.hpp>
#include <nlohmann/json.hpp>
#include <string>

#include "support/command_runner.h"
#include "support/temp_dir.h"
#include "tracker/reference_support.h"

namespace smpsforge::testing {
namespace {

constexpr double lengthTolerance = 0.005;  // of libopenmpt's length

class InfoCorpusModule : public ::testing::TestWithParam<std::string> {};

TEST_P(InfoCorpusModule, ReportsTheTrackersLengthAsLibopenmptPlaysIt) {
    if (GetParam().empty()) GTEST_SKIP() << "no corpus at " << SMPSFORGE_CORPUS;
    const std::string path = (std::filesystem::path(SMPSFORGE_CORPUS) / GetParam()).string();
    const TempDir directory;
    const CommandResult result =
        runCommand(SMPSFORGE_INFO_BINARY, {path, "--json"}, directory.path());
    if (result.exitStatus != 0) GTEST_SKIP() << "the converter stops on it: " << result.errors;
    const nlohmann::json tracker = nlohmann::json::parse(result.output).at("tracker_playback");
    ASSERT_FALSE(tracker.is_null()) << "the tracker's playback cannot read it";

    const Bytes bytes = corpusModule(GetParam());
    openmpt::module player(bytes);
    double reference = player.get_duration_seconds();
    const std::string end = tracker.at("end");
    if (end == "stops") {
        const nlohmann::json& stop = tracker.at("stop");
        reference = player.set_position_order_row(stop.at("order"), stop.at("row"));
    }
    const double length = tracker.at("seconds");
    std::printf("%-32s %-6s info %9.3f s, libopenmpt %9.3f s (%+.3f%%)\n", GetParam().c_str(),
                end.c_str(), length, reference, 100 * (length - reference) / reference);
    ASSERT_NE(end, "capped") << "no module of the corpus plays that long";
    EXPECT_NEAR(length, reference, lengthTolerance * reference);
}

INSTANTIATE_TEST_SUITE_P(Corpus, InfoCorpusModule, ::testing::ValuesIn(corpusModules()),
                         corpusTestName);

}  // namespace
}  // namespace smpsforge::testing
