#include "sound_driver/driver_tables.h"

namespace smpsforge::sound_driver {
namespace {

// F-numbers of one octave, from B of the octave below up to A#.
constexpr std::array<std::uint16_t, 12> fNumbers = {0x25E, 0x284, 0x2AB, 0x2D3, 0x2FE, 0x32D,
                                                     0x35C, 0x38F, 0x3C5, 0x3FF, 0x43C, 0x47C};

// Indexes 96..127 read past the frequency table into the driver's code; these
// are the words found there.
constexpr std::array<std::uint16_t, 32> fmWordsPastTable = {
    0x532D, 0x000E, 0x6610, 0x0895, 0x0004, 0x4EBA, 0x001C, 0x4EBA, 0x007C, 0x6000, 0x00CA,
    0x4EBA, 0xF536, 0x4EBA, 0x00BA, 0x4EBA, 0xF556, 0x4EBA, 0x006E, 0x4E75, 0x0895, 0x0001,
    0x286D, 0x0004, 0x7A00, 0x1A1C, 0x0C05, 0x00E0, 0x6506, 0x4EBA, 0x01CE, 0x60F0};

constexpr int fmTableSize = 96;
constexpr int psgTableSize = 70;

// The PSG period table (index 0 is C3), then the words past its end, read
// from the driver's code for indexes 70..127.
constexpr std::array<std::uint16_t, 128> psgWords = [] {
    std::array<std::uint16_t, 128> words{
        0x356, 0x326, 0x2F9, 0x2CE, 0x2A5, 0x280, 0x25C, 0x23A, 0x21A, 0x1FB, 0x1DF, 0x1C4,
        0x1AB, 0x193, 0x17D, 0x167, 0x153, 0x140, 0x12E, 0x11D, 0x10D, 0x0FE, 0x0EF, 0x0E2,
        0x0D6, 0x0C9, 0x0BE, 0x0B4, 0x0A9, 0x0A0, 0x097, 0x08F, 0x087, 0x07F, 0x078, 0x071,
        0x06B, 0x065, 0x05F, 0x05A, 0x055, 0x050, 0x04B, 0x047, 0x043, 0x040, 0x03C, 0x039,
        0x036, 0x033, 0x030, 0x02D, 0x02B, 0x028, 0x026, 0x024, 0x022, 0x020, 0x01F, 0x01D,
        0x01B, 0x01A, 0x018, 0x017, 0x016, 0x015, 0x013, 0x012, 0x011, 0x000,
        0x0445, 0x00E0, 0xE54D, 0x4EFB, 0x5002};
    constexpr std::array<std::uint16_t, 26> evenFrom76 = {
        0x0066, 0x0082, 0x0084, 0x0086, 0x009E, 0x0124, 0x0126, 0x012C, 0x012E,
        0x0134, 0x0138, 0x013E, 0x0150, 0x0154, 0x0156, 0x0184, 0x028A, 0x02A8,
        0x02AA, 0x0354, 0x036A, 0x036C, 0x036E, 0x0376, 0x038C, 0x039A};
    for (int index = 75; index <= 125; index += 2) words[index] = 0x6000;
    for (int k = 0; k < 26; ++k) words[76 + 2 * k] = evenFrom76[k];
    words[127] = 0x121C;
    return words;
}();
static_assert(psgWords[psgTableSize - 1] == 0 && psgWords[psgTableSize] == 0x0445);

constexpr std::uint16_t psgPeriodMask = 0x3FF;

// Timpani pitches set by the bytes 88h..8Fh.
constexpr std::array<std::uint8_t, 8> timpaniPitches = {0x12, 0x15, 0x1C, 0x1D,
                                                        0xFF, 0xFF, 0x53, 0x2D};

constexpr std::uint8_t firstSampleByte = 0x81;
constexpr std::uint8_t pitchByteBit = 0x08;

int fmIndex(std::uint8_t note, std::uint8_t transposition) {
    return (note - 0x80 + transposition) & 0x7F;
}

int psgIndex(std::uint8_t note, std::uint8_t transposition) {
    return (note - 0x81 + transposition) & 0x7F;
}

}  // namespace

bool fmNoteInTable(std::uint8_t note, std::uint8_t transposition) {
    return fmIndex(note, transposition) < fmTableSize;
}

bool psgNoteInTable(std::uint8_t note, std::uint8_t transposition) {
    return psgIndex(note, transposition) < psgTableSize;
}

bool playsDrum(std::uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x83) || (byte >= 0x88 && byte <= 0x8B);
}

std::uint16_t fmFrequencyWord(std::uint8_t note, std::uint8_t transposition) {
    const int index = fmIndex(note, transposition);
    if (index >= fmTableSize) return fmWordsPastTable[index - fmTableSize];
    return static_cast<std::uint16_t>((index / 12) << 11 | fNumbers[index % 12]);
}

std::uint16_t psgPeriod(std::uint8_t note, std::uint8_t transposition) {
    const int index = psgIndex(note, transposition);
    return psgWords[index] & psgPeriodMask;
}

bool isCarrier(int algorithm, int totalLevelIndex) {
    // Carrier TL registers per algorithm: 0-3 only 4Ch; 4 adds 48h; 5 and 6
    // add 44h; 7 all four. Index i writes register 40h + operatorOffsets[i].
    constexpr std::array<std::uint8_t, 8> carrierMasks = {0b1000, 0b1000, 0b1000, 0b1000,
                                                          0b1010, 0b1110, 0b1110, 0b1111};
    return (carrierMasks[algorithm & 7] >> totalLevelIndex & 1) != 0;
}

DacTrigger resolveDacTrigger(std::uint8_t byte) {
    DacTrigger trigger;
    if ((byte & pitchByteBit) != 0) {
        // Only 88h..8Fh read the pitch table; higher bytes read code bytes.
        if (byte > 0x8F) {
            trigger.known = false;
            return trigger;
        }
        trigger.timpaniPitch = timpaniPitches[byte & 7];
        trigger.sample = timpani;
        return trigger;
    }
    const int index = byte - firstSampleByte;
    if (index < 0 || index >= dacSampleCount) {
        // 84h..86h read past the Z80's table; the rest play its "SEGA" voice.
        trigger.known = false;
        return trigger;
    }
    trigger.sample = static_cast<DacSample>(index);
    return trigger;
}

std::uint8_t fixedDacPitch(DacSample sample) { return sample == kick ? 0x17 : 0x01; }

}  // namespace smpsforge::sound_driver
