#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

#include "platform/failure.h"
#include "platform/interruption.h"

namespace smpsforge {
namespace {

// The directory part of a path: all before its last '/', the root for a
// name right under it, nothing for a bare name. (Spelt out rather than taken
// from std::filesystem, whose paths bring the whole of the locales into a
// static converter.)
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool parentDirectoryExists(const std::string& path) {
    const std::string parent = parentOf(path);
    if (parent.empty()) return true;
    struct stat info;
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

[[noreturn]] void failWith(int err, const std::string& path) {
    throw Failure(errorCodeForErrno(err, path), path + ": " + std::strerror(err));
}

// A name as the system calls take it. A name holding a zero byte would be
// cut short there and reach another file: no file has such a name.
const char* systemName(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        throw Failure(error_code::fileNotFound, "a name with a zero byte in it");
    }
    return path.c_str();
}

// A system call interrupted by a signal is tried again, unless the signal
// was one that ends the run.
bool tryAgain() {
    if (errno != EINTR) return false;
    throwIfInterrupted();
    return true;
}

// The descriptor, or -1 with errno telling why the file did not open.
int tryOpen(const std::string& path, int flags) {
    const char* name = systemName(path);
    throwIfInterrupted();
    int fd;
    do {
        fd = ::open(name, flags | O_CLOEXEC, 0666);
    } while (fd < 0 && tryAgain());
    return fd;
}

int openOrFail(const std::string& path, int flags) {
    const int fd = tryOpen(path, flags);
    if (fd < 0) failWith(errno, path);
    return fd;
}

}  // namespace

int errorCodeForErrno(int err, const std::string& path) {
    switch (err) {
        case ENOENT: return parentDirectoryExists(path) ? error_code::fileNotFound
                                                        : error_code::pathNotFound;
        case ENOTDIR: return error_code::pathNotFound;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return error_code::diskFull;
        case EACCES:
        case EPERM:
        case EROFS: return error_code::permissionDenied;
        case EMFILE:
        case ENFILE: return error_code::tooManyFiles;
        case EIO: return error_code::deviceIoError;
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ: return error_code::badFileName;
        case ENXIO:
        case ENODEV: return error_code::deviceUnavailable;
        case ENOMEM: return error_code::outOfMemory;
        case EISDIR:
        case ELOOP:
        case EBUSY:
        case ETXTBSY:
        case EEXIST: return error_code::pathFileAccessError;
        case EBADF: return error_code::badFileNameOrNumber;
        default: return error_code::internalError;
    }
}

File File::openForReading(const std::string& path) {
    return File(openOrFail(path, O_RDONLY), path);
}

File File::create(const std::string& path) {
    return File(openOrFail(path, O_RDWR | O_CREAT | O_TRUNC), path);
}

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

void File::fail(int err) const { failWith(err, path_); }

std::uint64_t File::length() const {
    struct stat info;
    if (fstat(fd_, &info) != 0) fail(errno);
    if (S_ISDIR(info.st_mode)) fail(EISDIR);
    return static_cast<std::uint64_t>(info.st_size);
}

std::size_t File::readSome(std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (!tryAgain()) fail(errno);
    }
}

Bytes File::readAt(std::uint64_t offset, std::size_t count) const {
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

void File::write(std::span<const std::uint8_t> bytes) {
    throwIfInterrupted();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (put < 0) {
            if (tryAgain()) continue;
            fail(errno);
        }
        if (put == 0) fail(ENOSPC);
        done += static_cast<std::size_t>(put);
    }
}

void File::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    throwIfInterrupted();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
        if (put < 0) {
            if (tryAgain()) continue;
            fail(errno);
        }
        if (put == 0) fail(ENOSPC);
        done += static_cast<std::size_t>(put);
    }
}

void File::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    // A delayed write error (a full network disk, say) shows up here.
    if (::close(fd) != 0 && errno != EINTR) fail(errno);
}

void checkReadable(const std::string& path) {
    File file = File::openForReading(path);
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) failWith(EISDIR, path);
    file.close();
}

