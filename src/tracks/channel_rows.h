#pragma once

#include <cstdint>

#include "core/cell.h"
#include "core/byte_reader.h"
#include "platform/file.h"

namespace smpsforge {

// A channel stream read in one piece: the cell of every song row, row 0
// first, 5 bytes each.
class ChannelRows {
public:
    // Fails with input past the end when the stream holds fewer than
    // `songRows` cells; bytes after the last song row are never looked at.
    ChannelRows(Bytes stream, std::int32_t songRows);

    std::int32_t count() const { return songRows_; }
    // Inline, as the track plans look at every row of a channel.
    Cell cellAt(std::int32_t row) const {
        const std::span<const std::uint8_t> bytes =
            ByteReader(stream_).bytesAt(offsetOf(row), Cell::size);
        return Cell{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]};
    }
    std::uint8_t noteAt(std::int32_t row) const {
        return ByteReader(stream_).byteAt(offsetOf(row));
    }

    // The first row of `first`..`last` whose note byte is not 0 (a key-off
    // counts, an empty note does not), or `last` + 1 when there is none.
    std::int32_t firstNoteRow(std::int32_t first, std::int32_t last) const;
    // The same for a row whose note or instrument byte is not 0: the next
    // row a track writes anything for.
    std::int32_t firstEventRow(std::int32_t first, std::int32_t last) const;

private:
    static std::size_t offsetOf(std::int32_t row) {
        if (row < 0) rowBeforeTheSong();
        return static_cast<std::size_t>(row) * Cell::size;
    }
    [[noreturn]] static void rowBeforeTheSong();
    template <typename Test>
    std::int32_t firstRowWhere(std::int32_t first, std::int32_t last, Test test) const;

    Bytes stream_;
    std::int32_t songRows_;
};

}  // namespace smpsforge
