#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace smpsforge {

using Bytes = std::vector<std::uint8_t>;

// An open file. Every failure throws a Failure with the matching error code.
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
    void close();
    const std::string& path() const { return path_; }

private:
    friend class RunFiles;
    File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    // A file kept as bytes in memory: reads and writes go to `bytes`, which
    // the run's store shares, and no system call is made.
    File(std::shared_ptr<Bytes> bytes, std::string path)
        : path_(std::move(path)), memory_(std::move(bytes)) {}
    void writeToMemory(std::size_t offset, std::span<const std::uint8_t> bytes);
    // The descriptor, or -1 with errno telling why the file did not open.
    static int tryOpen(const std::string& path, int flags);
    static int openOrFail(const std::string& path, int flags);
    // At the current position without an offset.
    void writeFrom(std::optional<std::uint64_t> offset, std::span<const std::uint8_t> bytes);
    [[noreturn]] void fail(int err) const;

    int fd_ = -1;
    std::string path_;
    std::shared_ptr<Bytes> memory_;  // set for a file in memory
    std::size_t memoryPosition_ = 0;
};

// Tests that a regular file can be opened for reading: opens it, without
// waiting, and closes it again. A directory, a pipe or a device does not
// count as a file.
void checkReadable(const std::string& path);
// The same test, where a file that cannot be opened is the refusal `message`.
void requireReadable(const std::string& path, const std::string& message);

// Whether two names reach the same existing file (through any spelling, path
// or link). False when either does not exist.
bool sameFile(const std::string& first, const std::string& second);

// The file a name reaches, following links; nothing when there is none.
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;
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
