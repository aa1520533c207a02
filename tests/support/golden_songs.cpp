#include "support/golden_songs.h"

#include "support/byte_strings.h"

namespace smpsforge::testing {

Bytes libraryVoice(int k) {
    Bytes voice;
    for (int i = 0; i < 25; ++i) voice.push_back(static_cast<std::uint8_t>(0x20 + 32 * k + i));
    return voice;
}

namespace golden {

Bytes songWithoutChannels() {
    return {0x00, 0x0B, 0x01, 0x00, 0x03, 0x02, 0x00, 0x0A, 0x00, 0x00, 0xF2};
}

Bytes twoFmNoiseAndDrums() {
    return joined({
        {0x00, 0x3C,                        //  0: voices at 60
         0x03, 0x01, 0x03, 0x02,            //  2: 2 FM + DAC, 1 PSG, timing
         0x00, 0x36, 0x00, 0x00,            //  6: DAC at 54
         0x00, 0x18, 0xFF, 0x0A,            // 10: FM1 at 24, transpose -1, volume 10
         0x00, 0x20, 0x80, 0xFF,            // 14: FM2 at 32, transpose +128, volume 255
         0x00, 0x29, 0x23, 0x00, 0, 0},     // 18: noise at 41
        // 24: FM1: voice 0; B1h for 4 rows; B3h keeps the length 4, up to
        // the loop; the jump back to offset 0 from the jump's last byte.
        {0xEF, 0x00, 0xB1, 0x04, 0xB3, 0xF6, 0xFF, 0xF9},
        // 32: FM2: voice 1; A5h for 6 rows; the key-off rests 2 rows.
        {0xEF, 0x01, 0xA5, 0x06, 0x80, 0x02, 0xF6, 0xFF, 0xF8},
        // 41: noise: noise mode; closed hi-hat D1h 2 rows; the open hi-hat
        // with D1h again (length alone), 2 and then 4 rows; the jump back to
        // the byte after the noise mode.
        {0xF3, 0xE7, 0xF5, 0x02, 0xD1, 0x02, 0xF5, 0x01, 0x02, 0x04, 0xF6, 0xFF, 0xF6},
        // 54: DAC: sample 81h for 4 rows, sample 82h for 4 rows.
        {0x81, 0x04, 0x82, 0xF6, 0xFF, 0xFB},
        libraryVoice(1),                    // 60: song voice 0
        libraryVoice(0),                    // 85: song voice 1
    });
}

Bytes loopWithIntro() {
    return joined({
        {0x00, 0x33,                          //  0: voices at 51
         0x02, 0x01, 0x03, 0x02,              //  2
         0x00, 0x2C, 0x00, 0x00,              //  6: DAC at 44
         0x00, 0x14, 0x00, 0x64,              // 10: FM1 at 20, volume 100
         0x00, 0x1F, 0xF4, 0x32, 0x00, 0x00}, // 14: PSG1 at 31, transpose -12, volume 50
        // 20: FM1 intro: B1h up to the loop row; body: B3h to the end, jump.
        {0xEF, 0x00, 0xB1, 0x04},
        {0xEF, 0x00, 0xB3, 0x04, 0xF6, 0xFF, 0xFA},
        // 31: PSG1 intro: a 2-row rest, BDh up to the body's first note at
        // row 5; body: BFh to the end and over the loop row's empty row.
        {0x80, 0x02, 0xF5, 0x00, 0xBD, 0x03},
        {0xF5, 0x00, 0xBF, 0x04, 0xF6, 0xFF, 0xFA},
        // 44: DAC intro: note 36 is sample 81h; body: note 38 is sample 83h.
        {0x81, 0x04},
        {0x83, 0x04, 0xF6, 0xFF, 0xFC},
        libraryVoice(2),                      // 51
    });
}

Bytes withoutLoop() {
    return joined({
        {0x00, 0x18,                          //  0: voices at 24
         0x02, 0x00, 0x03, 0x02,              //  2
         0x00, 0x17, 0x00, 0x00,              //  6: DAC at 23
         0x00, 0x0E, 0x0C, 0x7F},             // 10: FM1 at 14, transpose 12, volume 127
        // 14: intro: a 2-row rest, B1h up to the key-off at row 5;
        // body: the key-off rests to the end of the song, then the stop.
        {0x80, 0x02, 0xEF, 0x00, 0xB1, 0x03},
        {0x80, 0x03, 0xF2},
        {0xF2},                               // 23: no drums: the DAC track stops
        libraryVoice(3),                      // 24
    });
}

Bytes oneXmChannelOnTwoFm() {
    const Bytes track = {0xEF, 0x00, 0xB1, 0x04, 0xF6, 0xFF, 0xFA};
    return joined({
        {0x00, 0x21,                          //  0: voices at 33
         0x03, 0x00, 0x03, 0x02,              //  2
         0x00, 0x20, 0x00, 0x00,              //  6: DAC at 32
         0x00, 0x12, 0x00, 0x01,              // 10: FM1 at 18
         0x00, 0x19, 0x00, 0x02},             // 14: FM2 at 25
        track,                                // 18
        track,                                // 25
        {0xF2},                               // 32
        libraryVoice(0),                      // 33
    });
}

Bytes voicePickedTwice() {
    return joined({
        {0x00, 0x1C,                          //  0: voices at 28
         0x02, 0x00, 0x03, 0x02,              //  2
         0x00, 0x1B, 0x00, 0x00,              //  6: DAC at 27
         0x00, 0x0E, 0x00, 0x00},             // 10: FM1 at 14
        // 14: instruments 1, 2, 3 play song voices 0, 1, 2; the same note
        // again writes its length alone.
        {0xEF, 0x00, 0xB1, 0x02, 0xEF, 0x01, 0x02, 0xEF, 0x02, 0x02, 0xF6, 0xFF, 0xF4},
        {0xF2},                               // 27
        libraryVoice(2), libraryVoice(2), libraryVoice(0),  // 28, 53, 78
    });
}

std::vector<Bytes> all() {
    return {songWithoutChannels(), twoFmNoiseAndDrums(), loopWithIntro(), withoutLoop(),
            oneXmChannelOnTwoFm(), voicePickedTwice()};
}

}  // namespace golden
}  // namespace smpsforge::testing
