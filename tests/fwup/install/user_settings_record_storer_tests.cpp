/*
 * Checks when a firmware downgrade needs the user settings stored first, and how the storer does
 * that on an emulated control pod. A version table gives each firmware version a record version,
 * and a step down between the two makes a store necessary. The storer then brings the pod to its
 * application if needed, logs in and stores, while its check method only asks whether that would
 * work. Results come through two callbacks, one with a yes or no and one for failure, which the
 * tests collect in an Outcome while the Qt event loop turns.
 */
#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/login_commands.h"
#include "fwup/install/direct_connection_component_relocator.h"
#include "fwup/install/user_settings_record_storer.h"
#include "tests/fwup/install/install_fixture.h"
#include "tests/support/message_capture.h"

#include <gtest/gtest.h>

namespace {

using cvu::test::EmulatedControlPod;
using cvu::test::EmulatedPellamDetector;
using cvu::test::MessageCapture;
using Firmware = EmulatedControlPod::Firmware;
using fwup::Version;
namespace product_type = cvsw::vorlat::product_type;
namespace command_id = cvsw::vorlat::control::command_id;

// Both ends of a range belong to it: 6.10.255 still has record version 1, and 6.11.0 is the first
// with 2.
fwup::SettingsRecordTable const PELLAM_TABLE{{{{5, 12, 0}, {6, 10, 255}}, 1},
                                             {{{6, 11, 0}, {255, 255, 255}}, 2}};

// Walks the pairs through the table. From 6.11.0 to 6.10.255 goes from record version 2 to 1 and
// needs a store; from 6.11.3 to 6.12.0 stays at 2 and does not.
TEST(SettingsRecordTable, StoringIsNeededOnlyForAStepDownInRecordVersion)
{
    struct Case {
        Version from;
        Version to;
        bool needed;
    };
    for (auto const& [from, to, needed] : std::vector<Case>{
             {{6, 11, 0}, {6, 10, 255}, true},
             {{255, 255, 255}, {5, 12, 0}, true},
             {{6, 10, 255}, {6, 11, 0}, false}, // an upgrade
             {{6, 11, 3}, {6, 12, 0}, false},   // the same record version
             {{6, 11, 0}, {5, 11, 255}, true},  // below every range: record version 0
             {{5, 11, 0}, {5, 0, 0}, false},
         })
        EXPECT_EQ(fwup::UserSettingsRecordStorer::needToStore(PELLAM_TABLE, from, to), needed)
            << fwup::to_string(from).toStdString() << " -> " << fwup::to_string(to).toStdString();
    // Without ranges both versions get record version 0, so even this large downgrade is no step
    // down.
    EXPECT_FALSE(fwup::UserSettingsRecordStorer::needToStore({}, {9, 0, 0}, {1, 0, 0}));
    // Overlapping ranges: the first that holds a version decides.
    fwup::SettingsRecordTable const overlapping{{{{1, 0, 0}, {9, 0, 0}}, 3}, {{{5, 0, 0}, {9, 0, 0}}, 1}};
    EXPECT_FALSE(fwup::UserSettingsRecordStorer::needToStore(overlapping, {6, 0, 0}, {2, 0, 0}));
}

// Record versions 2 and 1 in the table above, so going from NEWER to OLDER needs a store and the
// way back does not.
constexpr Version NEWER{6, 11, 0};
constexpr Version OLDER{6, 10, 3};

struct StorerTest : cvu::test::DetectorFixture {
    struct Outcome {
        std::vector<bool> done;
        int failed = 0;
        // Either callback ends a run. Waiting for done alone would sit out the whole time limit
        // whenever the storer fails.
        bool ended() const { return !done.empty() || failed > 0; }
    };

