#pragma once

#include <string>

#include "core/failure.h"

namespace smpsforge {

// The error code for a failed system call, from its errno. `path` lets a
// missing file be told apart from a missing directory.
int errorCodeForErrno(int err, const std::string& path);

// A failed system call: the Failure of its errno's code, which keeps the
// errno too, for a program that says why in the system's own words.
class SystemFailure : public Failure {
public:
    SystemFailure(int code, int err, std::string detail)
        : Failure(code, std::move(detail)), err_(err) {}
    int systemError() const noexcept { return err_; }

private:
    int err_;
};

// The SystemFailure of a system call on `path` that failed with `err`.
[[noreturn]] void failWithErrno(int err, const std::string& path);

}  // namespace smpsforge
