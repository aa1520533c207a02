#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace smpsforge::assembler {

// The names the Sonic 1 disassembly's SMPS2ASM macros give to byte values.

// nRst for 80h, nC0 (81h) up to nBb7 (DFh), chromatically.
std::optional<std::string> noteName(std::uint8_t value);

// dKick, dSnare, dTimpani and the three pitched timpani.
std::optional<std::string> dacSampleName(std::uint8_t value);

// fTone_01 .. fTone_09; envelope 0 has no name.
std::optional<std::string> psgEnvelopeName(std::uint8_t value);

// The two arguments of smpsPan for a pan byte: the direction (bits 7 and 6)
// by its name, then the AMS/FMS bits as a byte.
std::string panArguments(std::uint8_t value);

// A name the assembler takes as a label of its own: letters, digits and
// underscores, not starting with a digit.
bool isLabel(const std::string& text);

// The label prefix made from a song file's name: its base name less the
// extension, every other character an underscore, "Song_" before a leading
// digit, "Song" for an empty name.
std::string labelFromFileName(const std::string& path);

}  // namespace smpsforge::assembler