    // Runs one store to its end. A null storer means the fixture's own; a test with other timings
    // passes a pointer to its own.
    Outcome store(Version from = NEWER, Version to = OLDER, fwup::UserSettingsRecordStorer* with = nullptr)
    {
        Outcome outcome;
        (with ? *with : storer)
            .start(
                PELLAM_TABLE, from, to, POD_SERIAL, detector.location(),
                std::make_shared<fwup::DirectConnectionComponentRelocator>(30, 50),
                [&](bool stored) { outcome.done.push_back(stored); }, [&] { ++outcome.failed; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.ended(); }, cvu::test::INSTALL_WAIT_LIMIT_MS));
        // Leaves time for a second callback, which would make the outcome differ from the single
        // one expected.
        QTest::qWait(50);
        return outcome;
    }
    std::size_t storeRequests() const
    {
        // Filters by command id and not by mode, so questions sent as GET count as well as stores.
        return logged(EmulatedPellamDetector::Unit::POD, command_id::STORE_USER_SETTINGS_RECORD).size();
    }

    fwup::UserSettingsRecordStorer storer{product_type::PELLAM_CONTROL_POD_BOOTLOADER,
                                          product_type::PELLAM_CONTROL_POD,
                                          fwup::SettingsMigrationTiming{{3, 100, 100, 20, 10}}};
};

TEST_F(StorerTest, ThePodInItsApplicationLogsInAndStoresTheRecord)
{
    auto const outcome = store();
    EXPECT_EQ(outcome.done, std::vector<bool>{true});
    EXPECT_EQ(detector.pod().storedSettingsRecordMajor(), OLDER.major);
    EXPECT_TRUE(detector.pod().operatorLoggedIn());
}

TEST_F(StorerTest, WithoutTheNeedNothingIsSentAndTheAnswerComesAtOnce)
{
    MessageCapture messages;
    std::vector<bool> done;
    // The null relocator shows that this path ends before the pod would have to be found again.
    storer.start(
        PELLAM_TABLE, OLDER, NEWER, POD_SERIAL, detector.location(), nullptr,
        [&](bool stored) { done.push_back(stored); }, [] {});
    // False tells the caller that nothing had to be stored. It is not a failure, and it arrives
    // before start returns.
    EXPECT_EQ(done, std::vector<bool>{false});
    EXPECT_TRUE(messages.contains("No need to store settings going from  \"6.10.3\" to \"6.11.0\""));
    EXPECT_TRUE(detector.commandLog().empty());
}

TEST_F(StorerTest, SettingsThatMustBeStoredAndCannotBeAreAFailure)
{
    MessageCapture messages;
    detector.pod().setSettingsStoreSupported(false);
    auto const outcome = store();
    // Unlike a store that is not needed, this one goes to the failure callback, so a caller cannot
    // take it for permission to go on with the downgrade.
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_TRUE(messages.contains("Device does not support downgrading to \"6.10.3\""));
    EXPECT_EQ(storeRequests(), 1u);
}

TEST_F(StorerTest, AFailedStoreIsAFailure)
{
    // The pod gives these statuses one after the other. The run ending in 4 has to fail, while the
    // one ending in 2 in the last test succeeds.
    detector.pod().setSettingsStoreStatuses({1, 4});
    EXPECT_EQ(store().failed, 1);
}

TEST_F(StorerTest, APodInItsBootloaderIsBroughtToItsApplicationFirst)
{
    detector.pod().setFirmware(Firmware::BOOTLOADER);
    // With both files held the emulated pod can leave its bootloader. The next test leaves them
    // out and the pod comes back in the bootloader.
    for (auto const id :
         {cvsw::corvane::file_id::CONTROL_POD_FIRMWARE, cvsw::corvane::file_id::GRAPHICAL_ASSETS})
        detector.pod().holdFile(id, {1, 2, 3}, true);
    auto const outcome = store();
    EXPECT_EQ(outcome.done, std::vector<bool>{true});
    EXPECT_EQ(detector.pod().firmware(), Firmware::APPLICATION);
    EXPECT_EQ(detector.pod().storedSettingsRecordMajor(), OLDER.major);
}

TEST_F(StorerTest, APodThatComesBackInItsBootloaderIsAFailureWithoutAnyStore)
{
    detector.pod().setFirmware(Firmware::BOOTLOADER);
    auto const outcome = store();
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(storeRequests(), 0u);
}

TEST_F(StorerTest, NoPasswordForTheApplicationMeansNoLoginOnTheLink)
{
    // Takes away the fixture's password generators, so the storer has nothing to log in with and
    // must fail before it sends a login.
    generators.reset();
    auto const outcome = store();
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_TRUE(
        logged(EmulatedPellamDetector::Unit::POD, cvsw::vorlat::control::UserLoginStatusCommand::ID).empty());
}

