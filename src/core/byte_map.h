#pragma once

#include <cstdint>
#include <vector>

#include "core/failure.h"

namespace smpsforge {

// A byte string whose positions count from 1: position n belongs to XM
// instrument n (or XM note n). A position outside the map is a Failure, so a
// track can never read past a table.
class ByteMap {
public:
    ByteMap() = default;
    static ByteMap filled(int size, std::uint8_t value) {
        ByteMap map;
        map.bytes_.assign(static_cast<std::size_t>(size), value);
        return map;
    }

    bool empty() const { return bytes_.empty(); }
    int size() const { return static_cast<int>(bytes_.size()); }
    bool holds(int position) const { return position >= 1 && position <= size(); }
    std::uint8_t at(int position) const {
        check(position);
        return bytes_[static_cast<std::size_t>(position - 1)];
    }
    void set(int position, std::uint8_t value) {
        check(position);
        bytes_[static_cast<std::size_t>(position - 1)] = value;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    void check(int position) const {
        if (!holds(position)) {
            throw Failure(error_code::illegalFunctionCall, "map position out of range");
        }
    }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace smpsforge
