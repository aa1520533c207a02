#include "xm/pattern_unpacker.h"

namespace smpsforge {

void unpackPatterns(Run& /*run*/) {}

}  // namespace smpsforge
