#include "platform/run_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "platform/errno_codes.h"
#include "platform/failure.h"

namespace smpsforge {

std::vector<std::string> RunFiles::names() const {
    std::vector<std::string> names;
    names.reserve(names_.size());
    names_.forEach([&names](const char* name) { names.emplace_back(name); });
    return names;
}

RunFiles::RunFiles(Storage storage)
    : memory_(storage == Storage::memory ? std::make_unique<Memory>() : nullptr) {}

RunFiles::RunFiles(const std::string& directory) : directory_(directory + "/") {
    directoryFd_ = ::open(systemName(directory), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd_ < 0) failWithErrno(errno, directory);
}

std::string RunFiles::onDisk(const std::string& name) const { return directory_ + name; }

File RunFiles::Memory::create(const std::string& name) {
    auto bytes = std::make_shared<Bytes>();
    files[name] = bytes;
    return File(std::move(bytes), name);
}

const Bytes* RunFiles::Memory::find(const std::string& name) const {
    const auto found = files.find(name);
    return found == files.end() ? nullptr : found->second.get();
}

File RunFiles::openGiven(const std::string& path) const {
    if (memory_) {
        const auto found = memory_->given.find(path);
        if (found != memory_->given.end()) return File(found->second, path);
    }
    return File::openRegularForReading(path);
}

void RunFiles::provide(const std::string& path, Bytes bytes) {
    if (memory_) memory_->given[path] = std::make_shared<Bytes>(std::move(bytes));
}

std::optional<Bytes> RunFiles::replacedContent(const std::string& path) const {
    if (const auto kept = kept_.find(path); kept != kept_.end()) {
        return File::openForReading(kept->second).readAll();
    }
    if (!memory_) return std::nullopt;
    const auto found = memory_->replaced.find(path);
    if (found == memory_->replaced.end()) return std::nullopt;
    return *found->second;
}

RunFiles::~RunFiles() {
    if (directoryLock_ >= 0) ::close(directoryLock_);
    if (directoryFd_ >= 0) ::close(directoryFd_);
}

bool RunFiles::claimCurrentDirectory() {
    // A directory of the run's own needs no lock.
    if (memory_ || directoryLock_ >= 0 || directoryFd_ >= 0) return true;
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
    File file = openWorkingFile(name);
    // Recorded only once created: a create that fails (a protected file of
    // the user's, say) leaves that file in place, and it is not removed later.
    names_.add(name);
    return file;
}

namespace {

[[noreturn]] void refuseInTheWay(const std::string& name) {
    throw Refusal(name +
                  " is in the way: it is not a file this converter made (a link, a pipe or a "
                  "device); move it away and start again");
}

// What lies at a name, not following a link; nothing when no file does.
std::optional<struct stat> lookAt(const std::string& name) {
    struct stat seen;
    if (lstat(systemName(name), &seen) == 0) return seen;
    if (errno != ENOENT) failWithErrno(errno, name);
    return std::nullopt;
}

}  // namespace

// The one rule for a name the run writes, wherever its files are kept: what
// lies there already must be a plain file of no one else's. A directory
// fails as opening it for writing does; a link, a pipe, a socket, a device
// or a file with a second name is in the way; a file the user gave the run
// keeps its name.
void RunFiles::admitTaken(const std::string& name, const struct stat& seen) const {
    if (S_ISDIR(seen.st_mode)) failWithErrno(EISDIR, name);
    if (!S_ISREG(seen.st_mode)) refuseInTheWay(name);
    for (const ProtectedFile& kept : protected_) {
        if (kept.device == static_cast<std::uint64_t>(seen.st_dev) &&
            kept.inode == static_cast<std::uint64_t>(seen.st_ino)) {
            throw Refusal(name + " is " + kept.what +
                          ": rename it, the converter needs that name for itself");
        }
    }
    if (seen.st_nlink > 1) refuseInTheWay(name);
}

// In memory nothing is written, but the name is held to the rule all the
// same, as the disk finds it: the run stops where the converter's would.
File RunFiles::openWorkingFile(const std::string& name) {
    if (!memory_) return openNewOrEmptied(onDisk(name));
    if (const std::optional<struct stat> seen = lookAt(name)) admitTaken(name, *seen);
    return memory_->create(name);
}

// A name that reaches no file yet is created in one call, never through a
// link: a new file cannot be one of the user's. This is the usual case, once
// per pattern and channel. A name that is taken is emptied only when it
// passes admitTaken, before it is opened and again on what was opened.
File RunFiles::openNewOrEmptied(const std::string& name) const {
    const int fresh = File::tryOpen(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fresh >= 0) return File(fresh, name);
    if (errno != EEXIST) failWithErrno(errno, name);
    if (const std::optional<struct stat> seen = lookAt(name)) admitTaken(name, *seen);
    // Opened without emptying it first, so that a file of the user's behind
    // the name is found before anything of it is lost; never through a link
    // and without waiting, should the name have changed since it was looked
    // at.
    const int fd = File::tryOpen(name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENXIO) refuseInTheWay(name);
        failWithErrno(errno, name);
    }
    File file(fd, name);
    struct stat info;
    if (fstat(fd, &info) != 0) file.fail(errno);
    admitTaken(name, info);
    if (info.st_size != 0 && ::ftruncate(fd, 0) != 0) file.fail(errno);
    return file;
}

