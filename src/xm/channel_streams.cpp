#include "xm/channel_streams.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/cell.h"
#include "core/failure.h"
#include "core/locations.h"
#include "core/step_scope.h"
#include "core/temp_names.h"
#include "xm/xm_format.h"

namespace smpsforge {
namespace {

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

// The cells of one channel for every pattern the order list plays, each
// taken from the kept cells or read from its pattern-channel file once,
// however often the pattern plays: at most 256 patterns of 256 rows, 320 KiB.
// The buffer is the caller's, so that its memory serves every channel in turn.
class ChannelPatterns {
public:
    ChannelPatterns(const Run& run, const KeptPatternCells& kept, int channel, Bytes& read)
        : run_(run), kept_(kept), channel_(channel), read_(read) {
        read_.clear();
        spans_.fill(notLoaded);
    }

    std::span<const std::uint8_t> of(int pattern) {
        if (const auto kept = kept_.find(pattern, channel_)) return *kept;
        Span& span = spans_.at(static_cast<std::size_t>(pattern));
        if (span.start == notLoaded.start) span = load(pattern);
        return std::span<const std::uint8_t>(read_).subspan(span.start, span.length);
    }

private:
    struct Span {
        std::uint32_t start;
        std::uint32_t length;
    };
    static constexpr Span notLoaded{UINT32_MAX, 0};

    Span load(int pattern) {
        const std::size_t start = read_.size();
        const std::size_t cellBytes =
            static_cast<std::size_t>(run_.state.patternRows.at(static_cast<std::size_t>(pattern))) *
            Cell::size;
        run_.files.appendContent(patternChannelFileName(pattern, channel_), read_, cellBytes);
        return Span{static_cast<std::uint32_t>(start),
                    static_cast<std::uint32_t>(read_.size() - start)};
    }

    const Run& run_;
    const KeptPatternCells& kept_;
    int channel_;
    Bytes& read_;
    std::array<Span, xm::playablePatterns> spans_;
};

struct StreamBuffers {
    Bytes pending;  // the stream's bytes not written yet
    Bytes read;     // the channel's patterns read from their files
};

void buildChannelStream(Run& run, const KeptPatternCells& keptCells, int channel,
                        StreamBuffers& buffers) {
    const ConversionState& state = run.state;
    const Bytes emptyPattern(static_cast<std::size_t>(missingPatternRows) * Cell::size, 0);
    ChannelPatterns patterns(run, keptCells, channel, buffers.read);
    StreamWriter stream(run.files.create(channelStreamFileName(channel)), buffers.pending);
    for (int position = 0; position < state.songLength; ++position) {
        const int pattern = orderPattern(state, position);
        stream.append(isStoredPattern(state, pattern) ? patterns.of(pattern)
                                                      : std::span<const std::uint8_t>(emptyPattern));
    }
    stream.close();
}

// Every cell of the patterns the order list plays, in one channel: what a
// channel's patterns read from their files take at most.
std::size_t playedPatternBytes(const ConversionState& state) {
    std::array<bool, xm::playablePatterns> counted{};
    std::size_t length = 0;
    for (int position = 0; position < state.songLength; ++position) {
        const int pattern = orderPattern(state, position);
        if (!isStoredPattern(state, pattern) || counted.at(static_cast<std::size_t>(pattern))) {
            continue;
        }
        counted.at(static_cast<std::size_t>(pattern)) = true;
        length += static_cast<std::size_t>(rowsAtPosition(state, position)) * Cell::size;
    }
    return length;
}

// The bytes a stream collects before it is written: the whole stream, or the
// write limit and one pattern more; and the one byte more that reading a
// file asks for to find its end.
std::size_t pendingCapacity(const ConversionState& state) {
    const std::size_t length = static_cast<std::size_t>(state.songRows) * Cell::size;
    return std::min(length, streamWriteLimit + xm::maxPatternRows * Cell::size) + 1;
}

}  // namespace

bool isStoredPattern(const ConversionState& state, int pattern) {
    return pattern >= 0 && pattern < state.patternCount;
}

void countSongRows(ConversionState& state) {
    std::int32_t total = 0;
    for (int position = 0; position < state.songLength; ++position) {
        if (position == state.restartPosition) state.loopRow = total;
        total += rowsAtPosition(state, position);
    }
    state.songRows = total;
}

int rowsAtPosition(const ConversionState& state, int position) {
    const int pattern = orderPattern(state, position);
    if (!isStoredPattern(state, pattern)) return missingPatternRows;
    return state.patternRows.at(static_cast<std::size_t>(pattern));
}

void buildChannelStreams(Run& run, KeptPatternCells& kept) {
    askSongLoop(run);
    layOutChannelStreams(run, kept);
}

void askSongLoop(Run& run) {
    const StepScope step(run.state.step, location::streams);
    askLoopQuestion(run);
    countSongRows(run.state);
}

void askLoopQuestion(Run& run) {
    const StepScope step(run.state.step, location::streams);
    run.state.songLoops = run.dialogue.askYesNo("Do you want this song to loop (Y/N)");
}

void layOutChannelStreams(Run& run, KeptPatternCells& kept) {
    const ConversionState& state = run.state;
    const StepScope step(run.state.step, location::streams);
    // A disk that cannot hold the streams stops the run before the first of
    // them is written, as it would stop it later with the disk full.
    run.files.requireRoom(static_cast<std::uint64_t>(std::max<int>(state.channelCount, 0)),
                          static_cast<std::uint64_t>(state.songRows) * Cell::size);
    StreamBuffers buffers;
    buffers.pending.reserve(pendingCapacity(state));
    // One byte more, which reading a file asks for to find its end.
    buffers.read.reserve(playedPatternBytes(state) + 1);
    for (int channel = 1; channel <= state.channelCount; ++channel) {
        buildChannelStream(run, kept, channel, buffers);
    }
    kept.release();
}

}  // namespace smpsforge
