#include "tracks/track_converter.h"

namespace smpsforge {

void convertTracks(Run& /*run*/) {}

}  // namespace smpsforge
