#include "platform/run_storage.h"

#include <stdexcept>

namespace smpsforge {

void RunStorage::provide(const std::string& path, Bytes) {
    throw std::logic_error("only a run in memory is given files: " + path);
}

std::optional<Bytes> RunStorage::replacedContent(const std::string&) const { return std::nullopt; }

}  // namespace smpsforge
