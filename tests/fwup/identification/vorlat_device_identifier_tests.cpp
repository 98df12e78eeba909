/*
 * Identifies an emulated detector through a connection on a fake HID bus and checks both the
 * identity returned and how often the pod was asked for each value. The identifier works in two
 * phases: it asks for the product type until a supported one comes back, then for hardware
 * version, verification code, serial number and software version. Both phases draw on one budget
 * of resends. Tests make the pod lose requests or reply with errors before the run, then count the
 * commands it received.
 */
#include "cvsw/vorlat/control/device_information_commands.h"
#include "cvsw/vorlat/control/product_type_command.h"
#include "fwup/connection/connection_mechanism.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/identification/vorlat_device_identifier.h"
#include "tests/support/emulated_control_pod.h"
#include "tests/support/emulated_pellam_detector.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/message_capture.h"
#include "tests/support/scoped_registration.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace fwup {
namespace {

using namespace cvsw::vorlat::control;
using cvu::test::EmulatedControlPod;
using cvu::test::EmulatedPellamDetector;
using cvu::test::FakeHidBus;
using cvu::test::MessageCapture;
using cvu::test::ScopedRegistration;
using StateId = VorlatDeviceIdentifier::StateId;

constexpr auto POD_APPLICATION = cvsw::vorlat::product_type::PELLAM_CONTROL_POD;
constexpr std::uint16_t SOFTWARE_VERSION = SoftwareVersionCommand::ID;
constexpr std::uint16_t HARDWARE_VERSION = HardwareVersionCommand::ID;
constexpr std::uint16_t USER_VERIFICATION_CODE = UserVerificationCodeCommand::ID;
constexpr std::uint16_t SERIAL_NUMBER = SerialNumberCommand::ID;
constexpr std::uint16_t PRODUCT_TYPE = ProductTypeCommand::ID;
// The first request plus the resends: what the pod sees of one command when the whole budget goes
// into it.
constexpr std::size_t TRIES = 1 + VorlatDeviceIdentifier::MAX_RESENDS;

// The identifier on a connection to an emulated detector on the fake HID bus.
class VorlatDeviceIdentifierTest : public ::testing::Test {
protected:
    // Makes a new identifier per call, so the resend budget starts full, while the connection and
    // the pod's record of commands carry over.
    std::optional<DeviceIdentity> identify(QList<cvsw::vorlat::ProductTypeId> const& supported = {
                                               POD_APPLICATION}) {
        VorlatDeviceIdentifier identifier(supported);
        return identifier.identifyDevice(*connection);
    }

    // Requests of one command the pod received after the first `since`.
    std::size_t requests(std::uint16_t id, std::size_t since = 0) const {
        auto const& received = pod.received();
        return std::size_t(std::count_if(received.begin() + qsizetype(since), received.end(),
                                         [id](auto const& command) { return command.id == id; }));
    }

    // The order of these members matters. The override must be in place and the factory registered
    // before the connection is made, and as destruction runs backwards, the connection goes while
    // the bus still exists. The capture comes last, so it holds nothing from the set-up.
    FakeHidBus bus;
    cvsw::vorlat::ScopedHidApiOverride hidOverride{bus};
    EmulatedPellamDetector detector{bus, QStringLiteral("/dev/hidraw0")};
    EmulatedControlPod& pod = detector.pod();
    ScopedRegistration<ConnectionMechanismFactory> hidFactory{
        vorlat_connection_mechanism_factory_registry(),
        QSharedPointer<HidConnectionMechanismFactory>::create()};
    std::shared_ptr<VorlatConnection> connection = VorlatConnection::establishConnection(detector.location());
    MessageCapture capture;
};

TEST_F(VorlatDeviceIdentifierTest, ADeviceThatAnswersAtOnceIsIdentifiedInOnePass) {
    pod.identity().userVerificationCode = 123456;
    pod.identity().hardwareRevision = 9;

    // The pod's type is second in the list, so a match must be found beyond the first entry.
    auto const identity = identify({114, POD_APPLICATION});

    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->productType, POD_APPLICATION);
    EXPECT_EQ(identity->hardwareVersion, 9);
    // Not a range-checked code here: it is stored as it came.
    EXPECT_EQ(identity->userVerificationCode, 123456u);
    EXPECT_EQ(identity->serialNumber, QStringLiteral("00112233445566778899aabbccddeeff"));
    EXPECT_EQ(identity->softwareVersion, (Version{6, 1, 2}));
    EXPECT_FALSE(identity->moduleName);
    // One request per value shows that nothing was resent when the answers came at once.
    for (auto const id :
         {PRODUCT_TYPE, HARDWARE_VERSION, USER_VERIFICATION_CODE, SERIAL_NUMBER, SOFTWARE_VERSION})
        EXPECT_EQ(requests(id), 1u) << id;
    EXPECT_TRUE(capture.contains(QStringLiteral("Received device product type PELLAM_CONTROL_POD")));
}

