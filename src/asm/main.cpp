// smpsforge-asm: a song file of the converter as SMPS2ASM assembler text.
#include <CLI/CLI.hpp>
#include <iostream>

#include "asm/smps2asm_names.h"
#include "asm/song_text.h"
#include "cli/program.h"

namespace {

constexpr char programName[] = "smpsforge-asm";

struct Arguments {
    std::string song;
    std::string output;
    std::string label;
};

Arguments parseArguments(int argc, char** argv) {
    CLI::App app("Writes a song file of smpsforge as SMPS2ASM assembler text for the Sonic 1 "
                 "disassembly: the header, the tracks and the voices as its macros.",
                 programName);
    app.set_version_flag("--version", smpsforge::cli::versionLine(programName));
    Arguments arguments;
    app.add_option("SONG", arguments.song, "the song file (.bin) to write as text")->required();
    app.add_option("-o,--output", arguments.output,
                   "the text file to write (replaced only once the new text is whole); "
                   "standard output when not given");
    app.add_option("--name", arguments.label,
                   "the prefix of every label (letters, digits, underscores; not starting with "
                   "a digit); the song file's name by default");
    smpsforge::cli::parseCommandLine(app, argc, argv);
    if (!arguments.label.empty() && !smpsforge::assembler::isLabel(arguments.label)) {
        throw smpsforge::cli::UsageError("--name " + arguments.label +
                                         " is no label: use letters, digits and underscores, "
                                         "not a digit first (see --help)");
    }
    return arguments;
}

std::string textOf(const Arguments& arguments) {
    const smpsforge::assembler::TextOptions options{
        arguments.label.empty() ? smpsforge::assembler::labelFromFileName(arguments.song)
                                : arguments.label,
        arguments.song, smpsforge::cli::versionLine(programName)};
    try {
        return smpsforge::assembler::songText(smpsforge::cli::readSongFile(arguments.song),
                                              options);
    } catch (const smpsforge::song::SongFormatError& error) {
        throw smpsforge::cli::InputError(arguments.song + " is no song this program can write: " +
                                         error.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    return smpsforge::cli::runProgram(programName, [&] {
        const Arguments arguments = parseArguments(argc, argv);
        if (arguments.output.empty()) {
            std::cout << textOf(arguments) << std::flush;
            if (!std::cout) throw smpsforge::cli::InputError("cannot write to standard output");
        } else {
            smpsforge::cli::OutputFile output(arguments.output, {arguments.song});
            const std::string text = textOf(arguments);
            output.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            output.commit();
        }
        return 0;
    });
}
