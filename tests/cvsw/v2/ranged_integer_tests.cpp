/*
 * A number outside the bounds of a RangedInteger is not refused but moved to the nearest bound:
 * 100000 becomes 99999, and 3 in the range 10 to 20 becomes 10.
 */
#include "cvsw/v2/ranged_integer.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

using Code = cvsw::v2::RangedInteger<std::uint32_t, 0, 99999>;
using Percent = cvsw::v2::RangedInteger<std::uint8_t, 0, 100>;

TEST(RangedIntegerTest, HoldsNumbersWithinTheBoundsAndTheBoundBeyondThem) {
    EXPECT_EQ(Code(42).value(), 42u);
    EXPECT_EQ(Code(99999).value(), 99999u);
    EXPECT_EQ(Code(100000).value(), 99999u);
    EXPECT_EQ(Code(4294967295u).value(), 99999u);
    EXPECT_EQ(Percent(200).value(), 100);
    EXPECT_EQ(Percent(0).value(), 0);
    EXPECT_EQ((cvsw::v2::RangedInteger<std::uint8_t, 10, 20>(3).value()), 10);
}

} // namespace
