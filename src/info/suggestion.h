#pragma once

#include <string>

#include "info/module_report.h"

namespace smpsforge::info {

// A channel setup for the module within the sound chip's limits (6 FM, or
// 5 FM and the DAC; 3 PSG): the drums on the channel that looks most like
// drums, FM for the busiest channels whose notes all have a byte, PSG for
// the next ones, each XM channel explained in one line.
Setup suggestSetup(ModuleReport& report);

// The answers for that setup in the converter's question order, one per
// line, ending with the empty line for "Press [ENTER]". FM instrument n
// plays library voice (n - 1) modulo the library's voices.
std::string answersFor(const ModuleReport& report, const std::string& libraryPath,
                       int libraryVoices);

}  // namespace smpsforge::info
