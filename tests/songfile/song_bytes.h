#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <vector>

namespace smpsforge::testing {

inline std::string hexByte(std::uint8_t value) {
    std::ostringstream text;
    text << std::hex << std::uppercase << std::setw(2) << std::setfill('0') << int{value} << 'h';
    return text.str();
}

// Compares a song file with the bytes expected of it and, on a mismatch,
// names the first offset at which they differ.
inline ::testing::AssertionResult sameSongBytes(const std::vector<std::uint8_t>& actual,
                                                const std::vector<std::uint8_t>& expected) {
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t offset = 0; offset < common; ++offset) {
        if (actual[offset] != expected[offset]) {
            return ::testing::AssertionFailure()
                   << "first difference at offset " << offset << ": " << hexByte(actual[offset])
                   << " where " << hexByte(expected[offset]) << " was expected";
        }
    }
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure() << "the song is " << actual.size()
                                             << " bytes long where " << expected.size()
                                             << " were expected (the first " << common
                                             << " agree)";
    }
    return ::testing::AssertionSuccess();
}

// Byte strings joined, for expected songs written piece by piece.
inline std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> pieces) {
    std::vector<std::uint8_t> all;
    for (const auto& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

}  // namespace smpsforge::testing
