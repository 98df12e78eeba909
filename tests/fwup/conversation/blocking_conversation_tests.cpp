/*
 * Runs the feature flag and login conversations against an emulated detector on a fake HID bus.
 * The retriever and the device login agent block and pump the connection themselves, so a test
 * makes one call and then checks the result, the commands the pod received, the time taken and the
 * log. The last test works differently: its agent reports through callbacks, and a timer pumps a
 * tunnel connection while the event loop runs.
 */
#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/hid/hid_api.h"
#include "fwup/connection/detector_location.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/conversation/feature_flag_retriever.h"
#include "fwup/conversation/operator_user_login_agent.h"
#include "fwup/conversation/vorlat_device_login_agent.h"
#include "tests/fwup/conversation/login_fixture.h"
#include "tests/support/emulated_pellam_detector.h"
#include "tests/support/fake_hid_bus.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <ctime>

namespace {

using cvsw::security::KeyMaterialId;
using cvsw::vorlat::control::ErrorCode;
using fwup::FeatureFlagRetriever;
using fwup::FeatureFlags;
using fwup::VorlatDeviceLoginAgent;
namespace command_id = cvsw::vorlat::control::command_id;

// These short limits set how long the tests with a silent unit take. Four waits of 100 ms make at
// least 400 ms, which is also long enough for timed() to check the processor use.
constexpr qint64 FAST_REPLY_TIMEOUT_MS = 100;
constexpr qint64 FAST_ATTEMPT_WINDOW_MS = 100;

// The blocking calls pump their connection themselves: here the HID link to an emulated detector.
class BlockingConversationTest : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can dereference the
    // connection without a check of their own.
    void SetUp() override { ASSERT_NE(connection, nullptr); }

    // Runs call and checks that its wait slept between slices rather than spinning a core.
    template <typename Call> auto timed(Call&& call) {
        QElapsedTimer clock;
        clock.start();
        // std::clock counts processor time and QElapsedTimer wall time. A wait that sleeps uses
        // little of the first while the second goes on.
        std::clock_t const cpuBefore = std::clock();
        auto const result = call();
        elapsedMs = clock.elapsed();
        double const cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        // Calls shorter than 300 ms are not judged. A wait of 400 ms may use less than 200 ms of
        // processor time.
        if (elapsedMs >= 300) {
            EXPECT_LT(cpuMs, 0.5 * static_cast<double>(elapsedMs)) << "the wait spins";
        }
        return result;
    }

    cvu::test::EmulatedControlPod& pod() { return detector.pod(); }

    cvu::test::FakeHidBus bus;
    cvsw::vorlat::ScopedHidApiOverride hidOverride{bus};
    cvu::test::EmulatedPellamDetector detector{bus, QStringLiteral("/dev/hidraw3")};
    cvu::test::ScopedRegistration<fwup::ConnectionMechanismFactory> hidFactory{
        fwup::vorlat_connection_mechanism_factory_registry(),
        QSharedPointer<fwup::HidConnectionMechanismFactory>::create()};
    cvu::test::RegisteredPasswordGenerators generators;
    // Members are initialised in the order of their declaration, so the HID override, the detector
    // and the factory are in place when this opens the link. They are destroyed in reverse, which
    // ends the connection before the bus goes away. Moving it further up would break both.
    std::shared_ptr<fwup::VorlatConnection> connection =
        fwup::VorlatConnection::establishConnection(detector.location());
    cvu::test::MessageCapture capture;
    qint64 elapsedMs = 0;
};

