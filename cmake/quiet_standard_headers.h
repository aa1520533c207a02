// Included before every source file when building with GCC 12: at -O3 it
// reports -Wrestrict, -Warray-bounds, -Wstringop-overread and
// -Wstringop-overflow inside libstdc++'s string and copy code inlined into
// ours (std::string's operator+, a vector's insert), false positives that
// GCC 13 no longer gives. Diagnostic pragmas apply by source location, so ignoring these
// warnings while the headers are read silences them in the standard
// library's code only; the project's own code is still checked for them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>
#pragma GCC diagnostic pop
