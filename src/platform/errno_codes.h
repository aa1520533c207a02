#pragma once

#include <string>

namespace smpsforge {

// The error code for a failed system call, from its errno. `path` lets a
// missing file be told apart from a missing directory.
int errorCodeForErrno(int err, const std::string& path);

// The Failure of a system call on `path` that failed with `err`.
[[noreturn]] void failWithErrno(int err, const std::string& path);

}  // namespace smpsforge
