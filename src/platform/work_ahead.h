#pragma once

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace smpsforge {

// Blocks every signal in the calling thread while it lives, so that a
// thread started meanwhile takes none: an interruption must reach the main
// thread, whose blocked reads it ends.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// Makes items 0, 1 ... count-1 in order on a thread of its own, a few ahead
// of the caller, who takes them in the same order: work that would wait on
// the caller's file work, or the caller on it, runs beside it instead. The
// items live in the places given at construction, taken in turn; an item
// stays as it is from `next` until `release`. A failure in making an item
// reaches the caller at that item, after every item before it, as if
// nothing had run ahead; nothing is made after it. Without `onAThread`, or
// where no thread can be started, each item is made when it is asked for:
// for a little work a thread costs more than it saves.
template <typename Item>
class WorkAhead {
public:
    using Make = std::function<void(int index, Item& item)>;

    WorkAhead(std::vector<Item> places, int count, Make make, bool onAThread)
        : places_(std::move(places)), failures_(places_.size()), count_(count),
          make_(std::move(make)) {
        if (places_.empty()) throw Failure(error_code::internalError, "work ahead without a place");
        if (!onAThread || count_ <= 0) return;
        const SignalsBlocked blocked;
        try {
            thread_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            // No thread: each item is made by `next`.
        }
    }
    ~WorkAhead() { stop(); }
    WorkAhead(const WorkAhead&) = delete;
    WorkAhead& operator=(const WorkAhead&) = delete;

    // The next item, once made. Its failure, if it has one, is thrown here,
    // after `onFailure` has seen the item.
    Item& next(const std::function<void(Item&)>& onFailure = {}) {
        const int index = taken_++;
        if (thread_.joinable()) {
            std::unique_lock lock(mutex_);
            made_.wait(lock, [&] { return madeCount_ > index; });
        } else {
            makeAt(index);
        }
        Item& item = placeOf(index);
        if (std::exception_ptr failure = failureOf(index)) {
            if (onFailure) onFailure(item);
            std::rethrow_exception(failure);
        }
        return item;
    }
    // The item `next` gave is done with; its place may be used again.
    void release() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            ++releasedCount_;
        }
        released_.notify_one();
    }
    // Ends the thread; what it made but was not taken is dropped.
    void stop() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        released_.notify_one();
        thread_.join();
    }

private:
    int depth() const { return static_cast<int>(places_.size()); }
    std::size_t placeIndex(int index) const { return static_cast<std::size_t>(index % depth()); }
    Item& placeOf(int index) { return places_[placeIndex(index)]; }
    std::exception_ptr& failureOf(int index) { return failures_[placeIndex(index)]; }

    void makeAt(int index) {
        failureOf(index) = nullptr;
        try {
            make_(index, placeOf(index));
        } catch (...) {
            failureOf(index) = std::current_exception();
        }
    }

    void work() {
        for (int index = 0; index < count_; ++index) {
            {
                std::unique_lock lock(mutex_);
                released_.wait(lock,
                               [&] { return stopping_ || index - releasedCount_ < depth(); });
                if (stopping_) return;
            }
            makeAt(index);
            const bool failed = failureOf(index) != nullptr;
            {
                const std::lock_guard lock(mutex_);
                ++madeCount_;
            }
            made_.notify_one();
            if (failed) return;
        }
    }

    std::vector<Item> places_;
    std::vector<std::exception_ptr> failures_;
    int count_;
    Make make_;
    int taken_ = 0;  // the caller's own

    std::mutex mutex_;
    std::condition_variable made_;
    std::condition_variable released_;
    int madeCount_ = 0;
    int releasedCount_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace smpsforge
