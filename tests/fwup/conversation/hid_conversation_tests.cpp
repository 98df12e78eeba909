/*
 * Takes getters and command exchanges through a complete HID connection in which only the bus and
 * the detector are emulated. The fixture puts a fake bus in place of the HID API, plugs a detector
 * into it and registers the HID connection factory; a PumpedLink then opens a connection by its
 * location and pumps it from a timer. A test sends requests through the link's centre, waits for
 * an Outcome and compares it with what the pod or the Tamber module received. The cases range from
 * plain reads and polling to dropped requests, faults and a detector that vanishes and returns
 * under another path.
 */
#include "cvsw/vorlat/control/device_information_commands.h"
#include "cvsw/vorlat/control/product_type_command.h"
#include "cvsw/vorlat/control/readiness_commands.h"
#include "cvsw/vorlat/control_centre.h"
#include "cvsw/vorlat/hid/hid_api.h"
#include "fwup/connection/detector_location.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/conversation/device_info_getters.h"
#include "fwup/conversation/polling_getters.h"
#include "fwup/conversation/vorlat_command_exchange.h"
#include "tests/support/emulated_pellam_detector.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/message_capture.h"
#include "tests/support/scoped_registration.h"

#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using cvsw::vorlat::control::ErrorCode;
using cvsw::vorlat::control::ProductModelCommand;
using cvsw::vorlat::control::ProductTypeCommand;
using cvsw::vorlat::control::UpgradeableComponentValidityCommand;
using cvu::test::EmulatedControlPod;
using cvu::test::EmulatedPellamDetector;
using Reason = fwup::VorlatCommandExchangeBase::FailureReason;

constexpr unsigned ATTEMPTS = 3;
// The fault cases derive their delays from this value: half of it is answered in time, while three
// times it plus 100 ms outlasts every attempt.
constexpr std::uint64_t TIMEOUT_MS = 100;
// The validity test needs three of these polls, two incomplete answers and a complete one, so it
// ends before the limit.
constexpr unsigned MAX_POLLS = 4;
constexpr std::uint64_t POLL_INTERVAL_MS = 20;
constexpr int WAIT_LIMIT_MS = 5000;

// Stands in for the owner of a link: holds the connection, subscribes a centre to it and pumps it from the
// event loop.
struct PumpedLink {
    explicit PumpedLink(QString const& location)
        : connection(fwup::VorlatConnection::establishConnection(location)) {
        // Without a connection the timer never starts and nothing is pumped, so the tests assert
        // on connection before they use a link.
        if (!connection)
            return;
        connection->addControlCentre(centre);
        // The lambda keeps a pointer to this link, which is sound because QTimer makes the struct
        // non-copyable. The timer is the last member and so is destroyed first, which means that
        // no tick can reach a connection that is already gone.
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] { connection->process(); });
        timer.start(1);
    }

    std::shared_ptr<fwup::VorlatConnection> connection;
    std::shared_ptr<cvsw::vorlat::ControlCentre> centre = std::make_shared<cvsw::vorlat::ControlCentre>();
    QTimer timer;
};

// What a getter or an exchange ended with: a value or a failure.
template <typename Value> struct Outcome {
    std::optional<Value> value;
    std::optional<Reason> failure;
    // Set on every failure, while failure holds a reason only for an exchange, because the getters
    // report none.
    bool failed = false;

    bool ended() const { return value || failed; }
};

