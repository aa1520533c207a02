#include "tracks/channel_rows.h"

#include "platform/byte_io.h"
#include "platform/failure.h"

namespace smpsforge {
namespace {

std::size_t offsetOf(std::int32_t row) {
    if (row < 0) throw Failure(error_code::inputPastEnd, "a song row before row 0");
    return static_cast<std::size_t>(row) * Cell::size;
}

}  // namespace

ChannelRows::ChannelRows(Bytes stream, std::int32_t songRows)
    : stream_(std::move(stream)), songRows_(songRows) {
    if (songRows < 0) throw Failure(error_code::illegalFunctionCall, "a negative row count");
    if (stream_.size() / Cell::size < static_cast<std::size_t>(songRows)) {
        throw Failure(error_code::inputPastEnd, "channel stream shorter than the song");
    }
}

Cell ChannelRows::cellAt(std::int32_t row) const {
    const ByteReader reader(stream_);
    const std::size_t at = offsetOf(row);
    return Cell{reader.byteAt(at), reader.byteAt(at + 1), reader.byteAt(at + 2),
                reader.byteAt(at + 3), reader.byteAt(at + 4)};
}

std::uint8_t ChannelRows::noteAt(std::int32_t row) const {
    return ByteReader(stream_).byteAt(offsetOf(row));
}

std::int32_t ChannelRows::firstNoteRow(std::int32_t first, std::int32_t last) const {
    for (std::int32_t row = first; row <= last; ++row) {
        if (noteAt(row) != 0) return row;
    }
    return last + 1;
}

}  // namespace smpsforge
