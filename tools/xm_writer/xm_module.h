#pragma once

#include <cstdint>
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

class XmPattern {
public:
    XmPattern(int rows, int channels);

    int rows() const { return static_cast<int>(cells_.size()); }
    int channels() const { return cells_.empty() ? 0 : static_cast<int>(cells_.front().size()); }
    // Row from 0, channel from 1, as a tracker shows them.
    XmCell& at(int row, int channel);
    const XmCell& at(int row, int channel) const;

private:
    std::vector<std::vector<XmCell>> cells_;
};

struct XmModule {
    std::string name;
    std::string trackerName;
    int channels = 0;
    int restartPosition = 0;
    int tempo = 6;
    int bpm = 125;
    std::vector<std::uint8_t> orders;
    std::vector<XmPattern> patterns;
    std::vector<std::string> instrumentNames;  // instrument 1 first
};

// The module as an XM file: header, order list, packed patterns and one
// sampleless header per instrument. Throws std::invalid_argument for a
// module that the format cannot hold.
Bytes xmBytes(const XmModule& module);

}  // namespace xm_writer
