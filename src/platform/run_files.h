#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/file.h"
#include "platform/run_file_names.h"

namespace smpsforge {

// The room left for new files on a file system, as the system reports it.
struct FreeSpace {
    std::uint64_t bytes = 0;      // what an ordinary user may still write
    std::uint64_t blockSize = 1;  // a file takes whole blocks of this size
};

// The temporary files this run has written. Only these are ever read back as
// the run's own data and removed at the end: a file of the same kind that lies
// in the directory from elsewhere is left alone.
class RunFiles {
public:
    // On disk, the converter's own way; in memory, every file of the run is
    // a byte string that no other program sees and nothing is written to
    // the disk: the user's files are only read.
    enum class Storage { disk, memory };

    explicit RunFiles(Storage storage = Storage::disk);
    // On the disk, in `directory` instead of the current directory: a
    // directory of the run's own, which no other run uses. The user's files
    // are read by their names as given; the song is not put in place of
    // the file of its name but kept in the directory, for replacedContent.
    explicit RunFiles(const std::string& directory);
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;
    ~RunFiles();

    // Takes the current directory for this run alone (an exclusive lock on
    // the directory itself, held until the run's files are gone). False
    // when another run holds it. Where the file system has no such locks,
    // the run goes on without one.
    bool claimCurrentDirectory();

    // Creates (or empties) a temporary file of this run and records it. A
    // name that reaches a file the user gave the run (see protect), a link,
    // or anything but a regular file is never opened for writing: the run is
    // refused, and what lies there is left as it was. A run in memory is
    // refused by what lies at the name on the disk just the same.
    File create(const std::string& name);
    // Marks an existing file of the user's (`what`: "the module", "the
    // voice library") as one no temporary file may replace, however its
    // name is spelt.
    void protect(const std::string& path, const std::string& what);

    // A new file of this run that is to take the place of `path` once it is
    // whole. It is written under a temporary name of the run in the same
    // directory, so the file at `path` stays as it was until `replace`, and
    // a run that ends before is removed with the other temporary files. A
    // directory at `path` is an access error, as writing it would be.
    File createReplacement(const std::string& path);
    // Closes the replacement and renames it over `path`.
    void replace(File& replacement, const std::string& path);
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
    // Stops the run with the error a full disk gives (61) when the file
    // system of the current directory has no room for `files` new files of
    // `bytesEach` bytes each, before any of them is written. Where the free
    // space cannot be told, and in memory, the run goes on.
    void requireRoom(std::uint64_t files, std::uint64_t bytesEach) const;
    // Where the free space comes from: the current directory's file system
    // (statvfs) unless another query is given (a test's).
    using FreeSpaceQuery = std::function<std::optional<FreeSpace>()>;
    void setFreeSpaceQuery(FreeSpaceQuery query) { freeSpace_ = std::move(query); }
    // Removes every recorded file, ignoring any failure.
    void removeAll() noexcept;
    // The recorded names, in the order their files were first created.
    std::vector<std::string> names() const;

    // Opens a file of the user's (the module, the voice library) for
    // reading; in memory, one provided under that name is read instead.
    File openGiven(const std::string& path) const;
    // In memory: the file read under `path` in place of the disk's.
    void provide(const std::string& path, Bytes bytes);
    // In memory or in a directory of the run's own: what replaced the file
    // at `path`; nothing when no file was replaced there (and always on
    // disk in the current directory).
    std::optional<Bytes> replacedContent(const std::string& path) const;

private:
    File openWorkingFile(const std::string& name);
    // Where a working file of this name lies: in the run's own directory,
    // or as named in the current one.
    std::string onDisk(const std::string& name) const;
    File openNewOrEmptied(const std::string& name) const;
    void admitTaken(const std::string& name, const struct stat& seen) const;
    static File openOwnFile(const std::string& name);

    RunFileNames names_;
    struct ProtectedFile {
        std::uint64_t device;
        std::uint64_t inode;
        std::string what;
    };
    std::vector<ProtectedFile> protected_;
    std::string replacement_;  // the replacement being written, if any
    int directoryLock_ = -1;   // a descriptor of the current directory, locked
    std::string directory_;    // the run's own directory, ending in "/"; empty: the current one
    int directoryFd_ = -1;     // that directory, for the removal that allocates nothing
    std::map<std::string, std::string> kept_;  // in the run's own directory: song -> its file
    FreeSpaceQuery freeSpace_;

    struct Memory {
        std::map<std::string, std::shared_ptr<Bytes>> files;     // the run's own
        std::map<std::string, std::shared_ptr<Bytes>> given;     // the user's, read only
        std::map<std::string, std::shared_ptr<Bytes>> replaced;  // outputs, once whole
        File create(const std::string& name);
        const Bytes* find(const std::string& name) const;
    };
    std::unique_ptr<Memory> memory_;  // set for a run in memory
};

}  // namespace smpsforge
