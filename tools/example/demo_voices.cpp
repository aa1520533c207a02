#include "demo_voices.h"

#include <array>
#include <stdexcept>

namespace make_example {
namespace {

struct Operator {
    int detune = 0;         // 0..7
    int multiple = 1;       // 0..15; 0 is half the frequency
    int rateScaling = 0;    // 0..3
    int attackRate = 0x1F;  // 0..31
    bool amplitudeModulation = false;
    int firstDecayRate = 0;   // 0..31
    int secondDecayRate = 0;  // 0..31
    int sustainLevel = 0;     // 0..15, 0 loudest
    int releaseRate = 0x0F;   // 0..15
    int totalLevel = 0;       // 0..127, attenuation: 0 loudest
};

// The operators in the order of the voice record, which is the order of the
// sound chip's registers: operator 1, 3, 2, 4.
struct FmVoice {
    int feedback = 0;   // 0..7
    int algorithm = 0;  // 0..7
    std::array<Operator, 4> operators;
};

// Which record positions carry an algorithm's output (the others modulate).
bool isCarrier(int algorithm, std::size_t position) {
    constexpr std::size_t op1 = 0, op3 = 1, op2 = 2;
    if (algorithm <= 3) return position > op2;   // operator 4
    if (algorithm == 4) return position >= op2;  // operators 2 and 4
    if (algorithm <= 6) return position >= op3;  // operators 2, 3 and 4
    return position >= op1;                      // all four
}

std::uint8_t field(int value, int highest) {
    if (value < 0 || value > highest) throw std::out_of_range("voice field out of range");
    return static_cast<std::uint8_t>(value);
}

// Carriers set the loudness and stay loud; a quiet carrier or a modulator
// louder than its carrier is a typing error here.
void checkLevels(const FmVoice& voice) {
    for (std::size_t i = 0; i < voice.operators.size(); ++i) {
        const int level = voice.operators[i].totalLevel;
        if (isCarrier(voice.algorithm, i) ? level > 0x10 : level <= 0x10) {
            throw std::logic_error("carrier or modulator level out of place");
        }
    }
}

// The 25 bytes of a voice record: feedback/algorithm, then four bytes for
// each kind of operator field, one per operator.
void writeVoice(ByteWriter& out, const FmVoice& voice) {
    checkLevels(voice);
    out.byte(static_cast<std::uint8_t>(field(voice.feedback, 7) << 3 | field(voice.algorithm, 7)));
    for (const Operator& op : voice.operators) {
        out.byte(static_cast<std::uint8_t>(field(op.detune, 7) << 4 | field(op.multiple, 15)));
    }
    for (const Operator& op : voice.operators) {
        out.byte(static_cast<std::uint8_t>(field(op.rateScaling, 3) << 6 | field(op.attackRate, 31)));
    }
    for (const Operator& op : voice.operators) {
        out.byte(static_cast<std::uint8_t>((op.amplitudeModulation ? 0x80 : 0) |
                                           field(op.firstDecayRate, 31)));
    }
    for (const Operator& op : voice.operators) out.byte(field(op.secondDecayRate, 31));
    for (const Operator& op : voice.operators) {
        out.byte(static_cast<std::uint8_t>(field(op.sustainLevel, 15) << 4 | field(op.releaseRate, 15)));
    }
    for (const Operator& op : voice.operators) out.byte(field(op.totalLevel, 127));
}

// Operator fields in the order of `Operator`:
// detune, multiple, rate scaling, attack, AM, decay 1, decay 2, sustain, release, level.

// A plucked bass: one carrier under a chain of three modulators with strong
// feedback, decaying fast to a low sustain.
const FmVoice bass{6, 0, {{
    {0, 2, 0, 0x1F, false, 0x0A, 0x02, 2, 0x0F, 0x1E},
    {0, 0, 0, 0x1F, false, 0x08, 0x00, 1, 0x0F, 0x24},
    {0, 1, 0, 0x1F, false, 0x0C, 0x02, 3, 0x0F, 0x1A},
    {0, 1, 1, 0x1F, false, 0x07, 0x01, 2, 0x0F, 0x00},
}}};

// A brassy lead, slightly detuned, with a held sustain.
const FmVoice lead{5, 2, {{
    {3, 1, 0, 0x1F, false, 0x05, 0x00, 1, 0x08, 0x1C},
    {7, 1, 0, 0x1F, false, 0x06, 0x00, 1, 0x08, 0x22},
    {0, 2, 0, 0x1F, false, 0x04, 0x00, 1, 0x08, 0x18},
    {0, 1, 0, 0x1F, false, 0x03, 0x01, 1, 0x08, 0x08},
}}};

// A bell: two carriers, each under a modulator of high, inharmonic multiple.
const FmVoice bell{3, 4, {{
    {0, 7, 1, 0x1F, false, 0x0E, 0x04, 5, 0x05, 0x22},
    {0, 14, 1, 0x1F, false, 0x10, 0x04, 5, 0x05, 0x28},
    {0, 2, 1, 0x1F, false, 0x0A, 0x04, 4, 0x05, 0x0C},
    {0, 4, 1, 0x1F, false, 0x08, 0x04, 4, 0x05, 0x06},
}}};

// Strings: one modulator shared by three carriers detuned against each other,
// with tremolo on the carriers (when the chip's LFO is on) and a slow release.
const FmVoice strings{7, 5, {{
    {0, 1, 0, 0x1F, false, 0x02, 0x00, 1, 0x06, 0x1E},
    {0, 2, 0, 0x1F, true, 0x02, 0x00, 1, 0x06, 0x10},
    {3, 1, 0, 0x1F, true, 0x02, 0x00, 1, 0x06, 0x0C},
    {7, 1, 0, 0x1F, true, 0x02, 0x00, 1, 0x06, 0x0C},
}}};

// An organ: four carriers at the harmonics 1, 2, 4 and 8, no decay.
const FmVoice organ{0, 7, {{
    {0, 1, 0, 0x1F, false, 0x00, 0x00, 0, 0x08, 0x10},
    {0, 2, 0, 0x1F, false, 0x00, 0x00, 0, 0x08, 0x0E},
    {0, 4, 0, 0x1F, false, 0x00, 0x00, 0, 0x08, 0x10},
    {0, 8, 0, 0x1F, false, 0x00, 0x00, 0, 0x08, 0x0C},
}}};

}  // namespace

Bytes demoVoiceLibrary() {
    ByteWriter out;
    for (const FmVoice* voice : {&bass, &lead, &bell, &strings, &organ}) writeVoice(out, *voice);
    return out.take();
}

}  // namespace make_example