TEST_F(VorlatDeviceIdentifierTest, AnUnsupportedProductTypeIsAskedForUntilTheResendsAreGone) {
    // The empty list matters: it supports nothing, rather than standing for no restriction.
    for (auto const& supported :
         {QList<cvsw::vorlat::ProductTypeId>{114}, QList<cvsw::vorlat::ProductTypeId>{}}) {
        SCOPED_TRACE(supported.size());
        // The pod and the capture outlive the first round, so the count starts from here and the
        // messages are cleared.
        auto const since = pod.received().size();
        capture.clear();

        EXPECT_FALSE(identify(supported));
        EXPECT_EQ(requests(PRODUCT_TYPE, since), TRIES);
        // The second phase must not begin before a supported product type has been received.
        EXPECT_EQ(requests(HARDWARE_VERSION, since), 0u);
        // The pod does answer here. Each answer is logged and then treated as unusable, so there
        // are as many messages as requests.
        EXPECT_EQ(capture.texts().count(
                      QStringLiteral("Received unexpected device product type PELLAM_CONTROL_POD")),
                  qsizetype(TRIES));
        EXPECT_TRUE(capture.contains(QStringLiteral("Command retry exceeded, giving up")));
    }
}

// Pairs the command to refuse with the error code of the refusal. The code matters for the serial
// number: FAILED is asked for again until the resends are gone, whereas UNAUTHORISED, tested
// further down, is taken as an answer and the value is left out.
class VorlatDeviceIdentifierRefusalTest
    : public VorlatDeviceIdentifierTest,
      public ::testing::WithParamInterface<std::pair<std::uint16_t, ErrorCode>> {};

// An error reply counts as no answer for these.
INSTANTIATE_TEST_SUITE_P(Refusals, VorlatDeviceIdentifierRefusalTest,
                         ::testing::Values(std::pair{SOFTWARE_VERSION, ErrorCode::FAILED},
                                           std::pair{HARDWARE_VERSION, ErrorCode::UNAUTHORISED},
                                           std::pair{SERIAL_NUMBER, ErrorCode::FAILED}));

TEST_P(VorlatDeviceIdentifierRefusalTest, OnlyTheUnansweredRequestIsSentAgain) {
    auto const [refused, code] = GetParam();
    pod.answerError(refused, code);

    EXPECT_FALSE(identify());
    // The three values that were answered must keep their single request while the refused one
    // uses up the whole budget.
    for (auto const id : {HARDWARE_VERSION, USER_VERIFICATION_CODE, SERIAL_NUMBER, SOFTWARE_VERSION})
        EXPECT_EQ(requests(id), id == refused ? TRIES : 1u) << id;
    EXPECT_TRUE(capture.contains(QStringLiteral("Command retry exceeded, giving up")));
}

