#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xm_writer/byte_writer.h"

namespace xm_writer {

// XM note bytes: 1 is C-0, each octave twelve notes on; 97 releases the note.
inline constexpr std::uint8_t keyOff = 97;

// The XM effects the converter reads.
namespace effect {
inline constexpr std::uint8_t panning = 0x08;       // parameter below 80h pans left, from 80h right
inline constexpr std::uint8_t patternBreak = 0x0D;  // the pattern ends after this row
}  // namespace effect

// One channel of one row, the five fields of an XM cell; 0 leaves a field out.
struct XmCell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t parameter = 0;
    // Written in the plain form, the note and the four other fields, instead
    // of a flag byte and the fields set (the note must then be below 80h).
    bool plain = false;
};

// One pattern: its row count and the cells set; every other cell is empty.
// The optional fields write patterns that are damaged or unusual.
class XmPattern {
public:
    int rows = 64;
    bool packed = true;    // false writes every cell in the plain form
    int headerLength = 9;  // the bytes of the pattern header; those past 9 are filler
    bool noData = false;   // packed data size 0 and no data bytes
    std::optional<int> rowCountField;            // this row count instead of `rows`
    std::optional<Bytes> rawData;                // these data bytes instead of the cells
    std::optional<int> packedSizeField;          // this packed data size instead of the real one
    std::optional<long long> headerLengthField;  // this length; `headerLength` bytes follow

    XmPattern() = default;
    explicit XmPattern(int rowCount) : rows(rowCount) {}

    // Row from 0, channel from 1, as a tracker shows them.
    XmCell& at(int row, int channel);
    XmCell at(int row, int channel) const;
    XmPattern& set(int row, int channel, XmCell cell) {
        at(row, channel) = cell;
        return *this;
    }
    XmPattern& note(int row, int channel, std::uint8_t note, std::uint8_t instrument = 0) {
        return set(row, channel, XmCell{note, instrument, 0, 0, 0});
    }
    // The highest channel a cell is set on.
    int channelsUsed() const;

private:
    std::vector<std::vector<XmCell>> cells_;  // by row, then channel - 1; grown as cells are set
};

// A module: the header, the order list and the patterns, then a sampleless
// instrument header per instrument name and any trailing bytes. The fields
// that default to nothing write a header that says other than the module
// holds.
struct XmModule {
    std::string identification = "Extended Module: ";
    std::string name = "smpsforge fixture";
    std::string trackerName = "smpsforge tests";
    int channels = 4;
    int restart = 0;
    int tempo = 6;
    int bpm = 125;
    int headerSize = 276;  // 20 + a 256-entry order list
    std::vector<std::uint8_t> orders{0};
    std::vector<XmPattern> patterns{XmPattern{}};
    std::vector<std::string> instrumentNames;  // instrument 1 first
    Bytes trailing;                            // after everything, standing in for sample data
    std::optional<int> songLengthField;        // default: orders.size()
    std::optional<int> patternCountField;      // default: patterns.size()
    std::optional<int> channelCountField;      // default: channels
    std::optional<int> instrumentCountField;   // default: instrumentNames.size()

    // The bytes as the fields say, whatever they say.
    Bytes bytes() const;
    void writeTo(const std::string& path) const;
};

// The bytes of a module the format can hold; throws std::invalid_argument
// for any other.
Bytes xmBytes(const XmModule& module);

// Writes a whole file; throws std::runtime_error when it cannot.
void writeFile(const std::string& path, const Bytes& bytes);

}  // namespace xm_writer