namespace {

// The file a name reaches, following links; nothing when there is none.
std::optional<struct stat> statOf(const std::string& path) {
    if (path.find('\0') != std::string::npos) return std::nullopt;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

}  // namespace

bool sameFile(const std::string& first, const std::string& second) {
    const std::optional<struct stat> a = statOf(first);
    const std::optional<struct stat> b = statOf(second);
    return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

void openClosedStandardDescriptors() noexcept {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor is the one just found closed.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

BufferedReader::BufferedReader(File file, std::size_t bufferSize)
    : file_(std::move(file)), buffer_(bufferSize) {}

bool BufferedReader::refill() {
    position_ = 0;
    filled_ = file_.readSome(buffer_);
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

std::string_view RunFiles::NameList::at(std::size_t index) const {
    const std::size_t start = starts_.at(index);
    const std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] - 1 : chars_.size() - 1;
    return std::string_view(chars_).substr(start, end - start);
}

const char* RunFiles::NameList::path(std::size_t index) const {
    return chars_.c_str() + starts_.at(index);
}

void RunFiles::NameList::add(std::string_view name) {
    if (chars_.size() + name.size() + 1 > UINT32_MAX) {
        throw Failure(error_code::outOfMemory, "too many temporary file names");
    }
    starts_.push_back(static_cast<std::uint32_t>(chars_.size()));
    chars_.append(name);
    chars_.push_back('\0');
}

std::uint32_t RunFiles::NameIndex::hashOf(std::string_view name) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
}

std::optional<std::size_t> RunFiles::NameIndex::find(const NameList& names, std::string_view name,
                                                     std::uint32_t hash) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.entry == 0) return std::nullopt;
        if (slot.hash == hash && names.at(slot.entry - 1) == name) return slot.entry - 1;
    }
}

void RunFiles::NameIndex::addLast(const NameList& names, std::uint32_t hash) {
    if ((used_ + 1) * 4 > slots_.size() * 3) {
        const std::vector<Slot> old = std::exchange(slots_, {});
        slots_.resize(std::max<std::size_t>(64, old.size() * 2));
        for (const Slot& slot : old) {
            if (slot.entry != 0) place(slot);
        }
    }
    place(Slot{hash, static_cast<std::uint32_t>(names.size())});
    ++used_;
}

void RunFiles::NameIndex::place(Slot slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = slot.hash & mask;
    while (slots_[at].entry != 0) at = (at + 1) & mask;
    slots_[at] = slot;
}

void RunFiles::record(const std::string& name) {
    const std::uint32_t hash = NameIndex::hashOf(name);
    if (index_.find(names_, name, hash)) return;
    names_.add(name);
    index_.addLast(names_, hash);
}

std::vector<std::string> RunFiles::names() const {
    std::vector<std::string> names;
    names.reserve(names_.size());
    for (std::size_t index = 0; index < names_.size(); ++index) {
        names.emplace_back(names_.at(index));
    }
    return names;
}

RunFiles::~RunFiles() {
    if (directoryLock_ >= 0) ::close(directoryLock_);
}

bool RunFiles::claimCurrentDirectory() {
    if (directoryLock_ >= 0) return true;
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;  // a directory that cannot be read cannot be locked either
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const bool heldByAnother = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldByAnother;
    }
    directoryLock_ = fd;
    return true;
}

File RunFiles::create(const std::string& name) {
    File file = openNewOrEmptied(name);
    // Recorded only once created: a create that fails (a protected file of
    // the user's, say) leaves that file in place, and it is not removed later.
    record(name);
    return file;
}

namespace {

[[noreturn]] void refuseInTheWay(const std::string& name) {
    throw Refusal(name +
                  " is in the way: it is not a file this converter made (a link, a pipe or a "
                  "device); move it away and start again");
}

}  // namespace

