#include "core/step_scope.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace smpsforge {
namespace {

TEST(StepScope, SetsItsStepAndGivesTheOneBeforeBackWhenItEnds) {
    CurrentStep current;
    std::vector<std::uint16_t> seen;
    {
        const StepScope stage(current, 175);
        seen.push_back(current.location());
        {
            const StepScope inner(current, 176);
            seen.push_back(current.location());
        }
        seen.push_back(current.location());
        // Steps that follow one another in a block: each is the current one
        // until the next starts, and both end with the block.
        const StepScope next(current, 177);
        seen.push_back(current.location());
        const StepScope last(current, 99);
        seen.push_back(current.location());
    }
    seen.push_back(current.location());
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{175, 176, 175, 177, 99, 0}));
}

// The one handler catches outside every scope: it must see the step the
// failure was thrown in, not the steps the unwinding passed through.
TEST(StepScope, AFailureKeepsTheStepItWasThrownIn) {
    CurrentStep current;
    const StepScope run(current, 6);
    try {
        const StepScope stage(current, 1710);
        {
            const StepScope finished(current, 1720);
        }
        const StepScope failing(current, 1730);
        throw std::runtime_error("a note with no byte form");
    } catch (const std::runtime_error&) {
        EXPECT_EQ(current.location(), 1730);
        // A scope of the handler's own still gives the failed step back.
        {
            const StepScope handler(current, 777);
            EXPECT_EQ(current.location(), 777);
        }
        EXPECT_EQ(current.location(), 1730);
    }
}

// A scope that starts and ends while another failure unwinds (in a
// destructor, say) ends normally: it gives its step back.
TEST(StepScope, AScopeWithinTheUnwindingOfAnotherFailureGivesItsStepBack) {
    CurrentStep current;
    struct CleanUp {
        CurrentStep& current;
        std::uint16_t& seenAfter;
        ~CleanUp() {
            {
                const StepScope cleaning(current, 999);
            }
            seenAfter = current.location();
        }
    };
    std::uint16_t seenAfter = 0;
    try {
        const StepScope failing(current, 704);
        const CleanUp cleanUp{current, seenAfter};
        throw std::runtime_error("disk full");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(seenAfter, 704);
    EXPECT_EQ(current.location(), 704);
}

}  // namespace
}  // namespace smpsforge
