#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file.h"
#include "stage/conversion_state.h"
#include "support/byte_strings.h"
#include "tracks/channel_rows.h"

namespace smpsforge::testing {

// `count` copies of `piece`, for the long forms.
inline Bytes repeated(const Bytes& piece, int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), piece.begin(), piece.end());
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
    state.dacLayout = DacLayout::byInstrument;
    state.dacSampleMap = ByteMap::filled(256, 0x81);
}

}  // namespace smpsforge::testing
