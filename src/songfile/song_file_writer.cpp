#include "songfile/song_file_writer.h"

namespace smpsforge {

void writeSongFile(Run& /*run*/) {}

}  // namespace smpsforge
