/*
 * Checks the switches that decide whether a message is logged: by level, by module, by level
 * within a module, by file, and by focus on one module with fuzzy levels for the others. The tests
 * flip switches and ask is_enabled() or the narrower queries for the outcome. Bad arguments are
 * reported through the log itself, so tests that expect a report, or none, install a
 * RecordingFormatter first. Tests use module names of their own, so a module switch left off in
 * one does not disturb another.
 */
#include "cvsw/logging/switches.h"
#include "recording_formatter.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace cvsw::logging {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char const* FILE_NAME = "lib/switches/sample.cpp";
// Not negative, but far above the ids handed out here. The difference matters: an unregistered id
// is answered without a report, a negative one is reported.
constexpr int UNREGISTERED_ID = 100000;
constexpr auto INVALID_LEVEL = static_cast<Level>(9);

// The switches are process-wide: every test leaves the global ones as it found them.
class SwitchesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // File switches, and modules other than the global one, are not reset here. A test that
        // turns off a file or the logging module has to turn it on again itself.
        unfocus();
        for (std::size_t i = 0; i < LEVEL_COUNT; ++i) {
            enable_level(static_cast<Level>(i), true);
            // Fuzzy levels rest at off, unlike the other switches.
            enable_fuzzy_level(static_cast<Level>(i), false);
            enable_module_level(GLOBAL_MODULE_ID, static_cast<Level>(i), true);
        }
    }
};

TEST(LevelNames, EachLevelHasItsNameAndOthersAreInvalid)
{
    EXPECT_STREQ(to_cstr(Level::DEBUG), "DBUG");
    EXPECT_STREQ(to_cstr(Level::INFORMATION), "INFO");
    EXPECT_STREQ(to_cstr(Level::SUCCESS), "SUCC");
    EXPECT_STREQ(to_cstr(Level::WARNING), "WARN");
    EXPECT_STREQ(to_cstr(Level::ERROR), "EROR");
    EXPECT_STREQ(to_cstr(Level::FAILURE), "FAIL");
    EXPECT_STREQ(to_cstr(Level::EVENT), "EVENT");
    // A number that names no level gives a fixed text rather than a null pointer.
    EXPECT_STREQ(to_cstr(static_cast<Level>(7)), "???INVALID???");
}

TEST_F(SwitchesTest, ModulesGetIdsInOrderOfFirstUse)
{
    // These two ids have to hold whatever modules other tests have registered before.
    EXPECT_EQ(module_id("global"), GLOBAL_MODULE_ID);
    EXPECT_EQ(module_id("logging"), 1);
    EXPECT_EQ(module_id("logging"), 1);

    int const first = module_id("ids.first");
    EXPECT_EQ(module_id("ids.first"), first);
    EXPECT_EQ(module_id("ids.second"), first + 1);
    EXPECT_STREQ(module_name(first), "ids.first");
    // first + 1 has just gone to ids.second, so first + 2 is the next free id and has no name yet.
    EXPECT_EQ(module_name(first + 2), nullptr);
    EXPECT_TRUE(is_module_enabled(first));
    // A new module starts with the module and its levels switched on.
    EXPECT_TRUE(is_module_level_enabled("ids.first", Level::DEBUG));
}

TEST_F(SwitchesTest, ModuleNamesStayValidWhileMoreModulesAreRegistered)
{
    // The pointer is kept across 200 registrations. Names stored directly in a growing vector
    // would move during them and leave it dangling.
    char const* name = module_name(module_id("names.kept"));
    for (int i = 0; i < 200; ++i)
        module_id(("names.more." + std::to_string(i)).c_str());
    EXPECT_STREQ(name, "names.kept");
}

// One switch and how to flip it. Switches that do not depend on a module ignore the id they are
// given.
struct SwitchCase {
    char const* what;
    std::function<void(int module, bool enable)> set;
    // A message beside the switched one, which the switch must leave alone.
    std::function<bool(int module)> neighbourEnabled;
};

