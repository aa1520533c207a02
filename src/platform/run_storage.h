#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/run_file_names.h"

namespace smpsforge {

// What lies at a name, links not followed, as the run's rule for the names
// it writes looks at it.
struct NameStatus {
    // Other: a link, a pipe, a socket or a device.
    enum class Kind { regular, directory, other };
    Kind kind = Kind::regular;
    FileIdentity identity{};
    std::uint64_t links = 1;  // the names the file has
};

// The room left for new files on a file system, as the system reports it.
struct FreeSpace {
    std::uint64_t bytes = 0;      // what an ordinary user may still write
    std::uint64_t blockSize = 1;  // a file takes whole blocks of this size
};

// Where a run keeps its files: what it asks of the disk, or of memory in
// place of it. The rules of the run's files (RunFiles) lie above: a storage
// answers what lies at a name and does as it is told.
class RunStorage {
public:
    // Judges what lies at a name the run is about to write, before anything
    // of it is lost; refuses it by throwing.
    using Admit = std::function<void(const NameStatus&)>;
    using FreeSpaceQuery = std::function<std::optional<FreeSpace>()>;

    RunStorage() = default;
    RunStorage(const RunStorage&) = delete;
    RunStorage& operator=(const RunStorage&) = delete;
    virtual ~RunStorage() = default;

    // What lies at `name`; nothing when no file does.
    virtual std::optional<NameStatus> lookAt(const std::string& name) const = 0;
    // The file `name` reaches, links followed; nothing when there is none.
    virtual std::optional<FileIdentity> identityOf(const std::string& name) const = 0;

    // Creates, or empties, a file of the run, for reading and writing; what
    // lies at the name already goes to `admit` first.
    virtual File create(const std::string& name, const Admit& admit) = 0;
    // A file the run created, opened for reading.
    virtual File openOwn(const std::string& name) const = 0;
    // Appends the whole content of a file the run created to `bytes`. Its
    // usual length, `expectedLength`, may spare a query of the length.
    virtual void appendContent(const std::string& name, Bytes& bytes,
                               std::size_t expectedLength) const = 0;

    // Creates the file `temporary` as `create` does, one that is to take
    // the place of `target`; one at a time.
    virtual File& createReplacement(const std::string& target, const std::string& temporary,
                                    const Admit& admit) = 0;
    // Closes the replacement and puts it in its target's place.
    virtual void replace() = 0;

    // Removes the files of `names` (those the run created) and a replacement
    // not yet in its place, ignoring any failure.
    virtual void removeAll(const RunFileNames& names) noexcept = 0;

    // Opens a file of the user's for reading, refused as
    // File::openRegularForReading refuses.
    virtual File openGiven(const std::string& path) const = 0;

    // Takes the current directory for this run alone; false when another
    // run holds it.
    virtual bool claimDirectory() = 0;
    // The room left for the run's files, from `query` when one is given;
    // nothing where it cannot be told or the disk takes none of them.
    virtual std::optional<FreeSpace> freeSpace(const FreeSpaceQuery& query) const = 0;

    // A storage in memory reads these bytes as the user's file at `path`.
    virtual void provide(const std::string& path, Bytes bytes);
    // What replaced the file at `path` in memory; nothing when no file was
    // replaced there, and always for a storage that replaces on the disk.
    virtual std::optional<Bytes> replacedContent(const std::string& path) const;
};

}  // namespace smpsforge
