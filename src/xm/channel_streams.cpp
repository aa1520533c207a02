#include "xm/channel_streams.h"

#include <algorithm>
#include <cstdint>

#include "core/temp_names.h"
#include "platform/failure.h"
#include "core/cell.h"
#include "xm/xm_format.h"

namespace smpsforge {
namespace {

constexpr std::uint16_t locationStreams = 447;

// An order entry that names no stored pattern plays as the XM format's own
// tracker plays it: an empty pattern of 64 rows. No file is read for it, so
// no file of another run or of the user ever stands in for it.
constexpr int missingPatternRows = 64;

// A stream is written in pieces of at most this many bytes, so that a long
// song never needs its whole stream in memory.
constexpr std::size_t streamWriteLimit = 64 * 1024;

int orderPattern(const ConversionState& state, int position) {
    return state.orderTable.at(static_cast<std::size_t>(position));
}

void askLoopQuestion(Run& run) {
    run.state.songLoops = run.dialogue.askYesNo("Do you want this song to loop (Y/N)");
}

// Collects a stream's bytes and writes them in few, bounded writes. The
// buffer is the caller's, so that its memory serves every stream in turn.
class StreamWriter {
public:
    StreamWriter(File file, Bytes& pending) : file_(std::move(file)), pending_(pending) {
        pending_.clear();
    }

    void append(std::span<const std::uint8_t> bytes) {
        makeRoom(bytes.size());
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    }
    // A file of this run, read straight behind the bytes collected so far.
    void appendFile(const RunFiles& files, const std::string& name, std::size_t expectedLength) {
        makeRoom(expectedLength);
        files.appendContent(name, pending_, expectedLength);
    }
    void close() {
        flush();
        file_.close();
    }

private:
    void makeRoom(std::size_t length) {
        if (pending_.size() + length > streamWriteLimit) flush();
    }
    void flush() {
        if (!pending_.empty()) file_.write(pending_);
        pending_.clear();
    }

    File file_;
    Bytes& pending_;
};

void buildChannelStream(Run& run, const KeptPatternCells& keptCells, int channel,
                        Bytes& pending) {
    const ConversionState& state = run.state;
    const Bytes emptyPattern(static_cast<std::size_t>(missingPatternRows) * Cell::size, 0);
    StreamWriter stream(run.files.create(channelStreamFileName(channel)), pending);
    for (int position = 0; position < state.songLength; ++position) {
        const int pattern = orderPattern(state, position);
        if (!isStoredPattern(state, pattern)) {
            stream.append(emptyPattern);
        } else if (const auto kept = keptCells.find(pattern, channel)) {
            stream.append(*kept);
        } else {
            const std::size_t cellBytes =
                static_cast<std::size_t>(rowsAtPosition(state, position)) * Cell::size;
            stream.appendFile(run.files, patternChannelFileName(pattern, channel), cellBytes);
        }
    }
    stream.close();
}

// The bytes a stream collects before it is written: the whole stream, or the
// write limit and one pattern more; and the one byte more that reading a
// file asks for to find its end.
std::size_t pendingCapacity(const ConversionState& state) {
    std::size_t length = 0;
    for (int position = 0; position < state.songLength; ++position) {
        length += static_cast<std::size_t>(rowsAtPosition(state, position)) * Cell::size;
    }
    return std::min(length, streamWriteLimit + xm::maxPatternRows * Cell::size) + 1;
}

// One pass over the order list: the loop row is the running total when the
// restart position is reached, so a restart at or beyond the song length (or
// a negative one) leaves it 0.
void countSongRows(ConversionState& state) {
    std::int32_t total = 0;
    for (int position = 0; position < state.songLength; ++position) {
        if (position == state.restartPosition) state.loopRow = total;
        total += rowsAtPosition(state, position);
    }
    state.songRows = total;
}

}  // namespace

bool isStoredPattern(const ConversionState& state, int pattern) {
    return pattern >= 0 && pattern < state.patternCount;
}

int rowsAtPosition(const ConversionState& state, int position) {
    const int pattern = orderPattern(state, position);
    if (!isStoredPattern(state, pattern)) return missingPatternRows;
    return state.patternRows.at(static_cast<std::size_t>(pattern));
}

void buildChannelStreams(Run& run, KeptPatternCells& kept) {
    ConversionState& state = run.state;
    state.location = locationStreams;
    askLoopQuestion(run);
    Bytes pending;
    pending.reserve(pendingCapacity(state));
    for (int channel = 1; channel <= state.channelCount; ++channel) {
        buildChannelStream(run, kept, channel, pending);
    }
    kept.release();
    countSongRows(state);
}

}  // namespace smpsforge
