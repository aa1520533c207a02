#include "support/xm_writer.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace smpsforge::testing {

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace smpsforge::testing
