#pragma once

#include <cstdint>
#include <string>

namespace smpsforge {

// A printed number: "-" or a blank, the digits, a blank ( " 3 ", "-1 ").
std::string printedNumber(long long value);

// A number turned into text: "-" or a blank, then the digits (" 3", "-1").
std::string numberText(long long value);

// A real number given in hundredths, with a decimal point only when it has a
// fraction and no leading blank: 240 gives "2.4", 400 gives "4", -4 "-0.04".
std::string realNumberDigits(long long hundredths);

// A real number in the printed form: " 2.4 ".
std::string printedRealNumber(long long hundredths);

}  // namespace smpsforge
