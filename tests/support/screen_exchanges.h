#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace smpsforge::testing {

// A question as its line shows it up to the prompt mark, and the answer
// echoed after it.
struct Exchange {
    std::string question;
    std::string answer;
    bool operator==(const Exchange&) const = default;
};
void PrintTo(const Exchange& exchange, std::ostream* out);

// Every "? " on the screen, with the line it ends and the answer echoed
// after it (the converter echoes piped answers).
std::vector<Exchange> exchangesOn(const std::string& screen);

// A line as the converter's 80-column screen shows it: wrapped at its last
// column.
std::string onScreen(const std::string& line);

}  // namespace smpsforge::testing
