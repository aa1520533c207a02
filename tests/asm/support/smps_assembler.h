#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace smpsforge::testing {

// A line of SMPS2ASM text that the Sonic 1 disassembly's macros would not
// take, or would take differently from what they are meant to give.
class AssemblyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Assembles SMPS2ASM text of the Sonic 1 flavour (SonicDriverVer = 1) as the
// disassembly's macros expand it: labels, dc.b lines, the header, flag and
// voice macros that songs use, numbers as $hex or decimal, and the names of
// notes, DAC samples, pans and PSG envelopes. Its tables are written from the
// driver's documentation, not taken from the program under test. Stricter
// than the real assembler in one way: every voice macro must be given again
// for each voice.
std::vector<std::uint8_t> assembleSmps2Asm(const std::string& text);

}  // namespace smpsforge::testing
