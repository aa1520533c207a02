#include "setup/channel_roles.h"

namespace smpsforge {

void assignChannelRoles(Run& /*run*/) {}

}  // namespace smpsforge
