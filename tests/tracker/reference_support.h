#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/corpus_modules.h"
#include "support/xm_writer.h"
#include "tracker/tracker_module.h"
#include "tracker/tracker_playback.h"

// What the comparisons with libopenmpt share: the corpus, the sample rate and
// libopenmpt's tick, and the square-wave copies of a module.
namespace smpsforge::testing {

inline constexpr int referenceSampleRate = 48000;

Bytes corpusModule(const std::string& name);

// libopenmpt's classic tempo makes every tick a whole number of samples,
// floor(48000 × 2.5 / BPM): 888 at 135 BPM, where the tracker's tick is
// 888.9. Its other tempo modes carry the fraction from tick to tick.
double libopenmptTickSamples(const tracker::TrackerModule& module, const tracker::PlayedRow& row);

// A copy of the module whose samples are steady square waves (as long as
// the samples they replace, looped, at their volume, relative note and
// finetune) and whose cells hold no panning: then a channel's loudness
// follows its volume alone.
XmModule squareWaveCopy(const tracker::TrackerModule& module);

}  // namespace smpsforge::testing
