#include "sound_driver/driver_data.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace smpsforge::sound_driver {
namespace {

constexpr std::array<std::uint8_t, 16> dpcmDeltas = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10,
                                                     0x20, 0x40, 0x80, 0xFF, 0xFE, 0xFC,
                                                     0xF8, 0xF0, 0xE0, 0xC0};
constexpr std::uint8_t dpcmStart = 0x80;

struct Run {
    std::uint8_t value;
    int count;
};

// An envelope written as runs of equal bytes, ended by the hold byte.
std::vector<std::uint8_t> fromRuns(std::initializer_list<Run> runs) {
    std::vector<std::uint8_t> bytes;
    for (const Run& run : runs) bytes.insert(bytes.end(), static_cast<std::size_t>(run.count), run.value);
    bytes.push_back(envelopeHold);
    return bytes;
}

// The nine envelopes of the driver.
std::vector<std::vector<std::uint8_t>> driverEnvelopes() {
    return {
        fromRuns({{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 1}}),
        {0x00, 0x02, 0x04, 0x06, 0x08, 0x10, envelopeHold},
        fromRuns({{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}),
        {0x00, 0x00, 0x02, 0x03, 0x04, 0x04, 0x05, 0x05, 0x05, 0x06, envelopeHold},
        fromRuns({{0, 10}, {1, 14}, {2, 8}, {3, 8}, {4, 1}}),
        fromRuns({{3, 3}, {2, 4}, {1, 3}, {0, 4}}),
        fromRuns({{0, 6}, {1, 5}, {2, 5}, {3, 3}, {4, 3}, {5, 3}, {6, 1}, {7, 1}}),
        fromRuns({{0, 5}, {1, 5}, {2, 6}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 3}}),
        {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
         0x0E, 0x0F, envelopeHold},
    };
}

// A small deterministic noise source for the synthesized drums.
class Noise {
public:
    double next() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<double>(state_ >> 16 & 0x7FFF) / 16383.5 - 1.0;
    }

private:
    std::uint32_t state_ = 1;
};

std::uint8_t toUnsigned8(double value) {
    const double clamped = std::fmax(-1.0, std::fmin(1.0, value));
    return static_cast<std::uint8_t>(std::lround(128.0 + 127.0 * clamped));
}

// Each drum is made at the rate the Z80 plays it, so it sounds as meant.
double rateOf(std::uint8_t pitch) {
    return 2.0 * z80Clock / dacCyclesPerByte(pitch);
}

// A falling sine with a click: about 0.2 s.
std::vector<std::uint8_t> synthesizedKick() {
    const double rate = rateOf(fixedDacPitch(kick));
    std::vector<std::uint8_t> pcm;
    double phase = 0;
    for (int n = 0; n < 1700; ++n) {
        const double t = n / rate;
        phase += 2 * std::numbers::pi * (45.0 + 110.0 * std::exp(-t * 30.0)) / rate;
        pcm.push_back(toUnsigned8(std::sin(phase) * std::exp(-t * 14.0)));
    }
    return pcm;
}

// Noise over a short tone: about 0.16 s.
std::vector<std::uint8_t> synthesizedSnare() {
    const double rate = rateOf(fixedDacPitch(snare));
    std::vector<std::uint8_t> pcm;
    Noise noise;
    for (int n = 0; n < 3808; ++n) {
        const double t = n / rate;
        const double tone = std::sin(2 * std::numbers::pi * 185.0 * t) * std::exp(-t * 30.0);
        pcm.push_back(toUnsigned8(0.7 * noise.next() * std::exp(-t * 18.0) + 0.4 * tone));
    }
    return pcm;
}

// A low drum with a slow decay: about 1.1 s at its first pitch.
std::vector<std::uint8_t> synthesizedTimpani() {
    const double rate = rateOf(initialTimpaniPitch);
    std::vector<std::uint8_t> pcm;
    for (int n = 0; n < 8236; ++n) {
        const double t = n / rate;
        const double body = std::sin(2 * std::numbers::pi * 98.0 * t) +
                            0.4 * std::sin(2 * std::numbers::pi * 147.0 * t);
        pcm.push_back(toUnsigned8(0.6 * body * std::exp(-t * 3.5)));
    }
    return pcm;
}

}  // namespace

std::vector<std::uint8_t> decodeDpcm(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> pcm;
    pcm.reserve(2 * bytes.size());
    std::uint8_t accumulator = dpcmStart;
    for (const std::uint8_t byte : bytes) {
        for (const int nibble : {byte >> 4, byte & 0x0F}) {
            accumulator = static_cast<std::uint8_t>(accumulator + dpcmDeltas[nibble]);
            pcm.push_back(accumulator);
        }
    }
    return pcm;
}

DriverData standInDriverData() {
    DriverData data;
    data.samples = {synthesizedKick(), synthesizedSnare(), synthesizedTimpani()};
    data.envelopes = driverEnvelopes();
    data.description = "stand-ins made by smpsforge (synthesized drums, the driver's envelopes)";
    return data;
}

std::string envelopeFileName(int envelope) { return "psg" + std::to_string(envelope) + ".bin"; }

}  // namespace smpsforge::sound_driver
