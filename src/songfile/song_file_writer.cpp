#include "songfile/song_file_writer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/byte_writer.h"
#include "core/failure.h"
#include "core/locations.h"
#include "core/step_scope.h"
#include "core/temp_names.h"
#include "songfile/song_header.h"
#include "tracks/track_bytes.h"

namespace smpsforge {
namespace {

std::uint8_t askVolume(Dialogue& dialogue, const Question& question) {
    return static_cast<std::uint8_t>(
        dialogue.askNumberInRange(question, lowestVolume, highestVolume));
}

// Both questions of a melodic channel; `name` is "FM1", "PSG2" and so on.
SongHeader::ChannelEntry askMelodicChannel(Dialogue& dialogue, const std::string& name) {
    const std::uint8_t volume =
        askVolume(dialogue, Question::withLeadIn("Volume for " + name + " (decimal, 0-255)"));
    const int semitones = dialogue.askNumberInRange(
        Question::withLeadIn("Transpose " + name + " by X semitones (decimal, -127..0..+128)"),
        lowestTransposition, highestTransposition);
    return {song_layout::transpositionByte(semitones), volume};
}

SongHeader askChannelSettings(Run& run) {
    const ConversionState& state = run.state;
    Dialogue& dialogue = run.dialogue;
    SongHeader header;
    for (int i = 1; i <= state.fmCount; ++i) {
        header.addFm(askMelodicChannel(dialogue, "FM" + std::to_string(i)));
    }
    for (int j = 1; j <= state.psgCount; ++j) {
        if (j == state.psgCount && state.hasNoiseChannel) {
            const std::uint8_t volume =
                askVolume(dialogue, Question::fixed("Volume for the PSG noise (decimal, 0-255)"));
            header.addPsg({song_layout::noiseTransposition, volume});
        } else {
            header.addPsg(askMelodicChannel(dialogue, "PSG" + std::to_string(j)));
        }
    }
    return header;
}

// The XM channel behind SMPS channel `index` (from 1) of a channel list.
int xmChannelAt(const std::vector<std::int16_t>& channels, int index) {
    if (index < 1 || static_cast<std::size_t>(index) > channels.size()) {
        throw Failure(error_code::illegalFunctionCall, "no XM channel for an SMPS channel");
    }
    return channels[static_cast<std::size_t>(index - 1)];
}

// Appends the pieces of the song after its header. Every piece starts at the
// current end of the file, which is the offset its pointer holds.
class SongAssembly {
public:
    SongAssembly(Run& run, File& song) : run_(run), song_(song) {}

    // The offset at which the next piece starts; a piece whose pointer could
    // not be stored stops the conversion.
    std::size_t startPiece() const {
        const std::uint64_t start = song_.length();
        if (start >= song_layout::pieceLimit) {
            throw Failure(error_code::illegalFunctionCall, "song piece beyond the 16-bit offsets");
        }
        return static_cast<std::size_t>(start);
    }

    // Moves a temporary file of this run to the end of the song in one read
    // and one write. A file the run did not write counts as empty; one too
    // long for the song is refused before it is read, whatever its length.
    void appendTemporary(const std::string& name) {
        std::optional<File> file = run_.files.openOwn(name);
        if (!file) return;
        if (file->length() >= song_layout::pieceLimit) {
            throw Failure(error_code::illegalFunctionCall, name + " too long for the song");
        }
        song_.write(file->readAll());
    }

    void appendTrack(int xmChannel) {
        if (run_.state.loopRow > 0) appendTemporary(trackIntroFileName(xmChannel));
        appendTemporary(trackBodyFileName(xmChannel));
    }

    void appendByte(std::uint8_t value) { song_.write(std::vector<std::uint8_t>{value}); }

    // Replaces a placeholder; the position of further writes stays at the end.
    void fillPointer(std::size_t pointerOffset, std::size_t start) {
        song_.writeAt(pointerOffset, be16Bytes(static_cast<std::uint16_t>(start)));
    }

private:
    Run& run_;
    File& song_;
};

void writeChannelTracks(Run& run, SongAssembly& assembly) {
    ConversionState& state = run.state;
    const StepScope fmStep(state.step, location::fmTracks);
    for (int i = 1; i <= state.fmCount; ++i) {
        const std::size_t start = assembly.startPiece();
        assembly.appendTrack(xmChannelAt(state.fmChannels, i));
        assembly.fillPointer(song_layout::fmPointerOffset(i), start);
    }
    const StepScope psgStep(state.step, location::psgTracks);
    for (int j = 1; j <= state.psgCount; ++j) {
        const std::size_t start = assembly.startPiece();
        assembly.appendTrack(xmChannelAt(state.psgChannels, j));
        assembly.fillPointer(song_layout::psgPointerOffset(state.fmCount, j), start);
    }
}

void writeDacTrack(Run& run, SongAssembly& assembly) {
    const StepScope step(run.state.step, location::dacTrack);
    const std::size_t start = assembly.startPiece();
    if (run.state.hasDrums) {
        assembly.appendTrack(run.state.drumChannel);
    } else {
        assembly.appendByte(track_byte::stop);
    }
    assembly.fillPointer(song_layout::dacPointerOffset, start);
}

void writeVoices(Run& run, SongAssembly& assembly) {
    const StepScope step(run.state.step, location::songVoices);
    const std::size_t start = assembly.startPiece();
    // Only a voice file this run wrote is the song's: with no FM channel the
    // voice stage never ran, and a file of that name lying in the directory
    // from elsewhere is not the song's (the song then has no voices).
    assembly.appendTemporary(songVoiceFileName());
    assembly.fillPointer(song_layout::voicePointerOffset, start);
}

}  // namespace

void writeSongFile(Run& run) { writeSongFile(run, SongHeader::converterTempo); }

void writeSongFile(Run& run, SongHeader::Tempo tempo) {
    ConversionState& state = run.state;
    const StepScope questionsStep(state.step, location::songQuestions);

    // The song is written under a temporary name next to its own and takes
    // the place of an earlier song file only once it is whole: a run that
    // ends before leaves that file as it was, and the exit routine removes
    // the unfinished one.
    File& song = run.files.createReplacement(state.outputName);
    SongHeader header = askChannelSettings(run);
    header.setTempo(tempo);

    const StepScope headerStep(state.step, location::songHeader);
    song.write(header.bytes());

    SongAssembly assembly(run, song);
    writeChannelTracks(run, assembly);
    writeDacTrack(run, assembly);
    writeVoices(run, assembly);

    const StepScope closingStep(state.step, location::songClosing);
    run.files.replace();

    run.dialogue.setColour(colour::yellow);
    run.dialogue.printLine(state.outputName + " created successfully!");
}

}  // namespace smpsforge
