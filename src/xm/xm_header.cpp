#include "xm/xm_header.h"

namespace smpsforge {

void readXmHeader(Run& /*run*/) {}

}  // namespace smpsforge
