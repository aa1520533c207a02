#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/disk_store.h"
#include "platform/run_storage.h"

namespace smpsforge {

// The run's files on the disk in a directory of the run's own, which no other
// run uses, in place of the current directory. The run's own files lie in the
// directory; the user's are opened and looked at by their names as given. The
// song does not take the place of the file of its name: it is kept in the
// directory, under its temporary name, for replacedContent. The directory,
// and the song in it, are the owner's to remove.
class DirectoryStore final : public RunStorage {
public:
    explicit DirectoryStore(const std::string& directory);
    ~DirectoryStore() override;

    // The user's names, as given.
    std::optional<NameStatus> lookAt(const std::string& name) const override;
    std::optional<FileIdentity> identityOf(const std::string& name) const override;
    File create(const std::string& name, const Admit& admit) override;
    File openOwn(const std::string& name) const override;
    void appendContent(const std::string& name, Bytes& bytes,
                       std::size_t expectedLength) const override;
    // The temporary's own name, in the directory.
    File& createReplacement(const std::string& target, const std::string& temporary,
                            const Admit& admit) override;
    void replace() override;
    void removeAll(const RunFileNames& names) noexcept override;
    File openGiven(const std::string& path) const override;
    // No other run uses the directory: no lock is needed.
    bool claimDirectory() override { return true; }
    // The room on the directory's file system.
    std::optional<FreeSpace> freeSpace(const FreeSpaceQuery& query) const override;
    std::optional<Bytes> replacedContent(const std::string& path) const override;

private:
    std::string inDirectory(const std::string& name) const;

    DiskStore disk_;         // the files themselves, by their names in the directory
    std::string directory_;  // ending in "/"
    int directoryFd_ = -1;   // the directory, for a removal that allocates nothing
    struct Replacement {
        std::string target;
        std::string path;
        File file;
    };
    std::optional<Replacement> replacement_;
    std::map<std::string, std::string> kept_;  // a replaced file's name -> its song's path
};

}  // namespace smpsforge
