#pragma once

#include "stage/run.h"

namespace smpsforge {

// Checks the identification text and reads the header fields and the order list.
void readXmHeader(Run& run);

}  // namespace smpsforge
