#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/run_storage.h"

namespace smpsforge {

// The run's files as byte strings that no other program sees: nothing is
// written to the disk. The user's files are the bytes provided for them, or
// else read from the disk. Every name is as the disk has it, except that a
// name held here (a file of the run's, or of the user's provided) and
// reaching no file on the disk is a plain file of its own: the run's rule
// for its names then finds there what the disk would hold in a run on it.
class MemoryStore final : public RunStorage {
public:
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
    // Only this run sees its files: no other needs keeping out.
    bool claimDirectory() override { return true; }
    // Nothing is written to the disk.
    std::optional<FreeSpace> freeSpace(const FreeSpaceQuery&) const override {
        return std::nullopt;
    }
    void provide(const std::string& path, Bytes bytes) override;
    std::optional<Bytes> replacedContent(const std::string& path) const override;

private:
    // A file held here, and which file it is: files on no file system have
    // a device of their own.
    struct Held {
        std::shared_ptr<Bytes> bytes;
        std::uint64_t serial;
    };
    using HeldFiles = std::map<std::string, Held, std::less<>>;
    static constexpr std::uint64_t heldDevice = UINT64_MAX;

    const Held* held(const std::string& name) const;
    // The run's file `name`, emptied, with the serial it had if any.
    Held& emptied(HeldFiles& files, const std::string& name);
    [[noreturn]] static void failGone(const std::string& name);

    HeldFiles own_;    // the run's
    HeldFiles given_;  // the user's, read only
    std::map<std::string, std::shared_ptr<Bytes>> replaced_;  // outputs, once whole
    struct Replacement {
        std::string target;
        std::shared_ptr<Bytes> bytes;
        File file;
    };
    std::optional<Replacement> replacement_;
    std::uint64_t nextSerial_ = 1;
};

}  // namespace smpsforge
