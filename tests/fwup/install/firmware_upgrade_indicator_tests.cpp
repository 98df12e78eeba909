/*
 * Switches the upgrade screen of an emulated pod on and off and checks the exact requests sent,
 * their timing and the outcome reported. Switching on first asks whether an upgrade is allowed and
 * then sets the screen; switching off just sets it. If the pod reports the wrong state, the
 * indicator sets it again after a pause, up to a limit. Tests prepare the pod, call indicate() and
 * then compare the pod's record with the outcome.
 */
#include "cvsw/vorlat/control/command_ids.h"
#include "fwup/install/firmware_upgrade_indicator.h"
#include "tests/fwup/install/install_fixture.h"
#include "tests/support/message_capture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using cvu::test::EmulatedControlPod;
using cvu::test::InstallFixture;
using cvu::test::MessageCapture;
using Failure = fwup::FirmwareUpgradeIndicator::Failure;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint16_t INDICATE = cvsw::vorlat::control::command_id::INDICATE_FIRMWARE_UPGRADE;

constexpr int RETRY_MS = 60;

struct IndicatorTest : InstallFixture {
    IndicatorTest() { pod.setFirmware(EmulatedControlPod::Firmware::APPLICATION); }

    // Counts the reports instead of keeping a flag, so that a run reporting twice, or both success
    // and failure, is noticed.
    struct Outcome {
        int successes = 0;
        std::vector<Failure> failures;
        bool ended() const { return successes + int(failures.size()) > 0; }
    };

    Outcome indicate(bool on)
    {
        Outcome outcome;
        // The handlers refer to the local outcome, so the indicator must not call them once this
        // function has returned.
        indicator.start(
            on, [&] { ++outcome.successes; }, [&](Failure failure) { outcome.failures.push_back(failure); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.ended(); }, WAIT_LIMIT_MS));
        // Nothing more arrives later.
        QTest::qWait(3 * RETRY_MS);
        return outcome;
    }
    std::vector<Bytes> requests() const
    {
        std::vector<Bytes> messages;
        for (auto const& command : received(INDICATE))
            messages.push_back(command.message);
        return messages;
    }

    // The 3 limits the tries, both when the pod reports a wrong state and when it does not answer.
    // The short retry interval keeps the tests quick.
    fwup::FirmwareUpgradeIndicator indicator{centre, {3, 100, 100, RETRY_MS}};
};

TEST_F(IndicatorTest, ShowingAsksWhetherAnUpgradeIsAllowedThenSwitchesTheScreenOn)
{
    auto const outcome = indicate(true);
    EXPECT_EQ(outcome.successes, 1);
    // The first request has no parameter and asks; the second ends in 0x01 for on. Switching off
    // ends in 0x00.
    EXPECT_EQ(requests(), (std::vector<Bytes>{{0x02, 0x00, 0x72}, {0x42, 0x00, 0x72, 0x01}}));
    EXPECT_TRUE(pod.upgradeIndicated());
}

TEST_F(IndicatorTest, RemovingSwitchesTheScreenOffWithoutAsking)
{
    // Removal must succeed even while upgrades are refused, otherwise the screen could not be
    // taken away again.
    pod.setUpgradeAllowed(false);
    auto const outcome = indicate(false);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(requests(), (std::vector<Bytes>{{0x42, 0x00, 0x72, 0x00}}));
}

TEST_F(IndicatorTest, ADetectorThatRefusesTheUpgradeIsToldApartAndNotSwitched)
{
    MessageCapture messages;
    pod.setUpgradeAllowed(false);
    auto const outcome = indicate(true);
    EXPECT_EQ(outcome.failures, std::vector<Failure>{Failure::UPGRADE_NOT_ALLOWED});
    // Just the question: after a refusal, no request to switch may follow.
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_TRUE(messages.contains("firmware cannot currently be upgraded"));
}

TEST_F(IndicatorTest, AWrongStateIsSwitchedAgainAfterTheRetryInterval)
{
    pod.reportWrongIndicationFor(1);
    auto const outcome = indicate(true);
    EXPECT_EQ(outcome.successes, 1);
    auto const sets = received(INDICATE);
    // The question, the switch that came back wrong and the repeated one. The interval is measured
    // between the last two.
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_GE(sets[2].atMs - sets[1].atMs, RETRY_MS);
}

TEST_F(IndicatorTest, AWrongStateThreeTimesGivesUp)
{
    MessageCapture messages;
    pod.reportWrongIndicationFor(3);
    auto const outcome = indicate(true);
    EXPECT_EQ(outcome.failures, std::vector<Failure>{Failure::NOT_INDICATED});
    // One question and three switches; the question is not repeated with each retry.
    EXPECT_EQ(requests().size(), 1u + 3u);
    EXPECT_EQ(messages.texts().filter("status is not as expected").size(), 3);
    // The third wrong state leads to giving up, so there is one "trying again" fewer than there
    // are wrong states.
    EXPECT_EQ(messages.texts().filter("trying again").size(), 2);
    EXPECT_TRUE(messages.contains("giving up"));
}

TEST_F(IndicatorTest, ALinkFailureIsNotARefusal)
{
    MessageCapture messages;
    pod.setSilent(true);
    auto const outcome = indicate(true);
    EXPECT_EQ(outcome.failures, std::vector<Failure>{Failure::NOT_INDICATED});
    // The question is sent three times and nothing is switched, since permission never came. No
    // answer is not a refusal, hence NOT_INDICATED.
    EXPECT_EQ(requests().size(), 3u);
    EXPECT_TRUE(messages.contains(
        "could not check if upgrade is allowed:  fwup::VorlatCommandExchangeBase::TIMEOUT"));
}

TEST_F(IndicatorTest, TheSecondRunReportsOnlyToItsOwnHandlers)
{
    EXPECT_EQ(indicate(true).successes, 1);
    // Makes the second run go through a retry, where handlers kept from the first run would show
    // as a missing success.
    pod.reportWrongIndicationFor(1);
    auto const second = indicate(false);
    EXPECT_EQ(second.successes, 1);
    EXPECT_EQ(requests().back(), (Bytes{0x42, 0x00, 0x72, 0x00}));
    EXPECT_FALSE(pod.upgradeIndicated());
}

TEST_F(IndicatorTest, EmptyHandlersAreRefused)
{
    EXPECT_THROW(indicator.start(true, {}, [](Failure) {}), std::invalid_argument);
    EXPECT_THROW(indicator.start(true, [] {}, {}), std::invalid_argument);
}

TEST_F(IndicatorTest, AtItsOwnTimingsAWrongStateIsSwitchedAgainOneSecondLater)
{
    // Hides the fixture's indicator to use the default timings, so the wait below allows 5000 ms.
    fwup::FirmwareUpgradeIndicator indicator(centre);
    pod.reportWrongIndicationFor(1);
    bool succeeded = false;
    indicator.start(
        true, [&] { succeeded = true; }, [](Failure) {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded; }, 5000));
    auto const sets = received(INDICATE);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_GE(sets[2].atMs - sets[1].atMs, 1000);
}

} // namespace
