#pragma once

#include <string>

#include "info/module_report.h"

namespace smpsforge::info {

// A channel setup for the module within the sound chip's limits (6 FM, or
// 5 FM and the DAC; 3 PSG, the last of which may be the noise): hi-hats and
// cymbals on the noise, the drums on the channel that looks most like drums,
// PSG for the channels named like it and for those that fit it best once FM
// runs out, FM for the rest in XM channel order; each XM channel explained
// in one line.
Setup suggestSetup(ModuleReport& report);

// The answers for that setup in the converter's question order, one per
// line, ending with the empty line for "Press [ENTER]"; the module's name
// and `libraryAnswer` (the voice library's, as fileNameAnswer types it) are
// typed whole. FM instrument n plays library voice (n - 1) modulo the
// library's voices.
std::string answersFor(const ModuleReport& report, const std::string& libraryAnswer,
                       int libraryVoices);

}  // namespace smpsforge::info
