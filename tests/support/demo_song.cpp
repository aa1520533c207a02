#include "support/demo_song.h"

namespace smpsforge::testing {

XmModule fourChannelSong() {
    XmModule module;
    module.channels = 4;
    module.orders = {0, 1};
    module.restart = 1;
    XmPattern intro;
    intro.rows = 8;
    intro.note(0, 1, 49, 1).note(4, 1, 51, 1);
    intro.note(2, 2, 37, 2).note(6, 2, keyOff);
    intro.note(0, 3, 60, 3).note(4, 3, 60, 4);
    intro.note(0, 4, 30, 5).note(4, 4, 30, 6);
    XmPattern loop;
    loop.rows = 8;
    loop.note(0, 1, 53, 2).set(4, 1, XmCell{49, 0, 0, panning, 0x10});
    loop.note(0, 2, 40, 2);
    loop.note(2, 3, 60, 3);
    loop.note(0, 4, 30, 5);
    module.patterns = {intro, loop};
    return module;
}

Bytes twoVoiceLibrary() {
    Bytes library(50);
    for (std::size_t i = 0; i < library.size(); ++i) library[i] = static_cast<std::uint8_t>(i);
    return library;
}

ConversionSetup fourChannelSetup(const std::string& moduleName) {
    ConversionSetup setup;
    setup.module = moduleName;
    setup.drums = ConversionSetup::Drums{4, ConversionSetup::DacLayout::byInstrument, {}};
    setup.fm = {{1, 100, 0}};
    setup.psg = {{2, 8, -2}};
    setup.noise = ConversionSetup::Noise{3, 5, {}};
    setup.voiceLibrary = "voices.lib";
    setup.voicePicks = {0, 1};
    return setup;
}

std::vector<std::string> fourChannelAnswers(const std::string& moduleName) {
    return answerLines(fourChannelSetup(moduleName));
}

}  // namespace smpsforge::testing
