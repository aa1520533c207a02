#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace smpsforge {

using Bytes = std::vector<std::uint8_t>;

// The error code for a failed system call, from its errno. `path` lets a
// missing file be told apart from a missing directory.
int errorCodeForErrno(int err, const std::string& path);

// An open file. Every failure throws a Failure with the matching error code.
class File {
public:
    // Opens an existing file for reading only.
    static File openForReading(const std::string& path);
    // Opens a file for reading and writing, creating it, and emptying it.
    static File create(const std::string& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    std::uint64_t length() const;
    // Reads up to buffer.size() bytes at the current position; 0 at the end.
    std::size_t readSome(std::span<std::uint8_t> buffer);
    // Reads exactly `count` bytes at `offset`; fewer is input past the end.
    Bytes readAt(std::uint64_t offset, std::size_t count) const;
    // Reads the whole file from its start.
    Bytes readAll() const;
    // Writes every byte at the current position; a short write is disk full.
    void write(std::span<const std::uint8_t> bytes);
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    void close();
    const std::string& path() const { return path_; }

private:
    friend class RunFiles;
    File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    [[noreturn]] void fail(int err) const;

    int fd_ = -1;
    std::string path_;
};

// Tests that a file can be opened for reading: opens it and closes it again.
// A directory does not count as a file.
void checkReadable(const std::string& path);

// Whether two names reach the same existing file (through any spelling, path
// or link). False when either does not exist.
bool sameFile(const std::string& first, const std::string& second);

// Opens /dev/null on each of standard input, output and error that is
// closed, so that no file the program opens takes its place and receives
// what is printed.
void openClosedStandardDescriptors() noexcept;

// Sequential reading through a buffer, so that a byte-by-byte format costs
// one system call per buffer, not per byte.
class BufferedReader {
public:
    explicit BufferedReader(File file, std::size_t bufferSize = 64 * 1024);

    // Up to `count` bytes; fewer only at the end of the file.
    Bytes readUpTo(std::size_t count);
    // Exactly `count` bytes; running out is input past the end (code 62).
    Bytes read(std::size_t count);
    // Exactly as many bytes as `bytes` holds, into it; running out is input
    // past the end (code 62).
    void readInto(std::span<std::uint8_t> bytes);
    std::uint8_t readByte();
    // The bytes ahead, without reading them yet: at least `count` of them
    // (at most the buffer size), or all that is left when the file ends
    // first. A format decoded from a span costs no call per byte.
    std::span<const std::uint8_t> peek(std::size_t count) {
        if (filled_ - position_ < count) refillAhead(count);
        return std::span<const std::uint8_t>(buffer_).subspan(position_, filled_ - position_);
    }
    // Reads `count` of the bytes the last peek showed.
    void consume(std::size_t count) {
        if (count > filled_ - position_) consumedUnseen();
        position_ += count;
    }
    // Moves past `count` bytes without keeping them.
    void skip(std::uint64_t count);
    void close() { file_.close(); }

private:
    bool refill();
    void refillAhead(std::size_t count);
    [[noreturn]] static void consumedUnseen();

    File file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
};

// The temporary files this run has written. Only these are ever read back as
// the run's own data and removed at the end: a file of the same kind that lies
// in the directory from elsewhere is left alone.
class RunFiles {
public:
    RunFiles() = default;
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
    // refused, and what lies there is left as it was.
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
    // Appends the whole content of a temporary file this run wrote to
    // `bytes`, as read does. A file of `expectedLength` bytes, the usual
    // case, takes one read and no length query.
    void appendContent(const std::string& name, Bytes& bytes, std::size_t expectedLength) const;
    bool wrote(const std::string& name) const;
    // Removes every recorded file, ignoring any failure.
    void removeAll() noexcept;
    // The recorded names, in the order their files were first created.
    std::vector<std::string> names() const;

private:
    void record(const std::string& name);
    File openNewOrEmptied(const std::string& name) const;
    static File openOwnFile(const std::string& name);

    // The recorded names one after the other, each ended by a zero byte,
    // and where each starts: a run records thousands of short names, which
    // as strings of their own would take several times their length.
    class NameList {
    public:
        std::size_t size() const { return starts_.size(); }
        std::string_view at(std::size_t index) const;
        // Null-terminated, for the system calls.
        const char* path(std::size_t index) const;
        void add(std::string_view name);

    private:
        std::string chars_;
        std::vector<std::uint32_t> starts_;
    };

    // Where each recorded name lies in the list, by its hash: open
    // addressing in one flat table, so that a look-up touches one slot and
    // one name, not a chain of nodes allocated one by one. Each name is
    // looked up as its file is created and again as it is read.
    class NameIndex {
    public:
        std::optional<std::size_t> find(const NameList& names, std::string_view name) const {
            return find(names, name, hashOf(name));
        }
        std::optional<std::size_t> find(const NameList& names, std::string_view name,
                                        std::uint32_t hash) const;
        // Adds the list's last name, of that hash, which find does not know yet.
        void addLast(const NameList& names, std::uint32_t hash);
        static std::uint32_t hashOf(std::string_view name);

    private:
        struct Slot {
            std::uint32_t hash = 0;
            std::uint32_t entry = 0;  // 0 empty, else the index in the list + 1
        };
        void place(Slot slot);

        std::vector<Slot> slots_;  // a power of two of them, at most three quarters in use
        std::size_t used_ = 0;
    };

    NameList names_;
    NameIndex index_;
    struct ProtectedFile {
        std::uint64_t device;
        std::uint64_t inode;
        std::string what;
    };
    std::vector<ProtectedFile> protected_;
    std::string replacement_;  // the replacement being written, if any
    int directoryLock_ = -1;   // a descriptor of the current directory, locked
};

}  // namespace smpsforge
