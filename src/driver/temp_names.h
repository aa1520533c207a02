#pragma once

#include <string>

namespace smpsforge {

// The names of a run's temporary files, in the current directory. Each is
// spelt in this one place, so that every stage reaches the same file on a
// case-sensitive file system too.
inline std::string patternChannelFileName(int pattern, int channel) {
    return "P" + std::to_string(pattern) + "C" + std::to_string(channel) + ".tmp";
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