TEST_F(StorerTest, AStartWhileBusyIsRefusedToTheSecondCallerAlone)
{
    Outcome first;
    int secondFailed = 0;
    auto relocator = std::make_shared<fwup::DirectConnectionComponentRelocator>(30, 50);
    // Both starts get a copy of the shared pointer, so the local one remains valid for the second
    // call.
    storer.start(
        PELLAM_TABLE, NEWER, OLDER, POD_SERIAL, detector.location(), std::shared_ptr(relocator),
        [&](bool stored) { first.done.push_back(stored); }, [&] { ++first.failed; });
    storer.start(
        PELLAM_TABLE, NEWER, OLDER, POD_SERIAL, detector.location(), std::shared_ptr(relocator), [](bool) {},
        [&] { ++secondFailed; });
    // No event loop has run since the second start, so the refusal came from within it.
    EXPECT_EQ(secondFailed, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.ended(); }, cvu::test::INSTALL_WAIT_LIMIT_MS));
    EXPECT_EQ(first.done, std::vector<bool>{true});
}

// One question put to check, with the state of the pod, the answer expected and the number of
// requests it may cost.
struct Question {
    char const* name;
    Version from;
    bool supported;
    Firmware firmware;
    // Nothing: the question could not be asked.
    std::optional<bool> storable;
    std::size_t storeRequests;
};

struct StorerQuestion : StorerTest, testing::WithParamInterface<Question> {};

// Before anything is put the detector is only asked: nothing is stored and nothing restarts.
TEST_P(StorerQuestion, AsksWithoutStoringOrRestarting)
{
    auto const& question = GetParam();
    detector.pod().setFirmware(question.firmware);
    detector.pod().setSettingsStoreSupported(question.supported);
    Outcome outcome;
    storer.check(
        PELLAM_TABLE, question.from, OLDER, detector.location(),
        [&](bool storable) { outcome.done.push_back(storable); }, [&] { ++outcome.failed; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.ended(); }, cvu::test::INSTALL_WAIT_LIMIT_MS));
    // Time for a late store or restart to show up before the log and the reset count are examined.
    QTest::qWait(50);
    if (question.storable)
        EXPECT_EQ(outcome.done, std::vector<bool>{*question.storable});
    else
        EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(storeRequests(), question.storeRequests);
    // The question and the store share one command id. The mode tells them apart, so a request in
    // any other mode would have changed the pod.
    for (auto const& request :
         logged(EmulatedPellamDetector::Unit::POD, command_id::STORE_USER_SETTINGS_RECORD))
        EXPECT_EQ(request.mode, cvsw::vorlat::control::Mode::GET);
    EXPECT_EQ(detector.pod().resetCount(), 0);
    EXPECT_FALSE(detector.pod().storedSettingsRecordMajor());
}

// NotNeeded goes from 6.10.0 to 6.10.3, both record version 1, so the answer is yes without a
// request even though the pod does not support storing. NotStorable is a plain no from check,
// where start reports a failure. A pod in its bootloader cannot be asked, which is a failure and
// not a no.
INSTANTIATE_TEST_SUITE_P(
    Answers, StorerQuestion,
    testing::Values(Question{"NotNeeded", {6, 10, 0}, false, Firmware::APPLICATION, true, 0},
                    Question{"Storable", NEWER, true, Firmware::APPLICATION, true, 1},
                    Question{"NotStorable", NEWER, false, Firmware::APPLICATION, false, 1},
                    Question{"PodInItsBootloader", NEWER, true, Firmware::BOOTLOADER, std::nullopt, 0}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(StorerTest, AtItsOwnTimingsTheRecordIsStored)
{
    // Hides the fixture's storer and is built without a timing argument, so the defaults apply. It
    // has to be handed to store explicitly.
    fwup::UserSettingsRecordStorer storer(product_type::PELLAM_CONTROL_POD_BOOTLOADER,
                                          product_type::PELLAM_CONTROL_POD);
    detector.pod().setSettingsStoreStatuses({1, 1, 2});
    EXPECT_EQ(store(NEWER, OLDER, &storer).done, std::vector<bool>{true});
}

} // namespace
