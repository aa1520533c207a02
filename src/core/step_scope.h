#pragma once

#include <cstdint>
#include <exception>

namespace smpsforge {

// The step of the run under way: its location number (core/locations.h) is
// what the general error handler shows after a failure's code. Only a
// StepScope sets it.
class CurrentStep {
public:
    std::uint16_t location() const { return location_; }

private:
    friend class StepScope;
    std::uint16_t location_ = 0;
};

// Makes `location` the current step for the span of a scope and gives the
// step before it back when the scope ends. A scope left by an exception keeps
// its step instead: the one handler catches the failure outside every scope
// and must still see the step it came from. (Code that catches a failure and
// carries on sees that step until the next scope of its own ends.)
class StepScope {
public:
    [[nodiscard]] StepScope(CurrentStep& current, std::uint16_t location) noexcept
        : current_(current),
          previous_(current.location_),
          exceptionsAtStart_(std::uncaught_exceptions()) {
        current_.location_ = location;
    }
    ~StepScope() {
        if (std::uncaught_exceptions() <= exceptionsAtStart_) current_.location_ = previous_;
    }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

private:
    CurrentStep& current_;
    std::uint16_t previous_;
    int exceptionsAtStart_;
};

}  // namespace smpsforge
