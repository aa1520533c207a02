#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace smpsforge {

using Bytes = std::vector<std::uint8_t>;

// What a File reads and writes: a descriptor of the system's or bytes in
// memory (see file.cpp).
class FileBody;

// An open file: a handle over its body, on the disk or in memory, read and
// written the same way. Every failure throws a Failure with the matching
// error code; a file that is closed fails as a closed descriptor does.
class File {
public:
    // Opens an existing file for reading only.
    static File openForReading(const std::string& path);
    // The same for a file of the user's: opened without waiting, so that a
    // pipe or a device cannot hold the run at the open, and refused (code
    // 75, as a directory) when it is anything but a regular file.
    static File openRegularForReading(const std::string& path);
    // Opens a file for reading and writing, creating it, and emptying it.
    static File create(const std::string& path);
    // Takes over an open descriptor, named `path` in failures.
    static File overDescriptor(int fd, std::string path);
    // A file kept as bytes in memory: reads and writes go to `bytes`, which
    // another may share, and no system call is made.
    static File overBytes(std::shared_ptr<Bytes> bytes, std::string path);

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
    // The same at `offset`; the current position does not move.
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Waits until what was written is on the disk itself (nothing to wait
    // for in memory).
    void sync();
    void close();
    const std::string& path() const;
    // The descriptor of an open file on the disk, for a library that writes
    // through one; -1 for a file in memory or one that is closed.
    int descriptor() const;

private:
    explicit File(std::unique_ptr<FileBody> body);
    FileBody& body() const;

    std::unique_ptr<FileBody> body_;
};

// Opens `path` with the open(2) `flags` (close-on-exec added; a new file gets
// the mode 0666 less the umask), tried again when a signal that does not end
// the run interrupts it: the descriptor, or -1 with errno telling why.
int openDescriptor(const std::string& path, int flags);

// Tests that a regular file can be opened for reading: opens it, without
// waiting, and closes it again. A directory, a pipe or a device does not
// count as a file.
void checkReadable(const std::string& path);

// Whether two names reach the same existing file (through any spelling, path
// or link). False when either does not exist.
bool sameFile(const std::string& first, const std::string& second);

// The file a name reaches, following links; nothing when there is none.
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
std::optional<FileIdentity> identityOf(const std::string& path);

// A name as the system calls take it. A name holding a zero byte would be
// cut short there and reach another file: no file has such a name (code 53).
const char* systemName(const std::string& path);

// Opens /dev/null on each of standard input, output and error that is
// closed, so that no file the program opens takes its place and receives
// what is printed.
void openClosedStandardDescriptors() noexcept;

}  // namespace smpsforge
