#include "platform/replacing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/errno_codes.h"

namespace smpsforge {

std::string besideName(const std::string& path, std::string_view leaf) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name.append(leaf);
    return name;
}

class PendingTemporary::Held {
public:
    explicit Held(const PendingTemporary* pending) : holding_(pending != nullptr) {
        if (!holding_) return;
        sigset_t held;
        sigemptyset(&held);
        for (std::size_t index = 0; index < pending->count_; ++index) {
            sigaddset(&held, pending->signals_[index]);
        }
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (holding_) sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    bool holding_;
    sigset_t previous_;
};

void PendingTemporary::removeNow() noexcept {
    if (pending_) ::unlink(name_.data());
}

void PendingTemporary::requireFreeFor(const std::string& name) const {
    if (pending_) throw std::logic_error("a second output opened while one is written");
    if (!fits(name)) throw SystemFailure(error_code::badFileName, ENAMETOOLONG, name);
}

void PendingTemporary::keep(const std::string& name) {
    requireFreeFor(name);
    std::memcpy(name_.data(), name.c_str(), name.size() + 1);
    pending_ = true;
}

namespace {

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

ReplacingFile ReplacingFile::createUnique(std::string target, std::string_view leafPattern,
                                          PendingTemporary* pending) {
    std::string temporary = besideName(target, leafPattern);
    const PendingTemporary::Held held(pending);
    if (pending) pending->requireFreeFor(temporary);
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) failWithErrno(errno, target);
    File file = File::overDescriptor(fd, temporary);
    if (pending) pending->keep(temporary);
    return ReplacingFile(std::move(target), std::move(temporary), std::move(file), true, pending);
}

ReplacingFile::ReplacingFile(std::string target, std::string temporary, File file)
    : ReplacingFile(std::move(target), std::move(temporary), std::move(file), false, nullptr) {}

ReplacingFile::ReplacingFile(std::string target, std::string temporary, File file,
                             bool isPrivate, PendingTemporary* pending)
    : target_(std::move(target)),
      temporary_(std::move(temporary)),
      file_(std::move(file)),
      private_(isPrivate),
      pending_(pending) {}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      file_(std::move(other.file_)),
      private_(other.private_),
      pending_(other.pending_) {}

void ReplacingFile::commit(Sync sync) {
    if (sync == Sync::toDisk) file_.sync();
    file_.close();
    // mkstemp makes the file its owner's alone; give it the mode a new file gets.
    if (private_) ::chmod(temporary_.c_str(), 0666 & ~currentUmask());
    const PendingTemporary::Held held(pending_);
    if (::rename(systemName(temporary_), systemName(target_)) != 0) failWithErrno(errno, target_);
    temporary_.clear();
    if (pending_) pending_->forget();
}

void ReplacingFile::discard() noexcept {
    if (temporary_.empty()) return;
    const PendingTemporary::Held held(pending_);
    try {
        file_.close();
    } catch (...) {
        // The file goes all the same.
    }
    ::unlink(temporary_.c_str());
    temporary_.clear();
    if (pending_) pending_->forget();
}

}  // namespace smpsforge
