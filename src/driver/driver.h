#pragma once

#include <string>

#include "driver/run.h"
#include "platform/console.h"

namespace smpsforge {

// One whole run of the converter on this console: the start, every stage in
// its fixed order, the one handler of failures and the exit routine. Always
// returns the exit status 0.
int runConverter(Console& console);

// The song file's name: the input name less its last three characters,
// followed by ".bin". A name of fewer than three characters cannot be
// shortened (code 5).
std::string outputNameFor(const std::string& inputName);

// The parts of the run, for the tests of each.
void showStart(Dialogue& dialogue);
void claimDirectory(Run& run);
void openInput(Run& run);
void runStages(Run& run);
void handleFailure(Run& run, int code);
void exitRoutine(Run& run);

}  // namespace smpsforge
