#include "setup/sound_maps.h"

namespace smpsforge {

void buildSoundMaps(Run& /*run*/) {}

}  // namespace smpsforge
