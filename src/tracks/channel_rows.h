#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/cell.h"
#include "core/byte_reader.h"
#include "core/step_scope.h"
#include "platform/file.h"

namespace smpsforge {

// A channel stream: the cell of every song row, row 0 first, 5 bytes each.
// A stream read from its file (or made by a cell source) is read in pieces
// of a bounded number of rows as the rows are looked at, so that a song of
// any length takes the same memory; the track plans look at rows going
// forward, from two places at a time at most (the row being planned and the
// look-ahead for the next note), and each has a piece of its own.
class ChannelRows {
public:
    // About 60 KiB of cells a piece.
    static constexpr std::int32_t defaultPieceRows = 12 * 1024;

    // A stream held whole. Fails with input past the end when it holds
    // fewer than `songRows` cells; bytes after the last song row are never
    // looked at.
    ChannelRows(Bytes stream, std::int32_t songRows);
    // Where a failed read of a piece is shown: the step that reads the
    // stream, whichever plan asked for the piece.
    struct ReadStep {
        CurrentStep& current;
        std::uint16_t location;
    };
    // A stream read from its file, which must hold `songRows` cells as well.
    ChannelRows(File stream, std::int32_t songRows, std::int32_t pieceRows = defaultPieceRows,
                std::optional<ReadStep> readStep = std::nullopt);
    // Appends the cells of `count` song rows from row `first` on to `cells`.
    using CellSource = std::function<void(std::int32_t first, std::int32_t count, Bytes& cells)>;
    // A stream that is never held or stored: each piece is made by `source`
    // when its rows are looked at.
    ChannelRows(CellSource source, std::int32_t songRows, std::int32_t pieceRows = defaultPieceRows);

    std::int32_t count() const { return songRows_; }
    // Inline, as the track plans look at every row of a channel.
    Cell cellAt(std::int32_t row) const {
        const std::span<const std::uint8_t> bytes = cellBytes(row);
        return Cell{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]};
    }
    std::uint8_t noteAt(std::int32_t row) const { return cellBytes(row)[0]; }

    // The first row of `first`..`last` whose note byte is not 0 (a key-off
    // counts, an empty note does not), or `last` + 1 when there is none.
    std::int32_t firstNoteRow(std::int32_t first, std::int32_t last) const;
    // The same for a row whose note or instrument byte is not 0: the next
    // row a track writes anything for.
    std::int32_t firstEventRow(std::int32_t first, std::int32_t last) const;

private:
    struct Piece {
        std::int32_t first = 0;
        std::int32_t count = 0;
        Bytes cells;
        std::uint64_t lastUse = 0;

        bool holds(std::int32_t row) const { return row >= first && row - first < count; }
    };

    std::span<const std::uint8_t> cellBytes(std::int32_t row) const {
        const Piece& piece = pieceHolding(row);
        return ByteReader(piece.cells)
            .bytesAt(static_cast<std::size_t>(row - piece.first) * Cell::size, Cell::size);
    }
    Piece& pieceHolding(std::int32_t row) const {
        if (pieces_[0].holds(row)) return pieces_[0];
        if (pieces_[1].holds(row)) return pieces_[1];
        return readPiece(row);
    }
    // Reads the piece that starts at `row` in place of the one used least
    // recently.
    Piece& readPiece(std::int32_t row) const;
    // Fills the piece from the cell source.
    Piece& makePiece(Piece& piece) const;
    [[noreturn]] static void rowOutsideTheSong();
    template <typename Test>
    std::int32_t firstRowWhere(std::int32_t first, std::int32_t last, Test test) const;

    std::int32_t songRows_;
    std::int32_t pieceRows_;
    mutable std::optional<File> file_;  // none when the stream is held whole or made
    CellSource source_;                 // set for a stream made piece by piece
    std::optional<ReadStep> readStep_;
    mutable std::array<Piece, 2> pieces_;
    mutable std::uint64_t uses_ = 0;
};

}  // namespace smpsforge
