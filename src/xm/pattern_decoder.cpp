#include "xm/pattern_decoder.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

namespace smpsforge {

PatternDecoder::PatternDecoder(BufferedReader& input, int channels, int patterns, Decode decode)
    : input_(input), patterns_(patterns), decode_(std::move(decode)) {
    slots_.reserve(ahead);
    for (int slot = 0; slot < ahead; ++slot) slots_.emplace_back(channels);
    if (patterns_ <= 0) return;
    // The thread takes no signal: an interruption must reach the main
    // thread, whose blocked reads it ends. The thread starts with every
    // signal blocked, as it inherits the mask in force.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    try {
        thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        // No thread: each pattern is decoded by `next`.
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

PatternDecoder::~PatternDecoder() { stop(); }

void PatternDecoder::stop() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_one();
    thread_.join();
}

void PatternDecoder::decodeInto(DecodedPattern& slot) {
    try {
        slot.playedRows = decode_(input_, slot.grid, slot.failureLocation);
    } catch (...) {
        slot.failure = std::current_exception();
    }
}

void PatternDecoder::work() {
    for (int pattern = 0; pattern < patterns_; ++pattern) {
        {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [&] { return stopping_ || pattern - releasedCount_ < ahead; });
            if (stopping_) return;
        }
        DecodedPattern& slot = slotOf(pattern);
        decodeInto(slot);
        const bool failed = slot.failure != nullptr;
        {
            const std::lock_guard lock(mutex_);
            ++decodedCount_;
        }
        decoded_.notify_one();
        // After a failure the input is where it failed: nothing more is read.
        if (failed) return;
    }
}

const DecodedPattern& PatternDecoder::next(std::uint16_t& location) {
    DecodedPattern& slot = slotOf(taken_);
    if (thread_.joinable()) {
        std::unique_lock lock(mutex_);
        decoded_.wait(lock, [&] { return decodedCount_ > taken_; });
    } else {
        decodeInto(slot);
    }
    ++taken_;
    if (slot.failure) {
        location = slot.failureLocation;
        std::rethrow_exception(slot.failure);
    }
    return slot;
}

void PatternDecoder::release() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        ++releasedCount_;
    }
    released_.notify_one();
}

}  // namespace smpsforge
