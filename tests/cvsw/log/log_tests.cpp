/*
 * Covers three stages of logging: turning a message into text, handing it to Qt, and collapsing
 * repeats. The formatting tests go through format(), which uses a local buffer; the expected text
 * is a level letter, file and line, then the body, separated by bars. The later tests log for real
 * and read what reached Qt from a MessageCapture, which has to exist before the message is logged.
 */
#include "cvsw/log/log.h"

#include "tests/support/message_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using cvsw::log::Level;
using cvsw::log::Value;

namespace {

// levelsToKeep is the number of directories left in front of the file name; the default of 0
// leaves the bare name. The returned string is a copy, so it outlives the buffer.
std::string format(Level level, char const* file, int line, char const* text, std::vector<Value> const& values = {},
                   int levelsToKeep = 0)
{
    char buffer[cvsw::log::MESSAGE_BUFFER_SIZE];
    cvsw::log::format_log_message(levelsToKeep, buffer, sizeof buffer, level, file, line, text, values.data(),
                                  static_cast<int>(values.size()));
    return buffer;
}

struct FormatCase {
    char const* name;
    Level level;
    char const* file;
    char const* format;
    std::vector<Value> values;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(FormatCase const& c, std::ostream* out)
{
    *out << c.name;
}

class FormatLogMessage : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatLogMessage, WritesPrefixAndBody)
{
    // The line number is the same for all cases, hence the 42 in each expected prefix.
    auto const& c = GetParam();
    EXPECT_EQ(format(c.level, c.file, 42, c.format, c.values), c.expected);
}

// Longer than the length of 3 passed with it below, so only "abc" may be printed.
char const SOME_TEXT[] = "abcdef";

// Placeholders count from 1. In "%%1 %0 100%" the doubled percent prints one percent sign and
// leaves the 1 as plain text, while %0 and the percent at the end stay as they are. With the
// single value -3, "<%1|%2>" gives "<-3|>", as a number beyond the count prints nothing. A text
// value ends at its given length or at its terminator, whichever comes first: "ab" with length 10
// prints "ab".
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatLogMessage,
    ::testing::Values(
        FormatCase{"placeholder", Level::WARNING, "lib/x/y.cpp", "Key %1 missing", {Value::integer(7)},
                   "W|y.cpp:42|Key 7 missing"},
        FormatCase{"levelLetters", Level::DEBUG, "a.cpp", "%1%2%3%4%5%6", {}, "D|a.cpp:42|"},
        FormatCase{"percentEscapes", Level::INFORMATION, "a", "%%1 %0 100%", {Value::integer(1)},
                   "I|a:42|%1 %0 100%"},
        FormatCase{"leadingSlashIsNoSeparator", Level::SUCCESS, "/x", "", {}, "S|/x:42|"},
        FormatCase{"ninthValue", Level::ERROR, "f", "%9",
                   {Value::integer(1), Value::integer(2), Value::integer(3), Value::integer(4), Value::integer(5),
                    Value::integer(6), Value::integer(7), Value::integer(8), Value::integer(9)},
                   "E|f:42|9"},
        FormatCase{"placeholderBeyondCountPrintsNothing", Level::FAILURE, "f", "<%1|%2>", {Value::integer(-3)},
                   "F|f:42|<-3|>"},
        FormatCase{"invalidLevel", static_cast<Level>(9), "f", "x", {}, "?|f:42|x"},
        FormatCase{"valueKinds", Level::EVENT, "f", "%1 %2 %3 %4 %5 %6 %7",
                   {Value::unsignedInteger(255), Value::hex(255), Value::boolean(true), Value::boolean(false),
                    Value::character('z'), Value::real(1.5f), Value::text(SOME_TEXT, 3)},
                   "V|f:42|255 0x000000FF true false z 1.500000 abc"},
        FormatCase{"textShorterThanItsTag", Level::EVENT, "f", "[%1]", {Value::text("ab", 10)}, "V|f:42|[ab]"},
        FormatCase{"unknownTagPrintsNothing", Level::EVENT, "f", "[%1]", {Value{{.unsignedInteger = 1}, 14}},
                   "V|f:42|[]"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(FormatLogMessage, KeepsRequestedDirectoryLevels)
{
    // Keeping one directory turns a/b/c.cpp into b/c.cpp; asking for five where there are two
    // keeps the whole path.
    EXPECT_EQ(format(Level::DEBUG, "a/b/c.cpp", 1, "", {}, 1), "D|b/c.cpp:1|");
    EXPECT_EQ(format(Level::DEBUG, "a/b/c.cpp", 1, "", {}, 5), "D|a/b/c.cpp:1|");
}

TEST(FormatLogMessage, TruncatesIntoTheBufferWithAMark)
{
    // With the six characters of "W|f:1|" the message would be 306 long. The buffer has room for
    // 199 and a terminator, and the last of the 199 becomes the mark.
    std::string const body(300, 'x');
    auto const text = format(Level::WARNING, "f", 1, body.c_str());
    ASSERT_EQ(text.size(), 199u);
    EXPECT_EQ(text.substr(0, 7), "W|f:1|x");
    EXPECT_EQ(text.back(), '~');

    // A text of exactly size - 1 characters still fits whole.
    std::string const exact(199 - 6, 'y');
    // 6 + 193 characters make 199, so nothing is cut and no mark appears.
    auto const fitting = format(Level::WARNING, "f", 1, exact.c_str());
    EXPECT_EQ(fitting, "W|f:1|" + exact);
}

TEST(FormatLogMessage, NeverWritesPastASmallBuffer)
{
    // The formatter is told of 8 of these 12 bytes. "D|file~" and its terminator fill exactly 8,
    // and the last four must still hold their filler.
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    Value const value = Value::text("a long value");
    cvsw::log::format_log_message(0, buffer, 8, Level::DEBUG, "file.cpp", 1234, "%1", &value, 1);
    EXPECT_STREQ(buffer, "D|file~");
    EXPECT_EQ(std::string(buffer + 8, 4), "####");
}

TEST(LogLocally, HandsTheTextToQtAsTheLevelsMessageType)
{
    struct Case {
        Level level;
        QtMsgType type;
    };
    for (auto const& c : {Case{Level::DEBUG, QtDebugMsg}, Case{Level::INFORMATION, QtInfoMsg},
                          Case{Level::SUCCESS, QtInfoMsg}, Case{Level::WARNING, QtWarningMsg},
                          Case{Level::ERROR, QtWarningMsg}, Case{Level::FAILURE, QtCriticalMsg},
                          Case{Level::EVENT, QtInfoMsg}}) {
        // A new capture per level, so the count of one and front() refer to this message alone.
        cvu::test::MessageCapture capture;
        CVSW_LOG(c.level, 0x77E7, "value %1", 5);
        ASSERT_EQ(capture.messages().size(), 1u);
        auto const& message = capture.messages().front();
        EXPECT_EQ(message.type, c.type);
        // Only the end is compared, because the prefix holds the line number of the logging
        // statement.
        EXPECT_TRUE(message.text.endsWith("|value 5")) << message.text.toStdString();
        EXPECT_TRUE(message.file.endsWith("log_tests.cpp"));
        EXPECT_GT(message.line, 0);
    }
}

TEST(LogLocally, DropsLevelsOutOfRangeAndDisabledLevels)
{
    cvu::test::MessageCapture capture;
    cvsw::log::impl::log_locally(static_cast<Level>(9), 0, "f", 1, "x", nullptr, 0);

    // Entry 3 belongs to WARNING. The table is shared by the whole process, so the entry is
    // switched back on before the result is checked.
    cvsw::log::detail::LogCore::enabledLevels_[3] = false;
    CVSW_LOG(Level::WARNING, 0, "disabled");
    cvsw::log::detail::LogCore::enabledLevels_[3] = true;

    EXPECT_TRUE(capture.messages().empty());
}

void log_twice_from_one_place(int value)
{
    // Both rounds log from the same source line. Repeats are recognised by that place and not by
    // the text, so different values still count as repeats.
    for (int i = 0; i < 2; ++i)
        CVSW_LOG(Level::ERROR, 0, "block %1 unreadable", value);
}

TEST(RepeatCollapse, PassesOnEachPlacesFirstMessageAndTheCountOfTheOthersOnceItEnds)
{
    cvu::test::MessageCapture capture;
    {
        cvsw::log::RepeatCollapse const outer;
        {
            cvsw::log::RepeatCollapse const inner;
            // Makes 2000 messages from one place: the first passes, and the other 1999 are told as
            // a count when the inner scope ends. The two places after the loop log once each and
            // get no count.
            for (int block = 0; block < 1000; ++block)
                log_twice_from_one_place(block);
            CVSW_LOG(Level::WARNING, 0, "another place");
            CVSW_LOG(Level::DEBUG, 0, "a third, told once");
        }
        // The inner scope has forgotten the place by now, so under the outer one the first message
        // passes again and one repeat is counted.
        log_twice_from_one_place(7);
    }
    // With no collapse scope left, both messages pass.
    log_twice_from_one_place(8);

    QStringList texts;
    // Drops the first two fields, level letter and file with line, and keeps the body.
    for (auto const& message : capture.messages())
        texts << message.text.section(QLatin1Char('|'), 2);
    EXPECT_EQ(texts, (QStringList{"block 0 unreadable", "another place", "a third, told once",
                                  "Repeated 1999 more times", "block 7 unreadable", "Repeated 1 more times",
                                  "block 8 unreadable", "block 8 unreadable"}));
    // The count is told from the place it counts.
    EXPECT_EQ(capture.messages()[3].line, capture.messages()[0].line);
    EXPECT_EQ(capture.messages()[3].type, QtWarningMsg);
}

} // namespace
