// Writes a large module for the benchmark into a folder, with its voice
// library and the typed answers of a whole conversion:
//   make_large_module <folder> <patterns> [rows] [channels] [positions] [empty]
// (rows 256, channels 32 and as many positions as patterns when left out;
// "empty" leaves every cell of every pattern empty).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "large_module.h"
#include "xm_writer/xm_module.h"

namespace {

using smpsforge::bench::Bytes;

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    xm_writer::writeFile(path.string(), bytes);
}

void writeAnswers(const std::filesystem::path& path) {
    const std::string text = smpsforge::answerText(smpsforge::bench::conversionSetup());
    writeFile(path, Bytes(text.begin(), text.end()));
}

int number(const char* text) {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (text[used] != '\0') throw std::invalid_argument(std::string("not a number: ") + text);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    const bool empty = argc == 7 && std::string(argv[6]) == "empty";
    if (argc < 3 || argc > 7 || (argc == 7 && !empty)) {
        std::fprintf(stderr,
                     "usage: make_large_module <folder> <patterns> [rows] [channels] "
                     "[positions] [empty]\n");
        return 2;
    }
    try {
        smpsforge::bench::ModuleSize size;
        size.patterns = number(argv[2]);
        if (argc > 3) size.rows = number(argv[3]);
        if (argc > 4) size.channels = number(argv[4]);
        if (argc > 5) size.positions = number(argv[5]);
        size.empty = empty;
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        const Bytes module = smpsforge::bench::largeModule(size);
        writeFile(folder / smpsforge::bench::moduleFileName, module);
        writeFile(folder / smpsforge::bench::voiceLibraryFileName,
                  smpsforge::bench::voiceLibrary());
        writeAnswers(folder / "large.answers");
        std::printf("%s: %d %spatterns x %d rows x %d channels, %d positions, %zu bytes\n",
                    (folder / smpsforge::bench::moduleFileName).c_str(), size.patterns,
                    size.empty ? "empty " : "", size.rows, size.channels, size.songLength(),
                    module.size());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "make_large_module: %s\n", failure.what());
        return 1;
    }
    return 0;
}
