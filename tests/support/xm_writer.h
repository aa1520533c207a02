#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace smpsforge::testing {

using Bytes = std::vector<std::uint8_t>;

struct XmCell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t parameter = 0;
};

inline constexpr std::uint8_t keyOff = 97;
inline constexpr std::uint8_t patternBreak = 0x0D;
inline constexpr std::uint8_t panning = 0x08;

struct XmPattern {
    int rows = 64;
    std::map<std::pair<int, int>, XmCell> cells;  // (row, channel from 1)
    int headerLength = 9;
    bool packed = true;      // flag bytes; false writes every cell as five plain bytes
    bool noData = false;     // packed data size 0 and no data bytes
    std::optional<int> rowCountField;  // writes this row count instead of `rows`
    std::optional<Bytes> rawData;      // these data bytes instead of the encoded cells
    std::optional<int> packedSizeField;  // writes this packed data size instead of the real one
    std::optional<long long> headerLengthField;  // writes this length; `headerLength` bytes follow

    XmPattern& set(int row, int channel, XmCell cell) {
        cells[{row, channel}] = cell;
        return *this;
    }
    XmPattern& note(int row, int channel, std::uint8_t note, std::uint8_t instrument = 0) {
        return set(row, channel, XmCell{note, instrument, 0, 0, 0});
    }
};

// Builds an XM module in memory: the header, the order list and the
// patterns, then any trailing bytes (standing in for instrument data).
struct XmModule {
    int channels = 4;
    std::vector<std::uint8_t> orders{0};
    int restart = 0;
    int headerSize = 276;                     // 20 + a 256-entry order list
    std::optional<int> songLengthField;       // default: orders.size()
    std::optional<int> patternCountField;     // default: patterns.size()
    std::optional<int> channelCountField;     // default: channels
    std::string identification = "Extended Module: ";
    std::vector<XmPattern> patterns{XmPattern{}};
    Bytes trailing;

    Bytes bytes() const;
    void writeTo(const std::string& path) const;
};

// Encodes one pattern's packed (or plain) cell data.
Bytes encodePatternData(const XmPattern& pattern, int channels);

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);

}  // namespace smpsforge::testing