struct HidConversationTest : testing::Test {
    // Starts a fresh getter and waits for its callback.
    template <typename Getter, typename Value> Outcome<Value> read(PumpedLink const& link) {
        // The getter is local and has to stay in scope until the outcome has ended, because a
        // destroyed getter calls neither handler.
        Getter getter(link.centre, ATTEMPTS, TIMEOUT_MS, TIMEOUT_MS);
        Outcome<Value> outcome;
        getter.start([&outcome](auto const& value) { outcome.value = value; },
                     [&outcome] { outcome.failed = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.ended(); }, WAIT_LIMIT_MS));
        return outcome;
    }

    // One product-type exchange, for the failure reason the product side sees.
    Outcome<std::uint16_t> exchangeProductType(PumpedLink const& link) {
        fwup::VorlatCommandExchange<ProductTypeCommand> exchange(link.centre, ATTEMPTS, TIMEOUT_MS,
                                                                 TIMEOUT_MS);
        Outcome<std::uint16_t> outcome;
        // Three functors in order: one makes the command to send, one takes the reply and one
        // takes the failure reason, which the getters do not pass on.
        exchange.start({[] { return std::make_unique<ProductTypeCommand>(); },
                        [&outcome](ProductTypeCommand const& reply) { outcome.value = reply.productType; },
                        [&outcome](Reason reason) {
                            outcome.failure = reason;
                            outcome.failed = true;
                        }});
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.ended(); }, WAIT_LIMIT_MS));
        return outcome;
    }

    // Built anew on each call from the detector's current location, so it follows a detector that
    // reappears under another path.
    QString tamberLocation() const { return fwup::TAMBER_TUNNEL_LOCATION_PREFIX + detector.location(); }

    // The order of these members matters. The bus has to exist before the override and the
    // detector that refer to it, and since members are destroyed in reverse, both are gone before
    // the bus is.
    cvu::test::FakeHidBus bus;
    cvsw::vorlat::ScopedHidApiOverride hidOverride{bus};
    EmulatedPellamDetector detector{bus, QStringLiteral("/dev/hidraw2")};
    cvu::test::ScopedRegistration<fwup::ConnectionMechanismFactory> hidFactory{
        fwup::vorlat_connection_mechanism_factory_registry(),
        QSharedPointer<fwup::HidConnectionMechanismFactory>::create()};
    cvu::test::MessageCapture capture;
};

TEST_F(HidConversationTest, ReadsThePodsIdentityOverTheHidLink) {
    PumpedLink const link(detector.location());
    // An assertion that ends the test, because without a connection the reads below would only run
    // into their failures.
    ASSERT_NE(link.connection, nullptr);

    EXPECT_EQ((read<fwup::ProductTypeGetter, cvsw::vorlat::ProductTypeId>(link).value), 115);
    EXPECT_EQ((read<fwup::SoftwareVersionGetter, fwup::Version>(link).value), (fwup::Version{6, 1, 2}));
    EXPECT_EQ((read<fwup::SerialNumberGetter, QString>(link).value),
              QString("00112233445566778899aabbccddeeff"));

    // The same link stays open across the change of firmware, so the type has to be read anew from
    // the pod: 115 becomes 114.
    detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
    EXPECT_EQ((read<fwup::ProductTypeGetter, cvsw::vorlat::ProductTypeId>(link).value), 114);
}

TEST_F(HidConversationTest, ReadsTheTamberModuleThroughThePodsTunnel) {
    PumpedLink const tamber(tamberLocation());
    ASSERT_NE(tamber.connection, nullptr);

    EXPECT_EQ((read<fwup::ProductTypeGetter, cvsw::vorlat::ProductTypeId>(tamber).value), 161);
    EXPECT_EQ((read<fwup::SoftwareVersionGetter, fwup::Version>(tamber).value), (fwup::Version{2, 4, 9}));
    EXPECT_EQ((read<fwup::SerialNumberGetter, QString>(tamber).value),
              QString("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"));
    // Three reads make three commands at the module, and the pod, though it carries them, does not
    // count them as commands of its own.
    EXPECT_EQ(detector.tamber().received().size(), 3u);
    EXPECT_TRUE(detector.pod().received().empty());
}