TEST_F(BlockingConversationTest, FeatureFlagsAreTheFlagsTheMaskAllows) {
    struct Case {
        std::uint32_t unlockFlags, unlockMask;
        FeatureFlags expected;
    };
    // The expected pair is the mask followed by the flags it lets through: 15 & 5 is 5, 6 & 12 is
    // 4, and a mask of 0 leaves nothing even with all flags set.
    Case const cases[] = {{15, 5, {5, 5}}, {6, 12, {12, 4}}, {0xFFFFFFFF, 0, {0, 0}}};
    FeatureFlagRetriever retriever(FAST_REPLY_TIMEOUT_MS);
    for (auto const& c : cases) {
        pod().identity().unlockFlags = c.unlockFlags;
        pod().identity().unlockMask = c.unlockMask;
        auto const flags = timed([&] { return retriever.retrieveFlags(*connection); });
        ASSERT_TRUE(flags.has_value()) << c.unlockFlags << "/" << c.unlockMask;
        EXPECT_EQ(*flags, c.expected) << c.unlockFlags << "/" << c.unlockMask;
        EXPECT_TRUE(retriever.hasCompletedSuccessfully());
    }
    // One retriever serves all three rows and sends one request for each, so it can be used again
    // after it has finished.
    EXPECT_EQ(pod().receivedTimes(command_id::FEATURE_UNLOCKS).size(), 3u);
}

TEST_F(BlockingConversationTest, FeatureFlagsOfASilentUnitFailAfterFourSends) {
    pod().neverAnswer(command_id::FEATURE_UNLOCKS);
    FeatureFlagRetriever retriever(FAST_REPLY_TIMEOUT_MS);
    auto const flags = timed([&] { return retriever.retrieveFlags(*connection); });
    EXPECT_FALSE(flags.has_value());
    EXPECT_FALSE(retriever.hasCompletedSuccessfully());
    EXPECT_EQ(pod().receivedTimes(command_id::FEATURE_UNLOCKS).size(), 4u);
    // Each of the four sends waits out its full timeout before the next step, 400 ms in all.
    EXPECT_GE(elapsedMs, 4 * FAST_REPLY_TIMEOUT_MS);
    EXPECT_TRUE(capture.contains("Command retry exceeded, giving up"));
    EXPECT_TRUE(capture.contains("Transition WAIT_FOR_USER_FEATURES -> ISSUE_GET_USER_FEATURES"));
}

TEST_F(BlockingConversationTest, AnErrorReplyToTheFeatureFlagsIsAFailure) {
    pod().answerError(command_id::FEATURE_UNLOCKS, ErrorCode::UNSUPPORTED_OPERATION);
    FeatureFlagRetriever retriever(FAST_REPLY_TIMEOUT_MS);
    EXPECT_FALSE(timed([&] { return retriever.retrieveFlags(*connection); }).has_value());
    EXPECT_FALSE(retriever.hasCompletedSuccessfully());
    EXPECT_EQ(pod().receivedTimes(command_id::FEATURE_UNLOCKS).size(), 1u);
    // An error counts as an answer: the call ends within the first timeout and nothing is sent
    // again.
    EXPECT_LT(elapsedMs, FAST_REPLY_TIMEOUT_MS);
}

TEST_F(BlockingConversationTest, DeviceLoginSucceedsAndForgetsThePassword) {
    VorlatDeviceLoginAgent agent(FAST_ATTEMPT_WINDOW_MS);
    EXPECT_TRUE(
        timed([&] { return agent.login(*connection, cvsw::vorlat::product_type::PELLAM_CONTROL_POD); }));
    EXPECT_TRUE(agent.hasCompletedSuccessfully());
    EXPECT_TRUE(pod().operatorLoggedIn());
    EXPECT_EQ(pod().receivedTimes(command_id::USER_LOGIN).size(), 1u);
    // After the login the copy still has its 16 bytes, but each of them is zero. The length shows
    // that the password was overwritten and not just released.
    auto const& copy = agent.passwordCopy();
    EXPECT_EQ(copy.size(), 16u);
    EXPECT_TRUE(std::all_of(copy.begin(), copy.end(), [](unsigned char byte) { return byte == 0; }));
    // Neither the operator password nor the session data may appear in the messages captured
    // during the login.
    cvu::test::expect_none_logged(
        capture, {cvu::test::operator_password(KeyMaterialId::PELLAM_CONTROL_POD_OPERATOR_PASSWORD),
                  pod().sessionData()});
}

TEST_F(BlockingConversationTest, AnAttemptAfterAFailedHandshakeStillHasThePassword) {
    // The last argument limits the error to the first login command. The second can succeed only
    // if the agent has kept the password after the failure, so wiping it at that point would break
    // the retry.
    pod().answerError(command_id::USER_LOGIN, ErrorCode::FAILED, 1);
    VorlatDeviceLoginAgent agent(FAST_ATTEMPT_WINDOW_MS);
    EXPECT_TRUE(
        timed([&] { return agent.login(*connection, cvsw::vorlat::product_type::PELLAM_CONTROL_POD); }));
    EXPECT_EQ(pod().receivedTimes(command_id::USER_LOGIN).size(), 2u);
    EXPECT_TRUE(capture.contains("Login failed"));
}