// A name that reaches no file yet is created in one call, never through a
// link: a new file cannot be one of the user's. This is the usual case, once
// per pattern and channel. A name that is taken is emptied only when it is
// a plain file of no one else's.
File RunFiles::openNewOrEmptied(const std::string& name) const {
    const int fresh = tryOpen(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fresh >= 0) return File(fresh, name);
    if (errno != EEXIST) failWith(errno, name);
    // A link, a pipe, a socket or a device is never opened. (A directory
    // is, and fails to open for writing.)
    struct stat seen;
    if (lstat(name.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode) && !S_ISDIR(seen.st_mode)) {
        refuseInTheWay(name);
    }
    // Opened without emptying it first, so that a file of the user's behind
    // the name is found before anything of it is lost; never through a link
    // and without waiting, should the name have changed since it was looked
    // at.
    const int fd = tryOpen(name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENXIO) refuseInTheWay(name);
        failWith(errno, name);
    }
    File file(fd, name);
    struct stat info;
    if (fstat(fd, &info) != 0) file.fail(errno);
    for (const ProtectedFile& kept : protected_) {
        if (kept.device == info.st_dev && kept.inode == info.st_ino) {
            throw Refusal(name + " is " + kept.what +
                          ": rename it, the converter needs that name for itself");
        }
    }
    // A file with a second name is reached through a link all the same.
    if (!S_ISREG(info.st_mode) || info.st_nlink > 1) refuseInTheWay(name);
    if (info.st_size != 0 && ::ftruncate(fd, 0) != 0) file.fail(errno);
    return file;
}

void RunFiles::protect(const std::string& path, const std::string& what) {
    const std::optional<struct stat> info = statOf(path);
    if (!info) return;
    protected_.push_back({static_cast<std::uint64_t>(info->st_dev),
                          static_cast<std::uint64_t>(info->st_ino), what});
}

std::string RunFiles::replacementNameFor(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return directory + "smpsforge-" + std::to_string(::getpid()) + ".tmp";
}

File RunFiles::createReplacement(const std::string& path) {
    struct stat info;
    if (lstat(systemName(path), &info) == 0 && S_ISDIR(info.st_mode)) failWith(EISDIR, path);
    const std::string name = replacementNameFor(path);
    File file = openNewOrEmptied(name);
    replacement_ = name;
    return file;
}

void RunFiles::replace(File& replacement, const std::string& path) {
    replacement.close();
    if (::rename(systemName(replacement_), systemName(path)) != 0) failWith(errno, path);
    replacement_.clear();
}

void RunFiles::write(const std::string& name, std::span<const std::uint8_t> bytes) {
    File file = create(name);
    file.write(bytes);
    file.close();
}

Bytes RunFiles::read(const std::string& name) const {
    if (!wrote(name)) return {};
    return openOwnFile(name).readAll();
}

void RunFiles::appendContent(const std::string& name, Bytes& bytes,
                             std::size_t expectedLength) const {
    if (!wrote(name)) return;
    File file = openOwnFile(name);
    // One byte more than expected is asked for: getting exactly the
    // expected count means the file ended there.
    const std::size_t start = bytes.size();
    bytes.resize(start + expectedLength + 1);
    const std::size_t got = file.readSome(std::span<std::uint8_t>(bytes).subspan(start));
    bytes.resize(start + got);
    if (got == expectedLength) return;
    // Not the length expected: the file is read whole, whatever it holds.
    bytes.resize(start);
    const Bytes whole = file.readAll();
    bytes.insert(bytes.end(), whole.begin(), whole.end());
}

// Read without updating the access time where the system allows it (the
// run owns the file): on a file written moments ago that update would make
// every read an inode write as well.
File RunFiles::openOwnFile(const std::string& name) {
#ifdef O_NOATIME
    const int fd = tryOpen(name, O_RDONLY | O_NOATIME);
    if (fd >= 0) return File(fd, name);
    if (errno != EPERM) failWith(errno, name);
#endif
    return File::openForReading(name);
}

bool RunFiles::wrote(const std::string& name) const {
    return index_.find(names_, name).has_value();
}

void RunFiles::removeAll() noexcept {
    for (std::size_t index = 0; index < names_.size(); ++index) ::unlink(names_.path(index));
    if (!replacement_.empty()) ::unlink(replacement_.c_str());
}

}  // namespace smpsforge
