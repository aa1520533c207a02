#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "core/failure.h"
#include "platform/errno_codes.h"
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

class FileBody {
public:
    explicit FileBody(std::string path) : path_(std::move(path)) {}
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;
    virtual ~FileBody() = default;

    const std::string& path() const { return path_; }
    virtual std::uint64_t length() const = 0;
    virtual std::size_t readSome(std::span<std::uint8_t> buffer) = 0;
    // Fills `into` from `offset`; running out first is input past the end.
    virtual void readAt(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
    // At the current position without an offset, which then moves on.
    virtual void write(std::optional<std::uint64_t> offset, std::span<const std::uint8_t> bytes) = 0;
    virtual void sync() = 0;
    virtual void close() = 0;
    virtual int descriptor() const = 0;

protected:
    [[noreturn]] void fail(int err) const { failWithErrno(err, path_); }
    [[noreturn]] void failPastEnd() const {
        throw Failure(error_code::inputPastEnd, path_ + ": read past the end");
    }

private:
    std::string path_;
};

namespace {

// A file of the system's, through its descriptor.
class DescriptorBody final : public FileBody {
public:
    DescriptorBody(int fd, std::string path) : FileBody(std::move(path)), fd_(fd) {}
    ~DescriptorBody() override {
        if (fd_ >= 0) ::close(fd_);
    }

    std::uint64_t length() const override {
        struct stat info;
        if (fstat(fd_, &info) != 0) fail(errno);
        if (S_ISDIR(info.st_mode)) fail(EISDIR);
        return static_cast<std::uint64_t>(info.st_size);
    }

    std::size_t readSome(std::span<std::uint8_t> buffer) override {
        for (;;) {
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            if (got >= 0) return static_cast<std::size_t>(got);
            if (!tryAgain()) fail(errno);
        }
    }

    void readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        std::size_t done = 0;
        while (done < into.size()) {
            const ssize_t got = ::pread(fd_, into.data() + done, into.size() - done,
                                        static_cast<off_t>(offset + done));
            if (got < 0) {
                if (tryAgain()) continue;
                fail(errno);
            }
            if (got == 0) failPastEnd();
            done += static_cast<std::size_t>(got);
        }
    }

    void write(std::optional<std::uint64_t> offset, std::span<const std::uint8_t> bytes) override {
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

    void sync() override {
        if (::fsync(fd_) != 0) fail(errno);
    }

    void close() override {
        if (fd_ < 0) return;
        const int fd = std::exchange(fd_, -1);
        // A delayed write error (a full network disk, say) shows up here.
        if (::close(fd) != 0 && errno != EINTR) fail(errno);
    }

    int descriptor() const override { return fd_; }

private:
    int fd_;
};

// A file held as bytes, shared with whoever keeps them.
class MemoryBody final : public FileBody {
public:
    MemoryBody(std::shared_ptr<Bytes> bytes, std::string path)
        : FileBody(std::move(path)), bytes_(std::move(bytes)) {}

    std::uint64_t length() const override { return open().size(); }

    std::size_t readSome(std::span<std::uint8_t> buffer) override {
        const Bytes& bytes = open();
        const std::size_t take =
            std::min(buffer.size(), bytes.size() - std::min(position_, bytes.size()));
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position_), take, buffer.begin());
        position_ += take;
        return take;
    }

    void readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        const Bytes& bytes = open();
        if (offset > bytes.size() || into.size() > bytes.size() - offset) failPastEnd();
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    }

    void write(std::optional<std::uint64_t> offset, std::span<const std::uint8_t> bytes) override {
        Bytes& content = open();
        const std::size_t at = offset ? static_cast<std::size_t>(*offset) : position_;
        if (content.size() < at + bytes.size()) content.resize(at + bytes.size());
        std::copy(bytes.begin(), bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(at));
        if (!offset) position_ += bytes.size();
    }

    void sync() override { open(); }
    void close() override { bytes_.reset(); }
    int descriptor() const override { return -1; }

private:
    Bytes& open() const {
        if (!bytes_) fail(EBADF);
        return *bytes_;
    }

    std::shared_ptr<Bytes> bytes_;  // none once closed
    std::size_t position_ = 0;
};

}  // namespace

const char* systemName(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        throw Failure(error_code::fileNotFound, "a name with a zero byte in it");
    }
    return path.c_str();
}

int openDescriptor(const std::string& path, int flags) {
    const char* name = systemName(path);
    throwIfInterrupted();
    int fd;
    do {
        fd = ::open(name, flags | O_CLOEXEC, 0666);
    } while (fd < 0 && tryAgain());
    return fd;
}

namespace {

int openOrFail(const std::string& path, int flags) {
    const int fd = openDescriptor(path, flags);
    if (fd < 0) failWithErrno(errno, path);
    return fd;
}

}  // namespace

File::File(std::unique_ptr<FileBody> body) : body_(std::move(body)) {}

File File::overDescriptor(int fd, std::string path) {
    return File(std::make_unique<DescriptorBody>(fd, std::move(path)));
}

File File::overBytes(std::shared_ptr<Bytes> bytes, std::string path) {
    return File(std::make_unique<MemoryBody>(std::move(bytes), std::move(path)));
}

File File::openForReading(const std::string& path) {
    return overDescriptor(openOrFail(path, O_RDONLY), path);
}

File File::openRegularForReading(const std::string& path) {
    File file = overDescriptor(openOrFail(path, O_RDONLY | O_NONBLOCK | O_NOCTTY), path);
    struct stat info;
    if (fstat(file.descriptor(), &info) != 0) failWithErrno(errno, path);
    if (!S_ISREG(info.st_mode)) failWithErrno(EISDIR, path);
    return file;
}

File File::create(const std::string& path) {
    return overDescriptor(openOrFail(path, O_RDWR | O_CREAT | O_TRUNC), path);
}

File::File(File&& other) noexcept = default;
File& File::operator=(File&& other) noexcept = default;
File::~File() = default;

FileBody& File::body() const {
    // A file moved away from is closed, as far as its user can tell.
    if (!body_) failWithErrno(EBADF, "");
    return *body_;
}

const std::string& File::path() const {
    static const std::string none;
    return body_ ? body_->path() : none;
}

int File::descriptor() const { return body_ ? body_->descriptor() : -1; }

std::uint64_t File::length() const { return body().length(); }

std::size_t File::readSome(std::span<std::uint8_t> buffer) { return body().readSome(buffer); }

Bytes File::readAt(std::uint64_t offset, std::size_t count) const {
    Bytes bytes(count);
    body().readAt(offset, bytes);
    return bytes;
}

Bytes File::readAll() const {
    return readAt(0, static_cast<std::size_t>(length()));
}

void File::write(std::span<const std::uint8_t> bytes) {
    throwIfInterrupted();
    body().write(std::nullopt, bytes);
}

void File::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    throwIfInterrupted();
    body().write(offset, bytes);
}

void File::sync() { body().sync(); }

void File::close() {
    if (body_) body_->close();
}

void checkReadable(const std::string& path) { File::openRegularForReading(path).close(); }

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
    return a && b && *a == *b;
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
