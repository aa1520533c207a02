#pragma once

#include <array>
#include <cstdint>

// The location numbers the general error handler shows after the error code:
// each labels a step of the run, and a failure shows the label of the step
// it happens in. The stages enter them as StepScopes (core/step_scope.h);
// smpsforge-info explains them.
namespace smpsforge::location {

inline constexpr std::uint16_t header = 0;             // the module's name, its header and order list
inline constexpr std::uint16_t createGrid = 486;       // the pattern grid made for the channels
inline constexpr std::uint16_t patternHeader = 7646;   // a pattern's header read
inline constexpr std::uint16_t patternCells = 703;     // a pattern's packed cells read
inline constexpr std::uint16_t patternFiles = 704;     // a pattern's channel files written
inline constexpr std::uint16_t streams = 447;          // the loop question and the channel streams
inline constexpr std::uint16_t counts = 175;           // the drum track question and the channel counts
inline constexpr std::uint16_t channels = 176;         // the XM channel of each sound chip channel
inline constexpr std::uint16_t roles = 177;            // the roles and the conflict checks
inline constexpr std::uint16_t libraryQuestion = 14780;  // the voice library asked for and checked
inline constexpr std::uint16_t voiceFiles = 14781;     // the library and the song voice file opened
inline constexpr std::uint16_t voicePicks = 14782;     // a voice record read and appended
inline constexpr std::uint16_t voiceFilesClosed = 14783;  // both voice files closed
inline constexpr std::uint16_t voiceMap = 14784;       // the instrument-to-voice map
inline constexpr std::uint16_t drums = 99;             // the DAC layout and sample map
inline constexpr std::uint16_t hiHats = 100;           // the hi-hat map
inline constexpr std::uint16_t psgVoices = 101;        // the PSG voice map
inline constexpr std::uint16_t channelLoop = 1710;     // a channel's role, its stream opened and read
inline constexpr std::uint16_t trackBody = 1720;       // a track's body planned, encoded, written
inline constexpr std::uint16_t trackIntro = 1730;      // a track's intro planned, encoded, written
inline constexpr std::uint16_t songQuestions = 6;      // the song file opened, volumes and transpositions
inline constexpr std::uint16_t songHeader = 7;         // the song's header written
inline constexpr std::uint16_t fmTracks = 8;           // the FM channel tracks appended
inline constexpr std::uint16_t psgTracks = 9;          // the PSG channel tracks appended
inline constexpr std::uint16_t dacTrack = 10;          // the DAC track appended
inline constexpr std::uint16_t songVoices = 11;        // the voices appended
inline constexpr std::uint16_t songClosing = 12;       // the song file closed and put in place
inline constexpr std::uint16_t errorHandler = 777;
inline constexpr std::uint16_t exitRoutine = 999;

// Each labelled step in the order of the run, as a user would name it.
struct Step {
    std::uint16_t number;
    const char* step;
};
inline constexpr std::array steps = {
    Step{header, "the module's header and order list"},
    Step{createGrid, "the patterns unpacked: the grid for the channels"},
    Step{patternHeader, "the patterns unpacked: a pattern's header"},
    Step{patternCells, "the patterns unpacked: a pattern's cells"},
    Step{patternFiles, "the patterns unpacked: a pattern's working files written"},
    Step{streams, "the loop question and the channel streams"},
    Step{counts, "the drum track question and the channel counts"},
    Step{channels, "the XM channel of each sound chip channel"},
    Step{roles, "the channel roles and their conflict checks"},
    Step{libraryQuestion, "the voice library question"},
    Step{voiceFiles, "the voice library and the song voice file opened"},
    Step{voicePicks, "the voices picked from the library"},
    Step{voiceFilesClosed, "the voice files closed"},
    Step{voiceMap, "the instrument-to-voice map"},
    Step{drums, "the drum layout and sample map"},
    Step{hiHats, "the hi-hat map"},
    Step{psgVoices, "the PSG voice map"},
    Step{channelLoop, "the tracks: a channel's stream read"},
    Step{trackBody, "the tracks: a track's body (its loop)"},
    Step{trackIntro, "the tracks: a track's intro"},
    Step{songQuestions, "the song file opened, the volume and transposition questions"},
    Step{songHeader, "the song's header written"},
    Step{fmTracks, "the FM tracks appended to the song"},
    Step{psgTracks, "the PSG tracks appended to the song"},
    Step{dacTrack, "the DAC track appended to the song"},
    Step{songVoices, "the voices appended to the song"},
    Step{songClosing, "the song file closed and put in place"},
};

}  // namespace smpsforge::location
