#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "platform/errno_codes.h"
#include "platform/failure.h"
#include "platform/interruption.h"

namespace smpsforge {
namespace {

// A system call interrupted by a signal is tried again, unless the signal
// was one that ends the run.
bool tryAgain() {
    if (errno != EINTR) return false;
    throwIfInterrupted();
    return true;
}

}  // namespace

const char* systemName(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        throw Failure(error_code::fileNotFound, "a name with a zero byte in it");
    }
    return path.c_str();
}

int File::tryOpen(const std::string& path, int flags) {
    const char* name = systemName(path);
    throwIfInterrupted();
    int fd;
    do {
        fd = ::open(name, flags | O_CLOEXEC, 0666);
    } while (fd < 0 && tryAgain());
    return fd;
}

int File::openOrFail(const std::string& path, int flags) {
    const int fd = tryOpen(path, flags);
    if (fd < 0) failWithErrno(errno, path);
    return fd;
}

File File::openForReading(const std::string& path) {
    return File(openOrFail(path, O_RDONLY), path);
}

File File::openRegularForReading(const std::string& path) {
    File file(openOrFail(path, O_RDONLY | O_NONBLOCK | O_NOCTTY), path);
    struct stat info;
    if (fstat(file.fd_, &info) != 0) file.fail(errno);
    if (!S_ISREG(info.st_mode)) file.fail(EISDIR);
    return file;
}

File File::create(const std::string& path) {
    return File(openOrFail(path, O_RDWR | O_CREAT | O_TRUNC), path);
}

File::File(File&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      memory_(std::move(other.memory_)),
      memoryPosition_(other.memoryPosition_) {
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        memory_ = std::move(other.memory_);
        memoryPosition_ = other.memoryPosition_;
        other.fd_ = -1;
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

void File::fail(int err) const { failWithErrno(err, path_); }

std::uint64_t File::length() const {
    if (memory_) return memory_->size();
    struct stat info;
    if (fstat(fd_, &info) != 0) fail(errno);
    if (S_ISDIR(info.st_mode)) fail(EISDIR);
    return static_cast<std::uint64_t>(info.st_size);
}

std::size_t File::readSome(std::span<std::uint8_t> buffer) {
    if (memory_) {
        const std::size_t take =
            std::min(buffer.size(), memory_->size() - std::min(memoryPosition_, memory_->size()));
        std::copy_n(memory_->begin() + static_cast<std::ptrdiff_t>(memoryPosition_), take,
                    buffer.begin());
        memoryPosition_ += take;
        return take;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (!tryAgain()) fail(errno);
    }
}

Bytes File::readAt(std::uint64_t offset, std::size_t count) const {
    if (memory_) {
        if (offset > memory_->size() || count > memory_->size() - offset) {
            throw Failure(error_code::inputPastEnd, path_ + ": read past the end");
        }
        const auto from = memory_->begin() + static_cast<std::ptrdiff_t>(offset);
        return Bytes(from, from + static_cast<std::ptrdiff_t>(count));
    }
    Bytes bytes(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, bytes.data() + done, count - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            if (tryAgain()) continue;
            fail(errno);
        }
        if (got == 0) throw Failure(error_code::inputPastEnd, path_ + ": read past the end");
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

Bytes File::readAll() const {
    return readAt(0, static_cast<std::size_t>(length()));
}

void File::write(std::span<const std::uint8_t> bytes) { writeFrom(std::nullopt, bytes); }

void File::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    writeFrom(offset, bytes);
}

void File::writeToMemory(std::size_t offset, std::span<const std::uint8_t> bytes) {
    if (memory_->size() < offset + bytes.size()) memory_->resize(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), memory_->begin() + static_cast<std::ptrdiff_t>(offset));
}

void File::writeFrom(std::optional<std::uint64_t> offset, std::span<const std::uint8_t> bytes) {
    throwIfInterrupted();
    if (memory_) {
        if (offset) {
            writeToMemory(static_cast<std::size_t>(*offset), bytes);
        } else {
            writeToMemory(memoryPosition_, bytes);
            memoryPosition_ += bytes.size();
        }
        return;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::span<const std::uint8_t> rest = bytes.subspan(done);
        const ssize_t put =
            offset ? ::pwrite(fd_, rest.data(), rest.size(), static_cast<off_t>(*offset + done))
                   : ::write(fd_, rest.data(), rest.size());
        if (put < 0) {
            if (tryAgain()) continue;
            fail(errno);
        }
        if (put == 0) fail(ENOSPC);
        done += static_cast<std::size_t>(put);
    }
}

void File::close() {
    memory_.reset();
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    // A delayed write error (a full network disk, say) shows up here.
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

void checkReadable(const std::string& path) { File::openRegularForReading(path).close(); }

void requireReadable(const std::string& path, const std::string& message) {
    try {
        checkReadable(path);
    } catch (const Failure&) {
        throw Refusal(message);
    }
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

bool sameFile(const std::string& first, const std::string& second) {
    const std::optional<FileIdentity> a = identityOf(first);
    const std::optional<FileIdentity> b = identityOf(second);
    return a && b && a->device == b->device && a->inode == b->inode;
}

void openClosedStandardDescriptors() noexcept {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

}  // namespace smpsforge
