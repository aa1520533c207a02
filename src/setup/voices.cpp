#include "setup/voices.h"

namespace smpsforge {

void chooseVoices(Run& /*run*/) {}

}  // namespace smpsforge
