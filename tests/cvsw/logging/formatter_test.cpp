/*
 * Follows an entry through the installed formatters to their sinks, and checks the factories that
 * build such a pair by name. Sinks write into one shared list and each formatter puts its own tag
 * in front of the text, so the list shows who handled an entry and in which order. Formatters get
 * plain pointers to sinks; the tests declare the sinks first, so that the formatters using them
 * are destroyed before them.
 */
#include "cvsw/logging/console_sink.h"
#include "cvsw/logging/factories.h"
#include "cvsw/logging/switches.h"
#include "recording_formatter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cvsw::logging {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char const* FILE_NAME = "lib/formatter/sample.cpp";

// Every sink of a test writes "name:text" into one shared list, so the order of sinks shows.
class NamedSink : public Sink {
public:
    // Keeps a reference to the list, which therefore has to outlive the sink.
    NamedSink(std::string name, std::vector<std::string>& written)
        : name_(std::move(name))
        , written_(written)
    {
    }
    std::string name() const override { return name_; }
    void write(std::string const& text) override { written_.push_back(name_ + ":" + text); }

private:
    std::string name_;
    std::vector<std::string>& written_;
};

class TaggingFormatter : public Formatter {
public:
    // Without a header, installing a sink writes nothing to it.
    explicit TaggingFormatter(std::string tag, std::optional<std::string> header = std::nullopt)
        : tag_(std::move(tag))
        , header_(std::move(header))
    {
    }
    std::string name() const override { return "tagging"; }
    std::string format(LogEntry const& entry) const override
    {
        return tag_ + "[" + to_cstr(entry.level()) + "] " + entry.text();
    }
    std::optional<std::string> header() const override { return header_; }

private:
    std::string tag_;
    std::optional<std::string> header_;
};

void log_warning(char const* text)
{
    // The entry is a temporary that ends with this statement, so it has been delivered by the time
    // the function returns.
    LogEntry{Level::WARNING, GLOBAL_MODULE_ID, FILE_NAME, 1, 0, text};
}

TEST(Formatter, KeepsEachSinkOnceAndRemovesByMovingTheLastOne)
{
    std::vector<std::string> written;
    NamedSink a("A", written), b("B", written), c("C", written);
    TaggingFormatter formatter("f");
    formatter.installSink(&a);
    formatter.installSink(&b);
    formatter.installSink(&c);

    // Installed just before the duplicate is added, because the refusal is reported through the
    // log itself.
    cvu::test::RecordingFormatter recorder;
    formatter.installSink(&b);
    EXPECT_EQ(formatter.sinkCount(), 3u);
    ASSERT_THAT(
        recorder.texts(),
        ElementsAre("ASSERTION FAILURE(std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) "
                    "Attempt to add sink that has already been added"));
    EXPECT_EQ(recorder.entries().front().level, Level::WARNING);

    // The last sink moves into the gap: A, B, C without A becomes C, B, which is the order in
    // which "x" is written below. A second removal finds nothing and answers false.
    EXPECT_TRUE(formatter.uninstallSink(&a));
    EXPECT_FALSE(formatter.uninstallSink(&a));
    formatter.deliverToSinks("x");
    EXPECT_THAT(written, ElementsAre("C:x", "B:x"));
}

TEST(Formatter, WritesItsHeaderToEachNewSink)
{
    std::vector<std::string> written;
    NamedSink a("A", written), b("B", written);
    TaggingFormatter withHeader("f", "=== header ===");
    TaggingFormatter without("g");
    withHeader.installSink(&a);
    without.installSink(&b);
    // B gets no line, since its formatter has no header.
    EXPECT_THAT(written, ElementsAre("A:=== header ==="));
}

