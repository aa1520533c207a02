#include "tracks/channel_rows.h"

#include <algorithm>

#include "core/failure.h"

namespace smpsforge {
namespace {

void requireRowCount(std::int32_t songRows) {
    if (songRows < 0) throw Failure(error_code::illegalFunctionCall, "a negative row count");
}

void requireSongRows(std::uint64_t streamLength, std::int32_t songRows) {
    requireRowCount(songRows);
    if (streamLength / Cell::size < static_cast<std::uint64_t>(songRows)) {
        throw Failure(error_code::inputPastEnd, "channel stream shorter than the song");
    }
}

}  // namespace

ChannelRows::ChannelRows(Bytes stream, std::int32_t songRows)
    : songRows_(songRows), pieceRows_(songRows) {
    requireSongRows(stream.size(), songRows);
    pieces_[0].count = songRows;
    pieces_[0].cells = std::move(stream);
}

ChannelRows::ChannelRows(File stream, std::int32_t songRows, std::int32_t pieceRows,
                         std::optional<ReadStep> readStep)
    : songRows_(songRows),
      pieceRows_(std::max(pieceRows, 1)),
      file_(std::move(stream)),
      readStep_(readStep) {
    requireSongRows(file_->length(), songRows);
}

ChannelRows::ChannelRows(CellSource source, std::int32_t songRows, std::int32_t pieceRows)
    : songRows_(songRows), pieceRows_(std::max(pieceRows, 1)), source_(std::move(source)) {
    requireRowCount(songRows);
}

void ChannelRows::rowOutsideTheSong() {
    throw Failure(error_code::inputPastEnd, "a song row outside the stream");
}

ChannelRows::Piece& ChannelRows::readPiece(std::int32_t row) const {
    if (row < 0 || row >= songRows_ || (!file_ && !source_)) rowOutsideTheSong();
    Piece& piece = pieces_[0].lastUse <= pieces_[1].lastUse ? pieces_[0] : pieces_[1];
    piece.first = row;
    piece.count = std::min(pieceRows_, songRows_ - row);
    if (source_) return makePiece(piece);
    std::optional<StepScope> reading;
    if (readStep_) reading.emplace(readStep_->current, readStep_->location);
    piece.cells = file_->readAt(static_cast<std::uint64_t>(row) * Cell::size,
                                static_cast<std::size_t>(piece.count) * Cell::size);
    piece.lastUse = ++uses_;
    return piece;
}

ChannelRows::Piece& ChannelRows::makePiece(Piece& piece) const {
    piece.cells.clear();
    source_(piece.first, piece.count, piece.cells);
    if (piece.cells.size() != static_cast<std::size_t>(piece.count) * Cell::size) {
        piece.count = 0;
        throw Failure(error_code::inputPastEnd, "a piece of a stream not of its rows");
    }
    piece.lastUse = ++uses_;
    return piece;
}

// The cells of each piece are checked once and then scanned in place, as
// the track plans scan every row of every channel.
template <typename Test>
std::int32_t ChannelRows::firstRowWhere(std::int32_t first, std::int32_t last, Test test) const {
    for (std::int32_t row = first; row <= last;) {
        Piece& piece = pieceHolding(row);
        piece.lastUse = ++uses_;
        const std::int32_t pieceLast = std::min(last, piece.first + piece.count - 1);
        const std::size_t rowCount = static_cast<std::size_t>(pieceLast - row) + 1;
        const std::span<const std::uint8_t> cells = ByteReader(piece.cells).bytesAt(
            static_cast<std::size_t>(row - piece.first) * Cell::size, rowCount * Cell::size);
        for (std::size_t at = 0; at < rowCount; ++at) {
            if (test(cells.subspan(at * Cell::size, Cell::size))) {
                return row + static_cast<std::int32_t>(at);
            }
        }
        row = pieceLast + 1;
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
