#pragma once

#include <optional>
#include <string>

#include "platform/replacing_file.h"
#include "platform/run_storage.h"

namespace smpsforge {

// What lies at `name` on the disk (lstat); nothing when no file does. Any
// other failure to look is the failure of its errno.
std::optional<NameStatus> lookAtOnDisk(const std::string& name);

// The room left on the file system of `directory`; nothing where it cannot be
// told.
std::optional<FreeSpace> freeSpaceOf(const std::string& directory);

// The run's files on the disk, in the current directory, the converter's
// own way.
class DiskStore final : public RunStorage {
public:
    DiskStore() = default;
    ~DiskStore() override;

    std::optional<NameStatus> lookAt(const std::string& name) const override;
    std::optional<FileIdentity> identityOf(const std::string& name) const override;
    File create(const std::string& name, const Admit& admit) override;
    File openOwn(const std::string& name) const override;
    void appendContent(const std::string& name, Bytes& bytes,
                       std::size_t expectedLength) const override;
    File& createReplacement(const std::string& target, const std::string& temporary,
                            const Admit& admit) override;
    void replace() override;
    void removeAll(const RunFileNames& names) noexcept override;
    File openGiven(const std::string& path) const override;
    bool claimDirectory() override;
    std::optional<FreeSpace> freeSpace(const FreeSpaceQuery& query) const override;

private:
    std::optional<ReplacingFile> replacement_;
    int directoryLock_ = -1;  // a descriptor of the current directory, locked
};

}  // namespace smpsforge