TEST(Formatter, EveryInstalledFormatterFormatsEachEntryForAllItsSinks)
{
    std::vector<std::string> written;
    NamedSink a("A", written), b("B", written);
    TaggingFormatter first("1"), second("2");
    first.installSink(&a);
    first.installSink(&b);
    second.installSink(&a);
    {
        // Ends while still installed. None of its output appears below, so a formatter has to
        // leave the installed list when it is destroyed.
        TaggingFormatter gone("gone");
        gone.installSink(&a);
        install_formatter(&gone);
    }
    install_formatter(&first);
    install_formatter(&second);
    // Installing a formatter twice is allowed and makes it run twice. The order is first, second,
    // first, so each entry gives lines for A and B, then A, then A and B again.
    install_formatter(&first);

    log_warning("hello");
    EXPECT_THAT(written, ElementsAre("A:1[WARN] hello", "B:1[WARN] hello", "A:2[WARN] hello",
                                     "A:1[WARN] hello", "B:1[WARN] hello"));

    written.clear();
    // One call removes both installations of this formatter, leaving only the second.
    uninstall_formatter(&first);
    log_warning("again");
    EXPECT_THAT(written, ElementsAre("A:2[WARN] again"));
    uninstall_formatter(&second);
}

class TaggingFormatterFactory : public detail::ManagedFormatterFactory {
public:
    explicit TaggingFormatterFactory(std::string name)
        : detail::ManagedFormatterFactory(std::move(name))
    {
    }
    std::unique_ptr<Formatter> create(SetupOptions const& options) override
    {
        // Stays empty when no option is named header; if there are several, the last one counts.
        std::optional<std::string> header;
        for (auto const& option : options)
            if (option.name == "header")
                header = option.value;
        return std::make_unique<TaggingFormatter>("combo", header);
    }
};

TEST(Factories, RegisterWhileTheyLiveAndTheLatestOfANameWins)
{
    EXPECT_THAT(formatter_factories(), IsEmpty());
    // The console sink factory is there without this test creating it, whereas formatter factories
    // come and go with their objects.
    EXPECT_TRUE(sink_factories().contains("console"));
    {
        auto older = std::make_unique<TaggingFormatterFactory>("tagging");
        TaggingFormatterFactory newer("tagging");
        EXPECT_EQ(formatter_factories().at("tagging"), &newer);
        // The name already belongs to the newer factory, so the end of the older one must not take
        // it away. When the newer one ends, the name is gone altogether.
        older.reset();
        EXPECT_EQ(formatter_factories().at("tagging"), &newer);
    }
    EXPECT_THAT(formatter_factories(), IsEmpty());
}

TEST(Factories, SetupComboRefusesNamesNoFactoryRegistered)
{
    try {
        // The console sink exists, so only the formatter name can be at fault, and the exception
        // carries that name.
        setup_combo("plain", {}, "console", {});
        FAIL() << "no formatter factory is registered";
    } catch (UnknownFormatterException const& e) {
        EXPECT_STREQ(e.what(), "plain");
    }

    TaggingFormatterFactory factory("tagging");
    try {
        // Now the formatter name is known and the sink name is the one refused.
        setup_combo("tagging", {}, "file", {});
        FAIL() << "no sink factory named file";
    } catch (UnknownSinkException const& e) {
        EXPECT_STREQ(e.what(), "file");
    }
}

TEST(Factories, SetupComboSendsEntriesThroughTheConsoleSink)
{
    TaggingFormatterFactory factory("tagging");
    ::testing::internal::CaptureStdout();
    // The header is written as the sink is installed, so the capture has to be running before this
    // call.
    setup_combo("tagging", {{"header", "--- start ---"}}, "console", {});
    log_warning("to the console");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "--- start ---\ncombo[WARN] to the console\n");
}

TEST(ConsoleSink, WritesOneLinePerText)
{
    ConsoleSink sink;
    EXPECT_EQ(sink.name(), "console");
    ::testing::internal::CaptureStdout();
    sink.write("first");
    // An empty text still ends its line, which gives the second newline.
    sink.write("");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "first\n\n");
}

} // namespace
} // namespace cvsw::logging
