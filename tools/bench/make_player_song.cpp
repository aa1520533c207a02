// Writes the benchmark's busy song of three minutes for smpsforge-play:
//   make_player_song <song.bin> [--loop]
// With --loop every track jumps back to its start at the end, so that
// `--loops N` plays it N times over.
#include <cstdio>
#include <cstring>
#include <exception>

#include "player_song.h"

int main(int argc, char** argv) {
    const bool loops = argc == 3 && std::strcmp(argv[2], "--loop") == 0;
    if (argc != 2 && !loops) {
        std::fprintf(stderr, "usage: make_player_song <song.bin> [--loop]\n");
        return 2;
    }
    const smps_writer::Bytes song = smpsforge::bench::busySong(loops);
    std::FILE* file = std::fopen(argv[1], "wb");
    const bool written = file != nullptr && std::fwrite(song.data(), 1, song.size(), file) == song.size();
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_player_song: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
