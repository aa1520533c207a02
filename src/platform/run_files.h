#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/run_file_names.h"
#include "platform/run_storage.h"

namespace smpsforge {

// The files of a run and the rules for them, wherever the storage keeps
// them: the record of the temporary files this run has written, the names
// it may write and the files of the user's it must never replace. Only the
// recorded files are ever read back as the run's own data and removed at the
// end: a file of the same kind that lies in the directory from elsewhere is
// left alone. A run in memory is held to the very same rules, so it stops
// where the run on the disk would.
class RunFiles {
public:
    // On disk, the converter's own way (DiskStore); in memory, every file of
    // the run is a byte string that no other program sees and nothing is
    // written to the disk (MemoryStore): the user's files are only read.
    enum class Storage { disk, memory };

    explicit RunFiles(Storage storage = Storage::disk);
    explicit RunFiles(std::unique_ptr<RunStorage> storage);
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    // Takes the current directory for this run alone (on disk, an exclusive
    // lock on the directory itself, held until the run's files are gone).
    // False when another run holds it. Where the file system has no such
    // locks, the run goes on without one.
    bool claimCurrentDirectory();

    // Creates (or empties) a temporary file of this run and records it. A
    // name that reaches a file the user gave the run (see protect), a link,
    // or anything but a regular file is never opened for writing: the run is
    // refused, and what lies there is left as it was.
    File create(const std::string& name);
    // Marks an existing file of the user's (`what`: "the module", "the
    // voice library") as one no temporary file may replace, however its
    // name is spelt.
    void protect(const std::string& path, const std::string& what);

    // The refusal `message` when the user's file at `path` cannot be opened
    // for reading: no such file, a directory, a pipe, a device.
    void requireGiven(const std::string& path, const std::string& message) const;
    // Opens a file of the user's (the module, the voice library) for
    // reading; in memory, one provided under that name is read instead.
    File openGiven(const std::string& path) const;
    // Whether two names reach the same existing file (through any spelling,
    // path or link), as the run's storage finds them.
    bool sameFile(const std::string& first, const std::string& second) const;

    // A new file of this run that is to take the place of `path` once it is
    // whole. It is written under a temporary name of the run in the same
    // directory, so the file at `path` stays as it was until `replace`, and
    // a run that ends before is removed with the other temporary files. A
    // directory at `path` is an access error, as writing it would be. The
    // file is the run's until it is replaced or removed.
    File& createReplacement(const std::string& path);
    // Closes the replacement and renames it over the path it was made for.
    void replace();
    // The temporary name under which the replacement of `path` is written.
    static std::string replacementNameFor(const std::string& path);

    // Creates a temporary file holding exactly `bytes`.
    void write(const std::string& name, std::span<const std::uint8_t> bytes);
    // The whole content of a temporary file this run wrote; a file the run
    // did not write counts as empty.
    Bytes read(const std::string& name) const;
    // A temporary file this run wrote, opened for reading; nothing when the
    // run did not write it.
    std::optional<File> openOwn(const std::string& name) const;
    // Appends the whole content of a temporary file this run wrote to
    // `bytes`, as read does. A file of `expectedLength` bytes, the usual
    // case, takes one read and no length query.
    void appendContent(const std::string& name, Bytes& bytes, std::size_t expectedLength) const;
    bool wrote(const std::string& name) const;
    // The recorded names, in the order their files were first created.
    std::vector<std::string> names() const;

    // Stops the run with the error a full disk gives (61) when the file
    // system of the current directory has no room for `files` new files of
    // `bytesEach` bytes each, before any of them is written. Where the free
    // space cannot be told, and in memory, the run goes on.
    void requireRoom(std::uint64_t files, std::uint64_t bytesEach) const;
    // Where the free space comes from: the current directory's file system
    // (statvfs) unless another query is given (a test's).
    using FreeSpaceQuery = RunStorage::FreeSpaceQuery;
    void setFreeSpaceQuery(FreeSpaceQuery query) { freeSpace_ = std::move(query); }

    // Removes every recorded file and an unfinished replacement, ignoring
    // any failure.
    void removeAll() noexcept;

    // In memory: the file read under `path` in place of the disk's.
    void provide(const std::string& path, Bytes bytes);
    // In memory or in a directory of the run's own (DirectoryStore): what
    // replaced the file at `path`; nothing when no file was replaced there
    // (and always on disk in the current directory).
    std::optional<Bytes> replacedContent(const std::string& path) const;

private:
    // The one rule for a name the run writes, wherever its files are kept.
    void admitTaken(const std::string& name, const NameStatus& seen) const;
    RunStorage::Admit admission(const std::string& name) const;

    std::unique_ptr<RunStorage> storage_;
    RunFileNames names_;
    struct ProtectedFile {
        FileIdentity identity;
        std::string what;
    };
    std::vector<ProtectedFile> protected_;
    FreeSpaceQuery freeSpace_;
};

}  // namespace smpsforge