TEST_F(VorlatDeviceIdentifierTest, TheResendsAreSharedByBothPhases) {
    // Dropping as many requests as there are resends leaves the last permitted one to be answered,
    // so the product type is asked for TRIES times and identification still succeeds.
    pod.dropFirstRequests(VorlatDeviceIdentifier::MAX_RESENDS);
    EXPECT_TRUE(identify());
    EXPECT_EQ(requests(PRODUCT_TYPE), TRIES);

    auto const since = pod.received().size();
    // Same losses again, but now the software version is refused too. The first phase has spent
    // the budget, so that request goes out once and the run fails.
    pod.dropFirstRequests(VorlatDeviceIdentifier::MAX_RESENDS);
    pod.answerError(SOFTWARE_VERSION, ErrorCode::FAILED);
    EXPECT_FALSE(identify());
    EXPECT_EQ(requests(PRODUCT_TYPE, since), TRIES);
    EXPECT_EQ(requests(SOFTWARE_VERSION, since), 1u);
}

TEST_F(VorlatDeviceIdentifierTest, OptionalValuesThatAreRefusedAreLeftOut) {
    pod.answerError(SERIAL_NUMBER, ErrorCode::UNAUTHORISED);
    pod.answerError(USER_VERIFICATION_CODE, ErrorCode::PARAMETER);

    auto const identity = identify();

    ASSERT_TRUE(identity);
    EXPECT_FALSE(identity->serialNumber);
    EXPECT_FALSE(identity->userVerificationCode);
    EXPECT_EQ(identity->softwareVersion, (Version{6, 1, 2}));
    EXPECT_TRUE(capture.contains(QStringLiteral("Received error UNAUTHORISED for serial number")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Received error PARAMETER for user verification code")));
    // The refusal counts as the answer, so no resend is spent on it.
    EXPECT_EQ(requests(SERIAL_NUMBER), 1u);
}

TEST_F(VorlatDeviceIdentifierTest, ASecondIdentificationStartsAfresh) {
    VorlatDeviceIdentifier identifier({POD_APPLICATION});
    ASSERT_TRUE(identifier.identifyDevice(*connection));
    // The pod changes between two runs of the same identifier. The serial number from the first
    // run must not survive into the second, where it is refused.
    pod.identity().hardwareRevision = 8;
    pod.answerError(SERIAL_NUMBER, ErrorCode::UNAUTHORISED);

    auto const identity = identifier.identifyDevice(*connection);

    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->hardwareVersion, 8);
    EXPECT_FALSE(identity->serialNumber);
    // One request for each of the two runs.
    EXPECT_EQ(requests(PRODUCT_TYPE), 2u);
    EXPECT_EQ(identifier.state(), StateId::COMPLETE);
}

TEST_F(VorlatDeviceIdentifierTest, ACallFromInsideItsOwnWaitIsRefused) {
    VorlatDeviceIdentifier identifier({POD_APPLICATION});
    // The outer optional tells whether the timer fired at all, the inner one what the nested call
    // returned.
    std::optional<std::optional<DeviceIdentity>> nested;
    // A zero timer fires once an event loop runs, and here that is the loop inside the outer
    // identifyDevice(), so the second call arrives while the first still waits.
    QTimer::singleShot(0, [&] { nested = identifier.identifyDevice(*connection); });

    EXPECT_TRUE(identifier.identifyDevice(*connection));
    ASSERT_TRUE(nested);
    EXPECT_FALSE(*nested);
    EXPECT_TRUE(capture.contains(QStringLiteral("Attempt to start while busy")));
    // The refused call must not send anything of its own or disturb the run in progress.
    EXPECT_EQ(requests(PRODUCT_TYPE), 1u);
}

TEST(VorlatDeviceIdentifierStateTest, StatesPrintByName) {
    EXPECT_STREQ(to_cstr(StateId::IDLE), "IDLE");
    EXPECT_STREQ(to_cstr(StateId::WAIT_FOR_INFS), "WAIT_FOR_INFS");
    EXPECT_STREQ(to_cstr(StateId::ERROR), "ERROR");
    // A scoped enum can hold values that have no name, and to_cstr() must still return text for
    // them.
    EXPECT_STREQ(to_cstr(static_cast<StateId>(7)), "?INVALID_STATE?");
}

} // namespace
} // namespace fwup
