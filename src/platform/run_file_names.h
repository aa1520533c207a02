#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/temp_names.h"

namespace smpsforge {

// The names of a run's temporary files, each recorded once. A run makes a
// file per pattern and channel, up to 65,536 of them: their names are not
// kept but derived, from a bit per pattern and channel that says the run
// made that file. Every other name is kept, in the order of its first
// recording.
class RunFileNames {
public:
    RunFileNames() = default;
    // The index refers to the strings of its own kept names: never copied.
    RunFileNames(const RunFileNames&) = delete;
    RunFileNames& operator=(const RunFileNames&) = delete;
    RunFileNames(RunFileNames&&) = default;
    RunFileNames& operator=(RunFileNames&&) = default;

    // Records the name; false when it is recorded already.
    bool add(std::string_view name);
    bool contains(std::string_view name) const;
    std::size_t size() const { return kept_.size() + patternChannelCount_; }
    // Calls `each` with every recorded name, null-terminated for the system
    // calls, in the order of first recording; the pattern-channel names come
    // together, pattern by pattern and channel 1 first, where the first of
    // them was recorded (the order in which a run makes them). Takes no
    // memory, so it serves the removal at the end of a run too.
    template <typename Each>
    void forEach(Each each) const {
        for (std::size_t index = 0; index < kept_.size(); ++index) {
            if (index == patternChannelsAt_) forEachPatternChannel(each);
            each(kept_[index].c_str());
        }
        if (patternChannelsAt_ >= kept_.size()) forEachPatternChannel(each);
    }

private:
    // The pattern-channel names with a bit of their own: patterns 0..255,
    // channels 1..256.
    static constexpr int bitPatterns = 256;
    static constexpr int bitChannels = 256;
    static std::optional<std::size_t> bitOf(std::string_view name);
    bool hasBit(std::size_t bit) const {
        return bit / 64 < patternChannels_.size() && (patternChannels_[bit / 64] >> (bit % 64) & 1) != 0;
    }
    template <typename Each>
    void forEachPatternChannel(Each& each) const {
        for (std::size_t bit = 0; bit < patternChannels_.size() * 64; ++bit) {
            if (hasBit(bit)) each(patternChannelName(bit).path());
        }
    }
    static PatternChannelName patternChannelName(std::size_t bit);

    // The other names, in the order of their first recording, and where
    // each is by its spelling. A run keeps a few hundred of them at most (a
    // stream per channel, the tracks' files): a deque holds each string where
    // it was put, so the index can refer to it.
    std::deque<std::string> kept_;
    std::unordered_set<std::string_view> index_;
    std::vector<std::uint64_t> patternChannels_;  // a bit per pattern and channel, once one is made
    std::size_t patternChannelCount_ = 0;
    // How many kept names were recorded before the first pattern-channel
    // name; all of them while there is none.
    std::size_t patternChannelsAt_ = SIZE_MAX;
};

}  // namespace smpsforge
