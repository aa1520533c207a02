#include "platform/run_file_names.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/failure.h"

namespace smpsforge {

std::optional<std::size_t> RunFileNames::bitOf(std::string_view name) {
    const std::optional<PatternChannel> file = patternChannelOfFileName(name);
    if (!file || file->pattern >= bitPatterns || file->channel < 1 ||
        file->channel > bitChannels) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(file->pattern) * bitChannels +
           static_cast<std::size_t>(file->channel - 1);
}

PatternChannelName RunFileNames::patternChannelName(std::size_t bit) {
    return PatternChannelName(static_cast<int>(bit / bitChannels),
                              static_cast<int>(bit % bitChannels) + 1);
}

bool RunFileNames::contains(std::string_view name) const {
    if (const std::optional<std::size_t> bit = bitOf(name)) return hasBit(*bit);
    return index_.find(list_, name).has_value();
}

bool RunFileNames::add(std::string_view name) {
    if (const std::optional<std::size_t> bit = bitOf(name)) {
        if (hasBit(*bit)) return false;
        if (patternChannels_.empty()) {
            patternChannels_.assign(bitPatterns * bitChannels / 64, 0);
            patternChannelsAt_ = list_.size();
        }
        patternChannels_[*bit / 64] |= std::uint64_t{1} << (*bit % 64);
        ++patternChannelCount_;
        return true;
    }
    // The hash is worked out once, for the look-up and the new slot.
    const std::uint32_t hash = NameIndex::hashOf(name);
    if (index_.find(list_, name, hash)) return false;
    list_.add(name);
    index_.addLast(list_, hash);
    return true;
}

std::string_view RunFileNames::NameList::at(std::size_t index) const {
    const std::size_t start = starts_.at(index);
    const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] - 1 : chars_.size() - 1;
    return std::string_view(chars_).substr(start, end - start);
}

const char* RunFileNames::NameList::path(std::size_t index) const {
    return chars_.c_str() + starts_.at(index);
}

void RunFileNames::NameList::add(std::string_view name) {
    if (chars_.size() + name.size() + 1 > UINT32_MAX) {
        throw Failure(error_code::outOfMemory, "too many temporary file names");
    }
    starts_.push_back(static_cast<std::uint32_t>(chars_.size()));
    chars_.append(name);
    chars_.push_back('\0');
}

std::uint32_t RunFileNames::NameIndex::hashOf(std::string_view name) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
}

std::optional<std::size_t> RunFileNames::NameIndex::find(const NameList& names, std::string_view name,
                                                     std::uint32_t hash) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.entry == 0) return std::nullopt;
        if (slot.hash == hash && names.at(slot.entry - 1) == name) return slot.entry - 1;
    }
}

void RunFileNames::NameIndex::addLast(const NameList& names, std::uint32_t hash) {
    if ((used_ + 1) * 4 > slots_.size() * 3) {
        const std::vector<Slot> old = std::exchange(slots_, {});
        slots_.resize(std::max<std::size_t>(64, old.size() * 2));
        for (const Slot& slot : old) {
            if (slot.entry != 0) place(slot);
        }
    }
    place(Slot{hash, static_cast<std::uint32_t>(names.size())});
    ++used_;
}

void RunFileNames::NameIndex::place(Slot slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = slot.hash & mask;
    while (slots_[at].entry != 0) at = (at + 1) & mask;
    slots_[at] = slot;
}

}  // namespace smpsforge
