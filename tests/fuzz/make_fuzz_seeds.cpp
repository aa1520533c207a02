// Writes the fuzzers' seed corpus: small modules of this project's own making
// (and, for whole conversions, an answer script after each). Run it with the
// corpus folder as its argument when the fixtures should change.
#include <cstdio>
#include <string>
#include <vector>

#include "xm_writer/xm_module.h"

namespace {

using xm_writer::Bytes;
using xm_writer::keyOff;
using xm_writer::XmCell;
using xm_writer::XmModule;
using xm_writer::XmPattern;
using xm_writer::effect::panning;
using xm_writer::effect::patternBreak;

XmModule busyModule() {
    XmModule module;
    module.channels = 4;
    module.orders = {0, 1, 0, 2};
    module.restart = 1;
    XmPattern first;
    first.rows = 16;
    first.note(0, 1, 49, 1).note(4, 1, 51, 2).note(8, 1, keyOff);
    first.set(2, 2, XmCell{37, 3, 0, panning, 0x20});
    first.set(6, 2, XmCell{39, 3, 0, panning, 0xC0});
    first.note(0, 3, 30, 4).note(8, 3, 32, 4);
    first.note(0, 4, 60, 5).note(4, 4, 60, 6);
    XmPattern second;
    second.rows = 32;
    second.note(0, 1, 50, 1);
    second.set(5, 2, XmCell{0, 0, 0, patternBreak, 0});
    XmPattern third;
    third.rows = 8;
    third.noData = true;
    module.patterns = {first, second, third};
    return module;
}

XmModule plainCells() {
    XmModule module;
    module.channels = 2;
    module.orders = {0, 0};
    XmPattern pattern;
    pattern.rows = 4;
    pattern.packed = false;
    pattern.headerLength = 12;
    pattern.note(0, 1, 10, 1).note(2, 2, 20, 2);
    module.patterns = {pattern};
    return module;
}

XmModule missingPattern() {
    XmModule module;
    module.channels = 1;
    module.orders = {0, 5};
    module.headerSize = 20 + 2;
    XmPattern pattern;
    pattern.rows = 2;
    pattern.note(0, 1, 40, 1);
    module.patterns = {pattern};
    return module;
}

void write(const std::string& path, const Bytes& bytes) {
    xm_writer::writeFile(path, bytes);
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
}

Bytes conversionInput(const XmModule& module, const std::string& script) {
    const Bytes moduleBytes = module.bytes();
    Bytes input;
    for (int shift = 0; shift < 32; shift += 8) {
        input.push_back(static_cast<std::uint8_t>((moduleBytes.size() >> shift) & 0xFF));
    }
    input.insert(input.end(), moduleBytes.begin(), moduleBytes.end());
    input.insert(input.end(), script.begin(), script.end());
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const XmModule modules[] = {busyModule(), plainCells(), missingPattern()};
    const char* names[] = {"busy", "plain-cells", "missing-pattern"};
    // Answers after "XM file to read": loop, drums, FM count, PSG count,
    // noise, channels, voice library (fuzz.xm itself), maps, volumes.
    const char* scripts[] = {
        ("Y\nY\n1\n2\nY\n4\n1\n2\n3\nfuzz.xm\nY\n1\nY\n0\nN\nY\n5\n2\nN\n"
         "1\nY\n1\n130\nN\nY\n6\nN\nY\n2\n3\nN\n100\n-3\n90\n0\n80\n\n"),
        "N\nN\n1\n1\nN\n1\n2\nfuzz.xm\nN\nN\nN\n127\n128\n10\n-127\n\n",
        "Y\nN\n0\n1\nY\n1\nN\n50\n\n",
    };
    for (int i = 0; i < 3; ++i) {
        write(folder + "/xm_input/" + names[i] + ".xm", modules[i].bytes());
        write(folder + "/conversion/" + names[i] + ".seed", conversionInput(modules[i], scripts[i]));
    }
    return 0;
}
