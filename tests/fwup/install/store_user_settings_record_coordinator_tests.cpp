/*
 * Tests the coordinator that has a detector store its user settings in the form of another
 * firmware version. It first asks whether the detector can do so, then orders the store, and polls
 * until a status ends the run. The run reports true when the settings are stored, false when the
 * detector does not support the version, and calls the failure callback otherwise. The fixture
 * scripts the statuses of the emulated pod, and the tests compare the outcome with the requests
 * the pod received.
 */
#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/installation_commands.h"
#include "fwup/install/store_user_settings_record_coordinator.h"
#include "tests/fwup/install/install_fixture.h"
#include "tests/support/message_capture.h"

#include <gtest/gtest.h>

namespace {

using cvsw::vorlat::control::ErrorCode;
using cvsw::vorlat::control::Mode;
using cvu::test::EmulatedControlPod;
using cvu::test::InstallFixture;
using cvu::test::MessageCapture;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint16_t STORE = cvsw::vorlat::control::command_id::STORE_USER_SETTINGS_RECORD;

constexpr int POLL_MS = 20;
constexpr unsigned MAX_POLLS = 5;

struct CoordinatorTest : InstallFixture {
    // The application must be running with an operator logged in, as the pod otherwise turns the
    // store down; ARefusedOrderFails takes the login away again.
    CoordinatorTest()
    {
        pod.setFirmware(EmulatedControlPod::Firmware::APPLICATION);
        pod.setOperatorLoggedIn(true);
    }

    // Collects reports in a list and a counter, so that a second report shows. An entry of false
    // is a regular result and not a failure.
    struct Outcome {
        std::vector<bool> done;
        int failed = 0;
        bool ended() const { return !done.empty() || failed > 0; }
    };

    Outcome store(fwup::Version version = {6, 10, 0})
    {
        Outcome outcome;
        coordinator.start([&](bool const& stored) { outcome.done.push_back(stored); },
                          [&] { ++outcome.failed; }, version);
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.ended(); }, WAIT_LIMIT_MS));
        // Three more poll intervals, so that polling which wrongly goes on after the end would add
        // to the requests counted by the tests.
        QTest::qWait(3 * POLL_MS);
        return outcome;
    }
    std::vector<Mode> modes() const
    {
        std::vector<Mode> sent;
        for (auto const& command : received(STORE))
            sent.push_back(command.mode);
        return sent;
    }

    // Three attempts with short time-outs, and a poll interval and limit small enough for the
    // endless store to run into the limit quickly.
    fwup::StoreUserSettingsRecordCoordinator coordinator{centre, {3, 100, 100, POLL_MS, MAX_POLLS}};
};

TEST_F(CoordinatorTest, AsksOrdersAndPollsUntilStoredWithTheRequestsOfTheTargetVersion)
{
    // The first request asks for support and uses no status. The order is answered with 1 and the
    // two polls with 1 and 2, which makes the four requests expected below.
    pod.setSettingsStoreStatuses({1, 1, 2});
    auto const outcome = store();
    EXPECT_EQ(outcome.done, std::vector<bool>{true});
    auto const sent = received(STORE);
    ASSERT_EQ(sent.size(), 4u);
    // The last three bytes are the target version 6.10.0, with 10 as 0x0A. The order differs from
    // the question in its first byte alone, and a poll repeats the question.
    EXPECT_EQ(sent[0].message, (Bytes{0x02, 0x00, 0x69, 0x06, 0x0A, 0x00}));
    EXPECT_EQ(sent[1].message, (Bytes{0x42, 0x00, 0x69, 0x06, 0x0A, 0x00}));
    EXPECT_EQ(sent[2].message, sent[0].message);
    EXPECT_GE(sent[3].atMs - sent[2].atMs, POLL_MS);
    EXPECT_EQ(pod.storedSettingsRecordMajor(), 6);
}

// A script of statuses and the end it must lead to, with the number of requests sent until then.
struct StatusCase {
    std::vector<std::uint8_t> statuses;
    std::vector<bool> done;
    int failed;
    std::size_t requests;
    char const* message;
};

struct CoordinatorStatuses : CoordinatorTest, testing::WithParamInterface<StatusCase> {};

