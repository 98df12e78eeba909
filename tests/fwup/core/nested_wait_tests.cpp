#include "fwup/core/nested_wait.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace fwup {
namespace {

TEST(NestedWaitTest, ProcessesEventsUntilDone) {
    bool fired = false;
    QTimer::singleShot(20, [&fired] { fired = true; });
    EXPECT_TRUE(wait_in_slices([&fired] { return fired; }, 5000));
}

TEST(NestedWaitTest, StepsOncePerSliceAndEndsAtItsLimit) {
    constexpr int LIMIT_MS = 200;
    int steps = 0;
    QElapsedTimer clock;
    clock.start();

    EXPECT_FALSE(wait_in_slices([] { return false; }, LIMIT_MS, [&steps] { ++steps; }));

    EXPECT_GE(clock.elapsed(), LIMIT_MS);
    // A loop that spun would step many thousand times in that time.
    EXPECT_LE(steps, 2 * LIMIT_MS / NESTED_WAIT_SLICE_MS);
    EXPECT_GE(steps, 2);
}

} // namespace
} // namespace fwup
