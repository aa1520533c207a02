#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "xm/pattern_grid.h"

namespace smpsforge {

// One pattern as decoded: its cells and the rows the song plays.
struct DecodedPattern {
    explicit DecodedPattern(int channels) : grid(channels) {}

    PatternGrid grid;
    int playedRows = 0;
    std::exception_ptr failure;  // the decoding of this pattern failed
    std::uint16_t failureLocation = 0;
};

// Decodes the patterns of a module, in file order, on a thread of its own,
// a few patterns ahead of the caller, who writes out each one as it comes:
// the decoding then costs the run no time beside that file work. The caller
// takes the patterns in order; a failure in decoding reaches it at the
// pattern that failed, with its location, after every pattern before it,
// just as if the decoding had not run ahead. Where no thread can be started,
// each pattern is decoded when it is asked for.
class PatternDecoder {
public:
    // Reads and decodes one pattern into the grid, giving the rows played;
    // keeps `location` at the step it is in.
    using Decode = std::function<int(BufferedReader&, PatternGrid&, std::uint16_t& location)>;

    // A grid of no channels cannot be created (code 9), in the caller.
    PatternDecoder(BufferedReader& input, int channels, int patterns, Decode decode);
    ~PatternDecoder();
    PatternDecoder(const PatternDecoder&) = delete;
    PatternDecoder& operator=(const PatternDecoder&) = delete;

    // The next pattern, once decoded; its failure, if it has one, is thrown
    // here with `location` set to where it happened. The pattern stays as it
    // is until `release`.
    const DecodedPattern& next(std::uint16_t& location);
    // The pattern that `next` gave is written out; its place is free again.
    void release();
    // Waits for the thread to end; the input is the caller's again.
    void stop();

private:
    static constexpr int ahead = 3;  // patterns decoded ahead of the caller at most

    DecodedPattern& slotOf(int pattern) {
        return slots_[static_cast<std::size_t>(pattern % ahead)];
    }
    void decodeInto(DecodedPattern& slot);
    void work();

    BufferedReader& input_;
    int patterns_;
    Decode decode_;
    std::vector<DecodedPattern> slots_;

    std::mutex mutex_;
    std::condition_variable decoded_;  // the thread has decoded a pattern
    std::condition_variable released_;  // the caller has freed a place, or stops
    int decodedCount_ = 0;   // patterns decoded (the failed one included)
    int releasedCount_ = 0;  // patterns written out and released
    int taken_ = 0;          // the pattern `next` gives next
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace smpsforge
