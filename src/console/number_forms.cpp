#include "console/number_forms.h"

#include <cstdlib>

namespace smpsforge {

std::string numberText(long long value) {
    return (value < 0 ? "-" : " ") + std::to_string(std::llabs(value));
}

std::string printedNumber(long long value) { return numberText(value) + " "; }

std::string realNumberDigits(long long hundredths) {
    const long long magnitude = std::llabs(hundredths);
    std::string text = (hundredths < 0 ? "-" : "") + std::to_string(magnitude / 100);
    const long long fraction = magnitude % 100;
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

std::string printedRealNumber(long long hundredths) {
    return (hundredths < 0 ? "" : " ") + realNumberDigits(hundredths) + " ";
}

}  // namespace smpsforge
