#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/xm_writer.h"

namespace smpsforge::testing {

// One command of a VGM file with the sample it happens at. For 52h/53h:
// reg and value; for 50h: value; for a DAC write (80h..8Fh): value is the
// bank byte written and bankPosition where it was read; for E0h: bankPosition.
struct VgmCommand {
    std::uint64_t time = 0;
    std::size_t offset = 0;
    std::uint8_t op = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
    std::uint32_t bankPosition = 0;
};

// A VGM file read back and checked, as a player would read it. readVgm
// throws std::runtime_error naming the first thing that is wrong: a header
// field that does not fit the file, an unknown command, a wait count that
// does not add up to the total, a loop offset that is not a command's start.
struct VgmFile {
    std::uint32_t version = 0;
    std::uint32_t snClock = 0;
    std::uint32_t ymClock = 0;
    std::uint32_t rate = 0;
    std::uint16_t snFeedback = 0;
    std::uint8_t snShiftWidth = 0;
    std::uint32_t totalSamples = 0;
    std::uint32_t loopSamples = 0;
    std::optional<std::size_t> loopOffset;   // from the file's start
    std::optional<std::uint64_t> loopTime;   // the sample at the loop point
    std::size_t dataStart = 0;
    std::size_t endOffset = 0;               // the 66h command
    Bytes pcmBank;
    std::vector<VgmCommand> commands;
    std::vector<std::string> gd3;            // the 11 fields, ASCII only

    // The commands from the loop point to the end.
    std::vector<VgmCommand> loopCommands() const;
};

VgmFile readVgm(const Bytes& file);

// The sample of frame k's writes.
inline constexpr std::uint64_t samplesPerFrame = 735;

}  // namespace smpsforge::testing
