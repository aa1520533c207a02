#pragma once

#include <functional>

#include "core/failure.h"

namespace smpsforge::testing {

// The error code of the Failure an operation throws; 0 when it throws none.
inline int failureCode(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Failure& failure) {
        return failure.code();
    }
    return 0;
}

}  // namespace smpsforge::testing