TEST_F(BlockingConversationTest, DeviceLoginWithoutAPasswordFailsAtOnceAndSendsNothing) {
    VorlatDeviceLoginAgent agent(FAST_ATTEMPT_WINDOW_MS);
    // No password is found for this product type alone, so the agent fails before it sends a
    // command and without waiting out an attempt window.
    EXPECT_FALSE(timed(
        [&] { return agent.login(*connection, cvsw::vorlat::product_type::NORDIC_BLUETOOTH_LE_GATEWAY); }));
    EXPECT_FALSE(agent.hasCompletedSuccessfully());
    EXPECT_TRUE(pod().received().empty());
    EXPECT_LT(elapsedMs, FAST_ATTEMPT_WINDOW_MS);
}

TEST_F(BlockingConversationTest, DeviceLoginToASilentUnitStartsTheHandshakeFiveTimesThenGivesUp) {
    pod().neverAnswer(command_id::USER_LOGIN_STATUS);
    VorlatDeviceLoginAgent agent(FAST_ATTEMPT_WINDOW_MS);
    EXPECT_FALSE(
        timed([&] { return agent.login(*connection, cvsw::vorlat::product_type::PELLAM_CONTROL_POD); }));
    // The fifth start gets no time: the wait gives up at its first poll, before the handshake sends.
    EXPECT_EQ(capture.texts().filter("Transition ISSUE_LOGIN -> WAIT_FOR_LOGIN").size(), 5);
    auto const sends = pod().receivedTimes(command_id::USER_LOGIN_STATUS);
    ASSERT_EQ(sends.size(), 4u);
    // Each new attempt starts after the window of the one before has run out, so neighbouring
    // sends are at least 100 ms apart.
    for (std::size_t i = 1; i < sends.size(); ++i)
        EXPECT_GE(sends[i] - sends[i - 1], FAST_ATTEMPT_WINDOW_MS);
    EXPECT_GE(elapsedMs, 4 * FAST_ATTEMPT_WINDOW_MS);
    EXPECT_TRUE(capture.contains("Login retry exceeded, giving up"));
    EXPECT_FALSE(agent.hasCompletedSuccessfully());
}

TEST_F(BlockingConversationTest, TheOperatorLogsInOnTheTamberModuleByItsModelThroughTheTunnel) {
    // The prefix leads to the Tamber module behind the same detector. The connection of the
    // fixture stays open beside this one.
    auto const tunnel = fwup::VorlatConnection::establishConnection(fwup::TAMBER_TUNNEL_LOCATION_PREFIX +
                                                                    detector.location());
    ASSERT_NE(tunnel, nullptr);
    auto const centre = std::make_shared<cvsw::vorlat::ControlCentre>();
    tunnel->addControlCentre(centre);
    // start() does not wait for the login, so something has to pump the tunnel while qWaitFor runs
    // events. The timer is declared after the tunnel and destroyed before it, so its callback
    // cannot use a connection that is gone.
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, &pump, [&tunnel] { tunnel->process(); });
    pump.start(1);

    fwup::OperatorUserLoginAgent agent(*centre);
    // Stays empty until one of the callbacks runs, which tells an unfinished login from a failed
    // one.
    std::optional<bool> succeeded;
    agent.start(
        cvsw::vorlat::product_type::NORDIC_BLUETOOTH_LE_GATEWAY, detector.tamber().identity().productModel,
        [&] { succeeded = true; }, [&] { succeeded = false; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded.has_value(); }, 5000));
    EXPECT_TRUE(*succeeded);
    EXPECT_TRUE(detector.tamber().operatorLoggedIn());
    // The pod must stay logged out, which shows that the login went through the tunnel to the
    // module and not to the pod in front of it.
    EXPECT_FALSE(pod().operatorLoggedIn());
}

} // namespace
