/*
 * Real XM modules from a corpus directory are run through the input stages, and the resulting
 * state and temporary files are checked. A tab-separated manifest supplies the expected facts for
 * each listed module, and a small table names the modules that must stop early. The first test
 * walks the directory, compares the kind of stop, and looks at rows, streams and manifest facts
 * once a run has completed. The second pins exact values for four unusual modules. Both skip when
 * the directory is absent, and the relative file names they check depend on the temporary
 * directory entered before each run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/xm_writer.h"
#include "xm/xm_stage_harness.h"

namespace smpsforge::testing {
namespace {

namespace fs = std::filesystem;

const fs::path corpus = SMPSFORGE_CORPUS;

// What MANIFEST.tsv tells of a module.
struct ManifestEntry {
    int channels = 0;
    int patterns = 0;
    int songLength = 0;
    int restart = 0;
    std::vector<int> rowCounts;  // of the pattern headers, sorted
    int patternBreaks = 0;       // cells with effect D
};

// An empty field between separators is kept, but one after the last separator is lost: "a\t\tb"
// gives three parts, "a\t" gives one. Empty text gives no parts.
std::vector<std::string> splitOn(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

// "12x2,32x25": two patterns of 12 rows, 25 of 32.
std::vector<int> expandRowCounts(const std::string& text) {
    std::vector<int> rows;
    for (const std::string& group : splitOn(text, ',')) {
        const std::size_t x = group.find('x');
        rows.insert(rows.end(), std::stoul(group.substr(x + 1)), std::stoi(group.substr(0, x)));
    }
    // Sorting drops the pattern numbers, so this list can be compared with the played rows only
    // after those are sorted too: "32x2,12x1" becomes 12, 32, 32.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Columns are found by the names in the first line, so their order in the file is free. If the
// manifest cannot be opened, the map is empty and the modules run without facts to compare.
std::map<std::string, ManifestEntry> readManifest() {
    std::ifstream in(corpus / "MANIFEST.tsv");
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> columns = splitOn(line, '\t');
    const auto column = [&](const std::string& name) {
        return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) -
                                        columns.begin());
    };
    std::map<std::string, ManifestEntry> entries;
    while (std::getline(in, line)) {
        const std::vector<std::string> fields = splitOn(line, '\t');
        // A short or long row is dropped before its fields are indexed. As splitOn() loses a
        // trailing empty field, a row whose last column is empty is dropped too.
        if (fields.size() != columns.size()) continue;
        ManifestEntry entry;
        entry.channels = std::stoi(fields[column("channels")]);
        entry.patterns = std::stoi(fields[column("patterns")]);
        entry.songLength = std::stoi(fields[column("song_length")]);
        entry.restart = std::stoi(fields[column("restart")]);
        entry.rowCounts = expandRowCounts(fields[column("row_counts")]);
        entry.patternBreaks = std::stoi(fields[column("fx_D")]);
        entries[fields[column("file")]] = entry;
    }
    return entries;
}

std::vector<fs::path> corpusModules() {
    std::vector<fs::path> modules;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".xm" || extension == ".oxm")) {
            modules.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting keeps the order of runs and failure
    // messages stable.
    std::sort(modules.begin(), modules.end());
    return modules;
}

// The modules that stop, and why. dontyou.xm is a format version 1.02
// module: its instrument headers come before the patterns, so the first
// "pattern header" read is an instrument header whose row count field holds
// 3820h, above the 256 rows a pattern can have. load_xm_orders_mismatch.xm
// announces 210 orders in a header with room for 2.
const std::map<std::string, StageStop> expectedStops = {
    {"dontyou.xm", StageStop::failed(5, 7646)},
    {"load_xm_orders_mismatch.xm", StageStop::failed(5, 0)},
};

// Holds for a completed throughStreams() that was given the answer Y, since the screen text
// includes that answer. A failed ASSERT here leaves this function but not the calling test.
void expectCompletedStagesAgree(XmStages& stages) {
    const ConversionState& state = stages.state();
    EXPECT_EQ(stages.console().screen(), "Do you want this song to loop (Y/N)? Y\n");
    EXPECT_EQ(state.inputFile, nullptr);
    for (const std::int16_t rows : state.patternRows) {
        EXPECT_GE(rows, 0);
        EXPECT_LE(rows, 256);
    }
    EXPECT_GE(state.loopRow, 0);
    // The loop row may equal the row count, one past the last row.
    EXPECT_LE(state.loopRow, state.songRows);
    for (int channel = 1; channel <= state.channelCount; ++channel) {
        const std::string stream = "C" + std::to_string(channel) + ".tmp";
        ASSERT_TRUE(fs::exists(stream)) << stream;
        // A channel stream takes 5 bytes for each row of the song, so 16 rows make 80 bytes.
        EXPECT_EQ(fs::file_size(stream), 5u * static_cast<std::uintmax_t>(state.songRows))
            << stream;
    }
    // One file for each pattern and channel, plus one stream for each channel: 3 patterns and 4
    // channels give 12 + 4 = 16.
    EXPECT_EQ(stages.run().files.names().size(),
              static_cast<std::size_t>((state.patternCount + 1) * state.channelCount));
}

// The rows each pattern plays are its header's row count, shortened by a
// break: without breaks the two agree, and with them no pattern plays more.
void expectManifestFacts(const ConversionState& state, const ManifestEntry& entry) {
    EXPECT_EQ(state.channelCount, entry.channels);
    EXPECT_EQ(state.patternCount, entry.patterns);
    EXPECT_EQ(state.songLength, entry.songLength);
    EXPECT_EQ(state.restartPosition, entry.restart);
    std::vector<int> played(state.patternRows.begin(), state.patternRows.end());
    std::sort(played.begin(), played.end());
    ASSERT_EQ(played.size(), entry.rowCounts.size());
    if (entry.patternBreaks == 0) {
        EXPECT_EQ(played, entry.rowCounts);
    } else {
        // Comparing sorted lists is enough: if no pattern plays more than its header says, the
        // same holds at each sorted position. Headers 32 and 64 with the second cut to 10 rows
        // give 10, 32 against 32, 64.
        for (std::size_t i = 0; i < played.size(); ++i) EXPECT_LE(played[i], entry.rowCounts[i]);
    }
}

TEST(XmCorpus, EveryModuleGoesThroughTheInputStagesOrStopsWithItsReason) {
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    const std::map<std::string, ManifestEntry> manifest = readManifest();
    for (const fs::path& module : corpusModules()) {
        const std::string name = module.filename().string();
        SCOPED_TRACE(name);
        // Declared before the stages, so it is destroyed after them.
        InTempDir dir;
        XmStages stages(module.string(), {"Y"});
        const StageStop stop = stages.throughStreams();

        const auto odd = expectedStops.find(name);
        const auto facts = manifest.find(name);
        // The table of expected stops goes before the manifest, so a module in both may stop. One
        // in neither may stop in any way, and is checked further only if it completes.
        if (odd != expectedStops.end()) {
            EXPECT_EQ(stop, odd->second);
        } else if (facts != manifest.end()) {
            ASSERT_EQ(stop, StageStop::completed());
        }
        if (stop.kind == StageStop::Kind::completed) {
            expectCompletedStagesAgree(stages);
            if (facts != manifest.end()) expectManifestFacts(stages.state(), facts->second);
        }
    }
}

TEST(XmCorpus, TheOddModulesAreReadAsTheirFieldsSay) {
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    {
        SCOPED_TRACE("pathead.xm: a 272-byte pattern header");
        InTempDir dir;
        XmStages stages((corpus / "pathead.xm").string());
        ASSERT_EQ(stages.throughStreams(), StageStop::completed());
        EXPECT_EQ(stages.state().patternRows, std::vector<std::int16_t>{16});
        EXPECT_EQ(stages.state().songRows, 16);
        // Sixteen rows of 5 bytes.
        EXPECT_EQ(fs::file_size("P0C1.tmp"), 80u);
    }
    {
        SCOPED_TRACE("among_the_stars.xm: header size 69");
        InTempDir dir;
        XmStages stages((corpus / "among_the_stars.xm").string());
        ASSERT_EQ(stages.throughStreams(), StageStop::completed());
        EXPECT_EQ(stages.state().channelCount, 12);
        EXPECT_EQ(stages.state().songLength, 47);
        // The header has room for 69 - 20 = 49 orders, but the table holds only the 47 that the
        // song length announces.
        EXPECT_EQ(stages.state().orderTable.size(), 47u);
    }
    {
        SCOPED_TRACE("load_xm_orders_mismatch.xm: 210 orders announced, 2 stored");
        InTempDir dir;
        XmStages stages((corpus / "load_xm_orders_mismatch.xm").string());
        EXPECT_EQ(stages.throughStreams(), StageStop::failed(5, 0));
        EXPECT_TRUE(stages.run().files.names().empty());
    }
    {
        SCOPED_TRACE("dontyou.xm: format version 1.02");
        InTempDir dir;
        XmStages stages((corpus / "dontyou.xm").string());
        EXPECT_EQ(stages.throughStreams(), StageStop::failed(5, 7646));
        // The header was already taken when the stop came, so its fields are in the state although
        // no file was made.
        EXPECT_EQ(stages.state().channelCount, 8);
        EXPECT_EQ(stages.state().songLength, 32);
        EXPECT_TRUE(stages.run().files.names().empty());
    }
}

}  // namespace
}  // namespace smpsforge::testing
