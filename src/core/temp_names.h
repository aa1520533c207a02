#pragma once

#include <array>
#include <charconv>
#include <string>

namespace smpsforge {

namespace name_parts {
inline void appendNumber(std::string& name, int number) {
    std::array<char, 12> digits{};
    const std::to_chars_result written =
        std::to_chars(digits.data(), digits.data() + digits.size(), number);
    name.append(digits.data(), static_cast<std::size_t>(written.ptr - digits.data()));
}
}  // namespace name_parts

// The names of a run's temporary files, in the current directory. Each is
// spelt in this one place, so that every stage reaches the same file on a
// case-sensitive file system too.
//
// A pattern-channel name is built in place, without a string per part: a
// run makes one for every pattern and channel, and again as each is read
// back.
inline std::string patternChannelFileName(int pattern, int channel) {
    std::string name = "P";
    name_parts::appendNumber(name, pattern);
    name += 'C';
    name_parts::appendNumber(name, channel);
    name += ".tmp";
    return name;
}
inline std::string channelStreamFileName(int channel) {
    return "C" + std::to_string(channel) + ".tmp";
}
inline std::string songVoiceFileName() { return "VOICES.TMP"; }
inline std::string trackBodyFileName(int channel) {
    return "BATMAN" + std::to_string(channel) + ".tmp";
}
inline std::string trackIntroFileName(int channel) {
    return "LOL" + std::to_string(channel) + ".tmp";
}

}  // namespace smpsforge
