#pragma once

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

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

// The pattern and channel a pattern-channel file name spells, as
// patternChannelFileName spells them (no leading zeros, no other case);
// nothing for any other name.
struct PatternChannel {
    int pattern;
    int channel;
};
namespace name_parts {
// A number of one to four digits at `at`, without leading zeros; `at` moves
// past it.
inline std::optional<int> numberAt(std::string_view name, std::size_t& at) {
    const std::size_t start = at;
    int number = 0;
    while (at < name.size() && at - start < 4 && name[at] >= '0' && name[at] <= '9') {
        number = number * 10 + (name[at++] - '0');
    }
    if (at == start || (name[start] == '0' && at - start > 1)) return std::nullopt;
    return number;
}
}  // namespace name_parts
inline std::optional<PatternChannel> patternChannelOfFileName(std::string_view name) {
    if (!name.starts_with('P')) return std::nullopt;
    std::size_t at = 1;
    const std::optional<int> pattern = name_parts::numberAt(name, at);
    if (!pattern || at >= name.size() || name[at] != 'C') return std::nullopt;
    ++at;
    const std::optional<int> channel = name_parts::numberAt(name, at);
    if (!channel || name.substr(at) != ".tmp") return std::nullopt;
    return PatternChannel{*pattern, *channel};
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
