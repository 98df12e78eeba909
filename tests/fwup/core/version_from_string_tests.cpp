/*
 * Fixes which texts are read as a version, and that refused text yields the default 0.0.0 instead
 * of an exception.
 */
#include "tests/support/message_capture.h"

#include "fwup/core/version.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionFromString, ReadsThreeNumbersWithAnOptionalSuffix)
{
    struct Case {
        char const* text;
        fwup::Version expected;
    };
    // One dash may follow the numbers, even with nothing after it; a second dash or a trailing
    // space makes the whole text unreadable.
    for (auto const& [text, expected] : {
             Case{"1.2.3", {1, 2, 3}},
             Case{"1.2.3-a", {1, 2, 3}},
             Case{"6.1.0-rc2", {6, 1, 0}},
             Case{"255.0.255-", {255, 0, 255}},
             Case{"1.2.3-a-b", {}},
             Case{"1.2", {}},
             Case{"1.2.3.4", {}},
             Case{"1x2x3", {}},
             Case{"-1.2.3", {}},
             Case{"1.2.3 ", {}},
             Case{"", {}},
             // Too large for an int: that number alone reads as 0.
             Case{"1.2.12345678901", {1, 2, 0}},
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(fwup::version_from_string(QString::fromLatin1(text)), expected);
    }
}

TEST(VersionFromString, RejectsANumberAboveAByte)
{
    cvu::test::MessageCapture capture;
    // 256 is one more than a byte holds, and here the whole version falls back to 0.0.0, not just
    // the last number.
    EXPECT_EQ(fwup::version_from_string("1.2.256"), fwup::Version{});
    EXPECT_TRUE(capture.contains("Version out of range"));
}

} // namespace
