/*
 * Follows entries written through Logger, MessageLogEntry and EventLogEntry until a formatter
 * receives them. A RecordingFormatter is installed before anything is logged, and the tests
 * compare what it kept. An entry gathers its text while it lives and is delivered when it ends, so
 * the tests close a scope before they look at the result.
 */
#include "cvsw/logging/logger.h"
#include "cvsw/logging/switches.h"
#include "recording_formatter.h"

#include <ctime>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace cvsw::logging {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char const* FILE_NAME = "lib/entries/sample.cpp";

// The part of a recorded entry that is known exactly. Module and time are checked apart, the time
// only as a range.
struct Shape {
    Level level;
    int line;
    int depth;
    std::string text;
    bool operator==(Shape const&) const = default;
};

std::vector<Shape> shapes(cvu::test::RecordingFormatter const& recorder)
{
    std::vector<Shape> result;
    for (auto const& entry : recorder.entries())
        result.push_back({entry.level, entry.line, entry.depth, entry.text});
    return result;
}

TEST(Logger, NamesItsFunctionOnceBeforeTheFirstMessageAndNestsDepths)
{
    int const module = module_id("entries.logger");
    cvu::test::RecordingFormatter recorder;
    auto const before = std::time(nullptr);
    {
        // The name is logged with the line and depth given here, as an INFORMATION entry just
        // ahead of the first message, whatever that message's level is.
        Logger outer(FILE_NAME, 10, module, "outer");
        outer.debug(11) << "count " << 3;
        outer.info(12) << "info";
        {
            // Logs nothing, so its name never appears, yet it takes up depth 1. That is why inner
            // is expected at depth 2.
            Logger silent(FILE_NAME, 20, module, "silent");
            Logger inner(FILE_NAME, 30, module, "inner");
            inner.success(31) << "done";
            inner.warning(32) << "careful";
        }
        outer.error(13) << "bad";
        outer.failure(14) << "worse";
    }
    // The loggers above have ended, so the depth starts at 0 again.
    Logger later(FILE_NAME, 40, module, "later");
    later.info(41) << "again";

    EXPECT_THAT(shapes(recorder),
                ElementsAre(Shape{Level::INFORMATION, 10, 0, "outer"}, Shape{Level::DEBUG, 11, 0, "count 3"},
                            Shape{Level::INFORMATION, 12, 0, "info"},
                            Shape{Level::INFORMATION, 30, 2, "inner"}, Shape{Level::SUCCESS, 31, 2, "done"},
                            Shape{Level::WARNING, 32, 2, "careful"}, Shape{Level::ERROR, 13, 0, "bad"},
                            Shape{Level::FAILURE, 14, 0, "worse"}, Shape{Level::INFORMATION, 40, 0, "later"},
                            Shape{Level::INFORMATION, 41, 0, "again"}));
    for (auto const& entry : recorder.entries()) {
        EXPECT_EQ(entry.module, module);
        // The clock counts whole seconds, so both bounds are inclusive.
        EXPECT_GE(entry.time, before);
        EXPECT_LE(entry.time, std::time(nullptr));
    }
}

TEST(MessageLogEntry, AMovedEntryIsDeliveredOnce)
{
    cvu::test::RecordingFormatter recorder;
    {
        MessageLogEntry first(Level::WARNING, GLOBAL_MODULE_ID, FILE_NAME, 5, 0);
        first << "moved";
        MessageLogEntry second(std::move(first));
        // Both objects are still alive, and moving has delivered nothing. They end together at the
        // brace, where only the one now holding the text may deliver it.
        EXPECT_THAT(recorder.texts(), IsEmpty());
    }
    EXPECT_THAT(recorder.texts(), ElementsAre("moved"));
}

TEST(EventLogEntry, EndsAsACallWithQuotedParameters)
{
    struct Case {
        std::vector<char const*> parameters;
        char const* expected;
    };
    // No parameters leave empty parentheses, quotes inside a parameter are escaped, and an empty
    // parameter still shows as a pair of quotes.
    Case const cases[] = {
        {{}, "opened()"},
        {{"a", "b"}, R"(opened("a", "b"))"},
        {{R"(say "hi")", ""}, R"(opened("say \"hi\"", ""))"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.expected);
        cvu::test::RecordingFormatter recorder;
        {
            // The inner scope ends the entry after its last parameter, which is what sends it to
            // the recorder.
            EventLogEntry entry(GLOBAL_MODULE_ID, FILE_NAME, 7, 0, "opened");
            for (auto const* parameter : c.parameters)
                entry.parameteriseString(parameter);
        }
        ASSERT_THAT(recorder.texts(), ElementsAre(c.expected));
        EXPECT_EQ(recorder.entries().front().level, Level::EVENT);
    }
}

} // namespace
} // namespace cvsw::logging
