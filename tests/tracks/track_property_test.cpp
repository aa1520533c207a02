// Converts many generated channel streams and plays the track bytes back with
// a reader of its own, checking that every channel stays in time with the
// song and that no byte the sound driver would misread is ever written.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "driver/temp_names.h"
#include "support/scripted_console.h"
#include "support/temp_dir.h"
#include "track_test_support.h"
#include "tracks/track_converter.h"

namespace smpsforge {
namespace {

// One attack of a note, rest or sample, with every row it sounds for
// (holds included) and the offset of its first byte.
struct Sound {
    std::uint8_t value;
    std::int64_t rows;
    std::size_t offset;
};

struct Playing {
    std::vector<Sound> sounds;
    std::int64_t rows = 0;
    std::optional<std::size_t> jumpTarget;
    bool stopped = false;
};

constexpr std::uint8_t restByte = 0x80;

// Plays track bytes the way the sound driver reads them: a length standing
// alone replays the last note, a note standing alone takes the last length,
// E7h and a length continue the sounding note. The state carries over from
// one call to the next, as the driver's does from the intro into the body.
class TrackPlayer {
public:
    Playing play(const Bytes& track, std::size_t from) {
        Playing out;
        bool holding = false;
        std::size_t at = from;
        while (at < track.size()) {
            const std::size_t start = at;
            const std::uint8_t byte = track[at++];
            if (byte < 0x80) {
                checkLength(byte, start);
                if (holding) {
                    out.sounds.back().rows += byte;
                } else {
                    if (note_ == 0) ADD_FAILURE() << "a length with no note before it at " << start;
                    out.sounds.push_back({note_, byte, start});
                }
                holding = false;
                duration_ = byte;
                out.rows += byte;
                continue;
            }
            if (holding) ADD_FAILURE() << "a hold without its length at " << start;
            holding = false;
            if (byte <= 0xDF) {
                note_ = byte;
                if (at < track.size() && track[at] < 0x80) {
                    duration_ = track[at];
                    checkLength(track[at], at);
                    ++at;
                }
                if (duration_ == 0) ADD_FAILURE() << "a note with no length known at " << start;
                out.sounds.push_back({byte, duration_, start});
                out.rows += duration_;
                continue;
            }
            switch (byte) {
                case 0xE0: {
                    const std::uint8_t side = parameter(track, at, start);
                    if (side != 0x80 && side != 0x40 && side != 0xC0) {
                        ADD_FAILURE() << "pan " << int{side} << " at " << start;
                    }
                    break;
                }
                case 0xE7:
                    if (out.sounds.empty() || note_ == restByte) {
                        ADD_FAILURE() << "a hold with no sounding note at " << start;
                    }
                    holding = true;
                    break;
                case 0xEF:
                case 0xF5: parameter(track, at, start); break;
                case 0xF3:
                    if (parameter(track, at, start) != 0xE7)
                        ADD_FAILURE() << "noise mode at " << start;
                    break;
                case 0xF2: out.stopped = true; return out;
                case 0xF6: {
                    const std::uint8_t high = parameter(track, at, start);
                    const std::uint8_t low = parameter(track, at, start);
                    const auto distance =
                        static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | low));
                    out.jumpTarget =
                        static_cast<std::size_t>(static_cast<std::int64_t>(start) + 2 + distance);
                    return out;
                }
                default:
                    ADD_FAILURE() << "a byte the driver does not know: " << int{byte} << " at "
                                  << start;
            }
        }
        if (holding) ADD_FAILURE() << "the track ends in a hold";
        return out;
    }

private:
    static void checkLength(std::uint8_t length, std::size_t at) {
        if (length > 0x55) ADD_FAILURE() << "length byte " << int{length} << " above 55h at " << at;
    }
    static std::uint8_t parameter(const Bytes& track, std::size_t& at, std::size_t start) {
        if (at >= track.size()) {
            ADD_FAILURE() << "a command cut short at " << start;
            return 0;
        }
        return track[at++];
    }

    std::uint8_t note_ = 0;
    std::int64_t duration_ = 0;
};

// Consecutive rests sound as one: a rest of 170 rows and two of 85 are the
// same bytes.
std::vector<Sound> mergedRests(const std::vector<Sound>& sounds) {
    std::vector<Sound> merged;
    for (const Sound& sound : sounds) {
        if (!merged.empty() && sound.value == restByte && merged.back().value == restByte) {
            merged.back().rows += sound.rows;
        } else {
            merged.push_back(sound);
        }
    }
    return merged;
}

