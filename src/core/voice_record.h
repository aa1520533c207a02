#pragma once

#include <cstddef>

namespace smpsforge {

// An FM voice as the sound driver loads it: the feedback and algorithm byte,
// then six groups of four bytes, one byte of each group per operator. A voice library is nothing
// but these records one after the other, and so are a song's voices after
// its voice pointer.
inline constexpr std::size_t voiceRecordSize = 25;

}  // namespace smpsforge
