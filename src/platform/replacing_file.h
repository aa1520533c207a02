#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace smpsforge {

// The name `leaf` in the directory of `path`: where a file that is to take
// the place of `path` is written, so that the rename that puts it there
// moves no data and is done whole or not at all.
std::string besideName(const std::string& path, std::string_view leaf);

// The temporary of the one ReplacingFile being written, kept where a signal
// handler can find it and remove it: a fixed buffer and a lock-free flag are
// all the handler touches. The name and the file change together only while
// the handler's signals are held back, so that it sees them agree.
class PendingTemporary {
public:
    static constexpr std::size_t longestName = 4095;
    // `signals`: those whose handler calls removeNow (at most eight).
    constexpr explicit PendingTemporary(std::span<const int> signals) {
        for (const int signal : signals) {
            if (count_ < signals_.size()) signals_[count_++] = signal;
        }
    }
    PendingTemporary(const PendingTemporary&) = delete;
    PendingTemporary& operator=(const PendingTemporary&) = delete;

    static bool fits(const std::string& name) { return name.size() <= longestName; }
    // Removes the temporary, when one is pending. Safe in a signal handler.
    void removeNow() noexcept;

private:
    friend class ReplacingFile;
    // Holds the signals of `pending` back while it lives; nothing without one.
    class Held;
    // A second temporary while one is pending is a fault of the program's,
    // as is a name too long for the buffer.
    void requireFreeFor(const std::string& name) const;
    void keep(const std::string& name);
    void forget() noexcept { pending_ = false; }

    std::array<int, 8> signals_{};
    std::size_t count_ = 0;
    std::array<char, longestName + 1> name_{};
    std::atomic<bool> pending_{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
};

// A file that takes the place of the file at its target's name only once it
// is whole. It is written under a temporary name beside the target and
// renamed over it by commit(): until then a file of the target's name stays
// as it was. Dropped or discarded before, it removes its temporary. How the
// temporary is named, what may lie at the target and which signals end the
// program are its owner's to say.
class ReplacingFile {
public:
    // With a temporary of a name of its own beside `target`, made from
    // `leafPattern` (ending in "XXXXXX", as mkstemp takes it): private to its
    // owner until commit() gives it the mode of a new file. With `pending`,
    // the temporary is kept there for its handler until it is renamed or
    // removed. A failure to create it is a SystemFailure.
    static ReplacingFile createUnique(std::string target, std::string_view leafPattern,
                                      PendingTemporary* pending = nullptr);
    // Takes over `file`, which its owner has created at `temporary`, beside
    // `target`, by its own rule for what may lie at that name.
    ReplacingFile(std::string target, std::string temporary, File file);

    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&&) = delete;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    ~ReplacingFile() { discard(); }

    File& file() { return file_; }
    const File& file() const { return file_; }
    const std::string& target() const { return target_; }
    const std::string& temporary() const { return temporary_; }

    // Whether commit() first waits until the bytes are on the disk itself.
    enum class Sync { none, toDisk };
    // Closes the file and renames it over the target. A failure is a
    // SystemFailure of the target's name, and leaves the temporary to
    // discard().
    void commit(Sync sync);
    // Closes the file and removes the temporary, unless it was committed;
    // any failure is ignored.
    void discard() noexcept;

private:
    ReplacingFile(std::string target, std::string temporary, File file, bool isPrivate,
                  PendingTemporary* pending);

    std::string target_;
    std::string temporary_;  // empty once committed or removed
    File file_;
    bool private_ = false;  // made by mkstemp, readable by its owner only
    PendingTemporary* pending_ = nullptr;
};

}  // namespace smpsforge