std::int64_t rowsBefore(const std::vector<Sound>& sounds, std::size_t offset) {
    std::int64_t rows = 0;
    for (const Sound& sound : sounds) {
        if (sound.offset < offset) rows += sound.rows;
    }
    return rows;
}

::testing::AssertionResult sameSounds(const std::vector<Sound>& actual,
                                      const std::vector<Sound>& expected) {
    const std::vector<Sound> a = mergedRests(actual);
    const std::vector<Sound> e = mergedRests(expected);
    for (std::size_t at = 0; at < a.size() && at < e.size(); ++at) {
        if (a[at].value != e[at].value || a[at].rows != e[at].rows) {
            return ::testing::AssertionFailure()
                   << "sound " << at << " is " << int{a[at].value} << " for " << a[at].rows
                   << " rows, expected " << int{e[at].value} << " for " << e[at].rows;
        }
    }
    if (a.size() != e.size()) {
        return ::testing::AssertionFailure() << a.size() << " sounds, expected " << e.size();
    }
    return ::testing::AssertionSuccess();
}

struct GeneratedSong {
    std::int32_t songRows = 0;
    std::int32_t loopRow = 0;
    bool loops = true;
    std::vector<ChannelRole> roles;
    std::vector<std::vector<Cell>> channels;
};

// What a channel should sound like, straight from the rules of the song:
// every note or key-off lasts until the next one, a DAC note longer than one
// length byte is the note and a rest.
class ExpectedChannel {
public:
    ExpectedChannel(const GeneratedSong& song, std::size_t channel, const ConversionState& state)
        : song_(song), cells_(song.channels[channel]), role_(song.roles[channel]), state_(state) {
        const std::int32_t firstInBody = firstNote(song.loopRow, song.songRows);
        emptyLoop_ = song.loops && firstInBody == song.songRows;
        // A looped part without notes starts at LoopRow.
        bodyFirstNote_ = emptyLoop_ ? song.loopRow : firstInBody;
    }

    std::int32_t bodyFirstNote() const { return bodyFirstNote_; }
    std::int32_t loopedRows() const { return song_.songRows - song_.loopRow; }

    std::size_t loopStartOffset() const {
        std::size_t offset = role_ == ChannelRole::noise ? 2 : 0;
        if (song_.loopRow == 0 && bodyFirstNote_ > 0) offset += 1 + (bodyFirstNote_ + 84) / 85;
        return offset;
    }

    std::vector<Sound> intro() const {
        std::vector<Sound> sounds;
        std::int32_t first = firstNote(0, song_.loopRow);
        if (first == song_.loopRow) first = bodyFirstNote_;
        if (first > 0) add(sounds, restByte, first);
        addNotes(sounds, 0, song_.loopRow, introEnd());
        return sounds;
    }

    // The intro's last event reaches the body's first note. Over a looped
    // part that only rests, the tracker lets a note sound on through the
    // first pass, up to SongRows; not a key-off, and not a drum, whose
    // sample plays out whatever its length.
    std::int64_t introEnd() const {
        if (!emptyLoop_ || role_ == ChannelRole::dac) return bodyFirstNote_;
        for (std::int32_t row = song_.loopRow - 1; row >= 0; --row) {
            const std::uint8_t note = cells_[static_cast<std::size_t>(row)].note;
            if (note != 0) return note == 97 ? bodyFirstNote_ : song_.songRows;
        }
        return bodyFirstNote_;
    }

    std::vector<Sound> body() const {
        std::vector<Sound> sounds;
        if (song_.loopRow == 0 && bodyFirstNote_ > 0) add(sounds, restByte, bodyFirstNote_);
        if (emptyLoop_) {
            if (loopedRows() > 0) add(sounds, restByte, loopedRows());
            return sounds;
        }
        const std::int64_t end = song_.loops
                                     ? std::int64_t{song_.songRows} + bodyFirstNote_ - song_.loopRow
                                     : song_.songRows;
        addNotes(sounds, bodyFirstNote_, song_.songRows, end);
        return sounds;
    }

private:
    std::int32_t firstNote(std::int32_t from, std::int32_t to) const {
        for (std::int32_t row = from; row < to; ++row) {
            if (cells_[static_cast<std::size_t>(row)].note != 0) return row;
        }
        return to;
    }

