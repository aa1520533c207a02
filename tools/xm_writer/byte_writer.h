#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/byte_writer.h"

namespace xm_writer {

using Bytes = std::vector<std::uint8_t>;

// Appends the fields of a binary file: single bytes, little-endian numbers
// (as XM stores them) and text in fixed-width fields.
class ByteWriter : public smpsforge::ByteWriter {
public:
    // The text cut or padded with zero bytes to exactly `width` bytes.
    void text(std::string_view value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) {
            byte(i < value.size() ? static_cast<std::uint8_t>(value[i]) : 0);
        }
    }
};

}  // namespace xm_writer
