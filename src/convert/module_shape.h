#pragma once

#include <optional>
#include <string>

#include "platform/file.h"

namespace smpsforge::convert {

// What the converter's header stage reads of a module before its patterns.
struct ModuleShape {
    std::optional<int> channelCount;  // nothing when the header cannot be read
    int songLength = 0;
    int patternCount = 0;
};

// The header and order list of the module, read by the converter's own
// stage; a module it refuses or fails on has no channel count.
ModuleShape moduleShapeOf(const std::string& name, const Bytes& bytes);

}  // namespace smpsforge::convert
