// smpsforge-play: plays a song file as the Sonic 1 sound driver does and
// writes what the sound chips receive as VGM, or the sound as WAV or FLAC.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <string>

#include "cli/program.h"
#include "player/player.h"

namespace {

// NaN and the infinities read as numbers but are no amount of anything; a
// range check lets NaN through, so this one comes first.
const CLI::Validator finiteNumber(
    [](std::string& text) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (end == text.c_str() || !std::isfinite(value)) return "Value " + text + " is not a finite number";
        return std::string();
    },
    "FINITE");

}  // namespace

int main(int argc, char** argv) {
    using namespace smpsforge;
    return cli::runProgram("smpsforge-play", [&] {
        CLI::App app("Plays an smpsforge song file as the Sonic 1 sound driver does, to a VGM, WAV or FLAC file.",
                     "smpsforge-play");
        app.set_version_flag("--version", cli::versionLine("smpsforge-play"));
        player::PlayRequest request;
        app.add_option("SONG", request.song, "the song file (.bin) to play")->required();
        app.add_option("-o,--output", request.output, "OUT.vgm, OUT.wav or OUT.flac")->required();
        app.add_option("--loops", request.loops, "passes of the loop after the intro")
            ->capture_default_str()->check(CLI::Range(1, 100));
        app.add_option("--fade", request.fadeSeconds, "seconds of fade after the passes (WAV, FLAC)")
            ->capture_default_str()->check(finiteNumber)->check(CLI::Range(0.0, 600.0));
        app.add_option("--driver-data", request.driverData,
                       "a disassembly's folder with kick.dpcm, snare.dpcm, timpani.dpcm, psg1.bin..psg9.bin "
                       "(or sound/dac/, sound/psg/); default: stand-ins");
        app.add_option("--mute", request.mute, "tracks to silence, e.g. fm1,psg3,dac");
        cli::parseCommandLine(app, argc, argv);
        player::play(request);
        return 0;
    });
}
