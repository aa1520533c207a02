#include "platform/work_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace smpsforge::testing {
namespace {

struct Numbered {
    int index = -1;
    int value = 0;
};

constexpr int depth = 3;

std::vector<Numbered> places() { return std::vector<Numbered>(depth); }

// On a thread and without one, the caller must see the same.
class WorkAheadTest : public ::testing::TestWithParam<bool> {};

TEST_P(WorkAheadTest, GivesEveryItemInOrder) {
    WorkAhead<Numbered> ahead(
        places(), 100, [](int index, Numbered& item) { item = {index, index * 7}; }, GetParam());
    for (int index = 0; index < 100; ++index) {
        const Numbered& item = ahead.next();
        ASSERT_EQ(item.index, index);
        EXPECT_EQ(item.value, index * 7);
        ahead.release();
    }
}

TEST_P(WorkAheadTest, AFailureComesAtItsItemAndNothingIsMadeAfterIt) {
    std::atomic<int> made{0};
    WorkAhead<Numbered> ahead(
        places(), 100,
        [&made](int index, Numbered& item) {
            ++made;
            item.index = index;
            if (index == 5) throw std::runtime_error("item 5");
        },
        GetParam());
    for (int index = 0; index < 5; ++index) {
        EXPECT_EQ(ahead.next().index, index);
        ahead.release();
    }
    int failedIndex = -1;
    EXPECT_THROW(ahead.next([&](Numbered& failed) { failedIndex = failed.index; }),
                 std::runtime_error);
    EXPECT_EQ(failedIndex, 5);
    ahead.stop();
    EXPECT_EQ(made.load(), 6);
}

TEST_P(WorkAheadTest, ACallerThatStopsEarlyLeavesTheRestUnmade) {
    std::atomic<int> made{0};
    {
        WorkAhead<Numbered> ahead(
            places(), 100, [&made](int, Numbered&) { ++made; }, GetParam());
        ahead.next();
        ahead.release();
        ahead.next();
    }
    EXPECT_LE(made.load(), 2 + depth);
}

INSTANTIATE_TEST_SUITE_P(OnAThreadAndWithout, WorkAheadTest, ::testing::Bool());

}  // namespace
}  // namespace smpsforge::testing
