#include "platform/run_file_names.h"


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
    return index_.contains(name);
}

bool RunFileNames::add(std::string_view name) {
    if (const std::optional<std::size_t> bit = bitOf(name)) {
        if (hasBit(*bit)) return false;
        if (patternChannels_.empty()) {
            patternChannels_.assign(bitPatterns * bitChannels / 64, 0);
            patternChannelsAt_ = kept_.size();
        }
        patternChannels_[*bit / 64] |= std::uint64_t{1} << (*bit % 64);
        ++patternChannelCount_;
        return true;
    }
    if (index_.contains(name)) return false;
    index_.insert(kept_.emplace_back(name));
    return true;
}

}  // namespace smpsforge
