#include "platform/buffered_reader.h"

#include <algorithm>
#include <utility>

#include "core/failure.h"

namespace smpsforge {

BufferedReader::BufferedReader(File file, std::size_t bufferSize)
    : file_(std::move(file)), buffer_(bufferSize) {}

bool BufferedReader::refill() {
    position_ = 0;
    filled_ = file_.readSome(buffer_);
    fileOffset_ += filled_;
    return filled_ > 0;
}

Bytes BufferedReader::readUpTo(std::size_t count) {
    Bytes bytes;
    bytes.reserve(std::min<std::size_t>(count, buffer_.size()));
    while (bytes.size() < count) {
        if (position_ == filled_ && !refill()) break;
        const std::size_t take = std::min(count - bytes.size(), filled_ - position_);
        bytes.insert(bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(position_),
                     buffer_.begin() + static_cast<std::ptrdiff_t>(position_ + take));
        position_ += take;
    }
    return bytes;
}

Bytes BufferedReader::read(std::size_t count) {
    Bytes bytes = readUpTo(count);
    if (bytes.size() < count) {
        throw Failure(error_code::inputPastEnd, file_.path() + ": read past the end");
    }
    return bytes;
}

void BufferedReader::readInto(std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (position_ == filled_ && !refill()) {
            throw Failure(error_code::inputPastEnd, file_.path() + ": read past the end");
        }
        const std::size_t take = std::min(bytes.size() - done, filled_ - position_);
        std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(position_), take,
                    bytes.begin() + static_cast<std::ptrdiff_t>(done));
        position_ += take;
        done += take;
    }
}

std::uint8_t BufferedReader::readByte() {
    if (position_ == filled_ && !refill()) {
        throw Failure(error_code::inputPastEnd, file_.path() + ": read past the end");
    }
    return buffer_[position_++];
}

// Moves the bytes not read yet to the front of the buffer and reads on
// behind them until `count` are ahead or the file ends.
void BufferedReader::refillAhead(std::size_t count) {
    if (count > buffer_.size()) {
        throw Failure(error_code::internalError, "a look ahead longer than the buffer");
    }
    const auto unread = buffer_.begin() + static_cast<std::ptrdiff_t>(position_);
    std::copy(unread, buffer_.begin() + static_cast<std::ptrdiff_t>(filled_), buffer_.begin());
    filled_ -= position_;
    position_ = 0;
    while (filled_ < count) {
        const std::size_t got = file_.readSome(std::span<std::uint8_t>(buffer_).subspan(filled_));
        if (got == 0) return;
        filled_ += got;
        fileOffset_ += got;
    }
}

void BufferedReader::consumedUnseen() {
    throw Failure(error_code::internalError, "consuming bytes never looked at");
}

void BufferedReader::skip(std::uint64_t count) {
    while (count > 0) {
        if (position_ == filled_ && !refill()) {
            throw Failure(error_code::inputPastEnd, file_.path() + ": read past the end");
        }
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, filled_ - position_));
        position_ += take;
        count -= take;
    }
}

}  // namespace smpsforge
