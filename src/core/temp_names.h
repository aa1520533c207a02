#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace smpsforge {

// The names of a run's temporary files, in the current directory. Each is
// spelt in this one place, so that every stage reaches the same file on a
// case-sensitive file system too.

namespace name_parts {
// A pattern-channel name: "P", the pattern, "C", the channel, ".tmp".
inline constexpr char patternMark = 'P';
inline constexpr char channelMark = 'C';
inline constexpr std::string_view patternChannelEnd = ".tmp";
}  // namespace name_parts

// A pattern-channel name built in place, in a buffer of its own and
// null-terminated for the system calls, without a string per part: a run
// makes one for every pattern and channel, and again as each is read back.
class PatternChannelName {
public:
    PatternChannelName(int pattern, int channel) {
        char* at = chars_.data();
        char* const end = chars_.data() + chars_.size() - 1;  // room for the zero byte
        *at++ = name_parts::patternMark;
        at = std::to_chars(at, end, pattern).ptr;
        *at++ = name_parts::channelMark;
        at = std::to_chars(at, end, channel).ptr;
        const std::string_view nameEnd = name_parts::patternChannelEnd;
        at = std::copy(nameEnd.begin(), nameEnd.end(), at);
        length_ = static_cast<std::size_t>(at - chars_.data());
    }
    std::string_view view() const { return {chars_.data(), length_}; }
    const char* path() const { return chars_.data(); }

private:
    // "P-2147483648C-2147483648.tmp" and its zero byte: any two numbers fit.
    std::array<char, 32> chars_{};
    std::size_t length_ = 0;
};

inline std::string patternChannelFileName(int pattern, int channel) {
    return std::string(PatternChannelName(pattern, channel).view());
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
    if (!name.starts_with(name_parts::patternMark)) return std::nullopt;
    std::size_t at = 1;
    const std::optional<int> pattern = name_parts::numberAt(name, at);
    if (!pattern || at >= name.size() || name[at] != name_parts::channelMark) return std::nullopt;
    ++at;
    const std::optional<int> channel = name_parts::numberAt(name, at);
    if (!channel || name.substr(at) != name_parts::patternChannelEnd) return std::nullopt;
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
