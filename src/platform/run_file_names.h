#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace smpsforge {

// The names of a run's temporary files, each recorded once, in the order of
// its first creation. A run records one name per pattern and channel and
// looks each up as its file is created and again as it is read, so the
// names are kept compactly and found without a search.
class RunFileNames {
public:
    // Records the name; false when it is recorded already.
    bool add(std::string_view name);
    bool contains(std::string_view name) const { return index_.find(list_, name).has_value(); }
    std::size_t size() const { return list_.size(); }
    std::string_view at(std::size_t index) const { return list_.at(index); }
    // Null-terminated, for the system calls.
    const char* path(std::size_t index) const { return list_.path(index); }

private:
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

    NameList list_;
    NameIndex index_;
};

}  // namespace smpsforge
