#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/cell.h"
#include "xm/xm_format.h"

namespace smpsforge {

// The cells of the first pattern-channel files, kept in memory from the
// pattern unpacking to the stream building so that those files need not be
// read back. Every file is written all the same; only as many cells are kept
// as a budget allows, so that a run of the largest modules stays well within
// its memory.
class KeptPatternCells {
public:
    // 6 MiB, shared with the largest other buffer of the cells' stages: the
    // pattern grid while the patterns are unpacked (1283 bytes a channel)
    // and, while the streams are built, a channel's patterns read back from
    // their files (1280 bytes a pattern). With the rest of a run, the peak
    // resident memory then stays under 7.5 MB on every shape of module.
    static constexpr std::size_t defaultBudget = 6 * 1024 * 1024;
    static constexpr std::size_t gridBytesPerChannel =
        xm::maxPatternRows * Cell::size + sizeof(std::uint64_t) - Cell::size;
    static constexpr std::size_t readBackBytesPerPattern = xm::maxPatternRows * Cell::size;

    // The budget stays below 4 GiB: ends are kept in 32 bits.
    explicit KeptPatternCells(std::size_t budget = defaultBudget)
        : budget_(std::min<std::size_t>(budget, UINT32_MAX)) {}

    // Starts empty, for `patterns` patterns of `channels` channels. The
    // memory is taken here, at once, not while the cells come in.
    void start(int channels, int patterns) {
        release();
        channels_ = channels;
        const std::size_t channelCount = static_cast<std::size_t>(std::max(channels, 0));
        const std::size_t patternCount = static_cast<std::size_t>(std::max(patterns, 0));
        const std::size_t files = channelCount * patternCount;
        const std::size_t shared = std::max(channelCount * gridBytesPerChannel,
                                            patternCount * readBackBytesPerPattern);
        budget_ = std::min(budget_, defaultBudget - std::min(shared, defaultBudget));
        if (files == 0 || budget_ == 0) return;
        // No more than the longest patterns of the module fill.
        constexpr std::size_t longestFile = xm::maxPatternRows * Cell::size;
        bytes_.reserve(std::min(budget_, files * longestFile));
        ends_.reserve(files);
    }

    // Keeps the cells of the pattern-channel file written next, in the order
    // the unpacker writes them (pattern by pattern, channel 1 first), while
    // they fit the budget. Cells offered out of that order are not kept.
    void keep(int pattern, int channel, std::span<const std::uint8_t> cells) {
        const std::optional<std::size_t> entry = entryOf(pattern, channel);
        if (!entry || *entry != ends_.size() || bytes_.size() + cells.size() > budget_) return;
        bytes_.insert(bytes_.end(), cells.begin(), cells.end());
        ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
    }

    // The kept cells of a pattern-channel file; nothing when they were not kept.
    std::optional<std::span<const std::uint8_t>> find(int pattern, int channel) const {
        const std::optional<std::size_t> entry = entryOf(pattern, channel);
        if (!entry || *entry >= ends_.size()) return std::nullopt;
        const std::size_t start = *entry == 0 ? 0 : ends_[*entry - 1];
        return std::span<const std::uint8_t>(bytes_).subspan(start, ends_[*entry] - start);
    }

    // Frees the memory, once the streams are built.
    void release() {
        std::vector<std::uint8_t>().swap(bytes_);
        std::vector<std::uint32_t>().swap(ends_);
        channels_ = 0;
    }

private:
    std::optional<std::size_t> entryOf(int pattern, int channel) const {
        if (pattern < 0 || channel < 1 || channel > channels_) return std::nullopt;
        return static_cast<std::size_t>(pattern) * static_cast<std::size_t>(channels_) +
               static_cast<std::size_t>(channel - 1);
    }

    std::size_t budget_;
    int channels_ = 0;
    std::vector<std::uint32_t> ends_;  // where the cells of each kept file end in bytes_
    std::vector<std::uint8_t> bytes_;
};

}  // namespace smpsforge