TEST_F(HidConversationTest, PodAndTamberShareTheLinkAndOneCommandLog) {
    // Two connections to one detector are open at the same time, each with a centre and a timer of
    // its own.
    PumpedLink const pod(detector.location());
    PumpedLink const tamber(tamberLocation());
    ASSERT_NE(pod.connection, nullptr);
    ASSERT_NE(tamber.connection, nullptr);

    EXPECT_EQ((read<fwup::ProductTypeGetter, cvsw::vorlat::ProductTypeId>(pod).value), 115);
    EXPECT_EQ((read<fwup::ProductTypeGetter, cvsw::vorlat::ProductTypeId>(tamber).value), 161);
    EXPECT_TRUE((read<fwup::SerialNumberGetter, QString>(pod).value));

    using Unit = EmulatedPellamDetector::Unit;
    // Keeps only unit and command id of each log entry, so that the sequence can be compared with
    // literals.
    std::vector<std::pair<Unit, std::uint16_t>> logged;
    for (auto const& [unit, command] : detector.commandLog())
        logged.emplace_back(unit, command.id);
    // Each read waits for its reply before the next one starts, which fixes the order: pod,
    // Tamber, pod.
    EXPECT_EQ(logged, (std::vector<std::pair<Unit, std::uint16_t>>{
                          {Unit::POD, ProductTypeCommand::ID},
                          {Unit::TAMBER, ProductTypeCommand::ID},
                          {Unit::POD, cvsw::vorlat::control::SerialNumberCommand::ID},
                      }));
}

TEST_F(HidConversationTest, TheTamberModuleIsOutOfReachWhileThePodRunsItsBootloader) {
    detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
    PumpedLink const link(tamberLocation());
    // The tunnel can be opened even now; that the module is out of reach shows only when a request
    // stays unanswered.
    ASSERT_NE(link.connection, nullptr);

    // An exchange instead of a getter, because only the exchange tells a time-out from the other
    // failures.
    EXPECT_EQ(exchangeProductType(link).failure, Reason::TIMEOUT);
    EXPECT_TRUE(detector.tamber().received().empty());
}

TEST_F(HidConversationTest, ComponentValidityIsPolledUntilCompleteAndNeedsALogin) {
    PumpedLink const link(detector.location());
    ASSERT_NE(link.connection, nullptr);
    using Validity = std::tuple<bool, unsigned, unsigned>;
    // The common read() does not fit here: this getter is built with a poll limit and an interval,
    // and its result handler takes three arguments, which the tuple gathers.
    auto const readValidity = [&] {
        fwup::UpgradeableComponentValidityGetter getter(link.centre, MAX_POLLS, POLL_INTERVAL_MS);
        Outcome<Validity> outcome;
        getter.start(
            [&outcome](bool complete, unsigned flags, unsigned mask) {
                outcome.value = Validity{complete, flags, mask};
            },
            [&outcome] { outcome.failed = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.ended(); }, WAIT_LIMIT_MS));
        return outcome;
    };

    // Nobody is logged in yet. The refusal ends the read at the first request instead of being
    // polled again, so the pod has counted one.
    EXPECT_TRUE(readValidity().failed);
    EXPECT_EQ(detector.pod().receivedTimes(UpgradeableComponentValidityCommand::ID).size(), 1u);

    detector.pod().setOperatorLoggedIn(true);
    detector.pod().identity().validFlags = 0b101;
    // Two incomplete answers and a complete one make three requests, and with the refused one from
    // before the pod has counted 1 + 3 = 4.
    detector.pod().setValidityIncompleteFor(2);
    EXPECT_EQ(readValidity().value, (Validity{true, 0b101, 0b111}));
    EXPECT_EQ(detector.pod().receivedTimes(UpgradeableComponentValidityCommand::ID).size(), 4u);
}

TEST_F(HidConversationTest, AProductModelThatNeverBecomesKnownFailsAtThePollLimit) {
    PumpedLink const link(detector.location());
    ASSERT_NE(link.connection, nullptr);
    // Far more unready answers than the 4 polls allowed, so the limit is what ends the read.
    detector.pod().setProductModelNotReadyFor(1000);
    fwup::ProductModelGetter getter(link.centre, MAX_POLLS, POLL_INTERVAL_MS);
    Outcome<unsigned char> outcome;

    getter.start([&outcome](unsigned char model) { outcome.value = model; },
                 [&outcome] { outcome.failed = true; });

    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.ended(); }, WAIT_LIMIT_MS));
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(detector.pod().receivedTimes(ProductModelCommand::ID).size(), MAX_POLLS);
}

