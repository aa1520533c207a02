#include "platform/run_file_names.h"

#include <cstdio>

#include "core/temp_names.h"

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

std::array<char, 16> RunFileNames::patternChannelPath(std::size_t bit) {
    std::array<char, 16> path{};
    const int pattern = static_cast<int>(bit / bitChannels);
    const int channel = static_cast<int>(bit % bitChannels) + 1;
    // "P255C256.tmp" and its zero byte fit.
    std::snprintf(path.data(), path.size(), "P%dC%d.tmp", pattern, channel);
    return path;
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
