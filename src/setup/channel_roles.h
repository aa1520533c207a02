#pragma once

#include "stage/run.h"

namespace smpsforge {

// Asks which XM channel feeds each sound chip channel and checks the assignment.
void assignChannelRoles(Run& run);

}  // namespace smpsforge