TEST_F(HidConversationTest, ADroppedRequestIsSentAgainAfterTheTimeOut) {
    PumpedLink const link(detector.location());
    ASSERT_NE(link.connection, nullptr);
    // The pod still records the arrival of the request it drops, which is why two times are
    // expected below for one successful exchange.
    detector.pod().dropFirstRequests(1);

    EXPECT_EQ(exchangeProductType(link).value, 115);

    auto const times = detector.pod().receivedTimes(ProductTypeCommand::ID);
    // Has to hold before the two times are indexed.
    ASSERT_EQ(times.size(), 2u);
    // Each request reaches the pod when the link is next pumped, so either can be late by a pump turn.
    EXPECT_GE(times[1] - times[0], qint64(TIMEOUT_MS * 3 / 4));
}

TEST_F(HidConversationTest, FaultsReachTheProductSide) {
    // Each case sets either productType or failure, and the other stays empty; both are compared,
    // so an outcome with a value and a reason would not pass.
    struct Case {
        char const* fault;
        std::function<void(EmulatedPellamDetector&)> cause;
        std::optional<std::uint16_t> productType;
        std::optional<Reason> failure;
    };
    int plugged = 0;
    for (auto const& [fault, cause, productType, failure] : {
             // A reply after 50 ms still meets the first attempt's 100 ms. The next case waits 3 *
             // 100 + 100 = 400 ms, longer than the three attempts together.
             Case{"short delay", [](auto& d) { d.pod().setReplyDelayMs(TIMEOUT_MS / 2); }, 115, {}},
             Case{"delay past every attempt",
                  [](auto& d) { d.pod().setReplyDelayMs(ATTEMPTS * TIMEOUT_MS + 100); },
                  {},
                  Reason::TIMEOUT},
             Case{"error",
                  [](auto& d) { d.pod().answerError(ProductTypeCommand::ID, ErrorCode::FAILED); },
                  {},
                  Reason::VORLAT_ERROR},
             Case{"unauthorised",
                  [](auto& d) { d.pod().answerError(ProductTypeCommand::ID, ErrorCode::UNAUTHORISED); },
                  {},
                  Reason::UNAUTHORISED},
         }) {
        SCOPED_TRACE(fault);
        // A fresh detector under a path of its own for each fault.
        EmulatedPellamDetector faulty(bus, QStringLiteral("/dev/hidraw1%1").arg(++plugged));
        // Set before the link is opened, so that the very first request already meets the fault.
        cause(faulty);
        // Declared after the detector, so the link is gone before the detector it talks to is
        // destroyed, in every turn of the loop.
        PumpedLink const link(faulty.location());
        ASSERT_NE(link.connection, nullptr);

        auto const outcome = exchangeProductType(link);

        EXPECT_EQ(outcome.value, productType);
        EXPECT_EQ(outcome.failure, failure);
    }
}

TEST_F(HidConversationTest, AVanishedDetectorClosesTheLinkAndComesBackUnderANewPath) {
    PumpedLink const link(detector.location());
    ASSERT_NE(link.connection, nullptr);
    ASSERT_EQ(exchangeProductType(link).value, 115);

    detector.vanish();

    // To the exchange a missing detector looks like silence, hence a time-out. The link is checked
    // only afterwards, when the wait has pumped it and it has had the chance to notice.
    EXPECT_EQ(exchangeProductType(link).failure, Reason::TIMEOUT);
    EXPECT_FALSE(link.connection->isOpen());

    // Changed while the detector is away, so it comes back as a bootloader and the last exchange
    // yields 114.
    detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
    detector.reappear(QStringLiteral("/dev/hidraw5"), EmulatedPellamDetector::ALTERNATE_PRODUCT_ID);
    // The location holds both the product id and the path, so a location taken before the detector
    // vanished no longer matches.
    EXPECT_TRUE(detector.location().endsWith("::0x1110::/dev/hidraw5"));
    // The first link is not reused; the new location needs a connection of its own.
    PumpedLink const again(detector.location());
    ASSERT_NE(again.connection, nullptr);
    EXPECT_EQ(exchangeProductType(again).value, 114);
}

} // namespace