    std::uint8_t value(const Cell& cell) const {
        if (cell.note == 97) return restByte;
        switch (role_) {
            case ChannelRole::noise: return 0xD1;
            case ChannelRole::dac:
                return state_.dacSampleMap.at(state_.dacLayout == "2" ? cell.note
                                                                      : cell.instrument);
            default: return static_cast<std::uint8_t>(cell.note + 0x80);
        }
    }

    void add(std::vector<Sound>& sounds, std::uint8_t value, std::int64_t rows) const {
        if (role_ == ChannelRole::dac && value != restByte && rows > 85) {
            sounds.push_back({value, 85, 0});
            sounds.push_back({restByte, rows - 85, 0});
        } else {
            sounds.push_back({value, rows, 0});
        }
    }

    void addNotes(std::vector<Sound>& sounds, std::int32_t from, std::int32_t to,
                  std::int64_t end) const {
        for (std::int32_t row = from; row < to; ++row) {
            const Cell& cell = cells_[static_cast<std::size_t>(row)];
            if (cell.note == 0) continue;
            const std::int32_t next = firstNote(row + 1, to);
            add(sounds, value(cell), (next == to ? end : next) - row);
        }
    }

    const GeneratedSong& song_;
    const std::vector<Cell>& cells_;
    ChannelRole role_;
    const ConversionState& state_;
    bool emptyLoop_ = false;
    std::int32_t bodyFirstNote_ = 0;
};

class SongGenerator {
public:
    explicit SongGenerator(unsigned seed) : random_(seed) {}

