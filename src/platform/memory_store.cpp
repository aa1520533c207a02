#include "platform/memory_store.h"

#include <cerrno>
#include <stdexcept>

#include "platform/disk_store.h"
#include "platform/errno_codes.h"

namespace smpsforge {

// The run's own file first: a run on the disk would have written it over
// whatever lay there.
const MemoryStore::Held* MemoryStore::held(const std::string& name) const {
    if (const auto own = own_.find(name); own != own_.end()) return &own->second;
    if (const auto given = given_.find(name); given != given_.end()) return &given->second;
    return nullptr;
}

std::optional<NameStatus> MemoryStore::lookAt(const std::string& name) const {
    if (std::optional<NameStatus> seen = lookAtOnDisk(name)) return seen;
    const Held* file = held(name);
    if (!file) return std::nullopt;
    return NameStatus{NameStatus::Kind::regular, {heldDevice, file->serial}, 1};
}

std::optional<FileIdentity> MemoryStore::identityOf(const std::string& name) const {
    if (std::optional<FileIdentity> identity = smpsforge::identityOf(name)) return identity;
    if (name.find('\0') != std::string::npos) return std::nullopt;  // no file's name
    const Held* file = held(name);
    if (!file) return std::nullopt;
    return FileIdentity{heldDevice, file->serial};
}

// Emptied in place, as a file on the disk is: whoever reads it sees it
// emptied too.
MemoryStore::Held& MemoryStore::emptied(HeldFiles& files, const std::string& name) {
    const auto [at, added] = files.try_emplace(name);
    Held& file = at->second;
    if (added) {
        file = {std::make_shared<Bytes>(), nextSerial_++};
    } else {
        file.bytes->clear();
    }
    return file;
}

File MemoryStore::create(const std::string& name, const Admit& admit) {
    if (const std::optional<NameStatus> seen = lookAt(name)) admit(*seen);
    return File::overBytes(emptied(own_, name).bytes, name);
}

void MemoryStore::failGone(const std::string& name) { failWithErrno(ENOENT, name); }

File MemoryStore::openOwn(const std::string& name) const {
    const auto found = own_.find(name);
    if (found == own_.end()) failGone(name);
    return File::overBytes(found->second.bytes, name);
}

void MemoryStore::appendContent(const std::string& name, Bytes& bytes, std::size_t) const {
    const auto found = own_.find(name);
    if (found == own_.end()) failGone(name);
    const Bytes& content = *found->second.bytes;
    bytes.insert(bytes.end(), content.begin(), content.end());
}

File& MemoryStore::createReplacement(const std::string& target, const std::string& temporary,
                                     const Admit& admit) {
    replacement_.reset();
    if (const std::optional<NameStatus> seen = lookAt(temporary)) admit(*seen);
    auto bytes = std::make_shared<Bytes>();
    File file = File::overBytes(bytes, temporary);
    replacement_.emplace(Replacement{target, std::move(bytes), std::move(file)});
    return replacement_->file;
}

void MemoryStore::replace() {
    if (!replacement_) throw std::logic_error("no replacement to put in place");
    replacement_->file.close();
    replaced_[replacement_->target] = std::move(replacement_->bytes);
    replacement_.reset();
}

void MemoryStore::removeAll(const RunFileNames&) noexcept {
    own_.clear();
    replacement_.reset();
}

File MemoryStore::openGiven(const std::string& path) const {
    systemName(path);  // refused as on the disk
    if (const Held* file = held(path)) return File::overBytes(file->bytes, path);
    return File::openRegularForReading(path);
}

void MemoryStore::provide(const std::string& path, Bytes bytes) {
    given_[path] = {std::make_shared<Bytes>(std::move(bytes)), nextSerial_++};
}

std::optional<Bytes> MemoryStore::replacedContent(const std::string& path) const {
    const auto found = replaced_.find(path);
    if (found == replaced_.end()) return std::nullopt;
    return *found->second;
}

}  // namespace smpsforge
