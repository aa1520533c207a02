#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/conversion_state.h"
#include "platform/files.h"
#include "tracks/channel_rows.h"

namespace smpsforge::testing {

inline std::string hexBytes(const Bytes& bytes) {
    std::string text;
    char piece[4];
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::snprintf(piece, sizeof piece, "%02X", bytes[at]);
        text += (at == 0 ? "" : " ") + std::string(piece);
    }
    return text;
}

// Compares track bytes; a mismatch names the first differing offset.
inline ::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure()
           << "first difference at offset " << at << "\n  actual:   " << hexBytes(actual)
           << "\n  expected: " << hexBytes(expected);
}

// `count` copies of `piece`, for the long forms.
inline Bytes repeated(const Bytes& piece, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes;
}

inline Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// A channel stream of these cells, 5 bytes each.
inline Bytes streamOf(const std::vector<Cell>& cells) {
    Bytes bytes;
    for (const Cell& cell : cells) {
        bytes.insert(bytes.end(),
                     {cell.note, cell.instrument, cell.volume, cell.effect, cell.parameter});
    }
    return bytes;
}

inline Cell noteCell(std::uint8_t note, std::uint8_t instrument = 0) {
    return Cell{note, instrument, 0, 0, 0};
}
inline Cell pannedCell(std::uint8_t note, std::uint8_t parameter) {
    return Cell{note, 0, 0, panningEffect, parameter};
}
inline Cell instrumentCell(std::uint8_t instrument) { return Cell{0, instrument, 0, 0, 0}; }

// The maps as the setup stages leave them by default: FM voice n - 1 for
// instrument n, PSG voice 0, the closed hi-hat, DAC sample 81h by instrument.
inline void setDefaultMaps(ConversionState& state) {
    state.instrumentVoiceMap = ByteMap::filled(256, 0);
    for (int instrument = 1; instrument <= 256; ++instrument) {
        state.instrumentVoiceMap.set(instrument, static_cast<std::uint8_t>(instrument - 1));
    }
    state.psgVoiceMap = ByteMap::filled(256, 0);
    state.hiHatMap = ByteMap::filled(256, 2);
    state.dacLayout = "1";
    state.dacSampleMap = ByteMap::filled(256, 0x81);
}

}  // namespace smpsforge::testing