    GeneratedSong song(bool big, ConversionState& state) {
        GeneratedSong song;
        song.songRows = big ? between(32768, 40000) : between(0, 300);
        song.loopRow = chance(0.3) ? 0 : chance(0.1) ? song.songRows : between(0, song.songRows);
        song.loops = chance(0.7);
        randomMaps(state);
        const int channels = between(1, 5);
        for (int channel = 0; channel < channels; ++channel) {
            const auto role = static_cast<ChannelRole>(between(0, 4));
            song.roles.push_back(role);
            song.channels.push_back(cells(song, role, state.dacLayout, big));
        }
        return song;
    }

private:
    int between(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

    void randomMaps(ConversionState& state) {
        testing::setDefaultMaps(state);
        state.dacLayout = chance(0.5) ? "1" : "2";
        state.dacSampleMap = ByteMap::filled(state.dacLayout == "1" ? 256 : 96, 0x81);
        for (int position = 1; position <= 8; ++position) {
            state.instrumentVoiceMap.set(position, static_cast<std::uint8_t>(between(0, 3)));
            state.psgVoiceMap.set(position, static_cast<std::uint8_t>(between(0, 3)));
            state.hiHatMap.set(position, static_cast<std::uint8_t>(between(1, 2)));
        }
        for (int position = 1; position <= state.dacSampleMap.size(); ++position) {
            state.dacSampleMap.set(position, static_cast<std::uint8_t>(between(0x81, 0xDF)));
        }
    }

    Cell note(ChannelRole role, const std::string& dacLayout) {
        Cell cell;
        cell.note = chance(0.2)
                        ? 97
                        : static_cast<std::uint8_t>(between(1, role == ChannelRole::dac ? 96 : 95));
        const bool needsInstrument = role == ChannelRole::dac && dacLayout == "1";
        if (needsInstrument || chance(0.5))
            cell.instrument = static_cast<std::uint8_t>(between(1, 8));
        if (chance(0.3)) {
            cell.effect = 8;
            cell.parameter = static_cast<std::uint8_t>(between(0, 255));
        }
        cell.volume = static_cast<std::uint8_t>(between(0, 64));
        return cell;
    }

    std::vector<Cell> cells(const GeneratedSong& song, ChannelRole role,
                            const std::string& dacLayout, bool big) {
        const double densities[] = {0, 0.002, 0.02, 0.2, 0.7};
        const double bigDensities[] = {0, 0.0005, 0.001};
        const double density = big ? bigDensities[between(0, 2)] : densities[between(0, 4)];
        std::vector<Cell> cells(static_cast<std::size_t>(song.songRows));
        for (std::int32_t row = 0; row < song.songRows; ++row) {
            Cell& cell = cells[static_cast<std::size_t>(row)];
            if (chance(density)) {
                cell = note(role, dacLayout);
            } else if (chance(density / 2)) {
                cell.instrument = static_cast<std::uint8_t>(between(1, 8));
                if (chance(0.3)) cell.effect = 8;
            }
            // A DAC note of 128 rows is refused: the drums get a note or
            // key-off at least every 127 rows, and at the loop row.
            const bool forced = row % 127 == 0 || row == song.loopRow;
            if (role == ChannelRole::dac && forced && cell.note == 0) cell = note(role, dacLayout);
        }
        return cells;
    }

    std::mt19937 random_;
};

void checkChannel(const GeneratedSong& song, std::size_t index, const ConversionState& state,
                  const Bytes& intro, const Bytes& body) {
    const ChannelRole role = song.roles[index];
    if (role == ChannelRole::unused) {
        EXPECT_TRUE(intro.empty());
        EXPECT_TRUE(body.empty());
        return;
    }
    const ExpectedChannel expected(song, index, state);
    TrackPlayer player;
    if (song.loopRow > 0) {
        const Playing played = player.play(intro, 0);
        EXPECT_FALSE(played.stopped || played.jumpTarget) << "the intro has an end command";
        // Up to the body's first note, or one whole pass later for a note
        // that sounds on over a loop that only rests: in time either way.
        EXPECT_EQ(played.rows, expected.introEnd()) << "rows of the intro";
        EXPECT_TRUE(sameSounds(played.sounds, expected.intro())) << "intro";
    }
    const Playing first = player.play(body, 0);
    EXPECT_TRUE(sameSounds(first.sounds, expected.body())) << "body";
    if (!song.loops || expected.loopedRows() == 0) {
        EXPECT_TRUE(first.stopped) << "the body ends in the stop command";
        const std::int64_t introRows = song.loopRow > 0 ? expected.bodyFirstNote() : 0;
        const std::int64_t wholeSong = song.loops ? song.loopRow : song.songRows;
        EXPECT_EQ(introRows + first.rows, wholeSong) << "rows of the whole track";
        return;
    }
    ASSERT_TRUE(first.jumpTarget) << "the body ends in the loop jump";
    EXPECT_EQ(*first.jumpTarget, expected.loopStartOffset()) << "the jump's target";
    const std::int64_t beforeLoop = rowsBefore(first.sounds, *first.jumpTarget);
    EXPECT_EQ(beforeLoop, song.loopRow == 0 ? expected.bodyFirstNote() : 0)
        << "rows before the loop start";
    EXPECT_EQ(first.rows - beforeLoop, expected.loopedRows()) << "rows of the first pass";
    const Playing second = player.play(body, *first.jumpTarget);
    EXPECT_EQ(second.rows, expected.loopedRows()) << "rows of the second pass";
    EXPECT_EQ(second.jumpTarget, first.jumpTarget);
}

TEST(TrackConversionProperty, EveryTrackStaysInTimeWithTheSong) {
    testing::InTempDir dir;
    constexpr int songs = 400;
    for (int index = 0; index < songs; ++index) {
        const unsigned seed = 7321u + static_cast<unsigned>(index);
        SCOPED_TRACE("song " + std::to_string(index) + ", seed " + std::to_string(seed));
        testing::ScriptedConsole console;
        Dialogue dialogue(console);
        smpsforge::Run run(dialogue);
        SongGenerator generator(seed);
        const GeneratedSong song = generator.song(index % 80 == 0, run.state);
        ConversionState& state = run.state;
        state.songRows = song.songRows;
        state.loopRow = song.loopRow;
        state.songLoops = song.loops;
        state.roleTable = song.roles;
        state.channelCount = static_cast<std::int16_t>(song.roles.size());
        state.outputName = "song.bin";
        for (std::size_t channel = 0; channel < song.channels.size(); ++channel) {
            run.files.write(channelStreamFileName(static_cast<int>(channel) + 1),
                            testing::streamOf(song.channels[channel]));
        }
        convertTracks(run);
        for (std::size_t channel = 0; channel < song.channels.size(); ++channel) {
            SCOPED_TRACE("channel " + std::to_string(channel + 1) + ", role " +
                         std::to_string(static_cast<int>(song.roles[channel])) + ", rows " +
                         std::to_string(song.songRows) + ", loop row " +
                         std::to_string(song.loopRow) +
                         (song.loops ? ", looping" : ", not looping"));
            const int n = static_cast<int>(channel) + 1;
            EXPECT_EQ(run.files.wrote(trackIntroFileName(n)), song.loopRow > 0);
            checkChannel(song, channel, state, run.files.read(trackIntroFileName(n)),
                         run.files.read(trackBodyFileName(n)));
        }
        run.files.removeAll();
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
}  // namespace smpsforge
