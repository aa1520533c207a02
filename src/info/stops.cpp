#include "info/stops.h"

#include <map>

namespace smpsforge::info {

std::string codeMeaning(int code) {
    static const std::map<int, std::string> meanings = {
        {5, "a value an operation cannot take (a module name of fewer than three characters, "
            "a song beyond 32767 bytes, a note without a byte form such as B-7)"},
        {6, "a number too large for its field"},
        {7, "out of memory"},
        {9, "a table without entries (a song, pattern or channel count of 0)"},
        {51, "a failure of no other kind (the converter's own checks among them)"},
        {52, "a bad file number"},
        {53, "a file not found"},
        {57, "a device input/output error"},
        {61, "a full disk"},
        {62, "a file that ends too soon (a cut module)"},
        {64, "a bad file name"},
        {67, "too many open files"},
        {68, "a device that is unavailable"},
        {70, "no permission"},
        {75, "a path or file access error"},
        {76, "a folder that does not exist"},
    };
    const auto found = meanings.find(code);
    return found == meanings.end() ? "an error of no known meaning" : found->second;
}

std::string stepMeaning(std::uint16_t location) {
    if (location == 0) return "before the patterns";
    if (location == 486 || location == 7646 || location == 703 || location == 704) {
        return "while the patterns are unpacked";
    }
    if (location == 447) return "the channel streams";
    if (location >= 175 && location <= 177) return "the channel questions";
    if (location >= 14780 && location <= 14784) return "the voices";
    if (location >= 99 && location <= 101) return "the maps";
    if (location == 1710) return "the tracks";
    if (location == 1720) return "a track's body";
    if (location == 1730) return "a track's intro";
    if (location >= 6 && location <= 12) return "while the song file is written";
    return "an unknown step";
}

std::string failureText(int code, std::uint16_t location) {
    return "error " + std::to_string(code) + " at step " + std::to_string(location) + " (" +
           stepMeaning(location) + "): " + codeMeaning(code);
}

}  // namespace smpsforge::info