TEST_F(SwitchesTest, EachSwitchSilencesItsMessagesOnlyAndRestoresThem)
{
    // Neighbour for switches tied to a level: same module and file, but ERROR instead of WARNING.
    auto const otherLevel = [](int id) {
        return is_enabled(Level::ERROR, id, FILE_NAME);
    };
    // Neighbour for switches tied to a module: same level and file, but in the global module.
    auto const otherModule = [](int) {
        return is_enabled(Level::WARNING, GLOBAL_MODULE_ID, FILE_NAME);
    };
    SwitchCase const cases[] = {
        {"switch.level", [](int, bool on) { enable_level(Level::WARNING, on); }, otherLevel},
        {"switch.module", [](int id, bool on) { EXPECT_TRUE(enable_module(id, on)); }, otherModule},
        {"switch.module.by.name",
         [](int id, bool on) { EXPECT_TRUE(enable_module_by_name(module_name(id), on)); }, otherModule},
        {"switch.module.level",
         [](int id, bool on) { EXPECT_TRUE(enable_module_level(id, Level::WARNING, on)); }, otherLevel},
        {"switch.module.level.by.name",
         [](int id, bool on) {
             EXPECT_TRUE(enable_module_level_by_name(module_name(id), Level::WARNING, on));
         },
         otherLevel},
        {"switch.file", [](int, bool on) { enable_file(FILE_NAME, on); },
         [](int id) {
             return is_enabled(Level::WARNING, id, "lib/switches/other.cpp");
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case registers a module under its own name, so it starts with module switches no
        // earlier case has touched.
        int const id = module_id(c.what);
        // Without this, the false expected after switching off could come from some other switch.
        ASSERT_TRUE(is_enabled(Level::WARNING, id, FILE_NAME));
        c.set(id, false);
        EXPECT_FALSE(is_enabled(Level::WARNING, id, FILE_NAME));
        EXPECT_TRUE(c.neighbourEnabled(id));
        // Turning the switch on again is part of the check, and it also clears the process-wide
        // level and file switches for the next case.
        c.set(id, true);
        EXPECT_TRUE(is_enabled(Level::WARNING, id, FILE_NAME));
    }
}

TEST_F(SwitchesTest, QueriesReportEachSwitchOnItsOwn)
{
    int const id = module_id("queries");
    enable_module(id, false);
    enable_module_level(id, Level::ERROR, false);
    enable_file(FILE_NAME, false);

    EXPECT_FALSE(is_module_enabled(id));
    EXPECT_FALSE(is_module_enabled("queries"));
    // True although the whole module is off: this query looks only at the level within the module
    // and does not combine the switches as is_enabled() does.
    EXPECT_TRUE(is_module_level_enabled(id, Level::WARNING));
    EXPECT_FALSE(is_module_level_enabled("queries", Level::ERROR));
    EXPECT_FALSE(is_file_enabled(FILE_NAME));

    // The fixture does not reset files, so this also cleans up.
    enable_file(FILE_NAME, true);
    EXPECT_TRUE(is_file_enabled(FILE_NAME));
}

TEST_F(SwitchesTest, UnregisteredModuleIdsSkipTheModuleChecks)
{
    // There is no module to ask, so only the level and the file decide.
    EXPECT_TRUE(is_enabled(Level::DEBUG, UNREGISTERED_ID, FILE_NAME));
    enable_fuzzy_level(Level::DEBUG, false);
    ASSERT_TRUE(focus_on_module(module_id("skip.focused")));
    // The focus is on another module and the fuzzy level is off, which would silence a registered
    // module. The focus is one of the module checks, so this id passes it by.
    EXPECT_TRUE(is_enabled(Level::DEBUG, UNREGISTERED_ID, FILE_NAME));
    enable_level(Level::DEBUG, false);
    // The process-wide level applies to unregistered ids too.
    EXPECT_FALSE(is_enabled(Level::DEBUG, UNREGISTERED_ID, FILE_NAME));
}

TEST_F(SwitchesTest, FocusKeepsOnlyFuzzyLevelsOfOtherModules)
{
    int const focused = module_id("focus.on");
    int const other = module_id("focus.other");
    ASSERT_TRUE(focus_on_module(focused));

    EXPECT_TRUE(is_enabled(Level::WARNING, focused, FILE_NAME));
    EXPECT_FALSE(is_enabled(Level::WARNING, other, FILE_NAME));
    // The global module gets no exemption from the focus.
    EXPECT_FALSE(is_enabled(Level::WARNING, GLOBAL_MODULE_ID, FILE_NAME));

    // A fuzzy level opens that one level for the modules out of focus, so WARNING passes while
    // ERROR stays silent.
    enable_fuzzy_level(Level::WARNING, true);
    EXPECT_TRUE(is_enabled(Level::WARNING, other, FILE_NAME));
    EXPECT_FALSE(is_enabled(Level::ERROR, other, FILE_NAME));
    enable_module(other, false);
    // A fuzzy level does not override the module switch: a module turned off stays silent.
    EXPECT_FALSE(is_enabled(Level::WARNING, other, FILE_NAME));
    enable_module(other, true);

    // The focused module still answers to its own mask, the others' masks wait for the focus to end.
    enable_module_level(focused, Level::INFORMATION, false);
    enable_module_level(other, Level::DEBUG, false);
    EXPECT_FALSE(is_enabled(Level::INFORMATION, focused, FILE_NAME));
    enable_fuzzy_level(Level::DEBUG, true);
    EXPECT_TRUE(is_enabled(Level::DEBUG, other, FILE_NAME));

    unfocus();
    // With the focus gone, the fuzzy level no longer counts and the module's own mask decides:
    // DEBUG was cleared in it, ERROR never was, although its fuzzy level is off.
    EXPECT_FALSE(is_enabled(Level::DEBUG, other, FILE_NAME));
    EXPECT_TRUE(is_enabled(Level::ERROR, other, FILE_NAME));
}

TEST_F(SwitchesTest, FocusingWarnsWithABannerAndAnUnknownModuleChangesNothing)
{
    int const focused = module_id("banner.on");
    int const other = module_id("banner.other");
    cvu::test::RecordingFormatter recorder;

    ASSERT_TRUE(focus_on_module_by_name("banner.on"));
    std::string const rule(44, '-');
    // The banner belongs to the logging module, which is not the focused one, so it has to go out
    // before the focus silences it.
    EXPECT_THAT(recorder.texts(), ElementsAre(rule, rule, rule, "DANGER - Focusing logs on only ONE module!",
                                              "Logs for other modules may be LOST.", rule, rule, rule));
    for (auto const& entry : recorder.entries()) {
        EXPECT_EQ(entry.level, Level::WARNING);
        EXPECT_EQ(entry.module, module_id("logging"));
    }

    // A second recorder starts empty, so the banner above does not count against the calls below.
    cvu::test::RecordingFormatter quiet;
    EXPECT_FALSE(focus_on_module(UNREGISTERED_ID));
    EXPECT_FALSE(focus_on_module_by_name("banner.unregistered"));
    EXPECT_THAT(quiet.texts(), IsEmpty());
    // The two refused calls leave the earlier focus in place: banner.on still passes and
    // banner.other still does not.
    EXPECT_TRUE(is_enabled(Level::WARNING, focused, FILE_NAME));
    EXPECT_FALSE(is_enabled(Level::WARNING, other, FILE_NAME));
}

TEST_F(SwitchesTest, DisablingALevelOfTheGlobalModuleWarns)
{
    cvu::test::RecordingFormatter recorder;
    EXPECT_TRUE(enable_module_level(GLOBAL_MODULE_ID, Level::WARNING, false));
    EXPECT_TRUE(enable_module_level_by_name("global", Level::ERROR, false));
    // Neither this call nor the next adds a report. Only switching a level off, and only in the
    // global module, is worth a warning.
    EXPECT_TRUE(enable_module_level(GLOBAL_MODULE_ID, Level::WARNING, true));
    EXPECT_TRUE(enable_module_level(module_id("global.other"), Level::ERROR, false));

    EXPECT_THAT(recorder.texts(),
                ElementsAre("Disabling WARN for 'global' module.", "Disabling EROR for 'global' module."));
    EXPECT_EQ(recorder.entries().front().level, Level::WARNING);
    EXPECT_FALSE(is_module_level_enabled(GLOBAL_MODULE_ID, Level::ERROR));
    EXPECT_TRUE(is_module_level_enabled(GLOBAL_MODULE_ID, Level::WARNING));
}

TEST_F(SwitchesTest, InvalidLevelsRaiseOutOfRangeWhereTheSwitchesAreIndexed)
{
    cvu::test::RecordingFormatter recorder;
    // The two setters throw without logging anything, while the two queries further down log an
    // assertion failure first and then throw.
    EXPECT_THROW(enable_level(INVALID_LEVEL, true), std::out_of_range);
    EXPECT_THROW(enable_fuzzy_level(INVALID_LEVEL, true), std::out_of_range);
    EXPECT_THAT(recorder.texts(), IsEmpty());

    // The report quotes the checked condition word for word, so rewording that condition changes
    // the expected text.
    std::string const invalidLevel = "ASSERTION FAILURE(level >= EnumTraits<Level>::FIRST && level <= "
                                     "EnumTraits<Level>::LAST) Invalid level";
    EXPECT_THROW(is_level_enabled(INVALID_LEVEL), std::out_of_range);
    EXPECT_THROW(is_enabled(INVALID_LEVEL, GLOBAL_MODULE_ID, FILE_NAME), std::out_of_range);
    EXPECT_THAT(recorder.texts(), ElementsAre(invalidLevel, invalidLevel));
    EXPECT_EQ(recorder.entries().front().level, Level::FAILURE);
}

TEST_F(SwitchesTest, InvalidModuleArgumentsAnswerFalse)
{
    int const id = module_id("invalid.args");
    cvu::test::RecordingFormatter recorder;

    // Ids and names nobody registered are answered with false and no report.
    EXPECT_FALSE(enable_module(UNREGISTERED_ID, false));
    EXPECT_FALSE(enable_module_level(UNREGISTERED_ID, Level::DEBUG, false));
    EXPECT_FALSE(is_module_enabled(UNREGISTERED_ID));
    EXPECT_FALSE(enable_module_by_name("invalid.unregistered", false));
    EXPECT_FALSE(enable_module_level_by_name("invalid.unregistered", Level::DEBUG, false));
    // Still false after the calls above: switching by name only looks the name up, while
    // module_id() would have registered it, and a new module starts enabled.
    EXPECT_FALSE(is_module_enabled("invalid.unregistered"));
    EXPECT_FALSE(is_module_level_enabled("invalid.unregistered", Level::DEBUG));
    EXPECT_THAT(recorder.texts(), IsEmpty());

    // A mask has one bit per level: an invalid level must not reach it.
    EXPECT_FALSE(enable_module_level(id, INVALID_LEVEL, false));
    EXPECT_FALSE(is_module_level_enabled(id, INVALID_LEVEL));
    // Shows that the refused call changed none of the bits that do belong to a level.
    for (std::size_t i = 0; i < LEVEL_COUNT; ++i)
        EXPECT_TRUE(is_module_level_enabled(id, static_cast<Level>(i)));
    // One report from the setter and one from the query.
    EXPECT_EQ(recorder.entries().size(), 2u);
}

TEST_F(SwitchesTest, NullAndNegativeArgumentsAreReported)
{
    // answer is what the call returns in spite of the bad argument; report is the single text it
    // must log, at reportLevel.
    struct Case {
        char const* what;
        std::function<bool()> call;
        bool answer;
        Level reportLevel;
        char const* report;
    };
    char const* const nullName = nullptr;
    char const* const nullFile = "ASSERTION FAILURE(filename) Filename is nullptr";
    char const* const nullModule = "ASSERTION FAILURE(modulename) Module name is null";
    char const* const negativeId =
        "ASSERTION FAILURE(moduleId >= GLOBAL_MODULE_ID) Module ID is out of bounds";
    // The same null file is a FAILURE when is_enabled() meets it but a WARNING from
    // is_file_enabled(). A negative id given to is_enabled() is reported and then treated like an
    // unregistered one: the module checks are skipped and the message passes.
    Case const cases[] = {
        {"null file", [] { return is_enabled(Level::WARNING, GLOBAL_MODULE_ID, nullptr); }, false,
         Level::FAILURE, nullFile},
        {"null file query", [] { return is_file_enabled(nullptr); }, false, Level::WARNING, nullFile},
        {"null name", [&] { return is_module_enabled(nullName); }, false, Level::FAILURE, nullModule},
        {"null name level", [&] { return is_module_level_enabled(nullName, Level::INFORMATION); }, false,
         Level::FAILURE, nullModule},
        {"negative id skips the module checks", [] { return is_enabled(Level::WARNING, -1, FILE_NAME); },
         true, Level::FAILURE, negativeId},
        {"negative id switch", [] { return enable_module(-1, true); }, false, Level::FAILURE, negativeId},
        {"negative id name", [] { return module_name(-2) != nullptr; }, false, Level::FAILURE, negativeId},
        {"negative id focus", [] { return focus_on_module(-1); }, false, Level::FAILURE, negativeId},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case, so exactly one report is expected from each call.
        cvu::test::RecordingFormatter recorder;
        EXPECT_EQ(c.call(), c.answer);
        ASSERT_THAT(recorder.texts(), ElementsAre(c.report));
        EXPECT_EQ(recorder.entries().front().level, c.reportLevel);
        EXPECT_EQ(recorder.entries().front().module, module_id("logging"));
    }
}

TEST_F(SwitchesTest, TheFrameworksOwnMessagesFollowTheSwitches)
{
    enable_module_by_name("logging", false);
    cvu::test::RecordingFormatter recorder;
    // This call logs a warning while the logging module is on, as the table in the test before
    // shows. With the module off, the answer stays false and the report is dropped.
    EXPECT_FALSE(is_file_enabled(nullptr));
    EXPECT_THAT(recorder.texts(), IsEmpty());
    // Needed because the fixture restores only the global module; left off, the reports other
    // tests wait for would be missing.
    enable_module_by_name("logging", true);
}

} // namespace
} // namespace cvsw::logging