TEST_P(CoordinatorStatuses, EndAsTheStatusSays)
{
    MessageCapture messages;
    pod.setSettingsStoreStatuses(GetParam().statuses);
    auto const outcome = store();
    EXPECT_EQ(outcome.done, GetParam().done);
    EXPECT_EQ(outcome.failed, GetParam().failed);
    EXPECT_EQ(received(STORE).size(), GetParam().requests);
    EXPECT_TRUE(messages.contains(GetParam().message)) << messages.texts().join('\n').toStdString();
}

// The requests are the question for support plus one for each status used: {1, 3} takes the
// question, the order and one poll, so 3. Status 1 goes on polling, 2 ends as stored, 0 is logged
// but polled again, and 3 to 6 fail at once. The last status of a script repeats, so {1} ends
// after the question, the order and all 5 polls.
INSTANTIATE_TEST_SUITE_P(
    Statuses, CoordinatorStatuses,
    testing::Values(StatusCase{{2}, {true}, 0, 2, "Settings stored for \"6.10.0\""},
                    StatusCase{{0, 2}, {true}, 0, 3, "Unexpected IDLE status reported"},
                    StatusCase{{1, 3}, {}, 1, 3, "Failed to save settings"},
                    StatusCase{{4}, {}, 1, 2, "Failed to save settings"},
                    StatusCase{{5}, {}, 1, 2, "Failed to save settings"},
                    StatusCase{{6}, {}, 1, 2, "Unexpected settings store status"},
                    // A store that never finishes ends after the poll limit.
                    StatusCase{{1}, {}, 1, 2 + MAX_POLLS, "did not finish storing its settings"}));

TEST_F(CoordinatorTest, ADetectorThatCannotStoreForTheVersionIsAskedNoFurther)
{
    MessageCapture messages;
    pod.setSettingsStoreSupported(false);
    auto const outcome = store();
    // Lack of support is reported through the done callback, so a caller can tell it from a store
    // that went wrong.
    EXPECT_EQ(outcome.done, std::vector<bool>{false});
    EXPECT_EQ(modes(), std::vector<Mode>{Mode::GET});
    EXPECT_TRUE(messages.contains("Device does not support downgrading to \"6.10.0\""));
}

TEST_F(CoordinatorTest, ARefusedOrderFails)
{
    pod.answerError(STORE, ErrorCode::UNAUTHORISED);
    EXPECT_EQ(store().failed, 1);
    // Lifts the error set above, so that the second failure can come only from the missing login.
    pod.answerError(STORE, ErrorCode::NONE, 0);
    pod.setOperatorLoggedIn(false);
    EXPECT_EQ(store().failed, 1);
}

TEST_F(CoordinatorTest, AStartWhileBusyIsRefusedToTheSecondCallerOnly)
{
    // The status 1 keeps the first run polling for a while. The second start comes before the
    // event loop has turned at all, so the coordinator is busy for certain.
    pod.setSettingsStoreStatuses({1, 2});
    Outcome first;
    Outcome second;
    coordinator.start([&](bool const& stored) { first.done.push_back(stored); }, [&] { ++first.failed; },
                      {6, 10, 0});
    coordinator.start([&](bool const& stored) { second.done.push_back(stored); }, [&] { ++second.failed; },
                      {6, 10, 0});
    EXPECT_EQ(second.failed, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.ended(); }, WAIT_LIMIT_MS));
    EXPECT_EQ(first.done, std::vector<bool>{true});
}

TEST_F(CoordinatorTest, AtItsOwnTimingsItPollsEverySecond)
{
    // Hides the fixture's coordinator and uses the default timings.
    fwup::StoreUserSettingsRecordCoordinator coordinator(centre);
    pod.setSettingsStoreStatuses({1, 2});
    std::vector<bool> done;
    // The failure callback does nothing, so a failed run shows as the wait below running out.
    coordinator.start([&](bool const& stored) { done.push_back(stored); }, [] {}, {6, 10, 0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !done.empty(); }, 5000));
    auto const sent = received(STORE);
    ASSERT_EQ(sent.size(), 3u);
    // The second request is the order and the third the first poll, so the full interval must pass
    // before the first poll too.
    EXPECT_GE(sent[2].atMs - sent[1].atMs, 1000);
}

} // namespace
