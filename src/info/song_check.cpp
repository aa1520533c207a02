#include "info/song_check.h"

#include <map>

#include "info/answers_console.h"
#include "info/stops.h"
#include "run/run_converter.h"
#include "songfile/song_reader.h"
#include "sound_driver/driver_tables.h"

namespace smpsforge::info {
namespace {

std::string trackName(const song::TrackEntry& entry) {
    if (entry.slot == song::Slot::dac) return "DAC";
    return (entry.slot == song::Slot::fm ? "FM" : "PSG") + std::to_string(entry.number);
}

std::string hexByte(std::uint8_t byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return std::string{digits[byte >> 4], digits[byte & 0xF]} + "h";
}

// One line per kind of fault and track: where it first happens and how often.
class FaultTally {
public:
    void add(const std::string& track, const std::string& fault, std::size_t offset) {
        Entry& entry = entries_[{track, fault}];
        if (entry.count++ == 0) entry.firstOffset = offset;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> lines;
        for (const auto& [key, entry] : entries_) {
            lines.push_back(key.first + ": " + key.second + ", first at byte " +
                            song::offsetText(entry.firstOffset) + " (" +
                            std::to_string(entry.count) + " time" +
                            (entry.count == 1 ? "" : "s") + ")");
        }
        return lines;
    }

private:
    struct Entry {
        std::size_t count = 0;
        std::size_t firstOffset = 0;
    };
    std::map<std::pair<std::string, std::string>, Entry> entries_;
};

constexpr std::uint8_t loudestPsgVolume = 15;
constexpr std::uint8_t noEnvelope = 0;

void checkTrack(const song::SongImage& image, const song::TrackEntry& entry, FaultTally& faults) {
    const song::TrackText track =
        song::readTrack(image, entry.pointer, song::pieceLimit(image, entry.pointer));
    const std::string name = trackName(entry);
    bool noise = false;
    std::uint8_t envelope = entry.envelope;
    for (const song::TrackItem& item : track.items) {
        if (item.kind == song::ItemKind::flag) {
            if (item.byte == song::flag::noiseMode) noise = true;
            if (item.byte == song::flag::psgEnvelope) envelope = item.parameters[0];
            continue;
        }
        const bool sounds = item.kind == song::ItemKind::note || item.kind == song::ItemKind::length;
        if (entry.slot == song::Slot::psg && sounds && envelope == noEnvelope &&
            entry.volume > loudestPsgVolume) {
            faults.add(name, "volume " + std::to_string(entry.volume) +
                                 " above 15 without a PSG envelope: the driver writes a corrupt "
                                 "PSG command",
                       item.offset);
        }
        if (item.kind != song::ItemKind::note) continue;
        if (entry.slot == song::Slot::dac) {
            if (!sound_driver::playsDrum(item.byte)) {
                faults.add(name, "sample byte " + hexByte(item.byte) +
                                     " plays no drum (only 81h-83h and 88h-8Bh do)",
                           item.offset);
            }
        } else if (entry.slot == song::Slot::fm) {
            if (!sound_driver::fmNoteInTable(item.byte, entry.transposition)) {
                faults.add(name, "note byte " + hexByte(item.byte) + " transposed by " +
                                     std::to_string(static_cast<std::int8_t>(entry.transposition)) +
                                     " lies outside the FM frequency table",
                           item.offset);
            }
        } else if (!noise && !sound_driver::psgNoteInTable(item.byte, entry.transposition)) {
            faults.add(name, "note byte " + hexByte(item.byte) + " transposed by " +
                                 std::to_string(static_cast<std::int8_t>(entry.transposition)) +
                                 " lies outside the PSG frequency table",
                       item.offset);
        }
    }
}

std::vector<TrackSize> trackSizes(const song::SongImage& image) {
    std::vector<TrackSize> sizes;
    for (const song::TrackEntry& entry : image.tracks) {
        const song::TrackText track =
            song::readTrack(image, entry.pointer, song::pieceLimit(image, entry.pointer));
        const std::size_t end = track.items.empty() ? entry.pointer : track.items.back().end();
        sizes.push_back({trackName(entry), entry.pointer, end - entry.pointer});
    }
    return sizes;
}

}  // namespace

std::vector<std::string> driverWarnings(const Bytes& song) {
    const song::SongImage image = song::readSong(song);
    FaultTally faults;
    for (const song::TrackEntry& entry : image.tracks) checkTrack(image, entry, faults);
    return faults.lines();
}

std::string moduleNamed(const std::string& answers) {
    std::string first = answers.substr(0, answers.find('\n'));
    if (!first.empty() && first.back() == '\r') first.pop_back();
    return first;
}

std::string withModule(const std::string& answers, const std::string& modulePath) {
    const std::size_t lineEnd = answers.find('\n');
    return modulePath + (lineEnd == std::string::npos ? "\n" : answers.substr(lineEnd));
}

CheckReport checkAnswers(const std::string& answers, const std::string& modulePath,
                         const Bytes& moduleBytes) {
    AnswersConsole console(answers);
    InMemoryRun run = runInMemory(console.console(), {{modulePath, moduleBytes}});
    CheckReport report;
    report.songName = run.songName;
    report.code = run.outcome.code;
    report.location = run.outcome.location;
    switch (run.outcome.kind) {
        case RunOutcome::Kind::refusal:
            report.outcome = CheckReport::Outcome::refusal;
            report.message = run.outcome.message;
            return report;
        case RunOutcome::Kind::error:
            report.outcome = CheckReport::Outcome::error;
            report.message = failureText(run.outcome.code, run.outcome.location);
            return report;
        case RunOutcome::Kind::inputEnded:
            report.outcome = CheckReport::Outcome::incomplete;
            report.message = "the answers end before the conversion does: no song is written";
            return report;
        case RunOutcome::Kind::song: break;
    }
    report.outcome = CheckReport::Outcome::song;
    const Bytes song = run.song.value_or(Bytes{});
    report.size = song.size();
    const song::SongImage image = song::readSong(song);
    report.tracks = trackSizes(image);
    report.driverWarnings = driverWarnings(song);
    return report;
}

}  // namespace smpsforge::info