void RunFiles::protect(const std::string& path, const std::string& what) {
    const std::optional<FileIdentity> identity = identityOf(path);
    if (!identity) return;
    protected_.push_back({identity->device, identity->inode, what});
}

std::string RunFiles::replacementNameFor(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return directory + "smpsforge-" + std::to_string(::getpid()) + ".tmp";
}

File RunFiles::createReplacement(const std::string& path) {
    struct stat info;
    if (lstat(systemName(path), &info) == 0 && S_ISDIR(info.st_mode)) failWithErrno(EISDIR, path);
    // In the run's own directory the song is written there, under a name
    // of its own beside the working files.
    const std::string name = directory_.empty() ? replacementNameFor(path)
                                                : replacementNameFor("song.bin");
    File file = openWorkingFile(name);
    replacement_ = onDisk(name);
    return file;
}

void RunFiles::replace(File& replacement, const std::string& path) {
    replacement.close();
    if (memory_) {
        memory_->replaced[path] = memory_->files[replacement_];
        memory_->files.erase(replacement_);
        replacement_.clear();
        return;
    }
    if (!directory_.empty()) {
        kept_[path] = replacement_;
        replacement_.clear();
        return;
    }
    if (::rename(systemName(replacement_), systemName(path)) != 0) failWithErrno(errno, path);
    replacement_.clear();
}

void RunFiles::write(const std::string& name, std::span<const std::uint8_t> bytes) {
    File file = create(name);
    file.write(bytes);
    file.close();
}

Bytes RunFiles::read(const std::string& name) const {
    if (memory_) {
        const Bytes* bytes = memory_->find(name);
        return bytes ? *bytes : Bytes{};
    }
    if (!wrote(name)) return {};
    return openOwnFile(onDisk(name)).readAll();
}

std::optional<File> RunFiles::openOwn(const std::string& name) const {
    if (memory_) {
        const auto found = memory_->files.find(name);
        if (found == memory_->files.end()) return std::nullopt;
        return File(found->second, name);
    }
    if (!wrote(name)) return std::nullopt;
    return openOwnFile(onDisk(name));
}

void RunFiles::appendContent(const std::string& name, Bytes& bytes,
                             std::size_t expectedLength) const {
    if (memory_) {
        if (const Bytes* content = memory_->find(name)) {
            bytes.insert(bytes.end(), content->begin(), content->end());
        }
        return;
    }
    if (!wrote(name)) return;
    File file = openOwnFile(onDisk(name));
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
    const int fd = File::tryOpen(name, O_RDONLY | O_NOATIME);
    if (fd >= 0) return File(fd, name);
    if (errno != EPERM) failWithErrno(errno, name);
#endif
    return File::openForReading(name);
}

namespace {

// The room on the file system of the directory (its descriptor), or of the
// current directory.
std::optional<FreeSpace> directoryFreeSpace(int directoryFd) {
    struct statvfs info;
    const int got = directoryFd >= 0 ? fstatvfs(directoryFd, &info) : statvfs(".", &info);
    if (got != 0) return std::nullopt;
    // A file system that reports no size at all (some virtual ones) tells
    // nothing about its room.
    if (info.f_frsize == 0 || info.f_blocks == 0) return std::nullopt;
    const std::uint64_t blockSize = info.f_frsize;
    const std::uint64_t blocks = info.f_bavail;
    if (blocks > UINT64_MAX / blockSize) return FreeSpace{UINT64_MAX, blockSize};
    return FreeSpace{blocks * blockSize, blockSize};
}

}  // namespace

void RunFiles::requireRoom(std::uint64_t files, std::uint64_t bytesEach) const {
    // A run in memory writes nothing to the disk.
    if (memory_ || files == 0 || bytesEach == 0) return;
    const std::optional<FreeSpace> room = freeSpace_ ? freeSpace_() : directoryFreeSpace(directoryFd_);
    if (!room) return;
    const std::uint64_t block = std::max<std::uint64_t>(room->blockSize, 1);
    const std::uint64_t blocksEach = bytesEach / block + (bytesEach % block != 0 ? 1 : 0);
    const std::uint64_t perFile = blocksEach * block;
    if (perFile > UINT64_MAX / files || perFile * files > room->bytes) {
        throw Failure(error_code::diskFull, "no room on the disk for the files to come");
    }
}

bool RunFiles::wrote(const std::string& name) const {
    if (memory_) return memory_->find(name) != nullptr;
    return names_.contains(name);
}

void RunFiles::removeAll() noexcept {
    if (memory_) {
        memory_->files.clear();
        replacement_.clear();
        return;
    }
    const int directory = directoryFd_ >= 0 ? directoryFd_ : AT_FDCWD;
    names_.forEach([directory](const char* name) { ::unlinkat(directory, name, 0); });
    if (!replacement_.empty()) ::unlink(replacement_.c_str());
}

}  // namespace smpsforge
