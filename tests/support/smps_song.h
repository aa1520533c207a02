#pragma once

#include "smps_writer/smps_song.h"
#include "support/xm_writer.h"

namespace smpsforge::testing {

using smps_writer::concat;
using smps_writer::jumpBack;
using smps_writer::SmpsSong;
using smps_writer::SmpsTrack;

}  // namespace smpsforge::testing
