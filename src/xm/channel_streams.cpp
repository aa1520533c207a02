#include "xm/channel_streams.h"

namespace smpsforge {

void buildChannelStreams(Run& /*run*/) {}

}  // namespace smpsforge
