#pragma once

#include <functional>
#include <string>

namespace smpsforge::testing {

// Runs `work` in a child process whose files cannot grow past `limit` bytes:
// RLIMIT_FSIZE with SIGXFSZ ignored, so that a write past it fails as it
// does on a full disk. Returns the text `work` gave back, or a description
// of how the child ended otherwise. The files it wrote stay on disk.
std::string inChildWithFileSizeLimit(long long limit, const std::function<std::string()>& work);

}  // namespace smpsforge::testing
