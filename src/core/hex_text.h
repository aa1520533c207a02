#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace smpsforge {

// Numbers in hexadecimal as the programs write them: upper-case digits, at
// least `width` of them (more when the number needs them), in one of the
// two notations their texts use.

// The digits alone: hexDigits(0x1A, 4) is "001A".
inline std::string hexDigits(std::uint64_t value, std::size_t width = 2) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::array<char, 16> text{};
    std::size_t start = text.size();
    do {
        text[--start] = digits[value & 0x0F];
        value >>= 4;
    } while (start > 0 && (value != 0 || text.size() - start < width));
    return std::string(text.data() + start, text.size() - start);
}

// With the "h" after them, as the driver's documents and the messages write
// a byte or an offset: "0Ah", "001Ah".
inline std::string hexSuffixed(std::uint64_t value, std::size_t width = 2) {
    return hexDigits(value, width) + 'h';
}

// With the "$" before them, as the 68000 assembler writes a number: "$0A".
inline std::string hexDollar(std::uint64_t value, std::size_t width = 2) {
    return '$' + hexDigits(value, width);
}

}  // namespace smpsforge
