#include "tracks/channel_rows.h"

#include "platform/failure.h"

namespace smpsforge {

ChannelRows::ChannelRows(Bytes stream, std::int32_t songRows)
    : stream_(std::move(stream)), songRows_(songRows) {
    if (songRows < 0) throw Failure(error_code::illegalFunctionCall, "a negative row count");
    if (stream_.size() / Cell::size < static_cast<std::size_t>(songRows)) {
        throw Failure(error_code::inputPastEnd, "channel stream shorter than the song");
    }
}

void ChannelRows::rowBeforeTheSong() {
    throw Failure(error_code::inputPastEnd, "a song row before row 0");
}

// The cells of the rows are checked once and then scanned in place, as the
// track plans scan every row of every channel.
template <typename Test>
std::int32_t ChannelRows::firstRowWhere(std::int32_t first, std::int32_t last, Test test) const {
    if (first > last) return last + 1;
    const std::size_t rowCount = static_cast<std::size_t>(last - first) + 1;
    const std::span<const std::uint8_t> cells =
        ByteReader(stream_).bytesAt(offsetOf(first), rowCount * Cell::size);
    for (std::size_t row = 0; row < rowCount; ++row) {
        if (test(cells.subspan(row * Cell::size, Cell::size))) {
            return first + static_cast<std::int32_t>(row);
        }
    }
    return last + 1;
}

std::int32_t ChannelRows::firstNoteRow(std::int32_t first, std::int32_t last) const {
    return firstRowWhere(first, last,
                         [](std::span<const std::uint8_t> cell) { return cell[0] != 0; });
}

std::int32_t ChannelRows::firstEventRow(std::int32_t first, std::int32_t last) const {
    return firstRowWhere(first, last, [](std::span<const std::uint8_t> cell) {
        return cell[0] != 0 || cell[1] != 0;
    });
}

}  // namespace smpsforge
