#pragma once

#include <cstddef>
#include <cstdint>

namespace smpsforge::fuzzing {

// The XM input stages on arbitrary module bytes, answering "Y" to the loop
// question. Must never crash, hang or leave a temporary file behind.
void runXmInput(const std::uint8_t* data, std::size_t size);

// A whole conversion: the first four bytes give the length of the module
// (little-endian, clipped to what there is), the module bytes follow, and the
// rest is the answer script, one answer per line.
void runConversion(const std::uint8_t* data, std::size_t size);

}  // namespace smpsforge::fuzzing
