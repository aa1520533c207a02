#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/file.h"

namespace smpsforge {

// Sequential reading through a buffer, so that a byte-by-byte format costs
// one system call per buffer, not per byte.
class BufferedReader {
public:
    explicit BufferedReader(File file, std::size_t bufferSize = 64 * 1024);

    // Up to `count` bytes; fewer only at the end of the file.
    Bytes readUpTo(std::size_t count);
    // Exactly `count` bytes; running out is input past the end (code 62).
    Bytes read(std::size_t count);
    // Exactly as many bytes as `bytes` holds, into it; running out is input
    // past the end (code 62).
    void readInto(std::span<std::uint8_t> bytes);
    std::uint8_t readByte();
    // The bytes ahead, without reading them yet: at least `count` of them
    // (at most the buffer size), or all that is left when the file ends
    // first. A format decoded from a span costs no call per byte.
    std::span<const std::uint8_t> peek(std::size_t count) {
        if (filled_ - position_ < count) refillAhead(count);
        return std::span<const std::uint8_t>(buffer_).subspan(position_, filled_ - position_);
    }
    // Reads `count` of the bytes the last peek showed.
    void consume(std::size_t count) {
        if (count > filled_ - position_) consumedUnseen();
        position_ += count;
    }
    // Moves past `count` bytes without keeping them.
    void skip(std::uint64_t count);
    // The file read, for a look elsewhere in it (File::readAt leaves the
    // position where the reader is).
    const File& file() const { return file_; }
    // Where the next byte lies in the file, for a reader opened at its start.
    std::uint64_t offset() const { return fileOffset_ - (filled_ - position_); }
    void close() { file_.close(); }

private:
    bool refill();
    void refillAhead(std::size_t count);
    [[noreturn]] static void consumedUnseen();

    File file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    std::uint64_t fileOffset_ = 0;  // the bytes read from the file into the buffer so far
};

}  // namespace smpsforge
