#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/temp_names.h"

namespace smpsforge {

// The names of a run's temporary files, each recorded once. A run makes a
// file per pattern and channel, up to 65,536 of them: their names are not
// kept but derived, from a bit per pattern and channel that says the run
// made that file. Every other name is kept, in the order of its first
// recording, compactly and found without a search.
class RunFileNames {
public:
    // Records the name; false when it is recorded already.
    bool add(std::string_view name);
    bool contains(std::string_view name) const;
    std::size_t size() const { return list_.size() + patternChannelCount_; }
    // Calls `each` with every recorded name, null-terminated for the system
    // calls, in the order of first recording; the pattern-channel names come
    // together, pattern by pattern and channel 1 first, where the first of
    // them was recorded (the order in which a run makes them). Takes no
    // memory, so it serves the removal at the end of a run too.
    template <typename Each>
    void forEach(Each each) const {
        for (std::size_t index = 0; index < list_.size(); ++index) {
            if (index == patternChannelsAt_) forEachPatternChannel(each);
            each(list_.path(index));
        }
        if (patternChannelsAt_ >= list_.size()) forEachPatternChannel(each);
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

    // The recorded names one after the other, each ended by a zero byte,
    // and where each starts: a run records thousands of short names, which
    // as strings of their own would take several times their length.
    class NameList {
    public:
        std::size_t size() const { return starts_.size(); }
        std::string_view at(std::size_t index) const;
        // Null-terminated, for the system calls.
        const char* path(std::size_t index) const;
        void add(std::string_view name);

    private:
        std::string chars_;
        std::vector<std::uint32_t> starts_;
    };

    // Where each recorded name lies in the list, by its hash: open
    // addressing in one flat table, so that a look-up touches one slot and
    // one name, not a chain of nodes allocated one by one. Each name is
    // looked up as its file is created and again as it is read.
    class NameIndex {
    public:
        std::optional<std::size_t> find(const NameList& names, std::string_view name) const {
            return find(names, name, hashOf(name));
        }
        std::optional<std::size_t> find(const NameList& names, std::string_view name,
                                        std::uint32_t hash) const;
        // Adds the list's last name, of that hash, which find does not know yet.
        void addLast(const NameList& names, std::uint32_t hash);
        static std::uint32_t hashOf(std::string_view name);

    private:
        struct Slot {
            std::uint32_t hash = 0;
            std::uint32_t entry = 0;  // 0 empty, else the index in the list + 1
        };
        void place(Slot slot);

        std::vector<Slot> slots_;  // a power of two of them, at most three quarters in use
        std::size_t used_ = 0;
    };

    NameList list_;
    NameIndex index_;
    std::vector<std::uint64_t> patternChannels_;  // a bit per pattern and channel, once one is made
    std::size_t patternChannelCount_ = 0;
    // How many kept names were recorded before the first pattern-channel
    // name; all of them while there is none.
    std::size_t patternChannelsAt_ = SIZE_MAX;
};

}  // namespace smpsforge
