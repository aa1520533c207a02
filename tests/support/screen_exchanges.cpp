#include "support/screen_exchanges.h"

namespace smpsforge::testing {

void PrintTo(const Exchange& exchange, std::ostream* out) {
    *out << exchange.question << "? " << exchange.answer;
}

std::vector<Exchange> exchangesOn(const std::string& screen) {
    std::vector<Exchange> exchanges;
    for (std::size_t mark = screen.find("? "); mark != std::string::npos;
         mark = screen.find("? ", mark + 2)) {
        const std::size_t lineStart = screen.rfind('\n', mark) + 1;  // npos + 1 is 0
        const std::size_t answerEnd = screen.find('\n', mark + 2);
        exchanges.push_back({screen.substr(lineStart, mark - lineStart),
                             screen.substr(mark + 2, answerEnd - (mark + 2))});
    }
    return exchanges;
}

std::string onScreen(const std::string& line) {
    std::string shown;
    for (std::size_t at = 0; at < line.size(); at += 80) {
        if (at > 0) shown += "\n";
        shown += line.substr(at, 80);
    }
    return shown;
}

}  // namespace smpsforge::testing
