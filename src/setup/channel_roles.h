#pragma once

#include <optional>
#include <string>

#include "stage/run.h"

namespace smpsforge {

// The most FM channels beside the drums and without them, and the most PSG
// channels, the noise included.
inline constexpr int fmChannelsBesideDrums = 5;
inline constexpr int fmChannelLimit = 6;
inline constexpr int psgChannelLimit = 3;

// Asks which XM channel feeds each sound chip channel and checks the assignment.
void assignChannelRoles(Run& run);

// A sound chip channel of the assignment: the drums, FM k, melodic PSG k or
// the noise (the last PSG channel, k its number among them all).
struct ChipChannel {
    ChannelRole role = ChannelRole::unused;
    int number = 0;  // k of FM k and PSG k; 0 for the drums
};

// Two sound chip channels on one XM channel that cannot share it: the one
// the check was at and the one it met there, and the red line that stops
// the run.
struct RoleConflict {
    ChipChannel checked;
    ChipChannel met;
    int xmChannel = 0;
    std::string message;
};

// The first conflict of the counts and channels in `state`, in the order
// the converter checks them; nothing when the assignment passes. Two FM
// channels, or two melodic PSG channels, on one XM channel pass.
std::optional<RoleConflict> firstRoleConflict(const ConversionState& state);

}  // namespace smpsforge
