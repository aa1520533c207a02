#pragma once

#include "xm_writer/xm_module.h"

namespace make_example {

using xm_writer::Bytes;
using xm_writer::XmCell;
using xm_writer::XmModule;
using xm_writer::XmPattern;
using xm_writer::keyOff;
namespace effect = xm_writer::effect;

// "smpsforge demo": a short tune in A minor for six XM channels, made to be
// converted with examples/smpsforge-demo.answers.
//
//   XM channel  part           instruments             converted to
//   1           bass           1 bass                  FM 1
//   2           lead           2 lead                  FM 2
//   3           drums          3 kick, 4 snare         the DAC (layout 1)
//   4           PSG melody     5 PSG lead              PSG 1
//   5           hi-hats        6 closed, 7 open        the noise PSG
//   6           bell / organ   8 bell, 9 organ         FM 3
//
// Order list 0 1 2 1 2 3 with restart position 1: pattern 0 is an intro that
// plays once, patterns 1 to 3 loop. Pattern 3 is stored with 32 rows but a
// pattern break on its row 15 ends it after 16.
XmModule demoModule();

}  // namespace make_example
