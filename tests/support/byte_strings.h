#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace smpsforge::testing {

// Bytes as hexadecimal pairs: "B1 04 F2".
inline std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char piece[4];
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::snprintf(piece, sizeof piece, "%02X", bytes[at]);
        text += (at == 0 ? "" : " ") + std::string(piece);
    }
    return text;
}

// Compares produced bytes with the expected ones; a mismatch names the first
// offset at which they differ.
inline ::testing::AssertionResult sameBytes(const std::vector<std::uint8_t>& actual,
                                            const std::vector<std::uint8_t>& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure()
           << "first difference at offset " << at << " (" << actual.size() << " bytes where "
           << expected.size() << " were expected)\n  actual:   " << hexBytes(actual)
           << "\n  expected: " << hexBytes(expected);
}

// Byte strings joined, for expected bytes written piece by piece.
inline std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> pieces) {
    std::vector<std::uint8_t> all;
    for (const auto& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

}  // namespace smpsforge::testing
