#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/file.h"

namespace smpsforge {

// The bytes of a module, read a piece at a time wherever they are kept: in
// memory, or in a file too large to hold (the readers take at most one
// pattern's packed data or one instrument's headers at once). A read of
// bytes the module does not hold is input past the end (code 62); `length`
// lets a reader ask before it reads.
class ModuleBytes {
public:
    virtual ~ModuleBytes() = default;
    virtual std::uint64_t length() const = 0;
    // Exactly `count` bytes from `offset`.
    virtual Bytes readAt(std::uint64_t offset, std::size_t count) const = 0;

    // Whether the module holds `count` bytes from `offset`.
    bool holds(std::uint64_t offset, std::uint64_t count) const {
        return offset <= length() && count <= length() - offset;
    }
};

// A module held in memory; the bytes must outlive it.
class ModuleInMemory final : public ModuleBytes {
public:
    explicit ModuleInMemory(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t length() const override { return bytes_.size(); }
    Bytes readAt(std::uint64_t offset, std::size_t count) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

// A module read from an open file as it is needed; the file must outlive it.
class ModuleInFile final : public ModuleBytes {
public:
    explicit ModuleInFile(const File& file) : file_(file), length_(file.length()) {}
    std::uint64_t length() const override { return length_; }
    Bytes readAt(std::uint64_t offset, std::size_t count) const override {
        return file_.readAt(offset, count);
    }

private:
    const File& file_;
    std::uint64_t length_;
};

}  // namespace smpsforge
