#pragma once

#include "xm_writer/byte_writer.h"

namespace make_example {

using xm_writer::ByteWriter;
using xm_writer::Bytes;

// The voice library of the demo: five FM voices, 25 bytes each, one after
// the other with nothing around them.
//   0 bass   1 lead   2 bell   3 strings   4 organ
// The answers pick 0, 1, 2 and 4; the strings stay in the library.
Bytes demoVoiceLibrary();

namespace library_voice {
inline constexpr int bass = 0;
inline constexpr int lead = 1;
inline constexpr int bell = 2;
inline constexpr int strings = 3;
inline constexpr int organ = 4;
}  // namespace library_voice

}  // namespace make_example
