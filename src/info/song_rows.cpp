#include "info/song_rows.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include "core/failure.h"
#include "core/temp_names.h"
#include "xm/channel_streams.h"
#include "xm/xm_format.h"

namespace smpsforge::info {
namespace {

using Cells = std::span<const std::uint8_t>;

// The cells of one channel's patterns, each found once however often the
// order list plays it: at most 256 patterns of 256 rows, 320 KiB.
class ChannelPatterns {
public:
    ChannelPatterns(const Run& run, const KeptPatternCells& kept, int channel)
        : run_(run), kept_(kept), channel_(channel) {
        spans_.fill(notLoaded);
    }

    // The cells the song plays at an order position: `rows` of them.
    Cells atPosition(int position, std::int32_t rows) {
        const int pattern = run_.state.orderTable.at(static_cast<std::size_t>(position));
        const Cells cells = isStoredPattern(run_.state, pattern) ? of(pattern) : Cells(missing_);
        const std::size_t length = static_cast<std::size_t>(rows) * Cell::size;
        if (cells.size() < length) {
            throw Failure(error_code::inputPastEnd, "a pattern shorter than its rows");
        }
        return cells.first(length);
    }

private:
    struct Span {
        std::uint32_t start;
        std::uint32_t length;
    };
    static constexpr Span notLoaded{UINT32_MAX, 0};

    Cells of(int pattern) {
        if (const auto kept = kept_.find(pattern, channel_)) return *kept;
        Span& span = spans_.at(static_cast<std::size_t>(pattern));
        if (span.start == notLoaded.start) span = load(pattern);
        return Cells(read_).subspan(span.start, span.length);
    }

    Span load(int pattern) {
        const std::size_t start = read_.size();
        const std::size_t length =
            static_cast<std::size_t>(run_.state.patternRows.at(static_cast<std::size_t>(pattern))) *
            Cell::size;
        run_.files.appendContent(patternChannelFileName(pattern, channel_), read_, length);
        return Span{static_cast<std::uint32_t>(start),
                    static_cast<std::uint32_t>(read_.size() - start)};
    }

    const Run& run_;
    const KeptPatternCells& kept_;
    int channel_;
    Bytes read_;  // the patterns read from their files
    std::array<Span, xm::playablePatterns> spans_;
    // Empty rows, for a position whose pattern the module does not store.
    const Bytes missing_ = Bytes(static_cast<std::size_t>(xm::maxPatternRows) * Cell::size, 0);
};

// Appends the cells of song rows first..first + count - 1, position by
// position.
void appendSongRows(ChannelPatterns& patterns, const ConversionState& state,
                    const std::vector<std::int32_t>& starts, std::int32_t first,
                    std::int32_t count, Bytes& cells) {
    const std::int32_t end = first + count;
    auto position = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), first) -
                                     starts.begin()) - 1;
    for (std::int32_t row = first; row < end; ++position) {
        if (position < 0 || position >= state.songLength) {
            throw Failure(error_code::inputPastEnd, "a song row outside the order list");
        }
        const std::int32_t rows = rowsAtPosition(state, position);
        const std::int32_t from = row - starts.at(static_cast<std::size_t>(position));
        const std::int32_t taken = std::min(rows - from, end - row);
        const Cells played = patterns.atPosition(position, rows)
                                 .subspan(static_cast<std::size_t>(from) * Cell::size,
                                          static_cast<std::size_t>(taken) * Cell::size);
        cells.insert(cells.end(), played.begin(), played.end());
        row += taken;
    }
}

}  // namespace

ChannelRows songOrderRows(const Run& run, const KeptPatternCells& kept,
                          const std::vector<std::int32_t>& starts, int channel) {
    auto patterns = std::make_shared<ChannelPatterns>(run, kept, channel);
    const ConversionState& state = run.state;
    return ChannelRows(
        [patterns, &state, &starts](std::int32_t first, std::int32_t count, Bytes& cells) {
            appendSongRows(*patterns, state, starts, first, count, cells);
        },
        state.songRows);
}

}  // namespace smpsforge::info
