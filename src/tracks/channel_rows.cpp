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

std::int32_t ChannelRows::firstNoteRow(std::int32_t first, std::int32_t last) const {
    for (std::int32_t row = first; row <= last; ++row) {
        if (noteAt(row) != 0) return row;
    }
    return last + 1;
}

}  // namespace smpsforge
