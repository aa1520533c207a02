/*
 * Copies a requested range out of a module in memory, after `holds` has ruled out ranges beyond
 * its end.
 */
#include "xm/module_bytes.h"

#include "core/failure.h"

namespace smpsforge {

Bytes ModuleInMemory::readAt(std::uint64_t offset, std::size_t count) const {
    if (!holds(offset, count)) {
        throw Failure(error_code::inputPastEnd, "read past the end of the module");
    }
    const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
    return Bytes(from, from + static_cast<std::ptrdiff_t>(count));
}

}  // namespace smpsforge
