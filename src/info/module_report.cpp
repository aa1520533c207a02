#include "info/module_report.h"

#include <algorithm>
#include <array>

#include "console/answers.h"
#include "core/byte_reader.h"
#include "core/failure.h"
#include "core/locations.h"
#include "core/temp_names.h"
#include "info/answers_console.h"
#include "info/song_rows.h"
#include "info/stops.h"
#include "info/suggestion.h"
#include "run/run_converter.h"
#include "tracks/channel_rows.h"
#include "tracks/track_bytes.h"
#include "tracks/track_encoder.h"
#include "tracks/track_plan.h"
#include "xm/channel_streams.h"
#include "xm/pattern_header.h"
#include "xm/xm_format.h"

namespace smpsforge::info {
namespace {

std::string textField(const ByteReader& bytes, std::size_t offset, std::size_t length) {
    std::string text;
    for (const std::uint8_t byte : bytes.bytesAt(offset, length)) {
        if (byte == 0) break;
        text.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::uint16_t headerBodyWord(const ByteReader& bytes, std::size_t field) {
    return static_cast<std::uint16_t>(bytes.le16At(xm::described::headerBody + field));
}

void readHeaderFacts(ModuleReport& report, const ByteReader& bytes) {
    report.name = textField(bytes, xm::described::moduleName, xm::described::nameLength);
    report.trackerName = textField(bytes, xm::described::trackerName, xm::described::nameLength);
    report.version = static_cast<std::uint16_t>(bytes.le16At(xm::described::version));
    report.instrumentCount = headerBodyWord(bytes, xm::header_body::instrumentCount);
    report.defaultSpeed = headerBodyWord(bytes, xm::header_body::defaultSpeed);
    report.defaultBpm = headerBodyWord(bytes, xm::header_body::defaultBpm);
}

// The instrument headers lie after the patterns, which the converter never
// reads up to: their names are found by stepping over each pattern's packed
// data and each instrument's samples. A module cut short there gives the
// names read so far and a warning. So does a header shorter than its first
// field, which cannot be stepped over: with each step at least that long, the
// reading ends within the file's bytes.
void readInstrumentNames(ModuleReport& report, const ByteReader& bytes) {
    std::size_t position = xm::described::headerSize +
                           static_cast<std::uint32_t>(bytes.le32At(xm::described::headerSize));
    const auto namesEndHere = [&] {
        report.warnings.push_back({0, -1, -1, -1,
                                   "the instrument headers end early: names from instrument " +
                                       std::to_string(report.instruments.size() + 1) +
                                       " on are unknown"});
    };
    try {
        for (int pattern = 0; pattern < report.patternCount; ++pattern) {
            position += xm::readPatternHeader(bytes.bytesAt(position, xm::shortestPatternHeader))
                            .extent();
        }
        for (int number = 1; number <= report.instrumentCount; ++number) {
            const std::size_t headerSize = static_cast<std::uint32_t>(bytes.le32At(position));
            InstrumentFacts facts{number,
                                  textField(bytes, position + xm::instrument_header::name,
                                            xm::instrument_header::nameLength),
                                  {}, {}};
            const int samples =
                static_cast<std::uint16_t>(bytes.le16At(position + xm::instrument_header::sampleCount));
            std::size_t sampleHeaderSize = 0;
            if (samples > 0) {
                sampleHeaderSize = static_cast<std::uint32_t>(
                    bytes.le32At(position + xm::instrument_header::sampleHeaderSize));
            }
            if (headerSize < xm::instrument_header::lengthFieldLength ||
                (samples > 0 && sampleHeaderSize < xm::instrument_header::sampleDataLengthFieldLength)) {
                return namesEndHere();
            }
            position += headerSize;
            std::size_t sampleData = 0;
            for (int sample = 0; sample < samples; ++sample) {
                sampleData += static_cast<std::uint32_t>(bytes.le32At(position));
                position += sampleHeaderSize;
            }
            position += sampleData;
            report.instruments.push_back(std::move(facts));
        }
    } catch (const Failure&) {
        namesEndHere();
    }
}

// The song row at which each order position starts, as the streams lay out
// the song.
std::vector<std::int32_t> positionStarts(const ConversionState& state) {
    std::vector<std::int32_t> starts;
    std::int32_t row = 0;
    for (int position = 0; position < state.songLength; ++position) {
        starts.push_back(row);
        row += rowsAtPosition(state, position);
    }
    return starts;
}

Warning warningAt(const ConversionState& state, const std::vector<std::int32_t>& starts,
                  int channel, std::int32_t songRow, std::string text) {
    if (starts.empty()) return {channel, -1, -1, -1, std::move(text)};
    const auto after = std::upper_bound(starts.begin(), starts.end(), songRow % std::max(state.songRows, 1));
    const int position = static_cast<int>(after - starts.begin()) - 1;
    return {channel, position, state.orderTable.at(static_cast<std::size_t>(position)),
            static_cast<int>(songRow % std::max(state.songRows, 1) -
                             starts[static_cast<std::size_t>(position)]),
            std::move(text)};
}

InstrumentFacts& instrumentEntry(ModuleReport& report, int number) {
    for (InstrumentFacts& each : report.instruments) {
        if (each.number == number) return each;
    }
    report.instruments.push_back({number, "", {}, {}});
    return report.instruments.back();
}

// Cells counted by one of their bytes: an array while the rows are looked
// at (a long song visits every row), a map of the bytes that occur after.
class ByteTally {
public:
    void add(std::uint8_t byte) { ++counts_[byte]; }
    std::map<int, int> occurring() const {
        std::map<int, int> tally;
        for (std::size_t byte = 0; byte < counts_.size(); ++byte) {
            if (counts_[byte] != 0) tally[static_cast<int>(byte)] = counts_[byte];
        }
        return tally;
    }

private:
    std::array<int, 256> counts_{};
};

// The notes each instrument plays on the channel, each pair entered in the
// instrument's facts the first time it sounds.
class InstrumentNotes {
public:
    InstrumentNotes(ModuleReport& report, int channel)
        : report_(report), channel_(channel), seen_(256 * 256, false) {}
    void add(std::uint8_t instrument, std::uint8_t note) {
        const std::size_t pair = instrument * std::size_t{256} + note;
        if (seen_[pair]) return;
        seen_[pair] = true;
        InstrumentFacts& facts = instrumentEntry(report_, instrument);
        facts.notes.insert(note);
        facts.channels.insert(channel_);
    }

private:
    ModuleReport& report_;
    int channel_;
    std::vector<bool> seen_;
};

// Counts what the channel holds, row by row, and finds the notes without an
// FM or PSG byte by the track encoder's own note rule.
ChannelFacts countChannel(ModuleReport& report, const ConversionState& state,
                          const ChannelRows& rows, int channel,
                          const std::vector<std::int32_t>& starts) {
    ChannelFacts facts;
    facts.channel = channel;
    InstrumentNotes instrumentNotes(report, channel);
    ByteTally instruments;
    ByteTally otherEffects;
    std::uint8_t currentInstrument = 0;
    constexpr std::int32_t silent = -1;
    std::int32_t soundingSince = silent;
    const auto endNote = [&](std::int32_t row) {
        if (soundingSince != silent && row - soundingSince <= shortNoteRows) ++facts.shortNotes;
        soundingSince = silent;
    };
    int unplayable = 0;
    bool unplayableInTheLoop = false;
    std::optional<Warning> firstUnplayable;
    for (std::int32_t row = 0; row < rows.count(); ++row) {
        const Cell cell = rows.cellAt(row);
        if (cell.instrument != 0) {
            instruments.add(cell.instrument);
            currentInstrument = cell.instrument;
        }
        if (cell.volume != 0) ++facts.volumeCells;
        if (cell.effect == panningEffect) {
            ++facts.pans;
        } else if ((cell.effect != 0 || cell.parameter != 0) &&
                   cell.effect != xm::patternBreakEffect) {
            otherEffects.add(cell.effect);
        }
        if (cell.note != 0) endNote(row);
        if (cell.note == keyOffNote) {
            ++facts.keyOffs;
        } else if (cell.note != 0) {
            ++facts.notes;
            soundingSince = row;
            facts.lowestNote = facts.lowestNote == 0 ? cell.note : std::min<int>(facts.lowestNote, cell.note);
            facts.highestNote = std::max<int>(facts.highestNote, cell.note);
            if (currentInstrument != 0) instrumentNotes.add(currentInstrument, cell.note);
            if (!hasMelodicNoteByte(cell.note)) {
                unplayableInTheLoop = unplayableInTheLoop || row >= state.loopRow;
                if (++unplayable == 1) {
                    firstUnplayable = warningAt(state, starts, channel, row, "");
                    firstUnplayable->text = "note " + noteName(cell.note);
                }
            }
        }
    }
    endNote(rows.count());
    facts.instruments = instruments.occurring();
    facts.otherEffects = otherEffects.occurring();
    if (firstUnplayable) {
        facts.fitsMelodic = false;
        // The track's loop is converted before its intro.
        const std::uint16_t step = unplayableInTheLoop ? location::trackBody : location::trackIntro;
        firstUnplayable->text += " has no FM or PSG note byte (B-7 and above): " +
                                 std::to_string(unplayable) +
                                 " such notes; the conversion stops with error 5 at " +
                                 std::to_string(step) + " on an FM or PSG channel" +
                                 (unplayableInTheLoop ? "" : " (at " + std::to_string(location::trackBody) +
                                                          " when the song does not loop)");
        report.warnings.push_back(*firstUnplayable);
    }
    return facts;
}

// The DAC notes of one part of a track that outlast what the DAC takes, by
// the track encoder's own rule for a DAC event's length: how many, and the
// first one's warning. The part's steps come one by one from its plan.
class LongDrumNotes {
public:
    LongDrumNotes(const ConversionState& state, const std::vector<std::int32_t>& starts,
                  int channel, std::int32_t firstRow, bool countLeadingRest)
        : state_(state), starts_(starts), channel_(channel), row_(firstRow),
          countLeadingRest_(countLeadingRest) {}

    StepSink sink() {
        return [this](const TrackStep& step) { take(step); };
    }
    int count() const { return count_; }
    const std::optional<Warning>& first() const { return first_; }

private:
    void take(const TrackStep& step) {
        if (step.kind == TrackStep::Kind::leadingRest && countLeadingRest_) row_ += step.rows;
        if (step.kind != TrackStep::Kind::row || step.cell.note == 0) return;
        // A key-off plays as a rest, which the DAC holds for any length, as
        // the encoder's note value gives it; a note plays a sample.
        const std::uint8_t value =
            step.cell.note == keyOffNote ? track_byte::rest : anySample;
        if (!fitsDacLength(value, step.rows) && ++count_ == 1) {
            first_ = warningAt(state_, starts_, channel_, row_,
                               "as the drums, a note of " + std::to_string(step.rows) +
                                   " rows: \"" + std::string(longDacNoteRefusal) + "\"");
        }
        row_ += step.rows;
    }

    // Any sample byte stands for the channel's notes: the sample they map to
    // does not change what the DAC can hold.
    static constexpr std::uint8_t anySample = track_byte::rest + 1;

    const ConversionState& state_;
    const std::vector<std::int32_t>& starts_;
    int channel_;
    std::int32_t row_;
    bool countLeadingRest_;
    int count_ = 0;
    std::optional<Warning> first_;
};

// The channel's notes as the drums: planned by the track stage for a looping
// song, step by step (no plan is held whole), the intro's notes before the
// body's.
void checkAsDrums(ModuleReport& report, ChannelFacts& facts, const ConversionState& state,
                  const ChannelRows& rows, const std::vector<std::int32_t>& starts) {
    if (facts.notes == 0) return;
    const SongTiming timing{state.songRows, state.loopRow, true};
    // The body's rows are counted from its first note or key-off from the
    // loop row on: its leading rest (with a loop row of 0) ends there and is
    // not added.
    const std::int32_t bodyStart = rows.firstNoteRow(timing.loopRow, timing.songRows - 1);
    LongDrumNotes body(state, starts, facts.channel, bodyStart, false);
    const BodyShape shape = planBody(rows, timing, body.sink());
    LongDrumNotes intro(state, starts, facts.channel, 0, true);
    if (timing.loopRow > 0) planIntro(rows, timing, shape, ChannelRole::dac, intro.sink());
    const int tooLong = intro.count() + body.count();
    std::optional<Warning> first = intro.first() ? intro.first() : body.first();
    if (first) {
        facts.fitsDrums = false;
        if (tooLong > 1) first->text += " (" + std::to_string(tooLong) + " such notes)";
        report.warnings.push_back(*first);
    }
}

void warnAboutTheOrder(ModuleReport& report, const ConversionState& state,
                       const std::vector<std::int32_t>& starts) {
    for (int position = 0; position < state.songLength; ++position) {
        const int pattern = state.orderTable.at(static_cast<std::size_t>(position));
        if (!isStoredPattern(state, pattern)) {
            report.warnings.push_back({0, position, pattern, 0,
                                       "the order names pattern " + std::to_string(pattern) +
                                           ", which the module does not store: 64 empty rows"});
        }
    }
    if (state.patternCount > xm::playablePatterns) {
        report.warnings.push_back({0, -1, -1, -1,
                                   "patterns from 256 on can never be played and are not read"});
    }
    if (state.restartPosition < 0 || state.restartPosition >= state.songLength) {
        report.warnings.push_back({0, -1, -1, -1,
                                   "the restart position lies beyond the song: a looping song "
                                   "loops over the whole song"});
    } else if (state.songRows == state.loopRow) {
        report.warnings.push_back(warningAt(state, starts, 0, state.loopRow,
                                            "the looped part has no rows: a looping song "
                                            "stops at its end instead"));
    }
}

// The module through the converter's input stages in memory, up to the
// channel streams, which are never laid out whole: each channel's rows are
// made from its patterns as they are looked at. The module's name is
// answered as it would be typed, whole; the song loops.
struct InputStages {
    AnswersConsole console;
    Dialogue dialogue;
    Run run;
    KeptPatternCells kept;
    explicit InputStages(const std::string& path)
        : console(fileNameAnswer(path) + "\nY\n"), dialogue(console.console()),
          run(dialogue, RunFiles::Storage::memory) {}
};

void readThroughTheInputStages(InputStages& stages, const std::string& path, const Bytes& bytes) {
    Run& run = stages.run;
    run.files.provide(path, bytes);
    try {
        runInputStages(run, stages.kept);
    } catch (const Refusal& refusal) {
        throw ModuleError(refusal.message());
    } catch (const Failure& failure) {
        throw ModuleError(failureText(failure.code(), run.state.step.location()));
    }
}

// The rows of the patterns the tracker can play, which each channel holds.
std::int64_t storedPatternRows(const ConversionState& state) {
    const int stored = std::min<int>(state.patternCount, xm::playablePatterns);
    std::int64_t rows = 0;
    for (int pattern = 0; pattern < stored; ++pattern) {
        rows += state.patternRows.at(static_cast<std::size_t>(pattern));
    }
    return rows;
}

void readAsTheTrackerPlaysIt(ModuleReport& report, const ConversionState& state,
                             const Bytes& bytes) {
    try {
        report.tracker = readTrackerFacts(bytes, state.channelCount, storedPatternRows(state));
    } catch (const Failure& failure) {
        report.warnings.push_back({0, -1, -1, -1,
                                   std::string("the tracker's playback cannot read the module (") +
                                       failure.what() +
                                       "): its tempo, length and effects as the tracker plays "
                                       "them are unknown"});
    }
}

}  // namespace

std::string fileNameAnswer(const std::string& path) {
    if (const std::optional<std::string> typed = typedTextAnswer(path)) return *typed;
    throw ModuleError(
        "the converter cannot be told this name: a name with a comma, or with blanks at its "
        "ends, is typed between double quotes, and this one holds a double quote or a line "
        "break — rename the file");
}

std::string noteName(int note) {
    if (note == keyOffNote) return "===";
    static constexpr std::array<const char*, 12> names = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                          "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note < 1 || note > 96) return "?" + std::to_string(note);
    return names[static_cast<std::size_t>((note - 1) % 12)] + std::to_string((note - 1) / 12);
}

double dialogueSongSeconds(const ModuleReport& report) {
    return report.songRows * songRowMilliseconds / 1000.0;
}

double trackerRowMilliseconds(int speed, int bpm) {
    if (bpm <= 0) return 0;
    return speed * 2500.0 / bpm;
}

ModuleReport readModuleReport(const std::string& path, const Bytes& bytes) {
    InputStages stages(path);
    const Run& run = stages.run;
    readThroughTheInputStages(stages, path, bytes);
    const ConversionState& state = run.state;

    ModuleReport report;
    report.path = path;
    const ByteReader reader(bytes, error_code::inputPastEnd);
    readHeaderFacts(report, reader);
    report.channelCount = state.channelCount;
    report.patternCount = state.patternCount;
    report.songLength = state.songLength;
    report.restartPosition = state.restartPosition;
    report.songRows = state.songRows;
    report.loopRow = state.loopRow;
    report.orderTable.assign(state.orderTable.begin(), state.orderTable.end());
    readInstrumentNames(report, reader);

    const std::vector<std::int32_t> starts = positionStarts(state);
    warnAboutTheOrder(report, state, starts);
    for (int channel = 1; channel <= state.channelCount; ++channel) {
        const ChannelRows rows = songOrderRows(run, stages.kept, starts, channel);
        ChannelFacts facts = countChannel(report, state, rows, channel, starts);
        checkAsDrums(report, facts, state, rows, starts);
        report.channels.push_back(std::move(facts));
    }
    readAsTheTrackerPlaysIt(report, state, bytes);
    std::sort(report.instruments.begin(), report.instruments.end(),
              [](const InstrumentFacts& a, const InstrumentFacts& b) { return a.number < b.number; });
    report.suggestion = suggestSetup(report);
    return report;
}

}  // namespace smpsforge::info
